// Block counts as the listing shows them: in display units, and summed in
// the total line.
#include "output/blocks.h"

#include "core/settings.h"
#include "output/out.h"

uint64_t
displayblocks(uint64_t count)
{
	uint64_t units = (uint64_t)settings.block_units;

	return count / units + (count % units != 0);
}

void
printtotal(const ListingInfo *dp)
{
	char buf[32];
	char *p = buf + sizeof(buf);
	uint64_t n = displayblocks(dp->block_total);

	do {
		*--p = (char)('0' + n % 10);
		n /= 10;
	} while (n != 0);
	outbytes("total ", 6);
	outbytes(p, (size_t)(buf + sizeof(buf) - p));
	outnewline();
}
