// Preloaded into ovik by some end-to-end tests to make two rare situations
// happen on demand: directory entries whose type the file system does not
// report (as FUSE may do), and an entry removed between the directory read
// and the status query. Controlled by the environment:
//   DIRSHIM_DTUNKNOWN  when set, every entry's type reads as unknown
//   DIRSHIM_VANISH     a name that is removed as soon as a read returns it
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

using getdentsfn = ssize_t (*)(int, void *, size_t);

extern "C" ssize_t
getdents64(int fd, void *buf, size_t size)
{
	static getdentsfn real =
	    reinterpret_cast<getdentsfn>(dlsym(RTLD_NEXT, "getdents64"));
	ssize_t got = real(fd, buf, size);
	const char *vanish = getenv("DIRSHIM_VANISH");
	bool unknown = getenv("DIRSHIM_DTUNKNOWN") != nullptr;

	for (ssize_t off = 0; off < got;) {
		auto *d = reinterpret_cast<struct dirent64 *>(
		    static_cast<char *>(buf) + off);

		off += d->d_reclen;
		if (unknown)
			d->d_type = DT_UNKNOWN;
		if (vanish != nullptr && strcmp(d->d_name, vanish) == 0 &&
		    unlinkat(fd, d->d_name, 0) != 0 && errno == EISDIR)
			unlinkat(fd, d->d_name, AT_REMOVEDIR);
	}
	return got;
}
