/*
 * Fixture generator: flat directories of realistic mixed names and a tree,
 * made deterministically from a seed. A fixture is built under NAME.partial
 * and renamed into place, then NAME.manifest records what it holds; a
 * fixture whose manifest exists is complete and is left alone.
 *
 *	gen flat DIR COUNT	a flat directory of COUNT entries
 *	gen tree DIR COUNT	a tree of four levels, about COUNT entries
 *	gen smalltree DIR COUNT	a tree of COUNT small directories (at least
 *				2), 3 to 10 entries each: files, links and
 *				the subdirectories, several levels deep
 *				with a fan-out that varies
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#define GEN_VERSION 1

struct counts {
	long entries;
	long files;
	long links;
	long dirs;
	long xattrs;
};

/* Fixtures must not change from run to run: every choice comes from here. */
static uint64_t rngstate;
/* Every name made in the current directory, for uniqueness. */
static uint64_t *seen;
static size_t seensize;
static size_t seencount;
static time_t gennow;

static const char *words[] = {
    "report",	 "invoice", "notes",   "draft",	    "final",	"backup",
    "data",	 "config",  "main",    "index",	    "module",	"build",
    "test",	 "photo",   "summary", "budget",    "meeting",	"project",
    "archive",	 "export",  "scan",    "letter",    "thesis",	"chapter",
    "slides",	 "minutes", "plan",    "render",    "frame",	"track",
    "mix",	 "sample",  "cache",   "session",   "client",	"server",
    "utils",	 "helpers", "schema",  "migration", "release",	"changelog",
    "license",	 "todo",    "diagram", "sketch",    "contract", "receipt",
    "statement", "log",	    "trace",   "dump",	    "core",
};
static const char *capwords[] = {
    "Makefile", "README",  "LICENSE", "Dockerfile", "CMakeLists", "TODO",
    "INSTALL",	"AUTHORS", "NEWS",    "Desktop",    "Documents",  "Pictures",
};
/* About one name in twenty carries one of these. */
static const char *intlwords[] = {
    "données",	"résumé", "Über",   "straße",	 "naïve",
    "café",	"日本語", "写真",   "отчёт",	 "Привет",
    "ελληνικά", "한국어", "façade", "Ångström",	 "smörgåsbord",
    "niño",	"crème",  "Zürich", "København", "東京",
};
static const char *exts[] = {
    ".txt", ".pdf",  ".jpg", ".JPG",	".png", ".c",	 ".h",	 ".cpp", ".py",
    ".md",  ".json", ".log", ".tar.gz", ".zip", ".docx", ".mp3", ".so",	 ".o",
    ".csv", ".html", ".xml", ".yaml",	".sh",	".bak",	 "",
};

#define NELEM(a) (sizeof(a) / sizeof((a)[0]))

static uint64_t
rnd(void)
{
	uint64_t z = (rngstate += 0x9e3779b97f4a7c15ULL);

	z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
	z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
	return z ^ (z >> 31);
}

/* A number in [0, n). */
static uint64_t
below(uint64_t n)
{
	return rnd() % n;
}

static uint64_t
hashname(const char *s)
{
	uint64_t h = 1469598103934665603ULL;

	for (; *s != '\0'; s++)
		h = (h ^ (unsigned char)*s) * 1099511628211ULL;
	return h != 0 ? h : 1;
}

static void
resetseen(size_t expected)
{
	size_t want = 64;

	while (want < expected * 2 + 16)
		want *= 2;
	free(seen);
	seen = calloc(want, sizeof(*seen));
	if (seen == NULL) {
		perror("gen: calloc");
		exit(1);
	}
	seensize = want;
	seencount = 0;
}

/* Records the name; false when it was already taken. */
static int
claimname(const char *name)
{
	uint64_t h = hashname(name);
	size_t i = h & (seensize - 1);

	while (seen[i] != 0) {
		if (seen[i] == h)
			return 0;
		i = (i + 1) & (seensize - 1);
	}
	seen[i] = h;
	seencount++;
	return 1;
}

