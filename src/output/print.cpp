// The short formats: one entry per line, columns down or across, and the
// comma-separated stream, with the cell and type indicator they share.
#include "output/print.h"

#include <cassert>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <err.h>
#include <sys/stat.h>

#include "color/color.h"
#include "front/settings.h"
#include "output/name.h"

// printcol's table of the shown entries; it only grows and lives until exit.
static FTSENT **colarray;
static int64_t colarray_size = -1;

static uint64_t
blocksshown(uint64_t count)
{
	uint64_t units =
	    settings.block_units > 0 ? (uint64_t)settings.block_units : 1;

	return count / units + (count % units != 0);
}

static void
printtotal(const ListingInfo *dp)
{
	printf("total %" PRIu64 "\n", blocksshown(dp->block_total));
}

// printf through the unlocked stream: formatted on the stack, written in
// one call; returns the characters written.
__attribute__((format(printf, 1, 2))) static int
printfield(const char *format, ...)
{
	char buf[64];
	va_list ap, again;
	int n;

	va_start(ap, format);
	va_copy(again, ap);
	n = vsnprintf(buf, sizeof(buf), format, ap);
	if (n >= 0 && (size_t)n < sizeof(buf))
		fwrite_unlocked(buf, 1, (size_t)n, stdout);
	else if (n >= 0)
		n = vprintf(format, again);
	va_end(again);
	va_end(ap);
	return n > 0 ? n : 0;
}

int
printcell(const FTSENT *p, int inode_width, int block_width)
{
	const FileStatus *sp = p->fts_statp;
	int count = 0;

	if (settings.show_inode)
		count +=
		    printfield("%*ju ", inode_width, (uintmax_t)sp->st_ino);
	if (settings.show_blocks) {
		int64_t units =
		    settings.block_units > 0 ? settings.block_units : 1;
		int64_t shown =
		    sp->st_blocks / units + (sp->st_blocks % units != 0);

		count += printfield("%*lld ", block_width, (long long)shown);
	}
	// Colour sequences take no columns, and the indicator stays
	// uncoloured.
	int colored =
	    settings.color_on ? pickcolor(sp->st_mode, sp->st_flags) : 0;
	count += emitname(p->fts_name);
	if (colored)
		stopcolor(0);
	if (settings.type_suffix)
		count += printsuffix(sp->st_mode);
	return count;
}

int
printsuffix(uint32_t mode)
{
	int ch = 0;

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
	if (ch == 0)
		return 0;
	putchar_unlocked(ch);
	return 1;
}

void
printscol(const ListingInfo *dp)
{
	assert(dp);
	if (dp->first_entry == nullptr)
		return;
	if (settings.unix2003 && dp->first_entry->fts_level != 0 &&
	    (settings.show_blocks || settings.long_format))
		printtotal(dp);
	for (const FTSENT *p = dp->first_entry; p != nullptr; p = p->fts_link) {
		if (p->fts_number == NOTSHOWN)
			continue;
		printcell(p, dp->inode_width, dp->block_width);
		putchar_unlocked('\n');
	}
}

static const FTSENT *
nextshown(const FTSENT *p)
{
	while (p != nullptr && p->fts_number == NOTSHOWN)
		p = p->fts_link;
	return p;
}

void
printcommas(const ListingInfo *dp)
{
	// 64 bits: a screen width near the 32-bit limit must not overflow.
	int64_t linepos = 0;
	const FTSENT *p, *next;

	assert(dp);
	if (dp->first_entry == nullptr)
		return;
	for (p = nextshown(dp->first_entry); p != nullptr; p = next) {
		next = nextshown(p->fts_link);
		int64_t sep = next != nullptr ? 2 : 0;

		if (linepos + (int64_t)p->fts_namelen + sep >=
		    settings.screen_width) {
			putchar_unlocked('\n');
			linepos = 0;
		}
		linepos += printcell(p, dp->inode_width, dp->block_width);
		if (next != nullptr) {
			fputs_unlocked(", ", stdout);
			linepos += 2;
		}
	}
	if (linepos != 0)
		putchar_unlocked('\n');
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
		warn(nullptr);
		return false;
	}
	colarray = (FTSENT **)grown;
	colarray_size = count;
	return true;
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
		if (p->fts_number != NOTSHOWN)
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

	if ((dp->first_entry == nullptr || dp->first_entry->fts_level != 0) &&
	    (settings.show_blocks || settings.long_format))
		printtotal(dp);

	base = 0;
	for (int64_t row = 0; row < nrows; row++) {
		int64_t pos = 0, colend = cellwidth, cells = 0;

		if (!settings.sort_across)
			base = row;
		while (cells < ncols) {
			int64_t next;
			bool filled = false;

			assert(base < dp->entries);
			int n = printcell(colarray[base], dp->inode_width,
					  dp->block_width);
			base += settings.sort_across ? 1 : nrows;
			if (base >= nshown)
				break;
			pos += n;
			cells++;
			while ((next = (pos + step) & mask) <= colend &&
			       (!settings.sort_across || cells < ncols)) {
				putchar_unlocked(fill);
				pos = next;
				filled = true;
			}
			// A name wider than its column (an escaped quote or
			// backslash is measured narrower than it prints) must
			// not run into the next one.
			if (!filled &&
			    (!settings.sort_across || cells < ncols)) {
				putchar_unlocked(fill);
				pos = (pos + step) & mask;
			}
			colend += cellwidth;
		}
		putchar_unlocked('\n');
	}
}
