// Allocation for the parts of ovik that cannot go on without the memory:
// failure ends the run with "malloc" (err), so callers never test. The
// walker's own allocations report their failure instead (NOROOM).
#pragma once

#include <cstddef>

struct Arena;

// malloc, calloc, realloc and strdup that never return null; a size of 0
// still gives a block that can be freed.
void *xmalloc(size_t size);
void *xcalloc(size_t count, size_t size);
void *xrealloc(void *block, size_t size);
char *xstrdup(const char *text);

// arenaalloc (arena.h) that never returns null.
void *xarenaalloc(Arena *a, size_t n);
