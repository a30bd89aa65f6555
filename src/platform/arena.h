// Chunked bump allocation: many small pieces freed together, so that a
// directory of a million entries (or their details) costs a few dozen
// mallocs and one free per chunk. Returns null when malloc fails; the caller
// decides what that means (see alloc.h for the dying form).
#pragma once

#include <cstddef>

struct ArenaChunk {
	ArenaChunk *next;
	size_t size; // usable bytes after the header
	size_t used;
	size_t pad; // keeps the data 16-byte aligned
};

// All zero is an empty arena.
struct Arena {
	ArenaChunk *chunks; // the chunk being filled first
	size_t nextsize;
};

// Memory for n bytes, 8-byte aligned, or null when malloc fails.
void *arenaalloc(Arena *a, size_t n);

// Memory for n bytes without alignment (names), or null.
char *arenabytes(Arena *a, size_t n);

// Hands a block from blockalloc to the arena, to be freed with it; the chunk
// being filled stays the one to fill.
void arenaadopt(Arena *a, void *block);

// Frees every chunk; the arena can be used again.
void arenafree(Arena *a);

// Empties the arena for its next use but keeps the chunk being filled when
// it has at most keep bytes, so that a run of small batches does not
// allocate for each; a larger one goes back with the rest.
void arenarewind(Arena *a, size_t keep);

// Sizes the first chunk of an empty arena for about n bytes.
void arenahint(Arena *a, size_t n);

// A block of n usable bytes, 16-byte aligned, that can be grown with
// blockgrow and handed to an arena; null when malloc fails.
void *blockalloc(size_t n);

// Grows a block to n usable bytes, keeping its contents; null when out of
// memory (the old block is then still valid).
void *blockgrow(void *block, size_t n);

// Frees a block that no arena has adopted.
void blockfree(void *block);
