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

// printcol's table of the shown entries; it only grows and lives until exit.
static FTSENT **colarray;
static int64_t colarray_size = -1;

// Whether printcell reads the status record: for the numbers, the colour
// or the indicator.
static bool
cellstatus(void)
{
	return settings.show_inode || settings.show_blocks ||
	       settings.color_on || settings.type_suffix;
}

// A cell, measured for the columns or not.
static int
cell(const FTSENT *p, int inode_width, int block_width, bool measure)
{
	const FileStatus *sp = p->fts_statp;
	int count = 0;

	if (settings.show_inode)
		count += printudecimal(inode_width, sp->st_ino);
	if (settings.show_blocks)
		count += printudecimal(block_width,
				       displayblocks((uint64_t)sp->st_blocks));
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

// Makes room for count entries in colarray; false (after the warning) when
// the memory cannot be had.
static bool
growcolarray(int64_t count)
{
	if (colarray_size != -1 && colarray_size >= count)
		return true;
	// realloc of 0 bytes may free the array and return null.
	size_t slots = count > 0 ? (size_t)count : 1;
	void *grown = realloc(colarray, slots * sizeof(*colarray));

	if (grown == nullptr) {
		outbeforemessage();
		warn(nullptr);
		return false;
	}
	colarray = (FTSENT **)grown;
	colarray_size = count;
	return true;
}

// The names of the rows that hold the next LOOKAHEAD cells or so are
// fetched; their entries twice and the table's slots three times as far
// ahead, so that each address is at hand when the next step wants it.

enum Fetch { FETCH_SLOTS, FETCH_ENTRIES, FETCH_NAMES };

// Fetches one step of what row will read: its slots of colarray, the
// entries they point at, or the entries' names and status records. Down the
// columns a row's entries lie nrows apart in the table and anywhere in
// memory.
static void
fetchrow(int64_t row, int64_t nrows, int64_t ncols, int64_t nshown,
	 Fetch what)
{
	bool status = cellstatus();

	if (row >= nrows)
		return;
	for (int64_t c = 0; c < ncols; c++) {
		int64_t i =
		    settings.sort_across ? row * ncols + c : row + c * nrows;

		if (i >= nshown)
			break;
		if (what == FETCH_SLOTS) {
			__builtin_prefetch(&colarray[i]);
		} else if (what == FETCH_ENTRIES) {
			__builtin_prefetch(colarray[i]);
		} else {
			__builtin_prefetch(colarray[i]->fts_name);
			if (status)
				__builtin_prefetch(colarray[i]->fts_statp);
		}
	}
}

void
printcol(const ListingInfo *dp)
{
	int64_t entries, nshown, step, mask, w, cellwidth, ncols, nrows, base;
	int fill;

	assert(dp);
	entries = dp->entries > 0 ? dp->entries : 0;
	if (!growcolarray(entries)) {
		printscol(dp);
		return;
	}
	memset(colarray, 0, (size_t)entries * sizeof(*colarray));
	nshown = 0;
	// Bounded by entries as well, so a miscounted batch cannot write
	// past the table.
	for (FTSENT *p = dp->first_entry; p != nullptr && nshown < entries;
	     p = p->fts_link)
		if (!notshown(p))
			colarray[nshown++] = p;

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

	outstart();
	printtotal(dp, TOTAL_COLUMNS_OR_LONG);

	int64_t ahead = (LOOKAHEAD + ncols - 1) / ncols;

	base = 0;
	for (int64_t row = 0; row < nrows; row++) {
		int64_t pos = 0, colend = cellwidth, cells = 0;

		fetchrow(row + ahead, nrows, ncols, nshown, FETCH_NAMES);
		fetchrow(row + 2 * ahead, nrows, ncols, nshown, FETCH_ENTRIES);
		fetchrow(row + 3 * ahead, nrows, ncols, nshown, FETCH_SLOTS);

		if (!settings.sort_across)
			base = row;
		while (cells < ncols) {
			int64_t next;

			assert(base < dp->entries);
			int n = printcell(colarray[base], dp->inode_width,
					  dp->block_width);
			base += settings.sort_across ? 1 : nrows;
			if (base >= nshown)
				break;
			pos += n;
			cells++;
			int64_t stops = 0;
			while ((next = (pos + step) & mask) <= colend &&
			       (!settings.sort_across || cells < ncols)) {
				stops++;
				pos = next;
			}
			if (stops > 0)
				outfill((char)fill, (size_t)stops);
			colend += cellwidth;
		}
		outnewline();
	}
	outstop();
}
