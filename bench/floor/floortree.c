/*
 * The tree view: depth first, each directory read once, when it is reached,
 * its entries sorted and each drawn after its lead (a column for each
 * directory above it, then its own branch), a subdirectory's tree right
 * under its line. The leads of a directory's entries are one buffer that
 * each level extends by its column, so a line copies its lead once.
 *
 * Without -l every line is written as it is reached. With -l the columns
 * are measured over the whole tree, so each entry is kept until the end,
 * in the order it is drawn, as one compact record on a tape: what its line
 * shows and two flags (the last of its directory; its entries follow),
 * from which the printing pass knows each entry's level.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "floor.h"

/* The first lines reach a reader once a pipe's worth is ready. */
#define FIRSTFLUSH (64 * 1024)

/* The four pieces a lead is made of, four columns each. */
static const char *midbr, *lastbr, *barcol, *blankcol;
static size_t midlen, lastlen, barlen, blanklen;

/* The leads: a level's entries use the first bytes, their level's length. */
static char *lead;
static size_t leadcap;

static void
nomem(void)
{
	fputs("floor: out of memory\n", stderr);
	exit(1);
}

static void
setbranches(void)
{
	if (strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {
		midbr = "\u251c\u2500\u2500 ";
		lastbr = "\u2514\u2500\u2500 ";
		barcol = "\u2502   ";
		midlen = lastlen = 10;
		barlen = 6;
	} else {
		midbr = "|-- ";
		lastbr = "`-- ";
		barcol = "|   ";
		midlen = lastlen = barlen = 4;
	}
	blankcol = "    ";
	blanklen = 4;
}

/* The lead of the entries below one of len bytes' lead: its column after
 * it, blank below a directory's last entry. Returns the new length. */
static size_t
column(size_t len, int last)
{
	const char *piece = last ? blankcol : barcol;
	size_t n = last ? blanklen : barlen;

	if (len + n > leadcap) {
		leadcap = (len + n) * 2;
		lead = realloc(lead, leadcap);
		if (lead == NULL)
			nomem();
	}
	memcpy(lead + len, piece, n);
	return len + n;
}

static int
entered(int level)
{
	return run.maxdepth < 0 || level < run.maxdepth;
}

/* The entries of the directory open as dfd, at level + 1, as they come. */
static void
drawdir(int dfd, size_t pathlen, size_t leadlen, int level)
{
	struct arena a = {0};
	struct fent **ents = NULL;
	ssize_t n = readentries(dfd, &a, &ents);
	int enter = entered(level);

	if (n < 0) {
		warnpath(errno);
		arenarelease(&a);
		return;
	}
	sortentries(ents, (size_t)n);
	for (ssize_t i = 0; i < n; i++) {
		const struct fent *e = ents[i];
		int last = i == n - 1;
		size_t sublen;
		int fd;

		outline(lead, leadlen, last ? lastbr : midbr,
			last ? lastlen : midlen, e->name, e->namelen);
		if (!enter || !isdirectory(dfd, e))
			continue;
		fd = opensubdir(dfd, e->name, e->namelen, pathlen, &sublen);
		if (fd < 0)
			continue;
		drawdir(fd, sublen, column(leadlen, last), level + 1);
		close(fd);
	}
	free(ents);
	arenarelease(&a);
}

/*
 * One entry of the long tree. The size field holds a device's number.
 * The name follows, then the link's target.
 */
struct tnode {
	int64_t size;
	int64_t mtime;
	uint32_t mode;
	uint32_t nlink;
	uint32_t uid;
	uint32_t gid;
	int16_t targetlen; /* or minus the errno of a target not read */
	uint16_t namelen;
	char marker;
	uint8_t flags;
	char name[];
};

#define TLAST 1	   /* the last entry of its directory */
#define TENTERED 2 /* its entries follow it */

static char *tape;
static size_t tapelen, tapecap;
static struct longwidths widths;

static size_t
nodesize(const struct tnode *t)
{
	size_t n = offsetof(struct tnode, name) + t->namelen +
		   (t->targetlen > 0 ? (size_t)t->targetlen : 0);

	return (n + 7) & ~(size_t)7;
}

/* Keeps e at the end of the tape, and returns its offset there. */
static size_t
keep(const struct fent *e, int last)
{
	const struct fstatus *st = statusof(e);
	size_t target = st->targetlen > 0 ? (size_t)st->targetlen : 0;
	size_t need = (offsetof(struct tnode, name) + e->namelen + target + 7) &
		      ~(size_t)7;
	size_t off = tapelen;
	struct tnode *t;

	if (tapelen + need > tapecap) {
		/* Pages are counted as they are touched: doubling costs
		 * nothing it does not use, and realloc moves big blocks by
		 * remapping them. */
		tapecap = tapecap ? tapecap * 2 : 1024 * 1024;
		if (tapecap < tapelen + need)
			tapecap = tapelen + need;
		tape = realloc(tape, tapecap);
		if (tape == NULL)
			nomem();
	}
	t = (struct tnode *)(void *)(tape + off);
	t->size = S_ISCHR(e->mode) || S_ISBLK(e->mode) ? (int64_t)st->rdev
						       : st->size;
	t->mtime = st->mtime;
	t->mode = e->mode;
	t->nlink = st->nlink;
	t->uid = st->uid;
	t->gid = st->gid;
	t->targetlen = (int16_t)(st->targetlen < 0 ? -st->targeterror
						   : st->targetlen);
	t->namelen = e->namelen;
	t->marker = st->marker;
	t->flags = last ? TLAST : 0;
	memcpy(t->name, e->name, e->namelen);
	memcpy(t->name + e->namelen, st->target, target);
	tapelen += need;
	measurelong(&widths, e->mode, st->nlink, st->uid, st->gid, st->size,
		    st->rdev);
	return off;
}

/* The entries of the directory open as dfd, kept in the order they are
 * drawn; returns how many it has. */
static ssize_t
keepdir(int dfd, size_t pathlen, int level)
{
	struct arena a = {0};
	struct fent **ents = NULL;
	ssize_t n = readentries(dfd, &a, &ents);
	int enter = entered(level);

	if (n < 0) {
		warnpath(errno);
		arenarelease(&a);
		return 0;
	}
	sortentries(ents, (size_t)n);
	for (ssize_t i = 0; i < n; i++) {
		const struct fent *e = ents[i];
		size_t off = keep(e, i == n - 1), sublen;
		int fd;

		if (!enter || !S_ISDIR(e->mode))
			continue;
		fd = opensubdir(dfd, e->name, e->namelen, pathlen, &sublen);
		if (fd < 0)
			continue;
		if (keepdir(fd, sublen, level + 1) > 0)
			((struct tnode *)(void *)(tape + off))->flags |=
			    TENTERED;
		close(fd);
	}
	free(ents);
	arenarelease(&a);
	return n;
}

/* Writes the tape: each entry's level follows from the flags of the ones
 * before it, and its lead from the levels above. */
static void
printkept(void)
{
	/* By level: the lead's length for its entries, and whether the
	 * entry last written there was its directory's last. */
	size_t *leadat = NULL;
	unsigned char *lastat = NULL;
	size_t levels = 0;
	int level = 0;

	settlewidths(&widths);
	for (size_t off = 0; off < tapelen;) {
		const struct tnode *t = (const struct tnode *)(void *)(tape + off);
		int last = (t->flags & TLAST) != 0;
		const char *branch = last ? lastbr : midbr;
		size_t branchlen = level == 0 ? 0 : last ? lastlen : midlen;
		size_t leadlen = level == 0 ? 0 : leadat[level];

		if ((size_t)level + 2 > levels) {
			levels = levels ? levels * 2 : 16;
			leadat = realloc(leadat, levels * sizeof(*leadat));
			lastat = realloc(lastat, levels);
			if (leadat == NULL || lastat == NULL)
				nomem();
		}
		printfields(&widths, t->mode, t->marker, t->nlink, t->uid,
			    t->gid, t->size, (uint64_t)t->size, t->mtime);
		if (S_ISLNK(t->mode)) {
			outbytes(lead, leadlen);
			outbytes(branch, branchlen);
			outbytes(t->name, t->namelen);
			printtarget(t->name, t->name + t->namelen,
				    t->targetlen < 0 ? -1 : t->targetlen,
				    -t->targetlen);
			outchar('\n');
		} else {
			outline(lead, leadlen, branch, branchlen, t->name,
				t->namelen);
		}
		lastat[level] = (unsigned char)last;
		if (t->flags & TENTERED) {
			leadat[level + 1] =
			    level == 0 ? 0 : column(leadat[level], last);
			level++;
		} else if (last) {
			while (level > 0 && lastat[level])
				level--;
		}
		off += nodesize(t);
	}
	free(leadat);
	free(lastat);
}

void
printtree(int fd, const char *dir)
{
	size_t len = strlen(dir);

	setbranches();
	if (!run.longfmt) {
		outfirstflush(FIRSTFLUSH);
		outline("", 0, "", 0, dir, len);
		drawdir(fd, len, 0, 0);
		return;
	}
	/* The root line is the operand's own long line. */
	struct arena a = {0};
	struct fent *e = arenaalloc(&a, sizeof(struct fstatus) + sizeof(*e) +
					    len + 1);
	size_t off;

	e = (struct fent *)(void *)((char *)e + sizeof(struct fstatus));
	memset(e, 0, sizeof(*e));
	e->namelen = (uint16_t)len;
	memcpy(e->name, dir, len + 1);
	if (!statentry(AT_FDCWD, e, &a)) {
		arenarelease(&a);
		return;
	}
	off = keep(e, 1);
	arenarelease(&a);
	if (keepdir(fd, len, 0) > 0)
		((struct tnode *)(void *)(tape + off))->flags |= TENTERED;
	printkept();
	free(tape);
}