static void
makecandidate(char *buf, size_t size)
{
	const char *w = words[below(NELEM(words))];
	const char *w2 = words[below(NELEM(words))];
	const char *e = exts[below(NELEM(exts))];
	unsigned n = (unsigned)below(10000);

	if (below(20) == 0) {
		/* An international name, sometimes mixed with ASCII. */
		const char *iw = intlwords[below(NELEM(intlwords))];

		switch (below(3)) {
		case 0:
			snprintf(buf, size, "%s%s", iw, e);
			break;
		case 1:
			snprintf(buf, size, "%s_%s_%u%s", w, iw, n, e);
			break;
		default:
			snprintf(buf, size, "%s %u%s", iw, n % 100, e);
			break;
		}
		return;
	}
	switch (below(12)) {
	case 0:
		snprintf(buf, size, "IMG_%04u.JPG", n);
		break;
	case 1:
		snprintf(buf, size, "DSC%05u.jpg", (unsigned)below(100000));
		break;
	case 2:
		snprintf(buf, size, "%s-%04u-%02u-%02u%s", w,
			 2000 + (unsigned)below(26), 1 + (unsigned)below(12),
			 1 + (unsigned)below(28), e);
		break;
	case 3:
		snprintf(buf, size, "%s%s", capwords[below(NELEM(capwords))],
			 below(2) ? "" : e);
		break;
	case 4:
		snprintf(buf, size, ".%s%s", w, below(3) ? "rc" : "");
		break;
	case 5:
		snprintf(buf, size, "%s %s (%u)%s", w, w2, n % 20, e);
		break;
	case 6:
		snprintf(buf, size, "%c%s_%s%s", 'A' + (int)below(26), w + 1,
			 w2, e);
		break;
	case 7:
		snprintf(buf, size, "%s.%u%s", w, n, e);
		break;
	default:
		snprintf(buf, size, "%s_%s_%u%s", w, w2, n, e);
		break;
	}
}

/* A fresh name for the current directory. */
static void
makename(char *buf, size_t size)
{
	makecandidate(buf, size);
	while (!claimname(buf)) {
		size_t len = strlen(buf);

		snprintf(buf + len, size - len, "~%u",
			 (unsigned)below(1000000));
	}
}

static void
fail(const char *what, const char *name)
{
	fprintf(stderr, "gen: %s %s: %s\n", what, name, strerror(errno));
	exit(1);
}

static struct timespec
pasttime(void)
{
	struct timespec ts;

	/* Up to three years back, so both the recent and the year forms. */
	ts.tv_sec = gennow - (time_t)below(3 * 365 * 86400);
	ts.tv_nsec = (long)below(1000000000);
	return ts;
}

static void
settimes(int dfd, const char *name)
{
	struct timespec ts[2];

	ts[0] = pasttime();
	ts[1] = pasttime();
	if (utimensat(dfd, name, ts, AT_SYMLINK_NOFOLLOW) != 0)
		fail("utimensat", name);
}

