// Private to the platform layer: the decoded list both ACL formats fill.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/acl.h"

// Tells a list from a qualifier in acl_free: a qualifier starts with is_user,
// which is 0 or 1.
constexpr uint32_t ACL_LISTMAGIC = 0x6f61636c;

struct AclEntryRec {
	AclQualifier qualifier; // meaningful when hasqualifier
	bool hasqualifier;
	acl_tag_t tag;
	acl_perm_t perms;
	acl_flag_t flags;
};

// One allocation: the list, then its entries, then any who texts.
struct AclList {
	uint32_t magic;
	size_t count;
	size_t next; // the entry acl_get_entry delivers next
	AclEntryRec *entries;
};

// A list of count entries with extra bytes behind them, its entries
// zero-filled; null when out of memory.
AclList *acl_newlist(size_t count, size_t extra);
