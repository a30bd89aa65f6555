// Sorting the walker's batches: a stable merge sort over an array. Only a
// consistent comparison gives a sorted batch, but the sort is safe with any:
// a merge sort reads and writes only inside its arrays whatever the
// comparison answers.
//
// Names are sorted by one and the same merge sort, before their entries are
// made, with a comparison that answers every pair as the caller's would: so
// the order is exactly the one sortchain would give, whatever the
// comparison's faults.
#include <cstdlib>
#include <cstring>

#include "platform/tree_impl.h"

typedef int (*Compar)(const FTSENT **, const FTSENT **);

// Short runs are sorted by insertion: adjacent swaps only, each step guarded
// by the index, never by the comparison.
constexpr size_t INSERTION_RUN = 8;

// Scratch above this is given back after each directory, so that a walk below
// a huge directory does not keep it.
constexpr size_t SORTKEEP = 1024 * 1024;

template <typename T, typename Cmp>
static void
insertionsort(T *a, size_t n, const Cmp &cmp)
{
	for (size_t i = 1; i < n; i++)
		for (size_t j = i; j > 0 && cmp(&a[j - 1], &a[j]) > 0; j--) {
			T t = a[j - 1];

			a[j - 1] = a[j];
			a[j] = t;
		}
}

// Sorts a[0 .. n-1], using tmp (room for n/2 items) for the left halves.
template <typename T, typename Cmp>
static void
mergesort(T *a, T *tmp, size_t n, const Cmp &cmp)
{
	if (n <= INSERTION_RUN) {
		insertionsort(a, n, cmp);
		return;
	}
	size_t half = n / 2;
	mergesort(a, tmp, half, cmp);
	mergesort(a + half, tmp, n - half, cmp);
	// Already in order: common for directories written in name order.
	if (cmp(&a[half - 1], &a[half]) <= 0)
		return;
	memcpy(static_cast<void *>(tmp), a, half * sizeof(*a));
	size_t i = 0, j = half, k = 0;
	// k < j holds throughout, so no unread right-hand entry is overwritten.
	while (i < half && j < n) {
		if (cmp(&tmp[i], &a[j]) <= 0)
			a[k++] = tmp[i++];
		else
			a[k++] = a[j++];
	}
	while (i < half)
		a[k++] = tmp[i++];
}

static bool
reservesort(FtsPrivate *priv, size_t bytes)
{
	if (bytes <= priv->sortcap)
		return true;
	size_t cap = priv->sortcap * 2 > bytes ? priv->sortcap * 2 : bytes;
	// Nothing in the buffer needs keeping.
	free(priv->sortbuf);
	priv->sortbuf = malloc(cap);
	priv->sortcap = priv->sortbuf != nullptr ? cap : 0;
	return priv->sortbuf != nullptr;
}

void
trimsort(FtsPrivate *priv)
{
	if (priv->sortcap > SORTKEEP) {
		free(priv->sortbuf);
		priv->sortbuf = nullptr;
		priv->sortcap = 0;
	}
}

FTSENT *
sortchain(FTS *sp, FTSENT *head, size_t n)
{
	FtsPrivate *priv = sp->fts_priv;
	Compar compar = sp->fts_compar;

	if (!reservesort(priv, (n + n / 2) * sizeof(FTSENT *)))
		return nullptr;
	const FTSENT **a = static_cast<const FTSENT **>(priv->sortbuf);
	size_t i = 0;
	for (FTSENT *p = head; p != nullptr; p = p->fts_link)
		a[i++] = p;
	mergesort(a, a + n, n, [compar](const FTSENT **x, const FTSENT **y) {
		return compar(x, y);
	});
	// The entries are the walker's own; only the comparison sees them
	// const.
	for (i = 0; i + 1 < n; i++)
		const_cast<FTSENT *>(a[i])->fts_link =
		    const_cast<FTSENT *>(a[i + 1]);
	const_cast<FTSENT *>(a[n - 1])->fts_link = nullptr;
	return const_cast<FTSENT *>(a[0]);
}

// strcmp's answer for two names from their keys, reading the names only
// past the sixteenth byte.
static inline int
keyorder(const NameKey *x, const NameKey *y)
{
	for (int i = 0; i < 2; i++) {
		if (x->key[i] != y->key[i])
			return x->key[i] < y->key[i] ? -1 : 1;
		// The last byte of equal keys is zero only when both names
		// ended within them, and then they are the same name.
		if ((x->key[i] & 0xff) == 0)
			return 0;
	}
	return strcmp(x->name + 16, y->name + 16);
}

bool
sortnames(FTS *sp, NameList *nl)
{
	bool reverse = (sp->fts_options & FTS_NAMEREVERSE) != 0;
	size_t n = nl->n;

	if (nl->keyed) {
		NameKey *a = static_cast<NameKey *>(nl->items);

		if (!reservesort(sp->fts_priv, n / 2 * sizeof(*a)))
			return false;
		NameKey *tmp = static_cast<NameKey *>(sp->fts_priv->sortbuf);
		if (reverse)
			mergesort(a, tmp, n,
				  [](const NameKey *x, const NameKey *y) {
					  return keyorder(y, x);
				  });
		else
			mergesort(a, tmp, n,
				  [](const NameKey *x, const NameKey *y) {
					  return keyorder(x, y);
				  });
	} else {
		const char **a = static_cast<const char **>(nl->items);

		if (!reservesort(sp->fts_priv, n / 2 * sizeof(*a)))
			return false;
		const char **tmp =
		    static_cast<const char **>(sp->fts_priv->sortbuf);
		if (reverse)
			mergesort(a, tmp, n,
				  [](const char **x, const char **y) {
					  return strcoll(*y, *x);
				  });
		else
			mergesort(a, tmp, n,
				  [](const char **x, const char **y) {
					  return strcoll(*x, *y);
				  });
	}
	return true;
}
