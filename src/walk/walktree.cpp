// The walk over the operands and the directories below them.
#include <cerrno>
#include <cstdio>
#include <err.h>

#include "core/settings.h"
#include "output/json.h"
#include "output/name.h"
#include "output/out.h"
#include "output/tree.h"
#include "output/warnings.h"
#include "platform/flags.h"
#include "prepare/detail.h"
#include "prepare/listing.h"
#include "walk/walk.h"

// Directories that are shown in their parent's listing but not entered.
static bool
pruned(const FTS *ftsp, const FTSENT *p, int options)
{
	if (p->fts_level != 0 && p->fts_name[0] == '.' && !settings.show_hidden)
		return true;
	if (settings.dataless && (p->fts_statp->st_flags & SF_DATALESS) != 0)
		return true;
	if ((options & FTS_XDEV) != 0 && p->fts_statp->st_dev != ftsp->fts_dev)
		return true;
	return false;
}

// Whether p lies deeper than --depth lets the walk enter.
static bool
toodeep(const FTSENT *p)
{
	return settings.max_depth >= 0 && p->fts_level > settings.max_depth;
}

static void
printheader(const FTSENT *p, int count)
{
	// A tree's root line stands for the header.
	if (settings.tree_view)
		return;
	// Every directory's entries follow their header object, so that a
	// reader knows where each entry was found.
	if (settings.json_output) {
		printjsonheader(p);
		settings.output_started = 1;
	} else if (settings.output_started) {
		putchar_unlocked('\n');
		emitname(p->fts_path);
		fputs_unlocked(":\n", stdout);
	} else if (count >= 2) {
		emitname(p->fts_path);
		fputs_unlocked(":\n", stdout);
		settings.output_started = 1;
	}
	outnoteerror();
}

// Tells the walker when entryorder is plain name order, so that it can sort
// children by their names alone: for children under byname or bynamerev,
// entryorder is sortfn for every pair, those without status included, after
// the directories under group_dirs.
static int
nameorder(void)
{
	int bytes = bytecollation() ? FTS_BYTEORDER : 0;

	if (settings.unsorted)
		return 0;
	if (settings.group_dirs)
		bytes |= FTS_DIRSFIRST;
	if (settings.sortfn == byname)
		return FTS_NAMEORDER | bytes;
	if (settings.sortfn == bynamerev)
		return FTS_NAMEREVERSE | bytes;
	return 0;
}

// Tells the walker what the loop below will read, so that on a slow file
// system it can read it ahead: every directory operand, and with -R every
// directory that is not pruned by its name.
static int
readahead(int count)
{
	if (settings.dirs_as_files || (!settings.recursive && count < 2))
		return 0;
	return FTS_READAHEAD | (settings.recursive ? 0 : FTS_AHEADFLAT) |
	       (settings.show_hidden ? FTS_AHEADDOTS : 0);
}

// The end of a tree: its kept lines written, their details released.
static void
endtree(void)
{
	treeend();
	if (settings.long_format)
		releasedetails();
}

void
walktree(int count, char **operands, int options)
{
	FTS *ftsp;
	FTSENT *p, *children;
	int childopt, error;
	bool listed;
	const bool hidelinks =
	    settings.unix2003 && (options & FTS_LOGICAL) != 0;
	// Where nothing waits for a directory's last entry, its entries go
	// out a read at a time: the first lines come at once, and a huge
	// directory costs no more memory than a small one.
	const bool asread = listedasread();

	// The loop below acts on directories and entries in error; a tree
	// draws every entry as the walk returns it.
	ftsp = fts_open(operands,
			options | nameorder() | readahead(count) |
			    (asread ? FTS_STREAM : 0) |
			    (settings.tree_view ? 0 : FTS_ACTEDON),
			settings.unsorted ? nullptr : entryorder);
	if (ftsp == nullptr)
		err(1, "fts_open");

	if (settings.max_depth >= 0)
		fts_depthlimit(ftsp, settings.max_depth);
	if ((p = fts_children(ftsp, 0)) != nullptr)
		preparelisting(nullptr, p);
	if (settings.dirs_as_files) {
		fts_close(ftsp);
		return;
	}

	// Names alone do when nothing needs a status record, nothing is
	// entered below and no order asks which children are directories.
	childopt = (!settings.recursive && (options & FTS_NOSTAT) != 0 &&
		    (!settings.group_dirs || settings.unsorted))
		       ? FTS_NAMEONLY
		       : 0;

	for (;;) {
		errno = 0;
		if ((p = fts_read(ftsp)) == nullptr)
			break;
		if (settings.tree_view)
			treevisit(p);
		switch (p->fts_info) {
		case FTS_D:
			if (pruned(ftsp, p, options) || toodeep(p)) {
				fts_set(ftsp, p, FTS_SKIP);
				break;
			}
			printheader(p, count);
			// Read a piece at a time, it keeps nothing for a
			// descent that will not come.
			if (asread && !settings.recursive)
				fts_set(ftsp, p, FTS_SKIP);
			children = fts_children(ftsp, childopt);
			listed = children != nullptr;
			for (;;) {
				if (hidelinks)
					for (FTSENT *c = children; c != nullptr;
					     c = c->fts_link)
						if (c->fts_info == FTS_SLNONE)
							marknotshown(c);
				preparelisting(p, children);
				if (!asread || children == nullptr)
					break;
				// More of a large directory is to be read
				// (the wait may be long): what is listed of
				// it goes out first.
				if (fts_partial(ftsp)) {
					fflush_unlocked(stdout);
					outnoteerror();
				}
				// A read that fails is reported when the
				// walk returns the directory as unreadable.
				if ((children = fts_more(ftsp)) == nullptr)
					break;
			}
			if (!settings.recursive && listed)
				fts_set(ftsp, p, FTS_SKIP);
			break;
		case FTS_DC:
			// Past the depth limit, or hidden, it would not be
			// entered: there is no cycle to go round.
			if (toodeep(p) || notshown(p))
				break;
			outbeforemessage();
			warnx("%s: directory causes a cycle",
			      diagname(p->fts_name));
			if (settings.unix2003)
				settings.exit_status = 1;
			break;
		case FTS_ERR:
			// Operands in error were reported with the operand
			// batch.
			if (p->fts_level != 0)
				warnentry(p->fts_path, p->fts_errno);
			break;
		case FTS_DNR:
			warnentry(p->fts_path, p->fts_errno);
			break;
		case FTS_DP:
			if (settings.tree_view)
				treeleave(p);
			if (p->fts_errno != 0) {
				errno = p->fts_errno;
				goto done;
			}
			break;
		case FTS_SLNONE:
			if (hidelinks)
				warnentry(p->fts_name, p->fts_errno != 0
							   ? p->fts_errno
							   : ENOENT);
			break;
		default:
			break;
		}
	}
done:
	error = errno;
	// What a tree kept goes out ahead of any failure of the walk.
	if (settings.tree_view)
		endtree();
	fts_close(ftsp);
	errno = error;
	if (error != 0) {
		outbeforemessage();
		err(1, "fts_read");
	}
}
