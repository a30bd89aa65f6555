// Allocation that ends the run when it fails; nothing is freed on that path.
#include "platform/alloc.h"

#include <cstdlib>
#include <cstring>
#include <err.h>

#include "platform/arena.h"

void *
xmalloc(size_t size)
{
	// malloc(0) may legally return null, which must not read as failure.
	void *p = malloc(size != 0 ? size : 1);

	if (p == nullptr)
		err(1, "malloc");
	return p;
}

void *
xcalloc(size_t count, size_t size)
{
	void *p = calloc(count != 0 ? count : 1, size != 0 ? size : 1);

	if (p == nullptr)
		err(1, "malloc");
	return p;
}

void *
xrealloc(void *block, size_t size)
{
	void *p = realloc(block, size != 0 ? size : 1);

	if (p == nullptr)
		err(1, "malloc");
	return p;
}

char *
xstrdup(const char *text)
{
	size_t len = strlen(text) + 1;

	return static_cast<char *>(memcpy(xmalloc(len), text, len));
}

void *
xarenaalloc(Arena *a, size_t n)
{
	void *p = arenaalloc(a, n);

	if (p == nullptr)
		err(1, "malloc");
	return p;
}
