// Sorting the walker's chains: a stable merge sort over an array of entry
// pointers. The comparison need not be a strict weak order (the listing's
// treats entries in error as equal to everything); a merge sort reads and
// writes only inside its arrays whatever the comparison answers.
#include <cstdlib>
#include <cstring>

#include "platform/tree_impl.h"

typedef int (*Compar)(const FTSENT **, const FTSENT **);

// Short runs are sorted by insertion: adjacent swaps only, each step guarded
// by the index, never by the comparison.
constexpr size_t INSERTION_RUN = 8;

static void
insertionsort(const FTSENT **a, size_t n, Compar compar)
{
	for (size_t i = 1; i < n; i++)
		for (size_t j = i; j > 0 && compar(&a[j - 1], &a[j]) > 0; j--) {
			const FTSENT *t = a[j - 1];

			a[j - 1] = a[j];
			a[j] = t;
		}
}

// Sorts a[0 .. n-1], using tmp (room for n/2 pointers) for the left halves.
static void
mergesort(const FTSENT **a, const FTSENT **tmp, size_t n, Compar compar)
{
	if (n <= INSERTION_RUN) {
		insertionsort(a, n, compar);
		return;
	}
	size_t half = n / 2;
	mergesort(a, tmp, half, compar);
	mergesort(a + half, tmp, n - half, compar);
	// Already in order: common for directories written in name order.
	if (compar(&a[half - 1], &a[half]) <= 0)
		return;
	memcpy(tmp, a, half * sizeof(*a));
	size_t i = 0, j = half, k = 0;
	// k < j holds throughout, so no unread right-hand entry is overwritten.
	while (i < half && j < n) {
		if (compar(&tmp[i], &a[j]) <= 0)
			a[k++] = tmp[i++];
		else
			a[k++] = a[j++];
	}
	while (i < half)
		a[k++] = tmp[i++];
}

FTSENT *
sortchain(FTS *sp, FTSENT *head, size_t n)
{
	FtsPrivate *priv = sp->fts_priv;

	if (n > priv->sortcap) {
		size_t cap = priv->sortcap * 2 > n ? priv->sortcap * 2 : n;
		void *buf = realloc(priv->sortbuf, 2 * cap * sizeof(FTSENT *));

		if (buf == nullptr)
			return nullptr;
		priv->sortbuf = static_cast<const FTSENT **>(buf);
		priv->sortcap = cap;
	}
	const FTSENT **a = priv->sortbuf;
	size_t i = 0;
	for (FTSENT *p = head; p != nullptr; p = p->fts_link)
		a[i++] = p;
	mergesort(a, priv->sortbuf + priv->sortcap, n, sp->fts_compar);
	// The entries are the walker's own; only the comparison sees them
	// const.
	for (i = 0; i + 1 < n; i++)
		const_cast<FTSENT *>(a[i])->fts_link =
		    const_cast<FTSENT *>(a[i + 1]);
	const_cast<FTSENT *>(a[n - 1])->fts_link = nullptr;
	return const_cast<FTSENT *>(a[0]);
}
