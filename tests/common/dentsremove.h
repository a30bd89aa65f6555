// For a test's own getdents64, which stands in for the C library's: the real
// call, and the removal of entries it has just returned, so that they vanish
// between a directory read and the queries of its names.
#pragma once

#include <cerrno>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

// The C library's getdents64.
inline ssize_t
realgetdents64(int fd, void *buf, size_t size)
{
	using getdentsfn = ssize_t (*)(int, void *, size_t);
	static getdentsfn real =
	    reinterpret_cast<getdentsfn>(dlsym(RTLD_NEXT, "getdents64"));

	return real(fd, buf, size);
}

// Calls each(fd, d) for every record of the got bytes a read returned.
template <typename Each>
void
eachdent(int fd, void *buf, ssize_t got, Each each)
{
	for (ssize_t off = 0; off < got;) {
		auto *d = reinterpret_cast<struct dirent64 *>(
		    static_cast<char *>(buf) + off);

		off += d->d_reclen;
		each(fd, d);
	}
}

// Removes the file or empty directory name from the directory open as fd;
// errno is left as it was.
inline void
removedent(int fd, const char *name)
{
	int saved = errno;

	if (unlinkat(fd, name, 0) != 0 && errno == EISDIR)
		unlinkat(fd, name, AT_REMOVEDIR);
	errno = saved;
}
