/* The floor's system calls, made directly. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "floor.h"

/* Not yet in the C library or the installed kernel headers. */
#define NR_GETXATTRAT 464
#define NR_LISTXATTRAT 465

/* The kernel receives this by pointer along with its size, so the order and widths of the fields
   are part of the call's interface. */
struct xattrargs {
	uint64_t value;
	uint32_t size;
	uint32_t flags;
};

/* Cleared at the first ENOSYS, so an old kernel costs one failed call. */
static int haveat = 1;

ssize_t
sys_getdents64(int fd, void *buf, size_t size)
{
	return syscall(SYS_getdents64, fd, buf, size);
}

int
sys_statx(int dfd, const char *name, unsigned mask, void *sx)
{
	return (int)syscall(SYS_statx, dfd, name,
			    AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, sx);
}

static void
procpath(char *buf, size_t size, int dfd, const char *name)
{
	if (dfd == AT_FDCWD)
		snprintf(buf, size, "%s", name);
	else
		snprintf(buf, size, "/proc/self/fd/%d/%s", dfd, name);
}

ssize_t
sys_listxattr(int dfd, const char *name, char *buf, size_t size)
{
	char path[4200];

	if (haveat) {
		ssize_t n = syscall(NR_LISTXATTRAT, dfd, name,
				    AT_SYMLINK_NOFOLLOW, buf, size);

		/* ENOSYS alone leads to the fallback; another error, such as ERANGE, is the real answer
		   and returns with errno intact. */
		if (n >= 0 || errno != ENOSYS)
			return n;
		haveat = 0;
	}
	procpath(path, sizeof(path), dfd, name);
	return llistxattr(path, buf, size);
}

ssize_t
sys_getxattr(int dfd, const char *name, const char *attr, char *buf,
	     size_t size)
{
	char path[4200];

	if (haveat) {
		struct xattrargs args = {(uint64_t)(uintptr_t)buf,
					 (uint32_t)size, 0};
		ssize_t n =
		    syscall(NR_GETXATTRAT, dfd, name, AT_SYMLINK_NOFOLLOW, attr,
			    &args, sizeof(args));

		if (n >= 0 || errno != ENOSYS)
			return n;
		/* The flag is shared with sys_listxattr, so ENOSYS in either function sends both through
		   /proc from then on. */
		haveat = 0;
	}
	procpath(path, sizeof(path), dfd, name);
	return lgetxattr(path, attr, buf, size);
}
