// Block counts as the listing shows them. Everything writes through the
// buffered standard output.
#pragma once

#include <cstdint>

#include "output/records.h"

// count 512-byte blocks in the display unit (-k, BLOCKSIZE), rounded up:
// the numbers of -s, the total line and the width of their column.
uint64_t displayblocks(uint64_t count);

// The line "total N", N being dp's block total in display units.
void printtotal(const ListingInfo *dp);
