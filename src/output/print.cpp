// The short formats: one entry per line, columns down or across, the
// comma-separated stream, with the cell and type indicator they share.
#include "output/print.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <err.h>
#include <sys/stat.h>

#include "color/color.h"
#include "core/settings.h"
#include "output/blocks.h"
#include "output/hyperlink.h"
#include "output/longformat.h"
#include "output/lookahead.h"
#include "output/name.h"
#include "output/out.h"
#include "output/records.h"

// printcol's cursors, two for each column; the table only grows and lives
// until exit.
static const FTSENT **cursors;
static int64_t cursorcap;

// Whether printcell reads the status record: for the numbers, the colour
// or the indicator.
static bool
cellstatus(void)
{
	return settings.show_inode || settings.show_blocks ||
	       settings.color_on || settings.type_suffix;
}

// A cell, measured for the columns or not, with leadlen bytes of lead
// between the numbers and the name.
static int
cell(const FTSENT *p, int inode_width, int block_width, bool measure,
     const char *lead = nullptr, size_t leadlen = 0)
{
	const FileStatus *sp = p->fts_statp;
	int count = 0;

	if (settings.show_inode)
		count += printudecimal(inode_width, sp->st_ino);
	if (settings.show_blocks)
		count += printudecimal(block_width,
				       displayblocks((uint64_t)sp->st_blocks));
	if (leadlen > 0)
		outbytes(lead, leadlen);
	count += printcolored(p, measure);
	if (settings.type_suffix)
		count += printsuffix(sp->st_mode);
	return count;
}

int
printcolored(const FTSENT *p, bool measure)
{
	const FileStatus *sp = p->fts_statp;
	// Colour sequences take no columns, and the indicator after the name
	// stays uncoloured.
	const Sequence *color =
	    settings.color_on ? pickcolor(sp->st_mode, sp->st_flags) : nullptr;
	int count = 0;
	// The link takes no columns either, holds the colour and leaves the
	// indicator out.
	bool linked = settings.hyperlink_on && linkopen(p);

	if (color != nullptr)
		outbytes(color->bytes, color->len);
	if (measure)
		count = emitnamelen(p->fts_name, p->fts_namelen);
	else
		putname(p->fts_name, p->fts_namelen);
	if (color != nullptr)
		outbytes(stopcolor()->bytes, stopcolor()->len);
	if (linked)
		linkclose();
	return count;
}

int
printcell(const FTSENT *p, int inode_width, int block_width)
{
	return cell(p, inode_width, block_width, true);
}

void
printcelllead(const FTSENT *p, int inode_width, int block_width,
	      const char *lead, size_t leadlen)
{
	(void)cell(p, inode_width, block_width, false, lead, leadlen);
}

// The type indicator of mode, or 0 for none.
static char
suffixof(uint32_t mode)
{
	char ch = 0;

	if (settings.slash_only) {
		if (S_ISDIR(mode))
			ch = '/';
	} else {
		switch (mode & S_IFMT) {
		case S_IFDIR:
			ch = '/';
			break;
		case S_IFLNK:
			ch = '@';
			break;
		case S_IFSOCK:
			ch = '=';
			break;
		case S_IFWHT:
			ch = '%';
			break;
		case S_IFIFO:
			ch = '|';
			break;
		default:
			if (mode & (S_IXUSR | S_IXGRP | S_IXOTH))
				ch = '*';
			break;
		}
	}
	return ch;
}

int
printsuffix(uint32_t mode)
{
	char ch = suffixof(mode);

	if (ch == 0)
		return 0;
	outchar(ch);
	return 1;
}

// Whether p's cell, begun at linepos and followed by sep columns, would
// reach the screen's width: the columns printcell writes for it, found
// without writing. Where no name takes more columns than bytes, a name
// that fits by its bytes needs no closer look.
static bool
cellreaches(const FTSENT *p, const ListingInfo *dp, int64_t linepos,
	    int64_t sep, bool boundedbylen)
{
	const FileStatus *sp = p->fts_statp;
	int64_t room = settings.screen_width - linepos - sep;

	if (settings.show_inode)
		room -= udecimalcolumns(dp->inode_width, sp->st_ino);
	if (settings.show_blocks)
		room -= udecimalcolumns(dp->block_width,
					displayblocks((uint64_t)sp->st_blocks));
	if (settings.type_suffix && suffixof(sp->st_mode) != 0)
		room--;
	if (boundedbylen && (int64_t)p->fts_namelen < room)
		return false;
	return namewidth(p->fts_name, p->fts_namelen) >= room;
}

void
printscol(const ListingInfo *dp)
{
	assert(dp);
	if (dp->first_entry == nullptr)
		return;
	outstart();
	printtotal(dp, TOTAL_SINGLE_COLUMN);
	const FTSENT *ahead = startahead(dp->first_entry, cellstatus());

	for (const FTSENT *p = dp->first_entry; p != nullptr; p = p->fts_link) {
		ahead = stepahead(ahead, cellstatus());
		if (notshown(p))
			continue;
		(void)cell(p, dp->inode_width, dp->block_width, false);
		outnewline();
	}
	outstop();
}

static const FTSENT *
nextshown(const FTSENT *p)
{
	while (p != nullptr && notshown(p))
		p = p->fts_link;
	return p;
}

