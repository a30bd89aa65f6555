// The walker's stack of directories: from the operand down to the directory
// being listed. Each level holds its directory's descriptor while the walk is
// below it, but only the deepest few stay open; shallower ones are closed
// when the budget is reached and reopened on the way back up, so a tree of
// any depth is walked with a bounded number of descriptors.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/pool.h"
#include "platform/tree_impl.h"

static unsigned
bucketof(uint64_t dev, uint64_t ino, int buckets)
{
	uint64_t h = (ino ^ (dev << 32 | dev >> 32)) * 0x9e3779b97f4a7c15ULL;

	return unsigned(h >> 32) & unsigned(buckets - 1);
}

// The cycle table chains levels by bucket. Levels come and go in stack
// order, so the level being popped is always the head of its chain.
static void
hashlevel(FtsPrivate *priv, int level)
{
	const FTSENT *dir = priv->levels[level].dir;
	unsigned b = bucketof(dir->fts_statp->st_dev, dir->fts_statp->st_ino,
			      priv->levelcap);

	priv->levels[level].hashnext = priv->hashheads[b];
	priv->hashheads[b] = level;
}

static void
unhashlevel(FtsPrivate *priv, int level)
{
	const FTSENT *dir = priv->levels[level].dir;
	unsigned b = bucketof(dir->fts_statp->st_dev, dir->fts_statp->st_ino,
			      priv->levelcap);

	priv->hashheads[b] = priv->levels[level].hashnext;
}

bool
isancestor(const FtsPrivate *priv, uint64_t dev, uint64_t ino)
{
	if (priv->depth == 0)
		return false;
	int i = priv->hashheads[bucketof(dev, ino, priv->levelcap)];
	for (; i >= 0; i = priv->levels[i].hashnext) {
		const FTSENT *dir = priv->levels[i].dir;

		if (dir->fts_statp->st_dev == dev &&
		    dir->fts_statp->st_ino == ino)
			return true;
	}
	return false;
}

// Grows the level array (and the cycle table with it, one bucket per level)
// to hold n levels.
static bool
reservelevels(FtsPrivate *priv, int n)
{
	if (n <= priv->levelcap)
		return true;
	// Most walks stay shallow: a short run's heap then fits fewer pages.
	int cap = priv->levelcap != 0 ? priv->levelcap : 8;
	while (cap < n)
		cap *= 2;
	void *levels = realloc(priv->levels, size_t(cap) * sizeof(TreeLevel));
	if (levels == nullptr)
		return false;
	priv->levels = static_cast<TreeLevel *>(levels);
	void *heads = realloc(priv->hashheads, size_t(cap) * sizeof(int));
	if (heads == nullptr)
		return false;
	priv->hashheads = static_cast<int *>(heads);
	for (int i = priv->levelcap; i < cap; i++) {
		priv->levels[i].children = nullptr;
		priv->levels[i].arena = Arena{};
		priv->levels[i].chunk = Arena{};
		priv->levels[i].streaming = false;
		priv->levels[i].keeptail = nullptr;
	}
	priv->levelcap = cap;
	for (int b = 0; b < cap; b++)
		priv->hashheads[b] = -1;
	for (int i = 0; i < priv->depth; i++)
		hashlevel(priv, i);
	return true;
}

bool
reservepath(FtsPrivate *priv, size_t len)
{
	if (len < priv->pathcap)
		return true;
	size_t cap = priv->pathcap != 0 ? priv->pathcap * 2 : 1024;
	while (cap <= len)
		cap *= 2;
	void *path = realloc(priv->path, cap);
	if (path == nullptr)
		return false;
	priv->path = static_cast<char *>(path);
	priv->pathcap = cap;
	return true;
}

static int
dirflags(const FTS *sp, const FTSENT *dir)
{
	int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

	// Under FTS_LOGICAL, or for an operand named through its link, the
	// directory was stat'ed through a symbolic link and is opened the same
	// way; otherwise a link that replaced it since must not be followed.
	if ((sp->fts_options & FTS_LOGICAL) == 0 &&
	    (dir->fts_level != 0 || (dir->fts_flags & FLAG_FOLLOWED) == 0))
		flags |= O_NOFOLLOW;
	return flags;
}

