// The printers: one entry per line, columns down or across, the
// comma-separated stream, with the cell and type indicator they share, and
// the long format.
#include "output/print.h"

#include <cassert>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <err.h>
#include <sys/stat.h>
#include <unistd.h>

#include "color/color.h"
#include "core/settings.h"
#include "output/longformat.h"
#include "output/lookahead.h"
#include "output/name.h"
#include "output/out.h"
#include "output/records.h"
#include "platform/mode.h"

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
	char buf[32];
	char *p = buf + sizeof(buf);
	uint64_t n = blocksshown(dp->block_total);

	do {
		*--p = (char)('0' + n % 10);
		n /= 10;
	} while (n != 0);
	outbytes("total ", 6);
	outbytes(p, (size_t)(buf + sizeof(buf) - p));
	outnewline();
}

// printf into the printers' output: formatted on the stack and written in
// one piece; returns the characters written.
__attribute__((format(printf, 1, 2))) static int
printfield(const char *format, ...)
{
	char buf[64];
	va_list ap, again;
	int n;

	va_start(ap, format);
	va_copy(again, ap);
	n = vsnprintf(buf, sizeof(buf), format, ap);
	if (n >= 0 && (size_t)n < sizeof(buf)) {
		outbytes(buf, (size_t)n);
	} else if (n >= 0) {
		outflush();
		n = vprintf(format, again);
	}
	va_end(again);
	va_end(ap);
	return n > 0 ? n : 0;
}

// A cell, measured for the columns or not.
static int
cell(const FTSENT *p, int inode_width, int block_width, bool measure)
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
	const Sequence *color =
	    settings.color_on ? pickcolor(sp->st_mode, sp->st_flags) : nullptr;
	if (color != nullptr)
		outbytes(color->bytes, color->len);
	if (measure)
		count += emitnamelen(p->fts_name, p->fts_namelen);
	else
		putname(p->fts_name, p->fts_namelen);
	if (color != nullptr)
		outbytes(stopcolor()->bytes, stopcolor()->len);
	if (settings.type_suffix)
		count += printsuffix(sp->st_mode);
	return count;
}

int
printcell(const FTSENT *p, int inode_width, int block_width)
{
	return cell(p, inode_width, block_width, true);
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
	outchar((char)ch);
	return 1;
}

void
printscol(const ListingInfo *dp)
{
	assert(dp);
	if (dp->first_entry == nullptr)
		return;
	outstart();
	if (settings.unix2003 && dp->first_entry->fts_level != 0 &&
	    (settings.show_blocks || settings.long_format))
		printtotal(dp);
	const FTSENT *ahead = startahead(dp->first_entry, cellstatus());

	for (const FTSENT *p = dp->first_entry; p != nullptr; p = p->fts_link) {
		ahead = stepahead(ahead, cellstatus());
		if (p->fts_number == NOTSHOWN)
			continue;
		(void)cell(p, dp->inode_width, dp->block_width, false);
		outnewline();
	}
	outstop();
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
	outstart();
	for (p = nextshown(dp->first_entry); p != nullptr; p = next) {
		next = nextshown(p->fts_link);
		int64_t sep = next != nullptr ? 2 : 0;

		if (linepos + (int64_t)p->fts_namelen + sep >=
		    settings.screen_width) {
			outnewline();
			linepos = 0;
		}
		linepos += printcell(p, dp->inode_width, dp->block_width);
		if (next != nullptr) {
			outbytes(", ", 2);
			linepos += 2;
		}
	}
	if (linepos != 0)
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

	outstart();
	if ((dp->first_entry == nullptr || dp->first_entry->fts_level != 0) &&
	    (settings.show_blocks || settings.long_format))
		printtotal(dp);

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
			bool filled = false;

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
			if (stops > 0) {
				outfill((char)fill, (size_t)stops);
				filled = true;
			}
			// A name wider than its column (an escaped quote or
			// backslash is measured narrower than it prints) must
			// not run into the next one.
			if (!filled &&
			    (!settings.sort_across || cells < ncols)) {
				outchar((char)fill);
				pos = (pos + step) & mask;
			}
			colend += cellwidth;
		}
		outnewline();
	}
	outstop();
}

// Left-aligned text padded to width bytes, then gap spaces: "%-*s" and
// the separator after it.
static void
printleft(const char *text, int width, int gap)
{
	size_t len = strlen(text);
	int64_t pad = (int64_t)width - (int64_t)len;

	outbytes(text, len);
	// A text wider than the column still gets its separator.
	outfill(' ', (size_t)((pad > 0 ? pad : 0) + gap));
}

static void
emitlink(const char *target)
{
	outbytes(" -> ", 4);
	emitname(target);
}