void
printcommas(const ListingInfo *dp)
{
	// 64 bits: a screen width near the 32-bit limit must not overflow.
	int64_t linepos = 0;
	const FTSENT *p, *next;
	bool any = false;
	bool boundedbylen = namewidthatmostlen();

	assert(dp);
	if (dp->first_entry == nullptr)
		return;
	outstart();
	for (p = nextshown(dp->first_entry); p != nullptr; p = next) {
		next = nextshown(p->fts_link);
		int64_t sep = next != nullptr ? 2 : 0;

		// A line is ended only after something was written on it: a
		// first name wider than the screen starts no empty line.
		if (linepos > 0 &&
		    cellreaches(p, dp, linepos, sep, boundedbylen)) {
			outnewline();
			linepos = 0;
		}
		linepos += printcell(p, dp->inode_width, dp->block_width);
		any = true;
		if (next != nullptr) {
			outbytes(", ", 2);
			linepos += 2;
		}
	}
	// The last line always holds the last name, even one that takes no
	// columns (raw control characters), so it always ends.
	if (any)
		outnewline();
	outstop();
}

// Makes room for the cursors of n columns (two each); false (after the
// warning) when the memory cannot be had.
static bool
growcursors(int64_t n)
{
	if (n <= cursorcap)
		return true;
	void *grown = realloc(cursors, (size_t)n * 2 * sizeof(*cursors));

	if (grown == nullptr) {
		outbeforemessage();
		warn(nullptr);
		return false;
	}
	cursors = (const FTSENT **)grown;
	cursorcap = n;
	return true;
}

// Down the columns, a column's entries follow one another in the chain, so
// a cursor for each walks them a row at a time: cursors[c] is at the entry
// column c shows in the next row. The chain is in listing order while the
// names lie where the directory read put them, so a second cursor for each,
// cursors[used + c], runs ahead rows early and fetches the names (and the
// status records) that those rows will read.
static void
startcursors(const FTSENT *first, int64_t nrows, int64_t used, int64_t ahead,
	     bool status)
{
	int64_t i = 0;

	for (const FTSENT *p = nextshown(first); p != nullptr;
	     p = nextshown(p->fts_link), i++)
		if (i % nrows == 0)
			cursors[i / nrows] = p;
	for (int64_t c = 0; c < used; c++) {
		const FTSENT *early = cursors[c];

		for (int64_t r = 0; r < ahead; r++)
			early = stepahead(early, status);
		cursors[used + c] = early;
	}
}

void
printcol(const ListingInfo *dp)
{
	int64_t nshown, step, mask, w, cellwidth, ncols, nrows, used, index;
	int fill;
	bool status = cellstatus();

	assert(dp);
	nshown = 0;
	for (const FTSENT *p = dp->first_entry; p != nullptr; p = p->fts_link)
		if (!notshown(p))
			nshown++;

	if (settings.pad_with_spaces) {
		fill = ' ';
		step = 1;
		mask = ~(int64_t)0;
	} else {
		fill = '\t';
		step = 8;
		mask = ~(int64_t)7;
	}
	w = dp->name_width;
	if (settings.show_inode)
		w += (int64_t)dp->inode_width + 1;
	if (settings.show_blocks)
		w += (int64_t)dp->block_width + 1;
	if (settings.type_suffix)
		w += 1;
	cellwidth = (w + step) & mask;
	// Two columns must fit, or the single-column format is used.
	if (settings.screen_width < 2 * cellwidth) {
		printscol(dp);
		return;
	}
	ncols = settings.screen_width / cellwidth;
	nrows = nshown / ncols + (nshown % ncols != 0);
	// The columns that hold entries: fewer than fit where there are few.
	used = nrows == 0 ? 0 : nshown / nrows + (nshown % nrows != 0);
	if (!settings.sort_across) {
		if (!growcursors(used)) {
			printscol(dp);
			return;
		}
		startcursors(dp->first_entry, nrows, used,
			     (LOOKAHEAD + used - 1) / (used > 0 ? used : 1),
			     status);
	}

	outstart();
	printtotal(dp, TOTAL_COLUMNS_OR_LONG);

	// Across the columns the cells come in chain order: one cursor, and
	// one fetching ahead of it.
	const FTSENT *next = nextshown(dp->first_entry), *early = nullptr;
	if (settings.sort_across)
		early = startahead(dp->first_entry, status);

	index = 0;
	for (int64_t row = 0; row < nrows; row++) {
		int64_t pos = 0, colend = cellwidth, cells = 0;

		if (!settings.sort_across) {
			index = row;
			for (int64_t c = used; c < 2 * used; c++)
				cursors[c] = stepahead(cursors[c], status);
		}
		while (cells < ncols) {
			const FTSENT *p;
			int64_t stop;

			if (settings.sort_across) {
				p = next;
				next = nextshown(p->fts_link);
				early = stepahead(early, status);
			} else {
				p = cursors[cells];
				cursors[cells] = nextshown(p->fts_link);
			}
			int n = printcell(p, dp->inode_width, dp->block_width);
			index += settings.sort_across ? 1 : nrows;
			if (index >= nshown)
				break;
			pos += n;
			cells++;
			int64_t stops = 0;
			while ((stop = (pos + step) & mask) <= colend &&
			       (!settings.sort_across || cells < ncols)) {
				stops++;
				pos = stop;
			}
			if (stops > 0)
				outfill((char)fill, (size_t)stops);
			colend += cellwidth;
		}
		outnewline();
	}
	outstop();
}
