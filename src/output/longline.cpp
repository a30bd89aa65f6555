// The long format's printer: one line per shown entry (numbers, mode,
// owner and group, size, time, name and link target) with the attribute
// and ACL lines under it, after the directory's total line.
#include "output/longformat.h"

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "core/settings.h"
#include "output/blocks.h"
#include "output/lookahead.h"
#include "output/name.h"
#include "output/out.h"
#include "output/print.h"
#include "output/records.h"
#include "platform/alloc.h"
#include "platform/mode.h"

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

const char *
linktarget(const FTSENT *p, const EntryDetail *d, char *buf, size_t size,
	   bool midline)
{
	ssize_t n;

	if (d->link_target != nullptr)
		return d->link_target;
	if (d->link_error != 0) {
		errno = d->link_error;
		n = -1;
	} else {
		n = readlinkat(fts_entryfd(p), p->fts_accpath, buf, size - 1);
	}
	if (n >= 0) {
		buf[n] = '\0';
		return buf;
	}
	const char *text = strerror(errno);
	const char *lead = midline ? "\n" : "";
	const FTSENT *dir = p->fts_parent;

	// What stdio holds of the line stays behind the message, as it would
	// without the gathering; where the two streams share a file, it goes
	// ahead of it, where it was made.
	outflush();
	outbeforemessage();
	// The message names the link by the path the user knows.
	if (p->fts_level == 0 || dir == nullptr) {
		fprintf(stderr, "%sovik: %s: %s\n", lead, diagname(p->fts_name),
			text);
	} else {
		size_t len = strlen(dir->fts_path);
		bool sep = len > 0 && dir->fts_path[len - 1] != '/';
		char *path = (char *)xmalloc(len + sep + p->fts_namelen + 1);

		memcpy(path, dir->fts_path, len);
		if (sep)
			path[len] = '/';
		memcpy(path + len + sep, p->fts_name, p->fts_namelen + 1);
		fprintf(stderr, "%sovik: %s: %s\n", lead, diagname(path), text);
		free(path);
	}
	return nullptr;
}

// " -> " and the target of the link p. A target longer than 1024 bytes
// shows its first 1024.
static void
printlink(const FTSENT *p, const EntryDetail *d)
{
	char target[1025];
	const char *text = linktarget(p, d, target, sizeof(target), true);

	if (text != nullptr)
		emitlink(text);
}

int64_t
shownseconds(const FileStatus *sp)
{
	if (settings.use_atime)
		return sp->st_atim.tv_sec;
	if (settings.use_btime)
		return sp->st_birthtim.tv_sec;
	if (settings.use_ctime)
		return sp->st_ctim.tv_sec;
	return sp->st_mtim.tv_sec;
}

void
printdetailline(const ListingInfo *dp, const FTSENT *p, const EntryDetail *d,
		const char *lead, size_t leadlen)
{
	const FileStatus *sp = p->fts_statp;
	char mode[12];

	if (settings.show_inode)
		printudecimal(dp->inode_width, sp->st_ino);
	if (settings.show_blocks)
		printudecimal(dp->block_width,
			      displayblocks((uint64_t)sp->st_blocks));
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
		outprintf("%#*jx ", dp->size_width, (uintmax_t)sp->st_rdev);
	else
		printbytes(dp->size_width, sp->st_size);
	printstamp(shownseconds(sp));

	if (leadlen > 0)
		outbytes(lead, leadlen);
	printcolored(p, false);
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

const EntryDetail NODETAIL = {"",      "", "-", nullptr, nullptr,
			      nullptr, 0,  ' ', nullptr, 0};

void
printdetail(const ListingInfo *dp)
{
	assert(dp);
	outstart();
	printtotal(dp, TOTAL_COLUMNS_OR_LONG);
	const FTSENT *ahead = startahead(dp->first_entry, true);

	for (const FTSENT *p = dp->first_entry; p != nullptr; p = p->fts_link) {
		ahead = stepahead(ahead, true);
		if (notshown(p))
			continue;
		const EntryDetail *d =
		    static_cast<const EntryDetail *>(p->fts_pointer);

		printdetailline(dp, p, d != nullptr ? d : &NODETAIL, "", 0);
	}
	outstop();
}
