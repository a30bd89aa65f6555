// Extended attributes of an entry, reached as (directory descriptor, name)
// and never through a followed link.
#pragma once

#include <cstddef>
#include <sys/types.h>

// Which access-control lists an entry's attribute list names.
constexpr unsigned XATTR_ACL_ACCESS = 0x1;
constexpr unsigned XATTR_ACL_DEFAULT = 0x2;
constexpr unsigned XATTR_ACL_NFS4 = 0x4;

struct XattrList {
	const char *names; // the counted names, each ending in NUL, back to back
	size_t length;	   // bytes of names
	int count;	   // number of names
	unsigned acls;	   // XATTR_ACL_* bits: ACL attributes that were listed
};

// Lists the attributes of (dirfd, name) with one query in the common case.
// ACL and security-label names (XFS's trusted.SGI_ACL_* among them) are
// left out of names and count, and so are trusted.* names for a caller the
// kernel would not show them to; ACLs are reported in acls. The names live in a process buffer valid until the next
// call. Returns 0, or -1 with errno set (then nothing is listed). On kernels
// without the *xattrat calls the entry is reached through /proc/self/fd, and
// a path too long for that fails with ENAMETOOLONG.
int listxattrat(int dirfd, const char *name, XattrList *list);

// The most bytes of a link's target that the walk reads with its list.
constexpr size_t XATTR_TARGETMAX = 1024;

// The size of one attribute's value, or -1 with errno set.
ssize_t xattrsizeat(int dirfd, const char *name, const char *attribute);

// Reads one attribute's value into buf; returns its size, or -1 with errno
// set (ERANGE when size is too small).
ssize_t getxattrat(int dirfd, const char *name, const char *attribute,
		   void *buf, size_t size);
