// The walker reads directories with getdents64: this definition, in the test
// binary, comes before the C library's and hands each call on to it.
#include "vanish.h"

#include "dentsremove.h"

bool (*vanishes)(const char *name);

extern "C" ssize_t
getdents64(int fd, void *buf, size_t size)
{
	ssize_t got = realgetdents64(fd, buf, size);

	if (vanishes != nullptr)
		eachdent(fd, buf, got, [](int dirfd, struct dirent64 *d) {
			if (vanishes(d->d_name))
				removedent(dirfd, d->d_name);
		});
	return got;
}
