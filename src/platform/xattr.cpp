// Extended attributes relative to a directory descriptor, never through a
// followed link: the *xattrat system calls where the kernel has them (6.13
// and later), else the l*xattr calls on a path through /proc/self/fd.
#include "platform/xattr.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/xattr_impl.h"
#include "platform/largebuffer.h"

// Neither glibc nor the installed kernel headers know these yet; the numbers
// are the same on x86_64 and aarch64.
#ifdef SYS_getxattrat
constexpr long NR_GETXATTRAT = SYS_getxattrat;
#else
constexpr long NR_GETXATTRAT = 464;
#endif
#ifdef SYS_listxattrat
constexpr long NR_LISTXATTRAT = SYS_listxattrat;
#else
constexpr long NR_LISTXATTRAT = 465;
#endif

// The kernel's struct xattr_args.
struct KernelXattrArgs {
	uint64_t value;
	uint32_t size;
	uint32_t flags;
};
static_assert(sizeof(KernelXattrArgs) == 16, "the kernel's layout");

// The kernel allocates as much as the caller offers for every list: asking
// for 64 KiB costs 40% more per call than 4 KiB, and nearly every list fits
// in 4 KiB, so that is asked first and the whole buffer only after ERANGE.
constexpr size_t LISTFIRST = 4096;

// The buffer of listxattrat; worker threads bring their own.
LARGEBUFFER static char listbuf[XATTR_LISTMAX];

// Set once the kernel has answered ENOSYS; the *at calls are not tried
// again. Any thread may find out first, and every answer is the same, so
// nothing else needs to be ordered with it.
static std::atomic<bool> noatcalls;

void
xattrusefallback(bool on)
{
	noatcalls.store(on, std::memory_order_relaxed);
}

// The path of (dirfd, name) for the l*xattr calls, in buf, or null with
// errno ENAMETOOLONG when it does not fit: a cut path would name another
// file.
static const char *
pathof(int dirfd, const char *name, char *buf, size_t size)
{
	if (name[0] == '\0') {
		// The *at calls, without AT_EMPTY_PATH, refuse it too.
		errno = ENOENT;
		return nullptr;
	}
	if (dirfd == AT_FDCWD || name[0] == '/')
		return name;
	if (dirfd < 0) {
		errno = EBADF;
		return nullptr;
	}
	int n = snprintf(buf, size, "/proc/self/fd/%d/%s", dirfd, name);
	if (n < 0 || size_t(n) >= size) {
		errno = ENAMETOOLONG;
		return nullptr;
	}
	return buf;
}

static ssize_t
listraw(int dirfd, const char *name, char *buf, size_t size)
{
	if (!noatcalls.load(std::memory_order_relaxed)) {
		long n = syscall(NR_LISTXATTRAT, dirfd, name,
				 unsigned(AT_SYMLINK_NOFOLLOW), buf, size);

		if (n >= 0 || errno != ENOSYS)
			return n;
		noatcalls.store(true, std::memory_order_relaxed);
	}
	char pathbuf[PATH_MAX + 64];
	const char *path = pathof(dirfd, name, pathbuf, sizeof(pathbuf));
	if (path == nullptr)
		return -1;
	return llistxattr(path, buf, size);
}

static ssize_t
getraw(int dirfd, const char *name, const char *attribute, void *buf,
       size_t size)
{
	if (!noatcalls.load(std::memory_order_relaxed)) {
		KernelXattrArgs args;

		args.value = uint64_t(uintptr_t(buf));
		args.size = size > UINT32_MAX ? UINT32_MAX : uint32_t(size);
		args.flags = 0;
		long n = syscall(NR_GETXATTRAT, dirfd, name,
				 unsigned(AT_SYMLINK_NOFOLLOW), attribute,
				 &args, sizeof(args));
		if (n >= 0 || errno != ENOSYS)
			return n;
		noatcalls.store(true, std::memory_order_relaxed);
	}
	char pathbuf[PATH_MAX + 64];
	const char *path = pathof(dirfd, name, pathbuf, sizeof(pathbuf));
	if (path == nullptr)
		return -1;
	return lgetxattr(path, attribute, buf, size);
}

// Whether the kernel shows this process the trusted namespace. Most file
// systems list those names only to a caller with CAP_SYS_ADMIN; btrfs lists
// them to everyone and then answers ENODATA to all but that caller.
static bool
seestrusted()
{
	// Asked from the query threads too; each finds the same answer, so
	// two that ask at once only ask twice. No guarded static: it would
	// bring the C++ runtime's exception support into every run.
	static std::atomic<int> sees{-1};
	int known = sees.load(std::memory_order_relaxed);

	if (known >= 0)
		return known != 0;
	struct {
		uint32_t version, pid;
	} header = {0x20080522, 0}; // _LINUX_CAPABILITY_VERSION_3
	struct {
		uint32_t effective, permitted, inheritable;
	} data[2] = {};
	// Where capget fails, the kernel's own listing decides.
	known = syscall(SYS_capget, &header, data) != 0 ||
		(data[0].effective & (1u << 21)) != 0; // CAP_SYS_ADMIN
	sees.store(known, std::memory_order_relaxed);
	return known != 0;
}

