// The walker's arenas: one per directory level, so that reading a directory
// of a million entries costs a few dozen mallocs and leaving it one free per
// chunk.
#include <cstdlib>

#include "platform/tree_impl.h"

// Small first chunks keep a deep chain of small directories cheap; doubling
// keeps the count of chunks of a huge directory small.
constexpr size_t ARENA_FIRST = 1024 - sizeof(ArenaChunk);
constexpr size_t ARENA_MIN = 256 - sizeof(ArenaChunk);
constexpr size_t ARENA_MAX = 8 * 1024 * 1024;

void
arenahint(Arena *a, size_t n)
{
	if (a->chunks == nullptr)
		a->nextsize = n < ARENA_MIN   ? ARENA_MIN
			      : n > ARENA_MAX ? ARENA_MAX
					      : n;
}

void *
arenaalloc(Arena *a, size_t n)
{
	ArenaChunk *c = a->chunks;

	n = (n + 7) & ~size_t(7);
	if (c == nullptr || c->size - c->used < n) {
		size_t size = a->nextsize != 0 ? a->nextsize : ARENA_FIRST;

		if (size < n)
			size = n;
		c = static_cast<ArenaChunk *>(
		    malloc(sizeof(ArenaChunk) + size));
		if (c == nullptr)
			return nullptr;
		c->next = a->chunks;
		c->size = size;
		c->used = 0;
		a->chunks = c;
		a->nextsize = size * 2 < ARENA_MAX ? size * 2 : ARENA_MAX;
	}
	void *p = reinterpret_cast<char *>(c + 1) + c->used;
	c->used += n;
	return p;
}

void
arenafree(Arena *a)
{
	ArenaChunk *c = a->chunks;

	while (c != nullptr) {
		ArenaChunk *next = c->next;

		free(c);
		c = next;
	}
	a->chunks = nullptr;
	a->nextsize = 0;
}
