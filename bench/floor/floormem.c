/* Arena and merge sort of the floor. */
#define _GNU_SOURCE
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

static void
mergepass(struct fent **src, struct fent **dst, size_t n, size_t width)
{
	for (size_t lo = 0; lo < n; lo += 2 * width) {
		size_t mid = lo + width < n ? lo + width : n;
		size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
		size_t i = lo, j = mid, k = lo;

		while (i < mid && j < hi)
			dst[k++] = strcoll(src[j]->name, src[i]->name) < 0
				       ? src[j++]
				       : src[i++];
		while (i < mid)
			dst[k++] = src[i++];
		while (j < hi)
			dst[k++] = src[j++];
	}
}

/* Runs this short are sorted by insertion before merging. */
#define RUN 8

void
sortentries(struct fent **ents, size_t n)
{
	struct fent **tmp, **src = ents, **dst;

	for (size_t lo = 0; lo < n; lo += RUN) {
		size_t hi = lo + RUN < n ? lo + RUN : n;

		for (size_t i = lo + 1; i < hi; i++) {
			struct fent *e = ents[i];
			size_t j = i;

			while (j > lo &&
			       strcoll(e->name, ents[j - 1]->name) < 0) {
				ents[j] = ents[j - 1];
				j--;
			}
			ents[j] = e;
		}
	}
	if (n <= RUN)
		return;
	tmp = malloc(n * sizeof(*tmp));
	if (tmp == NULL)
		nomem();
	dst = tmp;
	for (size_t width = RUN; width < n; width *= 2) {
		struct fent **t;

		mergepass(src, dst, n, width);
		t = src;
		src = dst;
		dst = t;
	}
	if (src != ents)
		memcpy(ents, src, n * sizeof(*ents));
	free(tmp);
}
