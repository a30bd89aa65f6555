// Preparation of one batch: filter it, report the entries without status,
// measure every column in one pass and hand the result to the printer.
#include "prepare/listing.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "core/settings.h"
#include "output/blocks.h"
#include "output/hyperlink.h"
#include "output/json.h"
#include "output/longformat.h"
#include "output/lookahead.h"
#include "output/name.h"
#include "output/print.h"
#include "output/tree.h"
#include "output/warnings.h"
#include "platform/alloc.h"
#include "prepare/detail.h"

// Length of n in "%llu"; counted, since a batch of a few entries in a walk
// of thousands of directories would spend more on snprintf than on them.
static int32_t
digitsof(uint64_t n)
{
	int32_t d = 1;

	for (; n >= 10; n /= 10)
		d++;
	return d;
}

// Length of n in "%lld".
static int32_t
signeddigits(int64_t n)
{
	return n < 0 ? 1 + digitsof(0 - (uint64_t)n) : digitsof((uint64_t)n);
}

static int32_t
clampwidth(uint64_t n)
{
	return n > (uint64_t)INT32_MAX ? INT32_MAX : (int32_t)n;
}

// Length of a device number in the "%#jx" form: "0" for zero, else "0x"
// and its hexadecimal digits.
static uint64_t
devicewidth(uint64_t rdev)
{
	uint64_t n = 2;

	if (rdev == 0)
		return 1;
	for (; rdev != 0; rdev >>= 4)
		n++;
	return n;
}

// Whether the loop below shows p: the entries whose details the long
// format builds, named ahead so that their attribute lists can be asked
// for early.
static bool
shownentry(const FTSENT *parent, const FTSENT *p)
{
	if (fts_unstated(p))
		return false;
	// Directory operands are listed under their own header, or as the
	// root of their tree.
	if (parent == nullptr)
		return p->fts_info != FTS_D || settings.dirs_as_files ||
		       settings.tree_view;
	return p->fts_name[0] != '.' || settings.show_hidden;
}

// The entries without status are reported in name order whatever the sort.
// Reversed by name they take their place among the others, so the batch
// holds its n of them in the opposite order: they are reported from its end.
static void
reportbackwards(const FTSENT *first, size_t n)
{
	const FTSENT **v =
	    static_cast<const FTSENT **>(xmalloc(n * sizeof(*v)));
	size_t i = 0;

	for (const FTSENT *p = first; p != nullptr; p = p->fts_link)
		if (fts_unstated(p))
			v[i++] = p;
	while (i > 0) {
		i--;
		warnentry(v[i]->fts_name, v[i]->fts_errno);
	}
	free(v);
}

// Whether the chosen printer reads no name width: one name a line, the
// long format, the tree and JSON.
static bool
nonamewidths(void)
{
	Printer f = settings.printfn;

	return f == printscol || f == printdetail || f == printtree ||
	       f == printjson;
}

bool
listedasread(void)
{
	// The single-column printer takes nothing from a batch but its
	// entries unless numbers are shown, and those are measured.
	return settings.unsorted && settings.printfn == printscol &&
	       !settings.long_format && !settings.show_inode &&
	       !settings.show_blocks;
}

