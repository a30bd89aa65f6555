// The tree view: branch characters before each name, the lines written as
// the walk returns the entries or, where columns are measured over the
// whole tree, kept and written at its end.
#include "output/tree.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>

#include "core/settings.h"
#include "output/blocks.h"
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
	FileStatus status;
	// The name follows the record: namelen bytes and a NUL.
	const char *name(void) const
	{
		return reinterpret_cast<const char *>(this + 1);
	}
};

} // namespace

static Branches branches;
static bool started;  // the first line has been written or kept
static bool gathering;
// lastat[n]: whether the entry last written at level n was its directory's
// last, which decides what its entries' lines carry in that column.
static bool *lastat;
static size_t lastcap;
static char *lead;
static size_t leadcap;

// The directory whose path the hyperlinks start from, while it lives: it is
// forgotten whenever the walk leaves a directory, so that no entry freed
// and another one made at its address can be taken for it.
static const FTSENT *linkeddir;
static bool linkedvalid;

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
		branches = {"\u251c\u2500\u2500 ", "\u2514\u2500\u2500 ",
			    "\u2502   ", "    ", 10, 10, 6, 4};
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

// The lead of an entry at level (at least 1): a column for each directory
// above it, then its own branch. Returns its length in bytes.
static size_t
makelead(int level, bool last)
{
	size_t need = (size_t)level * 10, n = 0;

	if (need > leadcap) {
		lead = static_cast<char *>(xrealloc(lead, need));
		leadcap = need;
	}
	for (int l = 1; l < level; l++) {
		if (lastat[l]) {
			memcpy(lead + n, branches.blank, branches.blanklen);
			n += branches.blanklen;
		} else {
			memcpy(lead + n, branches.bar, branches.barlen);
			n += branches.barlen;
		}
	}
	if (last) {
		memcpy(lead + n, branches.corner, branches.cornerlen);
		n += branches.cornerlen;
	} else {
		memcpy(lead + n, branches.tee, branches.teelen);
		n += branches.teelen;
	}
	return n;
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

// The line's lead for p at its level, noting whether p is its directory's
// last entry for the lines below it. Operands have none.
static size_t
leadfor(int level, bool last)
{
	if (level <= 0)
		return 0;
	lastat = static_cast<bool *>(
	    growfor(lastat, &lastcap, (size_t)level, sizeof(*lastat)));
	size_t n = makelead(level, last);
	lastat[level] = last;
	return n;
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
	const FileStatus *sp = p->fts_statp;

	if (settings.show_inode)
		printudecimal(whole.inode_width, sp->st_ino);
	if (settings.show_blocks)
		printudecimal(whole.block_width,
			      displayblocks((uint64_t)sp->st_blocks));
	outbytes(lead, leadlen);
	printcolored(p, false);
	if (settings.type_suffix)
		printsuffix(sp->st_mode);
	outnewline();
}

void
printtree(const ListingInfo *dp)
{
	int32_t *const to[] = {&whole.block_width, &whole.flags_width,
			       &whole.group_width, &whole.inode_width,
			       &whole.links_width, &whole.size_width,
			       &whole.owner_width};
	const int32_t from[] = {dp->block_width, dp->flags_width,
				dp->group_width, dp->inode_width,
				dp->links_width, dp->size_width,
				dp->owner_width};

	for (size_t i = 0; i < sizeof(from) / sizeof(from[0]); i++)
		if (from[i] > *to[i])
			*to[i] = from[i];
}

static void
keep(const FTSENT *p, bool last, bool blank)
{
	KeptEntry *k = static_cast<KeptEntry *>(
	    xarenaalloc(&kept, sizeof(KeptEntry) + p->fts_namelen + 1));

	k->next = nullptr;
	k->detail = static_cast<const EntryDetail *>(p->fts_pointer);
	k->dir = nullptr;
	if (settings.hyperlink_on && p->fts_level > 0)
		k->dir = keptdirs[p->fts_level - 1];
	k->namelen = p->fts_namelen;
	k->level = p->fts_level;
	k->info = p->fts_info;
	k->last = last;
	k->blank = blank;
	k->status = *p->fts_statp;
	memcpy(k + 1, p->fts_name, p->fts_namelen + 1);
	*keptlast = k;
	keptlast = &k->next;

	// The directory's path, for the links of the entries below it.
	if (settings.hyperlink_on && p->fts_info == FTS_D) {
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

void
treevisit(const FTSENT *p)
{
	if (p->fts_info == FTS_DNR || p->fts_info == FTS_DP ||
	    notshown(p))
		return;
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
		linkfor(p, p->fts_parent);
	writeline(p, n);
	settings.output_started = 1;
}

void
treeleave(const FTSENT *)
{
	linkedvalid = false;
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

	parent.fts_dirfd = -1;
	parent.fts_path = const_cast<char *>("");
	for (const KeptEntry *k = keptfirst; k != nullptr; k = k->next) {
		if (k->blank)
			outnewline();
		size_t n = leadfor(k->level, k->last);

		e.fts_statp = const_cast<FileStatus *>(&k->status);
		e.fts_name = const_cast<char *>(k->name());
		e.fts_namelen = k->namelen;
		e.fts_level = k->level;
		e.fts_info = k->info;
		e.fts_parent = &parent;
		if (settings.hyperlink_on)
			linkfor(&e, k->dir != nullptr ? &k->dir->entry : nullptr);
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
