// The tree view: branch characters before each name, the lines written as
// the walk returns the entries or, where columns are measured over the
// whole tree, kept and written at its end.
#include "output/tree.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <sys/stat.h>

#include "core/settings.h"
#include "output/hyperlink.h"
#include "output/longformat.h"
#include "output/out.h"
#include "output/print.h"
#include "platform/alloc.h"
#include "platform/arena.h"

namespace
{

// The four pieces a line's lead is made of, each four columns wide.
struct Branches {
	const char *tee, *corner, *bar, *blank;
	size_t teelen, cornerlen, barlen, blanklen;
};

// A directory whose entries were kept: the path its hyperlinks start from.
struct KeptDir {
	FTSENT entry; // fts_path only
};

// Of an entry's status, what its line reads: a tree of a million entries
// keeps a million of these.
struct KeptStatus {
	uint64_t ino;
	int64_t blocks;
	int64_t size; // the device number, for a device
	int64_t when; // seconds of the time shown
	uint32_t mode, nlink, flags;
};

// One entry of the tree, kept until its end: what its line shows.
struct KeptEntry {
	KeptEntry *next;
	const EntryDetail *detail; // null without the long format
	const KeptDir *dir;	   // null for an operand or without links
	uint32_t namelen;
	short level;
	unsigned char info;
	bool last;  // the last shown entry of its directory
	bool blank; // a blank line goes before it
	KeptStatus status;
	// The name follows the record: namelen bytes and a NUL.
	const char *name(void) const
	{
		return reinterpret_cast<const char *>(this + 1);
	}
};

} // namespace

static Branches branches;
static bool started; // the first line has been written or kept
static bool gathering;
// The columns above the entries of each level, kept as they are drawn:
// the entries at level n carry the first ends[n] bytes of above, and each
// entry written at level n sets what its own entries carry there. A line's
// lead is made in lead.
static char *above;
static size_t abovecap;
static size_t *ends;
static size_t endscap;
static char *lead;
static size_t leadcap;

// The directory whose path the hyperlinks start from: it is forgotten
// whenever a directory's path is taken or the walk leaves one, so that no
// record reused or freed can be taken for what it was.
static const FTSENT *linkeddir;
static bool linkedvalid;
// As lines are written: by level, the path of the directory whose entries
// are being written there (the walk's path buffer holds it only until the
// next entry is returned).
static FTSENT *levelpaths;
static size_t levelpathscap;
static size_t *levelpathroom;
static size_t levelpathroomcap;

// The entry whose line was written or kept last.
static const FTSENT *lastline;

static ListingInfo whole;
static Arena kept;
static KeptEntry *keptfirst, **keptlast = &keptfirst;
static const KeptDir **keptdirs; // by level, the directory being entered
static size_t keptdirscap;

// Whether the lines wait for the whole tree: columns ahead of the names are
// measured over all of it.
static bool
keeping(void)
{
	return settings.long_format || settings.show_inode ||
	       settings.show_blocks;
}

