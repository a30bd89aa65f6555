// Extended attributes of an entry, reached as (directory descriptor, name)
// and never through a followed link.
#pragma once

#include <cstddef>
#include <cstdint>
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
// kernel would not show them to; ACLs are reported in acls. The names live
// in a process buffer valid until the next call. Returns 0, or -1 with
// errno set (then nothing is listed). On kernels without the *xattrat calls
// the entry is reached through /proc/self/fd, and a path too long for that
// fails with ENAMETOOLONG.
int listxattrat(int dirfd, const char *name, XattrList *list);

// The most bytes of a link's target that the walk reads with its list.
constexpr size_t XATTR_TARGETMAX = 1024;

// The most bytes of one ACL attribute's value that the walk reads with its
// list; a longer value is left to the caller. An NFSv4 ACL of a hundred
// entries with domain names fits.
constexpr size_t XATTR_ACLMAX = 4096;

// An ACL attribute's value as read with its entry's list.
struct XattrValue {
	const void *data; // size bytes
	uint32_t size;
	int error; // instead, the errno of reading it (ENODATA: it has gone)
};

// The values of the ACL attributes an entry's list named, read right after
// the list: the NFSv4 ACL or the POSIX access ACL in first, the POSIX
// default ACL in second. read holds the XATTR_ACL_* bits of those read;
// the others are for the caller to read.
struct XattrAclValues {
	unsigned read;
	XattrValue first, second;
};

// Reads the values of the ACL attributes in want (XATTR_ACL_* bits of a
// list of (dirfd, name)) into buf, 2 * XATTR_ACLMAX bytes, where v's data
// then point. Where the NFSv4 ACL is named, it alone is the ACL and alone
// is read. A value longer than XATTR_ACLMAX is not read; any other error
// is kept as the value's. Safe on any thread with buffers of its own.
void readaclvalues(int dirfd, const char *name, unsigned want, char *buf,
		   XattrAclValues *v);

// The size of one attribute's value, or -1 with errno set.
ssize_t xattrsizeat(int dirfd, const char *name, const char *attribute);

// Reads one attribute's value into buf; returns its size, or -1 with errno
// set (ERANGE when size is too small).
ssize_t getxattrat(int dirfd, const char *name, const char *attribute,
		   void *buf, size_t size);
