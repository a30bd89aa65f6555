// Block counts as the listing shows them: in display units, and summed in
// the total line. Everything writes through the buffered standard output.
#pragma once

#include <cstdint>

#include "output/records.h"
#include "platform/tree.h"

// count 512-byte blocks in the display unit (-k, BLOCKSIZE), rounded up:
// the numbers of -s, the total line and the width of their column.
uint64_t displayblocks(uint64_t count);

// The formats as the total line tells them apart.
enum TotalForm {
	TOTAL_SINGLE_COLUMN,   // -1, and columns too narrow for two
	TOTAL_COLUMNS_OR_LONG, // columns down or across, and the long format
};

// Whether the listing whose chain starts at first opens with the line
// "total N". Only in the long format or with block counts shown (-l, -s),
// and only for the entries of a directory, never for the operands (entries
// at level 0); then in the columns and the long format always, even for a
// directory that shows no entry or has none (first null), but in the
// single-column format only in the Unix2003 mode and not for a directory
// without entries (one of hidden names only has it). The comma-separated
// stream (-m) never has it.
bool totalshown(const FTSENT *first, TotalForm form);

// The line "total N", N being dp's block total in display units, where
// totalshown says so.
void printtotal(const ListingInfo *dp, TotalForm form);