static void
setbranches(void)
{
	if (branches.tee != nullptr)
		return;
	if (strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
		branches = {"\u251c\u2500\u2500 ",
			    "\u2514\u2500\u2500 ",
			    "\u2502   ",
			    "    ",
			    10,
			    10,
			    6,
			    4};
	else
		branches = {"|-- ", "`-- ", "|   ", "    ", 4, 4, 4, 4};
}

// Room for index n of an array of flags or pointers that only grows.
static void *
growfor(void *array, size_t *cap, size_t n, size_t size)
{
	if (n < *cap)
		return array;
	size_t want = *cap == 0 ? 16 : *cap;
	while (want <= n)
		want *= 2;
	array = xrealloc(array, want * size);
	memset(static_cast<char *>(array) + *cap * size, 0,
	       (want - *cap) * size);
	*cap = want;
	return array;
}

// Room for n bytes in a buffer that only grows.
static char *
roomfor(char *buf, size_t *cap, size_t n)
{
	if (n <= *cap)
		return buf;
	size_t want = *cap < 64 ? 64 : *cap;
	while (want < n)
		want *= 2;
	*cap = want;
	return static_cast<char *>(xrealloc(buf, want));
}

// Whether p is the last entry of its batch that is shown.
static bool
lastshown(const FTSENT *p)
{
	const FTSENT *q = p->fts_link;

	while (q != nullptr && notshown(q))
		q = q->fts_link;
	return q == nullptr;
}

// The line's lead for an entry at level that is its directory's last
// entry or not, in lead; its length. Operands have none.
static size_t
leadfor(int level, bool last)
{
	if (level <= 0)
		return 0;
	ends = static_cast<size_t *>(
	    growfor(ends, &endscap, (size_t)level + 1, sizeof(*ends)));
	size_t at = ends[level];
	const char *branch = last ? branches.corner : branches.tee;
	size_t blen = last ? branches.cornerlen : branches.teelen;
	const char *piece = last ? branches.blank : branches.bar;
	size_t plen = last ? branches.blanklen : branches.barlen;

	lead = roomfor(lead, &leadcap, at + blen);
	if (at > 0)
		memcpy(lead, above, at);
	memcpy(lead + at, branch, blen);
	// What the entries below this one carry in its column.
	above = roomfor(above, &abovecap, at + plen);
	memcpy(above + at, piece, plen);
	ends[level + 1] = at + plen;
	return at + blen;
}

static void
linkfor(const FTSENT *p, const FTSENT *dir)
{
	if (p->fts_level == 0)
		dir = nullptr;
	if (linkedvalid && linkeddir == dir)
		return;
	linkbatch(dir);
	linkeddir = dir;
	linkedvalid = true;
}

// The numbers in front, the lead, the name and its indicator: a line of
// the short forms.
static void
writeline(const FTSENT *p, size_t leadlen)
{
	printcelllead(p, whole.inode_width, whole.block_width, lead, leadlen);
	outnewline();
}

void
printtree(const ListingInfo *dp)
{
	int32_t *const to[] = {&whole.block_width, &whole.flags_width,
			       &whole.group_width, &whole.inode_width,
			       &whole.links_width, &whole.size_width,
			       &whole.owner_width};
	const int32_t from[] = {
	    dp->block_width, dp->flags_width, dp->group_width, dp->inode_width,
	    dp->links_width, dp->size_width,  dp->owner_width};

	for (size_t i = 0; i < sizeof(from) / sizeof(from[0]); i++)
		if (from[i] > *to[i])
			*to[i] = from[i];
}

// A status record that reads as k's did, for the printers.
static void
rebuild(const KeptStatus &k, FileStatus *sp)
{
	*sp = FileStatus{};
	sp->st_ino = k.ino;
	sp->st_blocks = k.blocks;
	sp->st_size = k.size;
	sp->st_rdev = (uint64_t)k.size;
	sp->st_atim.tv_sec = sp->st_mtim.tv_sec = sp->st_ctim.tv_sec =
	    sp->st_birthtim.tv_sec = k.when;
	sp->st_mode = k.mode;
	sp->st_nlink = k.nlink;
	sp->st_flags = k.flags;
}

// Whether kept entries need their directory's path: for links, and for a
// message about a link's target.
static bool
keepsdirs(void)
{
	return settings.hyperlink_on || settings.long_format;
}

static void
keep(const FTSENT *p, bool last, bool blank)
{
	KeptEntry *k = static_cast<KeptEntry *>(
	    xarenaalloc(&kept, sizeof(KeptEntry) + p->fts_namelen + 1));

	k->next = nullptr;
	k->detail = static_cast<const EntryDetail *>(p->fts_pointer);
	k->dir = nullptr;
	if (keepsdirs() && p->fts_level > 0)
		k->dir = keptdirs[p->fts_level - 1];
	k->namelen = p->fts_namelen;
	k->level = p->fts_level;
	k->info = p->fts_info;
	k->last = last;
	k->blank = blank;
	const FileStatus *sp = p->fts_statp;
	bool device = S_ISCHR(sp->st_mode) || S_ISBLK(sp->st_mode);
	k->status = {sp->st_ino,
		     sp->st_blocks,
		     device ? (int64_t)sp->st_rdev : sp->st_size,
		     shownseconds(sp),
		     sp->st_mode,
		     sp->st_nlink,
		     sp->st_flags};
	memcpy(k + 1, p->fts_name, p->fts_namelen + 1);
	*keptlast = k;
	keptlast = &k->next;

	// The directory's path, for the links of the entries below it and
	// the messages that name them.
	if (keepsdirs() && p->fts_info == FTS_D) {
		size_t len = strlen(p->fts_path);
		KeptDir *d = static_cast<KeptDir *>(
		    xarenaalloc(&kept, sizeof(KeptDir) + len + 1));
		char *path = reinterpret_cast<char *>(d + 1);

		memcpy(path, p->fts_path, len + 1);
		d->entry = FTSENT{};
		d->entry.fts_path = path;
		keptdirs = static_cast<const KeptDir **>(
		    growfor(keptdirs, &keptdirscap, (size_t)p->fts_level,
			    sizeof(*keptdirs)));
		keptdirs[p->fts_level] = d;
	}
}

// The path of p, a directory whose entries may come next, for their links.
static void
takepath(const FTSENT *p)
{
	size_t level = (size_t)p->fts_level, len = strlen(p->fts_path);

	levelpaths = static_cast<FTSENT *>(
	    growfor(levelpaths, &levelpathscap, level, sizeof(*levelpaths)));
	levelpathroom = static_cast<size_t *>(growfor(
	    levelpathroom, &levelpathroomcap, level, sizeof(*levelpathroom)));
	FTSENT *d = &levelpaths[level];
	d->fts_path = roomfor(d->fts_path, &levelpathroom[level], len + 1);
	memcpy(d->fts_path, p->fts_path, len + 1);
	linkedvalid = false;
}

void
treevisit(const FTSENT *p)
{
	if (p->fts_info == FTS_DP || notshown(p))
		return;
	// A directory that cannot be read comes back unreadable right after
	// its own line; one that could not be reached at all (in a directory
	// that cannot be searched, or gone) comes back only so, and is an
	// entry of its parent all the same.
	if (p->fts_info == FTS_DNR && p == lastline)
		return;
	lastline = p;
	setbranches();
	// Each directory operand's tree stands apart from what came before.
	bool blank = started && p->fts_level == 0 && p->fts_info == FTS_D;
	bool last = p->fts_level > 0 && lastshown(p);

	started = true;
	if (keeping()) {
		keep(p, last, blank);
		return;
	}
	if (!gathering) {
		outstart();
		gathering = true;
	}
	if (blank)
		outnewline();
	size_t n = leadfor(p->fts_level, last);

	if (settings.hyperlink_on)
		linkfor(p, p->fts_level > 0 ? &levelpaths[p->fts_level - 1]
					    : nullptr);
	writeline(p, n);
	settings.output_started = 1;
	if (settings.hyperlink_on && p->fts_info == FTS_D)
		takepath(p);
}

void
treeleave(const FTSENT *)
{
	linkedvalid = false;
	lastline = nullptr;
}

// Writes the kept entries in the order the walk returned them.
static void
writekept(void)
{
	// What the printers read of an entry: its own record stands in for
	// the walk's. A link's target was read with its details; the parent
	// has no descriptor, so that nothing is read relative to another one.
	FTSENT parent{};
	FTSENT e{};
	FileStatus status;

	parent.fts_dirfd = -1;
	parent.fts_path = const_cast<char *>("");
	for (const KeptEntry *k = keptfirst; k != nullptr; k = k->next) {
		if (k->blank)
			outnewline();
		size_t n = leadfor(k->level, k->last);

		rebuild(k->status, &status);
		e.fts_statp = &status;
		e.fts_name = const_cast<char *>(k->name());
		e.fts_namelen = k->namelen;
		e.fts_level = k->level;
		e.fts_info = k->info;
		parent.fts_path = k->dir != nullptr ? k->dir->entry.fts_path
						    : const_cast<char *>("");
		e.fts_parent = &parent;
		if (settings.hyperlink_on)
			linkfor(&e,
				k->dir != nullptr ? &k->dir->entry : nullptr);
		if (settings.long_format)
			printdetailline(&whole, &e,
					k->detail != nullptr ? k->detail
							     : &NODETAIL,
					lead, n);
		else
			writeline(&e, n);
	}
	if (keptfirst != nullptr)
		settings.output_started = 1;
}

void
treeend(void)
{
	if (keeping()) {
		outstart();
		writekept();
		outstop();
		arenafree(&kept);
		keptfirst = nullptr;
		keptlast = &keptfirst;
		return;
	}
	if (gathering) {
		gathering = false;
		outstop();
	}
}