// What a listed name is to ovik: an attribute, an ACL, or a label to leave
// out. Only names in the system, security and trusted namespaces can be
// either.
static unsigned
namekind(const char *n, bool *hidden)
{
	*hidden = false;
	if (n[0] == 't' && strncmp(n, "trusted.", 8) == 0) {
		const char *s = n + 8;

		if (!seestrusted()) {
			*hidden = true;
			return 0;
		}
		// XFS keeps POSIX ACLs under these names and lists them to the
		// superuser beside the system.posix_acl_* names.
		if (strcmp(s, "SGI_ACL_FILE") == 0) {
			*hidden = true;
			return XATTR_ACL_ACCESS;
		}
		if (strcmp(s, "SGI_ACL_DEFAULT") == 0) {
			*hidden = true;
			return XATTR_ACL_DEFAULT;
		}
		return 0;
	}
	if (n[0] != 's')
		return 0;
	if (strncmp(n, "system.", 7) == 0) {
		const char *s = n + 7;

		if (strcmp(s, "posix_acl_access") == 0) {
			*hidden = true;
			return XATTR_ACL_ACCESS;
		}
		if (strcmp(s, "posix_acl_default") == 0) {
			*hidden = true;
			return XATTR_ACL_DEFAULT;
		}
		if (strcmp(s, "nfs4_acl") == 0) {
			*hidden = true;
			return XATTR_ACL_NFS4;
		}
	} else if (strncmp(n, "security.", 9) == 0) {
		const char *s = n + 9;

		// Labels the security modules put on every file: they would
		// mark every line and say nothing.
		*hidden = strcmp(s, "selinux") == 0 ||
			  strncmp(s, "SMACK64", 7) == 0 ||
			  strcmp(s, "apparmor") == 0 || strcmp(s, "ima") == 0 ||
			  strcmp(s, "evm") == 0;
	}
	return 0;
}

int
listxattrinto(int dirfd, const char *name, char *buf, XattrList *list)
{
	ssize_t n = listraw(dirfd, name, buf, LISTFIRST);

	if (n < 0 && errno == ERANGE)
		n = listraw(dirfd, name, buf, XATTR_LISTMAX);
	list->names = buf;
	list->length = 0;
	list->count = 0;
	list->acls = 0;
	if (n < 0)
		return -1;

	// Keep the counted names in place, closing the gaps the others leave.
	char *end = buf + n, *out = buf;
	for (char *p = buf; p < end;) {
		char *nul =
		    static_cast<char *>(memchr(p, '\0', size_t(end - p)));

		// Every name ends in NUL; a list that does not is cut there.
		if (nul == nullptr)
			break;
		size_t len = size_t(nul - p) + 1;
		bool hidden;
		list->acls |= namekind(p, &hidden);
		if (!hidden && len > 1) {
			if (out != p)
				memmove(out, p, len);
			out += len;
			list->count++;
		}
		p += len;
	}
	list->length = size_t(out - buf);
	return 0;
}

int
listxattrat(int dirfd, const char *name, XattrList *list)
{
	return listxattrinto(dirfd, name, listbuf, list);
}

ssize_t
xattrsizeat(int dirfd, const char *name, const char *attribute)
{
	return getraw(dirfd, name, attribute, nullptr, 0);
}

ssize_t
getxattrat(int dirfd, const char *name, const char *attribute, void *buf,
	   size_t size)
{
	return getraw(dirfd, name, attribute, buf, size);
}

// One value into buf; false where it is too long to read here.
static bool
readvalue(int dirfd, const char *name, const char *attribute, char *buf,
	  XattrValue *v)
{
	ssize_t n = getraw(dirfd, name, attribute, buf, XATTR_ACLMAX);

	if (n < 0 && errno == ERANGE)
		return false;
	v->data = buf;
	v->size = n < 0 ? 0 : uint32_t(n);
	v->error = n < 0 ? (errno != 0 ? errno : EIO) : 0;
	return true;
}

void
readaclvalues(int dirfd, const char *name, unsigned want, char *buf,
	      XattrAclValues *v)
{
	*v = XattrAclValues{0, {"", 0, 0}, {"", 0, 0}};
	if ((want & XATTR_ACL_NFS4) != 0) {
		if (readvalue(dirfd, name, "system.nfs4_acl", buf, &v->first))
			v->read |= XATTR_ACL_NFS4;
		return;
	}
	if ((want & XATTR_ACL_ACCESS) != 0 &&
	    readvalue(dirfd, name, "system.posix_acl_access", buf, &v->first))
		v->read |= XATTR_ACL_ACCESS;
	if ((want & XATTR_ACL_DEFAULT) != 0 &&
	    readvalue(dirfd, name, "system.posix_acl_default",
		      buf + XATTR_ACLMAX, &v->second))
		v->read |= XATTR_ACL_DEFAULT;
}
