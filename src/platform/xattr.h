// Extended attributes of an entry, reached as (directory descriptor, name)
// and never through a followed link.
#pragma once

#include <cstddef>
#include <sys/types.h>

// Which access-control lists an entry's attribute list names.
constexpr unsigned XATTR_ACL_ACCESS = 0x1;
constexpr unsigned XATTR_ACL_DEFAULT = 0x2;

struct XattrList {
	const char *names; // the counted names, each ending in NUL, back to back
	size_t length;	   // bytes of names
	int count;	   // number of names
	unsigned acls;	   // XATTR_ACL_* bits: ACL attributes that were listed
};

// Lists the attributes of (dirfd, name) with one query in the common case.
// ACL and security-label names are left out of names and count; ACLs are
// reported in acls. The names live in a process buffer valid until the next
// call. Returns 0, or -1 with errno set (then nothing is listed). On kernels
// without the *xattrat calls the entry is reached through /proc/self/fd, and
// a path too long for that fails with ENAMETOOLONG.
int listxattrat(int dirfd, const char *name, XattrList *list);

// The attribute lists of a batch of entries, asked for one by one in an
// order known beforehand: the query pool answers them a window ahead of the
// caller where its policy gives the batch threads (a large batch, or slow
// first queries), and plain queries answer them otherwise. The answers are
// listxattrat's either way.

// One entry of a batch; with link, a symbolic link whose target is also
// read ahead (see xattrbatchtarget).
struct XattrQuery {
	int dirfd;
	const char *name;
	bool link;
};

// The most bytes of a link's target that a batch reads ahead.
constexpr size_t XATTR_TARGETMAX = 1024;

// Names the batch's next entry in *q and returns true, or returns false
// after the last. Called only on the thread that began the batch.
typedef bool (*XattrSource)(void *cookie, XattrQuery *q);

// Begins a batch of the entries source names, in the order their lists will
// be asked for; their descriptors and names stay valid until xattrbatchend.
// One batch at a time.
void xattrbatchbegin(XattrSource source, void *cookie);

// listxattrat for (dirfd, name): the batch's answer when that is the
// batch's next entry (the same descriptor and the same name pointer), else
// a query of its own. The names are valid until the next call or the end
// of the batch.
int xattrbatchlist(int dirfd, const char *name, XattrList *list);

// readlinkat for (dirfd, name) into buf of size bytes (at most
// XATTR_TARGETMAX): the target the pool read when the entry is the one
// xattrbatchlist last answered and was named as a link, else a query of its
// own. Returns the length, or -1 with errno set; no terminator is written.
ssize_t xattrbatchtarget(int dirfd, const char *name, char *buf, size_t size);

// Ends the batch: once this returns, no thread touches its entries.
void xattrbatchend(void);

// The size of one attribute's value, or -1 with errno set.
ssize_t xattrsizeat(int dirfd, const char *name, const char *attribute);

// Reads one attribute's value into buf; returns its size, or -1 with errno
// set (ERANGE when size is too small).
ssize_t getxattrat(int dirfd, const char *name, const char *attribute,
		   void *buf, size_t size);
