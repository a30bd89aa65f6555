/*
 * The floor: a lister that makes only the system calls a listing cannot do
 * without, and formats by hand, so that ovik can be measured against it.
 * It supports one directory operand, output to a pipe or file, and the
 * options -1, -C, -l, -R, -f, --color=always, --tree and --depth=N.
 */
#ifndef FLOOR_H
#define FLOOR_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <time.h>

/* The options of the run and the little state the listing keeps. */
struct floorrun {
	int longfmt;
	int columns;
	int recursive;
	int unsorted;
	int seedot;
	int color;
	int show_hidden;
	int tree;
	/* Levels entered below the operand, or -1 for no limit. */
	int maxdepth;
	int screen_width;
	uint64_t block_units;
	int output_started;
	int exit_status;
};

extern struct floorrun run;

/*
 * One directory entry, the name in the same allocation. The mode is filled
 * only when the run needs a status query.
 */
struct fent {
	uint32_t mode;
	uint16_t namelen;
	uint8_t dtype;
	char name[];
};

/*
 * The rest of the status, kept just before the entry in the long format,
 * with the marker and a link's target: both are asked for right after the
 * status, while the kernel has the inode at hand.
 */
struct fstatus {
	uint32_t nlink;
	uint32_t uid;
	uint32_t gid;
	char marker;
	int64_t size;
	uint64_t blocks;
	int64_t mtime;
	uint64_t rdev;
	const char *target;
	int32_t targetlen; /* or -1, with the errno in targeterror */
	int32_t targeterror;
};

static inline const struct fstatus *
statusof(const struct fent *e)
{
	return (const struct fstatus *)(const void *)e - 1;
}

/* One directory's entries, in the order they are listed. */
struct batch {
	struct fent **ents;
	size_t count;
	int dfd;
};

/* Raw system calls (floorsys.c). */
ssize_t sys_getdents64(int fd, void *buf, size_t size);
/* statx of name relative to dfd, not following links; 0 or -1. */
int sys_statx(int dfd, const char *name, unsigned mask, void *sx);
/* The attribute-name list of name relative to dfd, not following links. */
ssize_t sys_listxattr(int dfd, const char *name, char *buf, size_t size);
/* The value of one attribute of name relative to dfd. */
ssize_t sys_getxattr(int dfd, const char *name, const char *attr, char *buf,
		     size_t size);

/* Memory for one directory's records: large chunks, freed together. */
struct arena {
	char *chunk;
	size_t used;
	size_t size;
	char **chunks;
	size_t nchunks;
	size_t maxchunks;
};
void *arenaalloc(struct arena *a, size_t size);
void arenarelease(struct arena *a);

/* The walk's pieces that the tree view shares (floor.c). */
ssize_t readentries(int dfd, struct arena *a, struct fent ***entsp);
int statentry(int dfd, struct fent *e, struct arena *a);
int isdirectory(int dfd, const struct fent *e);
/* Opens the directory name below dfd, whose path is made from the first
 * pathlen bytes of its parent's (*sublen bytes, kept for warnings), or
 * warns and returns -1. */
int opensubdir(int dfd, const char *name, size_t namelen, size_t pathlen,
	       size_t *sublen);
void warnentry(const char *name, int error);
/* Warns about the directory whose path was made last. */
void warnpath(int error);

/* Stable merge sort of the entries by name, in the locale's collation. */
void sortentries(struct fent **ents, size_t n);

/* Output through one large buffer (floorout.c). */
void outbytes(const char *s, size_t n);
void outstr(const char *s);
void outchar(char c);
/* An unsigned number right-aligned in width (0: no padding). */
void outnum(uint64_t v, int width);
/* A signed number right-aligned in width. */
void outsnum(int64_t v, int width);
/* A string left-aligned in width. */
void outpadded(const char *s, size_t len, int width);
void outflush(void);
/* One line: three pieces and a newline, with one check for room. */
void outline(const char *a, size_t alen, const char *b, size_t blen,
	     const char *c, size_t clen);
/* Flush the first time once this many bytes wait, later at the buffer's
 * size: a reader of a pipe sees the first lines early. */
void outfirstflush(size_t n);
/* The columns a name written unchanged takes on a terminal. */
int namecols(const char *name, size_t len);

/* Colour (floorcolor.c). */
void loadcolors(const char *value);
/* Starts the colour of mode's class; 1 when one was started. */
int startcolor(uint32_t mode);
void endcolor(void);

/* The long format's marker of name relative to dfd (floorlong.c). */
char attributemarker(int dfd, const char *name);

/* The local time of t, the fields localtime_r gives for it, through a
 * cache of each day's offset; 0 where localtime_r fails (floortime.c). */
int localtimeof(int64_t t, struct tm *tm);

/* The long format's columns, measured over a directory or a whole tree. */
struct longwidths {
	uint64_t maxlinks;
	int64_t maxsize;
	size_t ownerw;
	size_t groupw;
	int devw;
	/* Set by settlewidths from the maxima above. */
	int linkw;
	int sizew;
};
/* Widens w for one entry; dev is read for devices only. */
void measurelong(struct longwidths *w, uint32_t mode, uint32_t nlink,
		 uint32_t uid, uint32_t gid, int64_t size, uint64_t dev);
void settlewidths(struct longwidths *w);
/* The fields of a long line before the name, the space after the time
 * included. */
void printfields(const struct longwidths *w, uint32_t mode, char marker,
		 uint32_t nlink, uint32_t uid, uint32_t gid, int64_t size,
		 uint64_t dev, int64_t mtime);
/* " -> target" of a link, or the warning of a target that could not be
 * read (len -1, error its errno). */
void printtarget(const char *name, const char *target, int32_t len,
		 int error);

/* The printers (floorshort.c, floorlong.c). */
void printsingle(const struct batch *b);
void printcolumns(const struct batch *b);
void printlong(const struct batch *b);
/* The tree of the directory open as fd, shown as dir (floortree.c). */
void printtree(int fd, const char *dir);

/* Number of decimal digits of v. */
int digits(uint64_t v);

#endif
