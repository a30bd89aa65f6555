// POSIX ACLs, decoded from the kernel's attribute format by our own code and
// presented as a list of allowing extended-ACL entries: the access entries in
// stored order, then the default entries. Reading an entry's ACL, and the
// entry interface that the NFSv4 decoder's lists share.
#include "platform/acl.h"
#include "platform/acl_impl.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/xattr.h"

// The kernel's attribute format: a version word, then 8-byte entries.
constexpr uint32_t XATTR_VERSION = 2;
constexpr size_t HEADERSIZE = 4;
constexpr size_t ENTRYSIZE = 8;

// Tags and permission bits of the attribute format.
constexpr uint16_t TAG_USER_OBJ = 0x01;
constexpr uint16_t TAG_USER = 0x02;
constexpr uint16_t TAG_GROUP_OBJ = 0x04;
constexpr uint16_t TAG_GROUP = 0x08;
constexpr uint16_t TAG_MASK = 0x10;
constexpr uint16_t TAG_OTHER = 0x20;
constexpr uint16_t PERM_READ = 0x4;
constexpr uint16_t PERM_WRITE = 0x2;
constexpr uint16_t PERM_EXECUTE = 0x1;

static uint32_t
le16(const unsigned char *p)
{
	return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

static uint32_t
le32(const unsigned char *p)
{
	return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
	       uint32_t(p[3]) << 24;
}

// Checks one attribute value and counts its entries; *beyondbase is set when
// it holds an entry besides the owner, owning-group and other entries.
static bool
checkblob(const void *blob, size_t size, size_t *count, bool *beyondbase)
{
	const unsigned char *b = static_cast<const unsigned char *>(blob);

	*count = 0;
	*beyondbase = false;
	if (size == 0)
		return true;
	if (blob == nullptr || size < HEADERSIZE ||
	    (size - HEADERSIZE) % ENTRYSIZE != 0 || le32(b) != XATTR_VERSION)
		return false;
	for (size_t off = HEADERSIZE; off < size; off += ENTRYSIZE) {
		uint32_t tag = le16(b + off), perm = le16(b + off + 2);

		if ((perm & ~uint32_t(PERM_READ | PERM_WRITE | PERM_EXECUTE)) !=
		    0)
			return false;
		switch (tag) {
		case TAG_USER_OBJ:
		case TAG_GROUP_OBJ:
		case TAG_OTHER:
			break;
		case TAG_USER:
		case TAG_GROUP:
		case TAG_MASK:
			*beyondbase = true;
			break;
		default:
			return false;
		}
	}
	*count = (size - HEADERSIZE) / ENTRYSIZE;
	return true;
}

// Fills the entries of one checked attribute value.
static void
decodeblob(const void *blob, size_t size, acl_flag_t flags, AclEntryRec *out)
{
	const unsigned char *b = static_cast<const unsigned char *>(blob);

	for (size_t off = HEADERSIZE; off < size; off += ENTRYSIZE, out++) {
		uint32_t tag = le16(b + off), perm = le16(b + off + 2);

		out->perms = 0;
		if ((perm & PERM_READ) != 0)
			out->perms |= ACL_READ_DATA;
		if ((perm & PERM_WRITE) != 0)
			out->perms |=
			    ACL_WRITE_DATA | ACL_APPEND_DATA | ACL_DELETE_CHILD;
		if ((perm & PERM_EXECUTE) != 0)
			out->perms |= ACL_EXECUTE;
		out->tag = ACL_EXTENDED_ALLOW;
		out->flags = flags;
		out->hasqualifier = tag == TAG_USER || tag == TAG_GROUP;
		out->qualifier.is_user = tag == TAG_USER;
		out->qualifier.id = out->hasqualifier ? le32(b + off + 4) : 0;
		out->qualifier.who = nullptr;
		out->qualifier.special = 0;
	}
}

AclList *
acl_newlist(size_t count, size_t extra)
{
	size_t entries = count * sizeof(AclEntryRec);
	AclList *acl =
	    static_cast<AclList *>(malloc(sizeof(AclList) + entries + extra));

	if (acl == nullptr)
		return nullptr;
	acl->magic = ACL_LISTMAGIC;
	acl->count = count;
	acl->next = 0;
	acl->entries = reinterpret_cast<AclEntryRec *>(acl + 1);
	memset(acl->entries, 0, entries);
	return acl;
}

acl_t
acl_from_xattrs(const void *access, size_t accesssize, const void *def,
		size_t defsize)
{
	size_t na, nd;
	bool extended, unused;

	if (!checkblob(access, accesssize, &na, &extended) ||
	    !checkblob(def, defsize, &nd, &unused)) {
		errno = EINVAL;
		return nullptr;
	}
	// The owner, group and other entries alone repeat the mode bits.
	if (!extended && nd == 0) {
		errno = ENOENT;
		return nullptr;
	}

	AclList *acl = acl_newlist(na + nd, 0);
	if (acl == nullptr)
		return nullptr;
	if (na != 0)
		decodeblob(access, accesssize, 0, acl->entries);
	if (nd != 0)
		decodeblob(def, defsize,
			   ACL_ENTRY_FILE_INHERIT |
			       ACL_ENTRY_DIRECTORY_INHERIT |
			       ACL_ENTRY_ONLY_INHERIT,
			   acl->entries + na);
	return acl;
}

// An ACL value of (dirfd, name), in stack when it fits, else in a new
// allocation left in *heap. Returns 1 with *data and *size set, 0 when the
// attribute has gone, -1 with errno set when it cannot be read.
static int
readaclvalue(int dirfd, const char *name, const char *attribute,
	     unsigned char *stack, size_t stacksize, void **heap,
	     const void **data, size_t *size, const XattrValue *known)
{
	// Read already, with the entry's list: its answer stands for the
	// read made here.
	if (known != nullptr) {
		if (known->error != 0) {
			errno = known->error;
			return known->error == ENODATA ? 0 : -1;
		}
		*heap = nullptr;
		*data = known->data;
		*size = known->size;
		return 1;
	}
	ssize_t n = getxattrat(dirfd, name, attribute, stack, stacksize);
	void *big = nullptr;

	// The value can grow between the size query and the read; a few
	// rounds settle any real change.
	for (int round = 0; n < 0 && errno == ERANGE && round < 4; round++) {
		ssize_t want = xattrsizeat(dirfd, name, attribute);

		if (want <= 0) {
			// Gone, or emptied: a read of size 0 would answer
			// with a size and copy nothing.
			n = want;
			break;
		}
		free(big);
		big = malloc(size_t(want));
		if (big == nullptr)
			return -1;
		n = getxattrat(dirfd, name, attribute, big, size_t(want));
	}
	if (n < 0) {
		int saved = errno;

		free(big);
		errno = saved;
		return errno == ENODATA ? 0 : -1;
	}
	*heap = big;
	*data = big != nullptr ? big : stack;
	*size = size_t(n);
	return 1;
}

// The value of the attribute with bit in known, or null to read it.
static const XattrValue *
knownvalue(const XattrAclValues *known, unsigned bit, bool second)
{
	if (known == nullptr || (known->read & bit) == 0)
		return nullptr;
	return second ? &known->second : &known->first;
}

acl_t
acl_get_link_np(int dirfd, const char *name, int type, unsigned present)
{
	if (type != ACL_TYPE_EXTENDED) {
		errno = EINVAL;
		return nullptr;
	}
	return acl_from_values_np(dirfd, name, present, nullptr);
}

acl_t
acl_from_values_np(int dirfd, const char *name, unsigned present,
		   const XattrAclValues *known)
{
	// 63 entries fit; an ACL that long is rare.
	unsigned char abuf[512], dbuf[512];
	const void *access = nullptr, *def = nullptr;
	size_t asize = 0, dsize = 0;
	void *aheap = nullptr, *dheap = nullptr;
	acl_t acl = nullptr;

	// A file system that keeps NFSv4 ACLs keeps no other kind.
	if ((present & XATTR_ACL_NFS4) != 0) {
		int got = readaclvalue(
		    dirfd, name, "system.nfs4_acl", abuf, sizeof(abuf), &aheap,
		    &access, &asize, knownvalue(known, XATTR_ACL_NFS4, false));

		if (got <= 0) {
			if (got == 0)
				errno = ENOENT;
			return nullptr;
		}
		acl = acl_from_nfs4(access, asize);
		int saved = errno;
		free(aheap);
		errno = saved;
		return acl;
	}
	if ((present & XATTR_ACL_ACCESS) != 0 &&
	    readaclvalue(dirfd, name, "system.posix_acl_access", abuf,
			 sizeof(abuf), &aheap, &access, &asize,
			 knownvalue(known, XATTR_ACL_ACCESS, false)) < 0)
		return nullptr;
	if ((present & XATTR_ACL_DEFAULT) != 0 &&
	    readaclvalue(dirfd, name, "system.posix_acl_default", dbuf,
			 sizeof(dbuf), &dheap, &def, &dsize,
			 knownvalue(known, XATTR_ACL_DEFAULT, true)) < 0) {
		free(aheap);
		return nullptr;
	}
	acl = acl_from_xattrs(access, asize, def, dsize);
	int saved = errno;
	free(aheap);
	free(dheap);
	errno = saved;
	return acl;
}

int
acl_get_entry(acl_t acl, int which, acl_entry_t *entry)
{
	if (acl == nullptr || entry == nullptr ||
	    (which != ACL_FIRST_ENTRY && which != ACL_NEXT_ENTRY)) {
		errno = EINVAL;
		return -1;
	}
	if (which == ACL_FIRST_ENTRY)
		acl->next = 0;
	if (acl->next >= acl->count)
		return -1;
	*entry = &acl->entries[acl->next++];
	return 0;
}

int
acl_get_tag_type(acl_entry_t entry, acl_tag_t *tag)
{
	if (entry == nullptr || tag == nullptr) {
		errno = EINVAL;
		return -1;
	}
	*tag = entry->tag;
	return 0;
}

int
acl_get_flagset_np(acl_entry_t entry, acl_flagset_t *flags)
{
	if (entry == nullptr || flags == nullptr) {
		errno = EINVAL;
		return -1;
	}
	*flags = entry;
	return 0;
}

int
acl_get_permset(acl_entry_t entry, acl_permset_t *perms)
{
	if (entry == nullptr || perms == nullptr) {
		errno = EINVAL;
		return -1;
	}
	*perms = entry;
	return 0;
}

AclQualifier *
acl_get_qualifier(acl_entry_t entry)
{
	if (entry == nullptr || !entry->hasqualifier) {
		errno = EINVAL;
		return nullptr;
	}
	return &entry->qualifier;
}

// Both answer 0 for a null set, so that a caller testing for non-zero never
// takes an error for a granted bit.
int
acl_get_perm_np(acl_permset_t perms, acl_perm_t perm)
{
	if (perms == nullptr) {
		errno = EINVAL;
		return 0;
	}
	return (perms->perms & perm) != 0;
}

int
acl_get_flag_np(acl_flagset_t flags, acl_flag_t flag)
{
	if (flags == nullptr) {
		errno = EINVAL;
		return 0;
	}
	return (flags->flags & flag) != 0;
}

int
acl_free(void *object)
{
	uint32_t magic;

	if (object == nullptr) {
		errno = EINVAL;
		return -1;
	}
	// A qualifier lives inside its list and goes with it.
	memcpy(&magic, object, sizeof(magic));
	if (magic == ACL_LISTMAGIC)
		free(object);
	return 0;
}
