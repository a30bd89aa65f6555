// The summary of one batch handed to a printer, and the preparation that
// builds it.
#pragma once

#include <cstdint>

#include "platform/tree.h"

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

// Filters, measures and prints one batch: the operands (parent null) or the
// children of parent (first may then be null).
void preparelisting(FTSENT *parent, FTSENT *first);

// The nine column minima of OVIK_COLWIDTHS, parsed from text (null: none).
// Each value is the starting maximum of its column: 10^n - 1 for a digit
// count n, the count itself for a character count, both capped.
// The ninth position has no column; its number is kept as read.
struct ColumnMinima {
	uint64_t value[9];
};
enum {
	MIN_INODE, MIN_BLOCKS, MIN_LINKS, MIN_OWNER, MIN_GROUP, MIN_FLAGS,
	MIN_SIZE, MIN_NAME, MIN_SPARE
};
void parsecolwidths(const char *text, ColumnMinima *minima);
