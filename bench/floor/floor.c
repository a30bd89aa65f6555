/*
 * The floor's walk: read a directory with getdents64 into one large buffer,
 * query each entry relative to the directory's descriptor only when the
 * listing needs its status, sort, print, and descend for -R (or draw the
 * tree, floortree.c).
 *
 *	floor [-1ClRf] [--color=always] [--tree] [--depth=N] directory
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "floor.h"

/* One getdents64 call takes thousands of names. */
#define DENTSIZE (256 * 1024)

/* main turns the arguments and environment into run, which the readers here and the printers
   consult, then opens the directory and hands it to listdir. listdir reads one directory to its
   end, sorts and prints it, and only then opens its subdirectories one at a time and calls itself
   on them. That order lets all levels share the buffer dents; path is shared as well, each level
   appending a name and cutting it off again. A failed status query, open or read during the walk
   makes the exit status 1 and skips only that entry or directory. */
struct floorrun run;

struct kdirent {
	uint64_t d_ino;
	int64_t d_off;
	unsigned short d_reclen;
	unsigned char d_type;
	char d_name[];
};

static char *dents;
static char *path;
static size_t pathsize;

static void
usage(void)
{
	fputs("usage: floor [-1ClRf] [--color=always] [--tree] [--depth=N] "
	      "directory\n",
	      stderr);
	exit(2);
}

void
warnentry(const char *name, int error)
{
	outflush();
	fprintf(stderr, "floor: %s: %s\n", name, strerror(error));
	run.exit_status = 1;
}

static int
isdots(const char *n)
{
	return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'));
}

static unsigned
statmask(void)
{
	if (run.longfmt)
		return STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID |
		       STATX_GID | STATX_MTIME | STATX_SIZE | STATX_BLOCKS;
	return STATX_TYPE | STATX_MODE;
}

/* Fills e's status; false (after a warning) when it cannot be had. */
int
statentry(int dfd, struct fent *e, struct arena *a)
{
	struct statx sx;

	if (sys_statx(dfd, e->name, statmask(), &sx) != 0) {
		warnentry(e->name, errno);
		return 0;
	}
	e->mode = sx.stx_mode;
	if (run.longfmt) {
		/* readentries reserved this struct directly in front of e, but only for the long format;
		   without that prefix the pointer would run into the preceding record. */
		struct fstatus *st = (struct fstatus *)(void *)e - 1;

		st->nlink = sx.stx_nlink;
		st->uid = sx.stx_uid;
		st->gid = sx.stx_gid;
		st->size = (int64_t)sx.stx_size;
		st->blocks = sx.stx_blocks;
		st->mtime = sx.stx_mtime.tv_sec;
		st->rdev = makedev(sx.stx_rdev_major, sx.stx_rdev_minor);
		st->marker = attributemarker(dfd, e->name);
		st->target = "";
		st->targetlen = 0;
		if (S_ISLNK(sx.stx_mode)) {
			char target[1024];
			ssize_t n = readlinkat(dfd, e->name, target,
					       sizeof(target));

			st->targetlen = (int32_t)n;
			st->targeterror = n < 0 ? errno : 0;
			if (n > 0) {
				char *t = arenaalloc(a, (size_t)n);

				memcpy(t, target, (size_t)n);
				st->target = t;
			}
		}
	}
	return 1;
}

/*
 * Reads the directory into the arena, one record per shown entry, in the
 * kernel's order ("." and ".." too, with -f). Returns the number of
 * entries, or -1.
 */
