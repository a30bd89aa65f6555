// The tree view: every directory operand as a root line with its entries
// below it, each drawn under its directory with branch characters. Without
// columns in front of the names the lines go out as the walk returns the
// entries; with them (-l, -i, -s) the walk keeps one record per entry and
// the tree is written at its end, its columns measured over all of it.
#pragma once

#include "output/records.h"
#include "platform/tree.h"

// The printer of a batch under --tree: it writes nothing itself (the walk
// hands each entry to treevisit in the tree's order), and only widens the
// columns to the batch's.
void printtree(const ListingInfo *dp);

// An entry the walk has returned, in pre-order or as a leaf, after its
// batch was prepared: written, or kept, unless it is not shown. Directories
// that come back in post-order, or unreadable after their own line, are
// passed over.
void treevisit(const FTSENT *p);

// The walk has left the directory dir.
void treeleave(const FTSENT *dir);

// The walk is over (or about to fail): what was kept is written, and the
// output handed on.
void treeend(void);
