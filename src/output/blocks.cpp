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

bool
totalshown(const FTSENT *first, TotalForm form)
{
	if (!settings.show_blocks && !settings.long_format)
		return false;
	if (first != nullptr && first->fts_level == 0)
		return false;
	if (form == TOTAL_SINGLE_COLUMN)
		return settings.unix2003 && first != nullptr;
	return true;
}

void
printtotal(const ListingInfo *dp, TotalForm form)
{
	char buf[24];

	if (!totalshown(dp->first_entry, form))
		return;
	char *p =
	    decimalbefore(buf + sizeof(buf), displayblocks(dp->block_total));

	outbytes("total ", 6);
	outbytes(p, (size_t)(buf + sizeof(buf) - p));
	outnewline();
}
