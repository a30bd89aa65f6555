// Preloaded into ovik by some end-to-end tests to make two rare situations
// happen on demand: directory entries whose type the file system does not
// report (as FUSE may do), and an entry removed between the directory read
// and the status query. Controlled by the environment:
//   DIRSHIM_DTUNKNOWN  when set, every entry's type reads as unknown
//   DIRSHIM_VANISH     a name that is removed as soon as a read returns it
#include <cstdlib>
#include <cstring>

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