void
preparelisting(FTSENT *parent, FTSENT *first)
{
	const ColumnMinima &minima = settings.column_minima;
	ListingInfo info{};
	bool measured =
	    settings.long_format || settings.show_inode || settings.show_blocks;
	uint64_t maxinode, maxblocks, maxlinks, maxname, total = 0;
	uint64_t maxowner, maxgroup, maxflags, maxdev = 0;
	int64_t maxsize, count = 0;
	// Reverse name order, as the comparator the entry point chose says.
	bool backwards = !settings.unsorted && settings.reverse &&
			 !settings.size_sort && !settings.time_sort;
	size_t unreported = 0;
	// The printers that place nothing after a name need no widths of
	// names; the columns do.
	bool boundedbylen = nonamewidths() || namewidthatmostlen();

	maxinode = minima.value[MIN_INODE];
	maxblocks = minima.value[MIN_BLOCKS];
	maxlinks = minima.value[MIN_LINKS];
	maxsize = (int64_t)minima.value[MIN_SIZE];
	maxname = minima.value[MIN_NAME];
	maxowner = minima.value[MIN_OWNER];
	maxgroup = minima.value[MIN_GROUP];
	maxflags = minima.value[MIN_FLAGS];

	const FTSENT *ahead = startahead(first, measured);

	for (FTSENT *p = first; p != nullptr; p = p->fts_link) {
		ahead = stepahead(ahead, measured);
		if (fts_unstated(p)) {
			if (backwards)
				unreported++;
			else
				warnentry(p->fts_name, p->fts_errno);
			marknotshown(p);
			continue;
		}
		if (!shownentry(parent, p)) {
			marknotshown(p);
			continue;
		}
		// Entries the walk has already marked are still counted and
		// measured here; only the printers pass over them.
		count++;
		// A cell is at least as wide as the name has bytes, and never
		// narrower than the columns the printer will write for it, in
		// whatever mode: a wider name would run past its column. Where
		// no name takes more columns than bytes, the bytes decide.
		if (p->fts_namelen > maxname)
			maxname = p->fts_namelen;
		if (!boundedbylen) {
			uint64_t w =
			    (uint64_t)namewidth(p->fts_name, p->fts_namelen);

			if (w > maxname)
				maxname = w;
		}
		if (!measured)
			continue;
		const FileStatus *sp = p->fts_statp;

		if ((uint64_t)sp->st_blocks > maxblocks)
			maxblocks = (uint64_t)sp->st_blocks;
		if (sp->st_ino > maxinode)
			maxinode = sp->st_ino;
		if (sp->st_nlink > maxlinks)
			maxlinks = sp->st_nlink;
		if (sp->st_size > maxsize)
			maxsize = sp->st_size;
		total += (uint64_t)sp->st_blocks;
		if (!settings.long_format)
			continue;
		EntryDetail *d = batchdetail(p);
		uint64_t len;

		p->fts_pointer = d;
		if ((len = strlen(d->owner_text)) > maxowner)
			maxowner = len;
		if ((len = strlen(d->group_text)) > maxgroup)
			maxgroup = len;
		if (settings.show_flags &&
		    (len = strlen(d->flags_text)) > maxflags)
			maxflags = len;
		if (S_ISCHR(sp->st_mode) || S_ISBLK(sp->st_mode)) {
			if ((len = devicewidth(sp->st_rdev)) > maxdev)
				maxdev = len;
		}
	}

	if (unreported > 0)
		reportbackwards(first, unreported);

	// A batch with no entry shown goes to its printer only for the total
	// line the columns or the long format would give it; the walk hands
	// the operands at level 0 and a directory's entries below.
	if (count == 0 && !totalshown(first, TOTAL_COLUMNS_OR_LONG))
		return;

	info.first_entry = first;
	info.entries = count > INT32_MAX ? INT32_MAX : (int32_t)count;
	info.name_width = clampwidth(maxname);
	if (measured) {
		// Device numbers share the size column; only the long
		// format measures them.
		int32_t devwidth = clampwidth(maxdev), sizewidth;

		info.block_total = total;
		info.block_width = digitsof(displayblocks(maxblocks));
		info.inode_width = digitsof(maxinode);
		info.links_width = digitsof(maxlinks);
		info.owner_width = clampwidth(maxowner);
		info.group_width = clampwidth(maxgroup);
		info.flags_width = clampwidth(maxflags);
		sizewidth = settings.human_sizes ? 5 : signeddigits(maxsize);
		info.size_width = devwidth > sizewidth ? devwidth : sizewidth;
		// Room for one separator per group of three digits, and more
		// where the locale groups differently (by twos after the first
		// three, say): what the largest size takes when grouped.
		if (settings.thousands) {
			int32_t w = info.size_width > 1 ? info.size_width : 1;

			info.size_width = w + (w - 1) / 3;
			if (!settings.human_sizes) {
				int32_t g = groupedwidth(maxsize);

				if (g > info.size_width)
					info.size_width = g;
			}
		}
	}

	assert(settings.printfn);
	// A tree's lines come from several directories in turn: it starts
	// its links itself, and keeps the details for its end.
	if (settings.tree_view) {
		settings.printfn(&info);
		return;
	}
	if (settings.hyperlink_on)
		linkbatch(parent);
	settings.printfn(&info);
	settings.output_started = 1;
	if (!settings.long_format)
		return;
	// The records go with their arena; the entries only point at them.
	for (FTSENT *p = first; p != nullptr; p = p->fts_link)
		p->fts_pointer = nullptr;
	releasedetails();
}
