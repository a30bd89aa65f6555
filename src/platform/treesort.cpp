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

#include "platform/pool.h"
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

// Merges the sorted runs a[0 .. half-1] and a[half .. n-1], using tmp (room
// for half items) for the left one.
template <typename T, typename Cmp>
static void
mergeruns(T *a, T *tmp, size_t half, size_t n, const Cmp &cmp)
{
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
	mergeruns(a, tmp, half, n, cmp);
}

// A large batch is cut into a power of two of pieces, sorted at once on the
// pool's threads and merged pairwise, the merges of a round at once too.
// Every merge is the serial sort's own, of adjacent runs, left before right,
// so the result is the stable order the serial sort gives. Piece i starts at
// i * piece and the last one takes the remainder, so in every merge the left
// run is no longer than the right one: the merge at s then needs tmp[s/2 ..
// s/2 + left), which no other merge of its round touches, and the pieces'
// own sorts fit the same way; tmp of n/2 items suffices, as for one thread.
template <typename T, typename Cmp>
struct SortJob {
	T *a, *tmp;
	size_t n, piece, width; // width: the runs of the round being merged
	size_t pieces, merges;
	const Cmp *cmp;
};

template <typename T, typename Cmp>
static void
sortpiece(void *ctx, size_t i, int, int)
{
	auto *j = static_cast<SortJob<T, Cmp> *>(ctx);
	size_t s = i * j->piece;
	size_t len = i + 1 == j->pieces ? j->n - s : j->piece;

	mergesort(j->a + s, j->tmp + s / 2, len, *j->cmp);
}

template <typename T, typename Cmp>
static void
mergepiece(void *ctx, size_t i, int, int)
{
	auto *j = static_cast<SortJob<T, Cmp> *>(ctx);
	size_t s = i * 2 * j->width;
	size_t len = i + 1 == j->merges ? j->n - s : 2 * j->width;

	mergeruns(j->a + s, j->tmp + s / 2, j->width, len, *j->cmp);
}

template <typename T, typename Cmp>
static void
sortitems(T *a, T *tmp, size_t n, const Cmp &cmp, bool cheap = false)
{
	size_t pieces = poolsortpiecesfor(n, cheap);

	if (pieces < 2) {
		mergesort(a, tmp, n, cmp);
		return;
	}
	SortJob<T, Cmp> j{a, tmp, n, n / pieces, n / pieces, pieces, 0, &cmp};
	poolrun(int(pieces - 1), pieces, 1, -1, sortpiece<T, Cmp>, &j);
	for (size_t runs = pieces; runs > 1; runs /= 2, j.width *= 2) {
		j.merges = runs / 2;
		if (j.merges == 1)
			mergepiece<T, Cmp>(&j, 0, 0, -1);
		else
			poolrun(int(j.merges - 1), j.merges, 1, -1,
				mergepiece<T, Cmp>, &j);
	}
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
	sortitems(a, a + n, n, [compar](const FTSENT **x, const FTSENT **y) {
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
			sortitems(a, tmp, n,
				  [](const NameKey *x, const NameKey *y) {
					  return keyorder(y, x);
				  },
				  true);
		else
			sortitems(a, tmp, n,
				  [](const NameKey *x, const NameKey *y) {
					  return keyorder(x, y);
				  },
				  true);
	} else {
		const char **a = static_cast<const char **>(nl->items);

		if (!reservesort(sp->fts_priv, n / 2 * sizeof(*a)))
			return false;
		const char **tmp =
		    static_cast<const char **>(sp->fts_priv->sortbuf);
		if (reverse)
			sortitems(a, tmp, n,
				  [](const char **x, const char **y) {
					  return strcoll(*y, *x);
				  });
		else
			sortitems(a, tmp, n,
				  [](const char **x, const char **y) {
					  return strcoll(*x, *y);
				  });
	}
	return true;
}
