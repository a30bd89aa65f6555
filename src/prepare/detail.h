// Gathering the long-format facts of each shown entry (owner, group and
// flags texts, extended attributes, access-control list, the marker after
// the mode) into its EntryDetail.
#pragma once

#include "output/records.h"
#include "platform/tree.h"

// Builds the detail of p, a shown entry with its status record, for the
// batch being prepared, from the entry itself (its directory descriptor and
// name, never a joined path). The record comes from the batch's arena and
// may be shared with entries whose details are the same, so the printer
// must only read it. The attribute list and link target are the ones the
// walk asked for with the entry's status, where it did. Ends the process
// when memory or the flags text fails; an owner or group whose database
// cannot be asked is shown as its number (see warnlookups).
EntryDetail *batchdetail(const FTSENT *p);

// Releases every record batchdetail made since the last call, with their
// ACLs; the entries' pointers to them must be dropped first.
void releasedetails(void);
