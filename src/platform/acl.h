// Access-control lists of an entry, decoded from the POSIX ACL attributes
// and presented through the classic extended-ACL entry interface: every
// entry allows, the access entries come first, then the default entries.
#pragma once

#include <cstddef>
#include <cstdint>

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

// Permission bits as the listing names them.
constexpr acl_perm_t ACL_READ_DATA = 0x2;
constexpr acl_perm_t ACL_WRITE_DATA = 0x4;
constexpr acl_perm_t ACL_EXECUTE = 0x8;
constexpr acl_perm_t ACL_APPEND_DATA = 0x20;
constexpr acl_perm_t ACL_DELETE_CHILD = 0x40;
// Flag bits: default entries carry the three inheritance flags.
constexpr acl_flag_t ACL_ENTRY_INHERITED = 0x10;
constexpr acl_flag_t ACL_ENTRY_FILE_INHERIT = 0x20;
constexpr acl_flag_t ACL_ENTRY_DIRECTORY_INHERIT = 0x40;
constexpr acl_flag_t ACL_ENTRY_ONLY_INHERIT = 0x100;

// Who an entry names: a user or a group id.
struct AclQualifier {
	int is_user;
	uint32_t id;
};

// The extended ACL of (dirfd, name) itself, read from the attributes that
// present (XATTR_ACL_* from listxattrat) says exist; type must be
// ACL_TYPE_EXTENDED. Null with errno set when there is none or it is not
// extended (ENOENT), when an attribute is truncated or of an unknown version
// (EINVAL), or when reading fails. Release with acl_free.
acl_t acl_get_link_np(int dirfd, const char *name, int type, unsigned present);

// Decodes ACL attribute values (either may be null with size 0); null when
// the result is not an extended ACL or a value is malformed.
acl_t acl_from_xattrs(const void *access, size_t accesssize,
		      const void *def, size_t defsize);

// 0 and *entry set while an entry is delivered, -1 when there are no more.
int acl_get_entry(acl_t acl, int which, acl_entry_t *entry);
int acl_get_tag_type(acl_entry_t entry, acl_tag_t *tag);
int acl_get_flagset_np(acl_entry_t entry, acl_flagset_t *flags);
int acl_get_permset(acl_entry_t entry, acl_permset_t *perms);
// A named user's or group's qualifier (release with acl_free; it is valid
// until its ACL is freed); null for the owner, owning-group, mask and other
// entries.
AclQualifier *acl_get_qualifier(acl_entry_t entry);
int acl_get_perm_np(acl_permset_t perms, acl_perm_t perm);
int acl_get_flag_np(acl_flagset_t flags, acl_flag_t flag);
// Releases an ACL or a qualifier.
int acl_free(void *object);
