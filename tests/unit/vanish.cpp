// The walker reads directories with getdents64: this definition, in the test
// binary, comes before the C library's and hands each call on to it.
#include "vanish.h"

#include <cerrno>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

bool (*vanishes)(const char *name);

using getdentsfn = ssize_t (*)(int, void *, size_t);

extern "C" ssize_t
getdents64(int fd, void *buf, size_t size)
{
	static getdentsfn real =
	    reinterpret_cast<getdentsfn>(dlsym(RTLD_NEXT, "getdents64"));
	ssize_t got = real(fd, buf, size);
	int saved = errno;

	for (ssize_t off = 0; vanishes != nullptr && off < got;) {
		auto *d = reinterpret_cast<struct dirent64 *>(
		    static_cast<char *>(buf) + off);

		off += d->d_reclen;
		if (vanishes(d->d_name) && unlinkat(fd, d->d_name, 0) != 0 &&
		    errno == EISDIR)
			unlinkat(fd, d->d_name, AT_REMOVEDIR);
	}
	errno = saved;
	return got;
}
