/* Arena and merge sort of the floor. */
#define _GNU_SOURCE
#include <endian.h>
#include <locale.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "floor.h"

static void
nomem(void)
{
	fputs("floor: out of memory\n", stderr);
	exit(1);
}

void *
arenaalloc(struct arena *a, size_t size)
{
	size = (size + 7) & ~(size_t)7;
	if (a->chunk == NULL || a->size - a->used < size) {
		/* Chunks double, so a big directory needs few of them. */
		size_t want = a->size == 0 ? 64 * 1024 : a->size * 2;

		if (want > 64 * 1024 * 1024)
			want = 64 * 1024 * 1024;
		if (want < size)
			want = size;
		if (a->nchunks == a->maxchunks) {
			a->maxchunks = a->maxchunks ? a->maxchunks * 2 : 16;
			a->chunks =
			    realloc(a->chunks, a->maxchunks * sizeof(char *));
			if (a->chunks == NULL)
				nomem();
		}
		a->chunk = malloc(want);
		if (a->chunk == NULL)
			nomem();
		a->chunks[a->nchunks++] = a->chunk;
		a->size = want;
		a->used = 0;
	}
	a->used += size;
	return a->chunk + a->used - size;
}

void
arenarelease(struct arena *a)
{
	for (size_t i = 0; i < a->nchunks; i++)
		free(a->chunks[i]);
	free(a->chunks);
	memset(a, 0, sizeof(*a));
}

/*
 * In a byte-order collation (C, POSIX) the names are sorted as ovik sorts
 * them there: by their first sixteen bytes as two big-endian numbers, and
 * strcmp past them only where those are equal. Elsewhere by strcoll.
 */
struct keyed {
	uint64_t k[2];
	struct fent *e;
};

static uint64_t
keyat(const struct fent *e, size_t off)
{
	uint64_t key = 0;

	if (e->namelen >= off + 8) {
		memcpy(&key, e->name + off, 8);
		return be64toh(key);
	}
	for (size_t i = off; i < off + 8; i++)
		key = key << 8 | (i < e->namelen ? (unsigned char)e->name[i] : 0);
	return key;
}

static inline int
keycmp(const struct keyed *x, const struct keyed *y)
{
	if (x->k[0] != y->k[0])
		return x->k[0] < y->k[0] ? -1 : 1;
	if (x->k[1] != y->k[1])
		return x->k[1] < y->k[1] ? -1 : 1;
	/* Sixteen equal bytes: a shorter name has ended inside them. */
	if (x->e->namelen <= 16 || y->e->namelen <= 16)
		return (int)x->e->namelen - (int)y->e->namelen;
	return strcmp(x->e->name + 16, y->e->name + 16);
}

static inline int
collcmp(struct fent *const *x, struct fent *const *y)
{
	return strcoll((*x)->name, (*y)->name);
}

/* Runs this short are sorted by insertion before merging. */
#define RUN 8

/*
 * A stable merge sort: insertion-sorted runs, then merges that move the
 * left half out of the way, skipped where the halves are already in order.
 */
#define MERGESORT(NAME, T, CMP)                                               \
	static void NAME(T *a, T *tmp, size_t n)                               \
	{                                                                      \
		if (n <= RUN) {                                                \
			for (size_t i = 1; i < n; i++) {                       \
				T v = a[i];                                    \
				size_t j = i;                                  \
				while (j > 0 && CMP(&v, &a[j - 1]) < 0) {      \
					a[j] = a[j - 1];                       \
					j--;                                   \
				}                                              \
				a[j] = v;                                      \
			}                                                      \
			return;                                                \
		}                                                              \
		size_t half = n / 2, i = 0, j = half, k = 0;                   \
		NAME(a, tmp, half);                                            \
		NAME(a + half, tmp, n - half);                                 \
		if (CMP(&a[half - 1], &a[half]) <= 0)                          \
			return;                                                \
		memcpy(tmp, a, half * sizeof(T));                              \
		while (i < half && j < n)                                      \
			a[k++] = CMP(&a[j], &tmp[i]) < 0 ? a[j++] : tmp[i++];  \
		while (i < half)                                               \
			a[k++] = tmp[i++];                                     \
	}

MERGESORT(sortkeyed, struct keyed, keycmp)
MERGESORT(sortcoll, struct fent *, collcmp)

void
sortentries(struct fent **ents, size_t n)
{
	static int byteorder = -1;

	if (n < 2)
		return;
	if (byteorder < 0) {
		const char *c = setlocale(LC_COLLATE, NULL);

		byteorder = c != NULL &&
			    (strcmp(c, "C") == 0 || strcmp(c, "POSIX") == 0);
	}
	if (!byteorder) {
		struct fent **tmp = malloc((n / 2 + 1) * sizeof(*tmp));

		if (tmp == NULL)
			nomem();
		sortcoll(ents, tmp, n);
		free(tmp);
		return;
	}
	struct keyed *k = malloc((n + n / 2 + 1) * sizeof(*k));

	if (k == NULL)
		nomem();
	for (size_t i = 0; i < n; i++) {
		k[i].k[0] = keyat(ents[i], 0);
		k[i].k[1] = keyat(ents[i], 8);
		k[i].e = ents[i];
	}
	sortkeyed(k, k + n, n);
	for (size_t i = 0; i < n; i++)
		ents[i] = k[i].e;
	free(k);
}
