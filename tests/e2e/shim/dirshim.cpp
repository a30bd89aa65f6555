// Preloaded into ovik by some end-to-end tests to make two rare situations
// happen on demand: directory entries whose type the file system does not
// report (as FUSE may do), and an entry removed between the directory read
// and the status query; and it can count the status queries. Controlled by
// the environment:
//   DIRSHIM_DTUNKNOWN  when set, every entry's type reads as unknown
//   DIRSHIM_VANISH     a name that is removed as soon as a read returns it
//   DIRSHIM_STATLOG    a file that gets one line per statx call: the last
//                      component of its path ("" for a descriptor's own)
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dentsremove.h"

extern "C" ssize_t
getdents64(int fd, void *buf, size_t size)
{
	ssize_t got = realgetdents64(fd, buf, size);
	const char *vanish = getenv("DIRSHIM_VANISH");
	bool unknown = getenv("DIRSHIM_DTUNKNOWN") != nullptr;

	eachdent(fd, buf, got, [&](int dirfd, struct dirent64 *d) {
		if (unknown)
			d->d_type = DT_UNKNOWN;
		if (vanish != nullptr && strcmp(d->d_name, vanish) == 0)
			removedent(dirfd, d->d_name);
	});
	return got;
}

extern "C" int
statx(int dirfd, const char *path, int flags, unsigned mask,
      struct statx *sx)
{
	using statxfn = int (*)(int, const char *, int, unsigned,
				struct statx *);
	static statxfn real =
	    reinterpret_cast<statxfn>(dlsym(RTLD_NEXT, "statx"));
	const char *log = getenv("DIRSHIM_STATLOG");

	if (log != nullptr) {
		int saved = errno;
		const char *slash = strrchr(path, '/');
		const char *name = slash != nullptr ? slash + 1 : path;
		int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
			      0644);
		if (fd >= 0) {
			char line[512];
			int n = snprintf(line, sizeof(line), "%s\n", name);
			if (n > 0 && size_t(n) < sizeof(line) &&
			    write(fd, line, size_t(n)) < 0)
				n = 0;
			close(fd);
		}
		errno = saved;
	}
	return real(dirfd, path, flags, mask, sx);
}