ssize_t
readentries(int dfd, struct arena *a, struct fent ***entsp)
{
	int needstat = run.longfmt || run.color;
	size_t prefix = run.longfmt ? sizeof(struct fstatus) : 0;
	struct fent **ents = NULL;
	size_t n = 0, max = 0;

	for (;;) {
		ssize_t got = sys_getdents64(dfd, dents, DENTSIZE);

		if (got < 0)
			return -1;
		if (got == 0)
			break;
		for (ssize_t off = 0; off < got;) {
			const struct kdirent *d =
			    (const struct kdirent *)(dents + off);
			size_t len = strlen(d->d_name);
			int dot = isdots(d->d_name);
			struct fent *e;

			/* Advance before the filters below, or a skipped name would be read again without end. */
			off += d->d_reclen;
			if (dot ? !run.seedot
				: d->d_name[0] == '.' && !run.show_hidden)
				continue;
			/* One block holds the optional status, the entry and its name; ents gets the address
			   of the entry. With a 64-byte prefix, an 8-byte header and the name "abc" that is 64
			   + 8 + 3 + 1 = 76 bytes, which the arena rounds up to 80. */
			e = arenaalloc(a, prefix + sizeof(*e) + len + 1);
			e = (struct fent *)(void *)((char *)e + prefix);
			memset(e, 0, sizeof(*e));
			memcpy(e->name, d->d_name, len + 1);
			e->namelen = (uint16_t)len;
			e->dtype = d->d_type;
			if (needstat && !statentry(dfd, e, a))
				continue;
			if (n == max) {
				max = max ? max * 2 : 1024;
				ents = realloc(ents, max * sizeof(*ents));
				if (ents == NULL) {
					fputs("floor: out of memory\n", stderr);
					exit(1);
				}
			}
			ents[n++] = e;
		}
	}
	*entsp = ents;
	return (ssize_t)n;
}

int
isdirectory(int dfd, const struct fent *e)
{
	struct statx sx;

	if (run.longfmt || run.color)
		return S_ISDIR(e->mode);
	if (e->dtype != DT_UNKNOWN)
		return e->dtype == DT_DIR;
	return sys_statx(dfd, e->name, STATX_TYPE, &sx) == 0 &&
	       S_ISDIR(sx.stx_mode);
}

/* Replaces what follows the first len bytes of path with name, adding a slash where needed: "src"
   with length 3 and "lib" gives "src/lib", "/" with length 1 gives "/lib". path may move when it
   grows, so keep lengths across calls, not pointers. */
static void
setpath(size_t len, const char *name, size_t namelen)
{
	size_t want = len + 1 + namelen + 1;

	if (want > pathsize) {
		pathsize = want * 2;
		path = realloc(path, pathsize);
		if (path == NULL) {
			fputs("floor: out of memory\n", stderr);
			exit(1);
		}
	}
	if (len > 0 && path[len - 1] != '/')
		path[len++] = '/';
	memcpy(path + len, name, namelen + 1);
}

int
opensubdir(int dfd, const char *name, size_t namelen, size_t pathlen,
	   size_t *sublen)
{
	int fd;

	setpath(pathlen, name, namelen);
	*sublen = strlen(path);
	fd = openat(dfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0)
		warnentry(path, errno);
	return fd;
}

void
warnpath(int error)
{
	warnentry(path, error);
}

