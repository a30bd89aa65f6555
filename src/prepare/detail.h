// The long-format facts of one shown entry: owner, group and flags texts,
// extended attributes, access-control list and the marker after the mode.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/acl.h"
#include "platform/tree.h"

// One block holds the record, the attribute sizes, the texts made for it
// (numeric ids, flags) and the attribute names: an allocation of its own
// from builddetail, a piece of the batch's arena from batchdetail. User and
// group names point into their cache, which lives until exit. Only
// acl_handle is owned separately.
struct EntryDetail {
	const char *owner_text; // name, or the uid in decimal; never null
	const char *group_text; // name, or the gid in decimal; never null
	const char *flags_text; // "-" for none; null unless show_flags
	const char *attr_names; // NUL-terminated names; null unless shown
	int32_t *attr_sizes;	// value sizes, -1 where unreadable
	acl_t acl_handle;	// held only with show_acl and a non-empty ACL
	int32_t attr_count;
	char marker; // '@', '+', ' ', or '%' for a dataless file
	// A symbolic link's target, read with its other details (at most
	// XATTR_TARGETMAX bytes, NUL-terminated), or null where it was not
	// read; link_error is the errno of a failed read.
	const char *link_target;
	int link_error;
};

// Builds the detail of p, a shown entry with its status record, from the
// entry itself (its directory descriptor and name, never a joined path).
// Ends the process when memory or the flags text fails; an owner or group
// whose database cannot be asked is shown as its number (see warnlookups).
EntryDetail *builddetail(const FTSENT *p);

// After a user or group lookup: warns, once per run for each database, that
// the database could not be asked, and sets the exit status, since an id
// was then shown as its number.
void warnlookups(void);

// Releases a record of builddetail and its ACL.
void freedetail(EntryDetail *detail);

// builddetail for an entry of the batch being prepared: the record comes
// from the batch's arena and may be shared with entries whose details are
// the same, so the printer must only read it. Never pass it to freedetail.
// The attribute list and link target are the ones the walk asked for with
// the entry's status, where it did.
EntryDetail *batchdetail(const FTSENT *p);

// Releases every record batchdetail made since the last call, with their
// ACLs; the entries' pointers to them must be dropped first.
void releasedetails(void);
