// The arenas of the walker (one per directory level, one per thread of the
// query pool), of the detail records of a batch and of the user and group
// names. The entries of a directory come in one block sized to their count;
// their names fill the chunks.
#include "platform/arena.h"

#include <cstdlib>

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

// Room for n bytes at an offset that is a multiple of align.
static char *
arenacarve(Arena *a, size_t n, size_t align)
{
	ArenaChunk *c = a->chunks;
	size_t at = c != nullptr ? (c->used + align - 1) & ~(align - 1) : 0;

	if (c == nullptr || at > c->size || c->size - at < n) {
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
		at = 0;
	}
	c->used = at + n;
	return reinterpret_cast<char *>(c + 1) + at;
}

void *
arenaalloc(Arena *a, size_t n)
{
	return arenacarve(a, (n + 7) & ~size_t(7), 8);
}

char *
arenabytes(Arena *a, size_t n)
{
	return arenacarve(a, n, 1);
}

void
arenaadopt(Arena *a, void *block)
{
	ArenaChunk *c = static_cast<ArenaChunk *>(block) - 1;

	c->used = c->size;
	if (a->chunks == nullptr) {
		c->next = nullptr;
		a->chunks = c;
	} else {
		c->next = a->chunks->next;
		a->chunks->next = c;
	}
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

void
arenarewind(Arena *a, size_t keep)
{
	ArenaChunk *kept = a->chunks != nullptr && a->chunks->size <= keep
			       ? a->chunks
			       : nullptr;

	if (kept == nullptr) {
		arenafree(a);
		return;
	}
	size_t nextsize = a->nextsize;

	a->chunks = kept->next;
	arenafree(a);
	kept->next = nullptr;
	kept->used = 0;
	a->chunks = kept;
	a->nextsize = nextsize;
}

void *
blockalloc(size_t n)
{
	ArenaChunk *c =
	    static_cast<ArenaChunk *>(malloc(sizeof(ArenaChunk) + n));

	if (c == nullptr)
		return nullptr;
	c->next = nullptr;
	c->size = n;
	c->used = 0;
	return c + 1;
}

void *
blockgrow(void *block, size_t n)
{
	ArenaChunk *c = static_cast<ArenaChunk *>(block) - 1;

	c = static_cast<ArenaChunk *>(realloc(c, sizeof(ArenaChunk) + n));
	if (c == nullptr)
		return nullptr;
	c->size = n;
	return c + 1;
}

void
blockfree(void *block)
{
	if (block != nullptr)
		free(static_cast<ArenaChunk *>(block) - 1);
}
