// The JSON Lines listing: one object per line for every shown entry, and one
// for each directory ahead of its entries.
#pragma once

#include "output/records.h"
#include "platform/tree.h"

// The printer: one object per shown entry of the batch, with its status,
// owner and group, flags, link target, attribute names (sizes with -@)
// and ACL entries (with -e).
void printjson(const ListingInfo *dp);

// {"directory":PATH} for the directory whose entries follow.
void printjsonheader(const FTSENT *dir);