// Closes a shallow level's descriptor to stay within the budget, keeping its
// identity to check the descriptor that will replace it. One whose identity
// cannot be read stays open, one over the budget: a reopened directory that
// could not be checked might be another, and closed for good it would end
// the walk.
static void
closeearly(FtsPrivate *priv, int level)
{
	TreeLevel *lv = &priv->levels[level];
	struct stat st;

	if (lv->dir->fts_dirfd < 0 || fstat(lv->dir->fts_dirfd, &st) != 0)
		return;
	lv->fddev = st.st_dev;
	lv->fdino = st.st_ino;
	close(lv->dir->fts_dirfd);
	lv->dir->fts_dirfd = -1;
}

static bool
sameidentity(int fd, const TreeLevel *lv)
{
	struct stat st;

	return fstat(fd, &st) == 0 && uint64_t(st.st_dev) == lv->fddev &&
	       uint64_t(st.st_ino) == lv->fdino;
}

// Reopens the descriptor of the level above `level`, whose own descriptor is
// open. ".." is one call; it leads elsewhere when the walk came down through
// a symbolic link or the tree was moved, and then the path is opened again
// name by name from the operand. Either way the result must be the directory
// that was closed.
static int
reopenparent(FTS *sp, int level)
{
	FtsPrivate *priv = sp->fts_priv;
	int target = level - 1;
	int fd = openat(priv->levels[level].dir->fts_dirfd, "..",
			O_RDONLY | O_DIRECTORY | O_CLOEXEC);

	if (fd >= 0 && !sameidentity(fd, &priv->levels[target])) {
		close(fd);
		fd = -1;
	}
	if (fd < 0) {
		int base = AT_FDCWD;

		for (int i = 0; i <= target; i++) {
			const FTSENT *dir = priv->levels[i].dir;

			fd = openat(base, dir->fts_accpath, dirflags(sp, dir));
			int error = errno;
			if (base != AT_FDCWD)
				close(base);
			if (fd < 0)
				return error;
			if (!sameidentity(fd, &priv->levels[i])) {
				close(fd);
				return ENOENT;
			}
			base = fd;
		}
	}
	priv->levels[target].dir->fts_dirfd = fd;
	priv->fdlow = target;
	return 0;
}

int
pushlevel(FTS *sp, FTSENT *dir)
{
	FtsPrivate *priv = sp->fts_priv;
	int level = dir->fts_level;
	size_t pathlen = pathlenof(priv, dir);
	int fd;

	// Its children's level would not fit in fts_level. Room for any
	// child's name now, so that visiting the children of this directory
	// never moves the buffer under their batch.
	int early = 0;
	if (level >= SHRT_MAX)
		early = ENAMETOOLONG;
	else if (!reservelevels(priv, level + 1) ||
		 !reservepath(priv, pathlen + 2 + NAME_MAX))
		early = NOROOM;
	if (early != 0) {
		if (dir->fts_dirfd >= 0) {
			close(dir->fts_dirfd);
			dir->fts_dirfd = -1;
		}
		return early;
	}
	if (level == 0) {
		memcpy(priv->path, dir->fts_path, pathlen + 1);
		priv->fdlow = 0;
	} else {
		dir->fts_path = priv->path;
	}
	// Opened already to identify it, or read ahead.
	Ahead *ahead = nullptr;
	if (priv->taken != nullptr && priv->takenfor == dir) {
		ahead = priv->taken;
		priv->taken = nullptr;
	} else if (dir->fts_dirfd < 0) {
		ahead = aheadtake(sp, dir);
	}
	if (ahead != nullptr && dir->fts_dirfd < 0) {
		int error;

		dir->fts_dirfd = aheadopened(ahead, &error);
		// Out of descriptors or memory at the time: tried again.
		if (dir->fts_dirfd < 0 && error != EMFILE && error != ENFILE &&
		    error != ENOMEM) {
			aheadfree(ahead);
			return error;
		}
	}
	// The descriptor limit is read only once two levels are open: below
	// that the budget, never under two, cannot be reached.
	if (priv->depth - priv->fdlow >= 2) {
		if (priv->fdcap == 0)
			priv->fdcap = descriptorbudget();
		while (priv->depth - priv->fdlow >= priv->fdcap)
			closeearly(priv, priv->fdlow++);
	}
	if (dir->fts_dirfd < 0) {
		if ((fd = openlevel(sp, dir)) < 0) {
			if (ahead != nullptr)
				aheadfree(ahead);
			return -fd;
		}
		dir->fts_dirfd = fd;
	}
	TreeLevel *lv = &priv->levels[level];
	lv->dir = dir;
	lv->pathlen = uint32_t(pathlen);
	lv->prefix = uint32_t(pathlen) + (priv->path[pathlen - 1] != '/');
	lv->children = nullptr;
	lv->arena = Arena{};
	lv->chunk = Arena{};
	lv->streaming = false;
	lv->keeptail = nullptr;
	lv->threadarenas = nullptr;
	lv->read = false;
	lv->nameonly = false;
	lv->ahead = ahead;
	lv->aheadnext = nullptr;
	lv->aheadid = ahead != nullptr ? aheadid(ahead) : ++priv->levelids;
	priv->depth = level + 1;
	hashlevel(priv, level);
	return 0;
}

