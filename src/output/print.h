// The printers of the short formats (the long format's is in longformat.h).
// Each takes one batch's ListingInfo, skips the entries marked not shown and
// writes through the buffered standard output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "output/records.h"
#include "platform/tree.h"

void printscol(const ListingInfo *dp);
void printcol(const ListingInfo *dp);
void printcommas(const ListingInfo *dp);

// One entry of a short format: serial number, block count, name and type
// indicator as the options ask; returns the columns used.
int printcell(const FTSENT *p, int inode_width, int block_width);

// The same cell, unmeasured, with leadlen bytes of lead (a tree's branches)
// between the numbers and the name.
void printcelllead(const FTSENT *p, int inode_width, int block_width,
		   const char *lead, size_t leadlen);

// p's name in its colour where colour is on; returns its columns when
// measure, else 0 (one name per line and the long format need none).
int printcolored(const FTSENT *p, bool measure);

// Writes the type indicator for mode, if any; returns 1 if it wrote one.
int printsuffix(uint32_t mode);
