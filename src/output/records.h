// The two records a printer reads: the summary of one batch, and the
// long-format facts of each shown entry. Preparation fills them; the
// printers only read them.
#pragma once

#include <cstdint>

#include "platform/acl.h"
#include "platform/tree.h"

// The entries the printers pass over carry the walker's caller mark: the
// preparation sets it on those it does not show, the walk's loop on those it
// hides.
inline bool
notshown(const FTSENT *p)
{
	return (p->fts_flags & FTS_MARKED) != 0;
}

inline void
marknotshown(FTSENT *p)
{
	p->fts_flags |= FTS_MARKED;
}

struct ListingInfo {
	FTSENT *first_entry;	// the whole chain as the walk passed it
	uint64_t block_total;	// 512-byte blocks of the shown entries
	int32_t entries;	// never fewer than the unmarked entries of the chain
	int32_t name_width;
	int32_t block_width;
	int32_t flags_width;
	int32_t group_width;
	int32_t inode_width;
	int32_t links_width;
	int32_t size_width;
	int32_t owner_width;
};

// One block holds the record, the attribute sizes, the texts made for it
// (numeric ids, flags) and the attribute names: a piece of the batch's arena
// from batchdetail. User and group names point into their cache, which lives
// until exit. Only acl_handle is owned separately.
struct EntryDetail {
	const char *owner_text; // name, or the uid in decimal; never null
	const char *group_text; // name, or the gid in decimal; never null
	const char *flags_text; // "-" for none; null unless show_flags
	const char *attr_names; // NUL-terminated names; null unless shown
	int32_t *attr_sizes;	// value sizes, -1 where unreadable; null
				// unless show_xattrs (JSON lists names alone)
	acl_t acl_handle;	// held only with show_acl and a non-empty ACL
	int32_t attr_count;
	char marker; // '@', '+', ' ', or '%' for a dataless file
	// A symbolic link's target, read with its other details (at most
	// XATTR_TARGETMAX bytes, NUL-terminated), or null where it was not
	// read; link_error is the errno of a failed read.
	const char *link_target;
	int link_error;
};

// The detail of a shown entry that has none: the long format and JSON still
// list it, without names.
extern const EntryDetail NODETAIL;