static void
listdir(int dfd, size_t pathlen, int level)
{
	struct arena a = {0};
	struct fent **ents = NULL;
	struct batch b;
	ssize_t n;
	int enter = run.recursive && (run.maxdepth < 0 || level < run.maxdepth);

	if (level > 0) {
		if (run.output_started)
			outchar('\n');
		outstr(path);
		outstr(":\n");
	}
	n = readentries(dfd, &a, &ents);
	if (n < 0) {
		warnentry(path, errno);
		arenarelease(&a);
		return;
	}
	if (!run.unsorted)
		sortentries(ents, (size_t)n);
	b.ents = ents;
	b.count = (size_t)n;
	b.dfd = dfd;
	if (run.longfmt) {
		printlong(&b);
		run.output_started = 1;
	} else if (n > 0) {
		if (run.columns)
			printcolumns(&b);
		else
			printsingle(&b);
		run.output_started = 1;
	}
	/* Below the limit entries are listed, not entered. */
	for (ssize_t i = 0; enter && i < n; i++) {
		struct fent *e = ents[i];
		int fd;

		if (isdots(e->name) || !isdirectory(dfd, e))
			continue;
		setpath(pathlen, e->name, e->namelen);
		fd = openat(dfd, e->name,
			    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
		if (fd < 0) {
			warnentry(path, errno);
			continue;
		}
		listdir(fd, strlen(path), level + 1);
		close(fd);
		path[pathlen] = '\0';
	}
	free(ents);
	arenarelease(&a);
}

/* Gives the number of 512-byte units in a block of the total line: "4k" gives 4096 / 512 = 8, and
   a bare "k" counts as 1k and gives 2. Trailing text or a size below 512 gives 1, so the result is
   never 0 and printlong can divide by it. */
static uint64_t
blockunits(void)
{
	const char *v = getenv("BLOCKSIZE");
	char *end;
	unsigned long long n;
	uint64_t size;

	if (v == NULL || *v == '\0')
		return 1;
	n = strtoull(v, &end, 10);
	if (end == v)
		n = 1;
	size = n;
	switch (*end) {
	case 'k':
	case 'K':
		size = n << 10;
		end++;
		break;
	case 'm':
	case 'M':
		size = n << 20;
		end++;
		break;
	case 'g':
	case 'G':
		size = n << 30;
		end++;
		break;
	}
	if (*end != '\0' || size < 512)
		return 1;
	if (size > (1ULL << 30))
		size = 1ULL << 30;
	return size / 512;
}

int
main(int argc, char **argv)
{
	const char *dir = NULL, *cols;
	int fd;

	setlocale(LC_ALL, "");
	run.maxdepth = -1;
	run.screen_width = 80;
	if ((cols = getenv("COLUMNS")) != NULL) {
		char *end;
		long w = strtol(cols, &end, 10);

		if (*cols != '\0' && *end == '\0' && w >= 0 && w <= 0x7fffffff)
			run.screen_width = (int)w;
	}
	for (int i = 1; i < argc; i++) {
		const char *a = argv[i];

		if (strcmp(a, "--color=always") == 0) {
			run.color = 1;
			continue;
		}
		if (strcmp(a, "--tree") == 0) {
			run.tree = 1;
			continue;
		}
		if (strncmp(a, "--depth=", 8) == 0) {
			char *end;
			long d = strtol(a + 8, &end, 10);

			if (a[8] < '0' || a[8] > '9' || *end != '\0' ||
			    d > 0x7fffffff)
				usage();
			run.maxdepth = (int)d;
			continue;
		}
		if (a[0] != '-' || a[1] == '\0') {
			if (dir != NULL)
				usage();
			dir = a;
			continue;
		}
		for (a++; *a != '\0'; a++) {
			switch (*a) {
			case '1':
				run.columns = 0;
				run.longfmt = 0;
				break;
			case 'C':
				run.columns = 1;
				run.longfmt = 0;
				break;
			case 'l':
				run.longfmt = 1;
				run.columns = 0;
				break;
			case 'R':
				run.recursive = 1;
				break;
			case 'f':
				run.unsorted = 1;
				run.seedot = 1;
				run.show_hidden = 1;
				break;
			default:
				usage();
			}
		}
	}
	/* A tree is drawn sorted, one name a line, without colour. */
	if (dir == NULL || (run.tree && (run.color || run.columns ||
					  run.unsorted)))
		usage();
	if (run.color) {
		/* Only the fixed sequences: no terminal description. */
		if (getenv("TERM") != NULL) {
			fputs("floor: colour needs TERM unset\n", stderr);
			return 2;
		}
		loadcolors(getenv("OVIKCOLORS"));
	}
	/* The superuser sees names beginning with a dot, as in ovik. */
	if (getuid() == 0)
		run.show_hidden = 1;
	run.block_units = blockunits();
	dents = malloc(DENTSIZE);
	fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (dents == NULL || fd < 0) {
		perror(dir);
		return 1;
	}
	setpath(0, dir, strlen(dir));
	if (run.tree)
		printtree(fd, dir);
	else
		listdir(fd, strlen(path), 0);
	close(fd);
	outflush();
	return run.exit_status;
}