static void
makefile(int dfd, const char *name, struct counts *c)
{
	static const mode_t modes[] = {0644, 0644, 0644, 0644, 0644, 0644,
				       0644, 0644, 0755, 0755, 0600, 0664};
	static char data[4096];
	int fd;
	uint64_t kind = below(10);

	fd = openat(dfd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
	if (fd < 0)
		fail("create", name);
	if (kind == 0) {
		size_t len = 1 + (size_t)below(sizeof(data));

		memset(data, 'a' + (int)below(26), len);
		if (write(fd, data, len) != (ssize_t)len)
			fail("write", name);
	} else if (kind >= 5) {
		/* Sparse: a realistic size without filling the disk. */
		off_t size = (off_t)1 << below(28);

		size += (off_t)below((uint64_t)size);
		if (ftruncate(fd, size) != 0)
			fail("ftruncate", name);
	}
	if (below(20) == 0) {
		char value[32];
		int len = snprintf(value, sizeof(value), "origin-%u",
				   (unsigned)below(1000));

		if (fsetxattr(fd, "user.origin", value, (size_t)len, 0) != 0)
			fail("fsetxattr", name);
		c->xattrs++;
	}
	if (fchmod(fd, modes[below(NELEM(modes))]) != 0)
		fail("fchmod", name);
	close(fd);
	settimes(dfd, name);
	c->files++;
}

static void
makelink(int dfd, const char *name, const char *target, struct counts *c)
{
	if (symlinkat(target, dfd, name) != 0)
		fail("symlink", name);
	settimes(dfd, name);
	c->links++;
}

static int
makedir(int dfd, const char *name, struct counts *c)
{
	int fd;

	if (mkdirat(dfd, name, 0755) != 0)
		fail("mkdir", name);
	fd = openat(dfd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		fail("open", name);
	c->dirs++;
	return fd;
}

/*
 * Fills one directory with count entries: mostly files, a few percent links
 * (some dangling) and empty subdirectories.
 */
static void
filldir(int dfd, long count, struct counts *c)
{
	char name[256], prev[256] = "";

	resetseen((size_t)count);
	for (long i = 0; i < count; i++) {
		uint64_t kind = below(100);

		makename(name, sizeof(name));
		if (kind < 3 && prev[0] != '\0') {
			if (below(10) == 0) {
				char target[300];

				snprintf(target, sizeof(target),
					 "../missing/%s", prev);
				makelink(dfd, name, target, c);
			} else {
				makelink(dfd, name, prev, c);
			}
		} else if (kind < 5) {
			int fd = makedir(dfd, name, c);

			close(fd);
			settimes(dfd, name);
		} else {
			makefile(dfd, name, c);
			memcpy(prev, name, sizeof(prev));
		}
		c->entries++;
	}
}

/*
 * One level of the tree: files, then subdirectories filled in turn. Four
 * levels of 6 to 10 subdirectories make about 585 directories; avgfiles
 * spreads the wanted count over them.
 */
static void
filltree(int dfd, int depth, long avgfiles, struct counts *c)
{
	char name[256];
	long nfiles =
	    avgfiles / 4 + (long)below((uint64_t)avgfiles * 3 / 2 + 1);
	long ndirs = depth < 3 ? 6 + (long)below(5) : 0;
	char(*dirnames)[256];

	filldir(dfd, nfiles, c);
	dirnames = malloc((size_t)(ndirs + 1) * sizeof(*dirnames));
	if (dirnames == NULL) {
		perror("gen: malloc");
		exit(1);
	}
	for (long i = 0; i < ndirs; i++) {
		/* A hidden directory would be left out of some listings. */
		do {
			makecandidate(name, sizeof(name));
			if (name[0] == '.')
				name[0] = 'd';
		} while (!claimname(name));
		memcpy(dirnames[i], name, sizeof(name));
		close(makedir(dfd, name, c));
		c->entries++;
	}
	for (long i = 0; i < ndirs; i++) {
		int fd = openat(dfd, dirnames[i],
				O_RDONLY | O_DIRECTORY | O_CLOEXEC);

		if (fd < 0)
			fail("open", dirnames[i]);
		filltree(fd, depth + 1, avgfiles, c);
		close(fd);
		settimes(dfd, dirnames[i]);
	}
	free(dirnames);
}

/*
 * A fresh directory name for the current directory: a name as files get,
 * without the extension, and not hidden (a hidden directory would be left
 * out of some listings).
 */
static void
makedirname(char *buf, size_t size)
{
	do {
		char *dot;

		makecandidate(buf, size);
		if (buf[0] == '.')
			memmove(buf, buf + 1, strlen(buf));
		dot = strchr(buf + 1, '.');
		if (dot != NULL)
			*dot = '\0';
	} while (buf[0] == '\0' || !claimname(buf));
}

/*
 * The small directories' tree, made breadth first so that its levels fill
 * before the next begins and no one branch takes the whole budget: each
 * directory gets 3 to 10 entries, of which the subdirectories are taken
 * from what remains of ndirs. The top fans out widest (5 to 8), as a
 * project's top level does, the next two levels 2 to 4; deeper down a
 * quarter of the directories have none, most one to three, a few five.
 * Paths are kept relative to the top, so no descriptor stays open.
 */
struct pending {
	char *path;
	int depth;
};

static void
fillsmalltree(int topfd, long ndirs, struct counts *c)
{
	struct pending *queue = malloc((size_t)ndirs * sizeof(*queue));
	long head = 0, tail = 0, left = ndirs - 1;

	if (queue == NULL) {
		perror("gen: malloc");
		exit(1);
	}
	queue[tail].path = strdup(".");
	queue[tail++].depth = 0;
	while (head < tail) {
		struct pending d = queue[head++];
		/* The top holds its subdirectories and a few files. */
		long nentries = d.depth == 0 ? 8 + (long)below(3)
					     : 3 + (long)below(8);
		long nsub;
		char name[256], prev[256] = "";
		int dfd = openat(topfd, d.path,
				 O_RDONLY | O_DIRECTORY | O_CLOEXEC);

		if (dfd < 0)
			fail("open", d.path);
		if (d.depth == 0)
			nsub = 5 + (long)below(4);
		else if (d.depth < 3)
			nsub = 2 + (long)below(3);
		else if (below(4) == 0)
			nsub = 0;
		else
			nsub = 1 + (long)below(below(5) == 0 ? 5 : 3);
		/* The tree must not end before its count is reached. */
		if (nsub == 0 && head == tail)
			nsub = 1;
		if (nsub > nentries)
			nsub = nentries;
		if (nsub > left)
			nsub = left;
		left -= nsub;

		resetseen((size_t)nentries);
		/* Files first, so that links have targets. */
		for (long i = 0; i < nentries - nsub; i++) {
			makename(name, sizeof(name));
			if (i > 0 && below(6) == 0) {
				char target[600];

				/* A tenth of them dangling. */
				if (below(10) == 0)
					snprintf(target, sizeof(target),
						 "../missing/%s", prev);
				else
					snprintf(target, sizeof(target), "%s",
						 prev);
				makelink(dfd, name, target, c);
			} else {
				makefile(dfd, name, c);
				memcpy(prev, name, sizeof(prev));
			}
			c->entries++;
		}
		for (long i = 0; i < nsub; i++) {
			size_t len;

			makedirname(name, sizeof(name));
			close(makedir(dfd, name, c));
			c->entries++;
			len = strlen(d.path) + 1 + strlen(name) + 1;
			queue[tail].path = malloc(len);
			if (queue[tail].path == NULL) {
				perror("gen: malloc");
				exit(1);
			}
			snprintf(queue[tail].path, len, "%s/%s", d.path, name);
			queue[tail++].depth = d.depth + 1;
		}
		close(dfd);
		/* Its own entries are made: its times stay as set now. */
		if (d.depth > 0)
			settimes(topfd, d.path);
		free(d.path);
	}
	free(queue);
}

static int
exists(const char *path)
{
	struct stat st;

	return lstat(path, &st) == 0;
}

static void
removepath(const char *path)
{
	char cmd[4200];

	if (!exists(path))
		return;
	snprintf(cmd, sizeof(cmd), "rm -rf -- '%s'", path);
	if (system(cmd) != 0) {
		fprintf(stderr, "gen: cannot remove %s\n", path);
		exit(1);
	}
}

int
main(int argc, char **argv)
{
	char partial[4096], manifest[4096];
	struct counts c = {0};
	const char *kind, *dir;
	long count;
	int fd;
	FILE *f;

	if (argc != 4 ||
	    (strcmp(argv[1], "flat") != 0 && strcmp(argv[1], "tree") != 0 &&
	     strcmp(argv[1], "smalltree") != 0)) {
		fprintf(stderr, "usage: gen flat|tree|smalltree DIR COUNT\n");
		return 2;
	}
	kind = argv[1];
	dir = argv[2];
	count = atol(argv[3]);
	if (kind[0] == 's' && count < 2) {
		fprintf(stderr, "gen: a small tree has at least 2 directories\n");
		return 2;
	}
	snprintf(partial, sizeof(partial), "%s.partial", dir);
	snprintf(manifest, sizeof(manifest), "%s.manifest", dir);
	if (exists(dir) && exists(manifest))
		return 0;
	removepath(partial);
	removepath(dir);
	unlink(manifest);

	rngstate = (uint64_t)count * 2654435761ULL +
		   (kind[0] == 't' ? 1 : kind[0] == 's' ? 2 : 0) +
		   GEN_VERSION * 1000003ULL;
	gennow = time(NULL);
	if (mkdir(partial, 0755) != 0)
		fail("mkdir", partial);
	fd = open(partial, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		fail("open", partial);
	if (kind[0] == 'f')
		filldir(fd, count, &c);
	else if (kind[0] == 's')
		fillsmalltree(fd, count, &c);
	else
		filltree(fd, 0, count / 585 > 1 ? count / 585 : 1, &c);
	close(fd);
	if (rename(partial, dir) != 0)
		fail("rename", partial);

	f = fopen(manifest, "w");
	if (f == NULL)
		fail("create", manifest);
	fprintf(f,
		"version=%d\nkind=%s\nentries=%ld\nfiles=%ld\nlinks=%ld\n"
		"dirs=%ld\nxattrs=%ld\n",
		GEN_VERSION, kind, c.entries, c.files, c.links, c.dirs,
		c.xattrs);
	if (fclose(f) != 0)
		fail("write", manifest);
	printf("gen: %s %s: %ld entries (%ld files, %ld links, %ld dirs, "
	       "%ld with attributes)\n",
	       kind, dir, c.entries, c.files, c.links, c.dirs, c.xattrs);
	return 0;
}