// " -> " and the target of the link p, as read with its batch or, where it
// was not, read now through its directory so a long path can neither be
// cut nor name another file. A target longer than 1024 bytes shows its
// first 1024.
static void
printlink(const FTSENT *p, const EntryDetail *d)
{
	char target[1025];
	ssize_t n;

	if (d->link_target != nullptr) {
		emitlink(d->link_target);
		return;
	}
	if (d->link_error != 0) {
		errno = d->link_error;
		n = -1;
	} else {
		n = readlinkat(fts_entryfd(p), p->fts_accpath, target,
			       sizeof(target) - 1);
	}
	if (n < 0) {
		const char *text = strerror(errno);
		const FTSENT *dir = p->fts_parent;

		// What stdio holds of the line stays behind the message, as
		// it would without the gathering.
		outflush();
		// The message names the link by the path the user knows.
		if (p->fts_level == 0 || dir == nullptr) {
			fprintf(stderr, "\novik: %s: %s\n",
				diagname(p->fts_name), text);
		} else {
			size_t len = dir->fts_pathlen;
			bool sep = len > 0 && dir->fts_path[len - 1] != '/';
			char *path =
			    (char *)malloc(len + sep + p->fts_namelen + 1);

			if (path == nullptr)
				err(1, "malloc");
			memcpy(path, dir->fts_path, len);
			if (sep)
				path[len] = '/';
			memcpy(path + len + sep, p->fts_name,
			       p->fts_namelen + 1);
			fprintf(stderr, "\novik: %s: %s\n", diagname(path),
				text);
			free(path);
		}
		return;
	}
	target[n] = '\0';
	emitlink(target);
}

static int64_t
chosentime(const FileStatus *sp)
{
	if (settings.use_atime)
		return sp->st_atim.tv_sec;
	if (settings.use_btime)
		return sp->st_birthtim.tv_sec;
	if (settings.use_ctime)
		return sp->st_ctim.tv_sec;
	return sp->st_mtim.tv_sec;
}

// One line of the long format and the attribute and ACL lines under it.
static void
printline(const ListingInfo *dp, const FTSENT *p, const EntryDetail *d)
{
	const FileStatus *sp = p->fts_statp;
	char mode[12];

	if (settings.show_inode)
		printudecimal(dp->inode_width, sp->st_ino);
	if (settings.show_blocks) {
		int64_t units =
		    settings.block_units > 0 ? settings.block_units : 1;

		printdecimal(dp->block_width, sp->st_blocks / units +
						  (sp->st_blocks % units != 0));
	}
	strmode(sp->st_mode, mode);
	// The type character and the nine permission characters; the
	// marker takes the eleventh place.
	mode[10] = d->marker;
	mode[11] = ' ';
	outbytes(mode, 12);
	printudecimal(dp->links_width, sp->st_nlink);
	if (!settings.omit_owner)
		printleft(d->owner_text, dp->owner_width, 2);
	if (!settings.omit_group)
		printleft(d->group_text, dp->group_width, 2);
	if (settings.omit_owner && settings.omit_group)
		outbytes("  ", 2);
	if (settings.show_flags)
		printleft(d->flags_text != nullptr ? d->flags_text : "-",
			  dp->flags_width, 1);
	if (S_ISCHR(sp->st_mode) || S_ISBLK(sp->st_mode))
		// The whole 64-bit device number: large majors and minors do
		// not fit in 32 bits.
		printfield("%#*jx ", dp->size_width, (uintmax_t)sp->st_rdev);
	else
		printbytes(dp->size_width, sp->st_size);
	printstamp(chosentime(sp));

	const Sequence *color =
	    settings.color_on ? pickcolor(sp->st_mode, sp->st_flags) : nullptr;
	if (color != nullptr)
		outbytes(color->bytes, color->len);
	putname(p->fts_name, p->fts_namelen);
	if (color != nullptr)
		outbytes(stopcolor()->bytes, stopcolor()->len);
	if (settings.type_suffix)
		printsuffix(sp->st_mode);
	if (S_ISLNK(sp->st_mode))
		printlink(p, d);
	outnewline();

	if (settings.show_xattrs && d->attr_count > 0) {
		const char *name = d->attr_names;

		for (int32_t i = 0; i < d->attr_count; i++) {
			outchar('\t');
			emitname(name);
			outchar('\t');
			printbytes(dp->size_width, d->attr_sizes[i]);
			outnewline();
			name += strlen(name) + 1;
		}
	}
	if (settings.show_acl && d->acl_handle != nullptr) {
		outflush();
		listacl(d->acl_handle, sp->st_mode);
	}
}

void
printdetail(const ListingInfo *dp)
{
	// Every shown entry of a prepared batch has its detail; one without
	// is listed with no names rather than not at all.
	static const EntryDetail none = {"",	  "",	   "-", nullptr,
					 nullptr, nullptr, 0,	' ',
					 nullptr, 0};

	assert(dp);
	outstart();
	if ((dp->first_entry == nullptr || dp->first_entry->fts_level != 0) &&
	    (settings.show_blocks || settings.long_format))
		printtotal(dp);
	const FTSENT *ahead = startahead(dp->first_entry, true);

	for (const FTSENT *p = dp->first_entry; p != nullptr; p = p->fts_link) {
		ahead = stepahead(ahead, true);
		if (p->fts_number == NOTSHOWN)
			continue;
		const EntryDetail *d =
		    static_cast<const EntryDetail *>(p->fts_pointer);

		printline(dp, p, d != nullptr ? d : &none);
	}
	outstop();
}