int
openlevel(FTS *sp, FTSENT *dir)
{
	FtsPrivate *priv = sp->fts_priv;
	int level = dir->fts_level;
	// The lookup is the parent's file system's; while its speed is not
	// known, this is one of the queries that tell.
	uint64_t dev = level > 0 ? dir->fts_parent->fts_statp->st_dev
				 : dir->fts_statp->st_dev;
	bool timing =
	    priv->timed && fsverdict(&priv->speed, dev) == FS_UNKNOWN;
	struct timespec start;
	int fd;

	if (timing)
		clock_gettime(CLOCK_MONOTONIC, &start);
	while ((fd = openat(fts_entryfd(dir), dir->fts_accpath,
			    dirflags(sp, dir))) < 0) {
		// Descriptors held elsewhere in the process can exhaust the
		// limit before our budget does: give back all but the parent.
		if ((errno != EMFILE && errno != ENFILE) ||
		    priv->fdlow >= level - 1)
			return -errno;
		closeearly(priv, priv->fdlow++);
	}
	if (timing)
		sampledevice(priv, dev, &start);
	return fd;
}

int
poplevel(FTS *sp)
{
	FtsPrivate *priv = sp->fts_priv;
	int level = priv->depth - 1;
	TreeLevel *lv = &priv->levels[level];

	if (level > 0 && priv->levels[level - 1].dir->fts_dirfd < 0) {
		int error = reopenparent(sp, level);
		if (error != 0)
			return error;
	}
	close(lv->dir->fts_dirfd);
	lv->dir->fts_dirfd = -1;
	aheaddrop(sp, lv->aheadid);
	freechildren(lv);
	lv->children = nullptr;
	lv->read = false;
	unhashlevel(priv, level);
	priv->depth = level;
	if (level == 0)
		priv->fdlow = 0;
	return 0;
}

int
closelevels(FTS *sp)
{
	FtsPrivate *priv = sp->fts_priv;
	int rc = 0;

	// Deepest first: each level's directory lives in its parent's arena.
	for (int i = priv->depth - 1; i >= 0; i--) {
		TreeLevel *lv = &priv->levels[i];

		if (lv->dir->fts_dirfd >= 0 && close(lv->dir->fts_dirfd) != 0)
			rc = -1;
		lv->dir->fts_dirfd = -1;
		freechildren(lv);
	}
	priv->depth = 0;
	free(priv->levels);
	free(priv->hashheads);
	priv->levels = nullptr;
	priv->hashheads = nullptr;
	priv->levelcap = 0;
	return rc;
}
