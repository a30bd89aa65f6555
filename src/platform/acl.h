// Access-control lists of an entry, decoded from the POSIX ACL attributes
// or from an NFSv4 ACL, and presented through the classic extended-ACL entry
// interface. A POSIX ACL's entries all allow, the access entries first, then
// the default entries; an NFSv4 ACL's entries allow or deny, in its order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/xattr.h"

struct AclList;
struct AclEntryRec;
typedef AclList *acl_t;
typedef AclEntryRec *acl_entry_t;
typedef const AclEntryRec *acl_permset_t;
typedef const AclEntryRec *acl_flagset_t;
typedef int acl_tag_t;
typedef uint32_t acl_perm_t;
typedef uint32_t acl_flag_t;

constexpr int ACL_TYPE_EXTENDED = 0x100;
constexpr int ACL_FIRST_ENTRY = 0;
constexpr int ACL_NEXT_ENTRY = -1;
constexpr acl_tag_t ACL_EXTENDED_ALLOW = 1;
constexpr acl_tag_t ACL_EXTENDED_DENY = 2;
// An entry that neither allows nor denies (NFSv4 audit and alarm entries).
constexpr acl_tag_t ACL_EXTENDED_OTHER = 0;

// Permission bits as the listing names them.
constexpr acl_perm_t ACL_READ_DATA = 0x2;
constexpr acl_perm_t ACL_WRITE_DATA = 0x4;
constexpr acl_perm_t ACL_EXECUTE = 0x8;
constexpr acl_perm_t ACL_DELETE = 0x10;
constexpr acl_perm_t ACL_APPEND_DATA = 0x20;
constexpr acl_perm_t ACL_DELETE_CHILD = 0x40;
constexpr acl_perm_t ACL_READ_ATTRIBUTES = 0x80;
constexpr acl_perm_t ACL_WRITE_ATTRIBUTES = 0x100;
constexpr acl_perm_t ACL_READ_EXTATTRIBUTES = 0x200;
constexpr acl_perm_t ACL_WRITE_EXTATTRIBUTES = 0x400;
constexpr acl_perm_t ACL_READ_SECURITY = 0x800;
constexpr acl_perm_t ACL_WRITE_SECURITY = 0x1000;
constexpr acl_perm_t ACL_CHANGE_OWNER = 0x2000;
constexpr acl_perm_t ACL_SYNCHRONIZE = 0x100000;
// Flag bits: POSIX default entries carry file_inherit, directory_inherit
// and only_inherit; NFSv4 entries carry whichever they have.
constexpr acl_flag_t ACL_ENTRY_INHERITED = 0x10;
constexpr acl_flag_t ACL_ENTRY_FILE_INHERIT = 0x20;
constexpr acl_flag_t ACL_ENTRY_DIRECTORY_INHERIT = 0x40;
constexpr acl_flag_t ACL_ENTRY_LIMIT_INHERIT = 0x80;
constexpr acl_flag_t ACL_ENTRY_ONLY_INHERIT = 0x100;

// Who an entry names: a user or a group, by id, or by the text of an NFSv4
// who string that is not a number.
struct AclQualifier {
	int is_user;	 // a user, else a group
	uint32_t id;	 // meaningful where who is null
	const char *who; // "name@domain" or a special who, else null
	int special;	 // who is a special one ("OWNER@", "EVERYONE@", ...):
			 // neither a user nor a group
};

// The extended ACL of (dirfd, name) itself, read from the attributes that
// present (XATTR_ACL_* from listxattrat) says exist; type must be
// ACL_TYPE_EXTENDED. Where system.nfs4_acl is present it is the ACL, and
// the POSIX attributes are not read. Null with errno set when there is none,
// it is not extended or it has no entries (ENOENT), when a POSIX attribute
// is truncated or of an unknown version (EINVAL), when the NFSv4 value does
// not decode (EBADMSG), or when reading fails. Release with acl_free.
acl_t acl_get_link_np(int dirfd, const char *name, int type, unsigned present);

// The same, with the values known already used instead of reading them
// (those whose bits are in known->read, as readaclvalues left them; known
// may be null): the same ACL, or the same errno, as acl_get_link_np.
acl_t acl_from_values_np(int dirfd, const char *name, unsigned present,
			 const XattrAclValues *known);

// Decodes ACL attribute values (either may be null with size 0); null when
// the result is not an extended ACL or a value is malformed.
acl_t acl_from_xattrs(const void *access, size_t accesssize,
		      const void *def, size_t defsize);

// Decodes a system.nfs4_acl value (XDR: a count, then per entry type, flag,
// access mask and who). Null with errno ENOENT for an ACL of no entries,
// EBADMSG for a value that does not decode (cut short, a count or a who
// length that does not fit, an empty who or one with a NUL byte, bytes
// left over), ENOMEM when out of memory. Audit and alarm entries, and
// types unknown to it, are kept with the tag ACL_EXTENDED_OTHER.
acl_t acl_from_nfs4(const void *value, size_t size);

// 0 and *entry set while an entry is delivered, -1 when there are no more.
int acl_get_entry(acl_t acl, int which, acl_entry_t *entry);
int acl_get_tag_type(acl_entry_t entry, acl_tag_t *tag);
int acl_get_flagset_np(acl_entry_t entry, acl_flagset_t *flags);
int acl_get_permset(acl_entry_t entry, acl_permset_t *perms);
// A named user's or group's qualifier, or an NFSv4 entry's who (release
// with acl_free; it is valid until its ACL is freed); null for the POSIX
// owner, owning-group, mask and other entries.
AclQualifier *acl_get_qualifier(acl_entry_t entry);
int acl_get_perm_np(acl_permset_t perms, acl_perm_t perm);
int acl_get_flag_np(acl_flagset_t flags, acl_flag_t flag);
// Releases an ACL or a qualifier.
int acl_free(void *object);
