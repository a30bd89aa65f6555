// Making the walker's entries for one directory: laid out in one block in the
// order they will be listed, each name once in the level's arena, at most one
// statx per child relative to the directory's descriptor.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include "platform/flags.h"
#include "platform/tree_impl.h"
#include "platform/uring.h"

// How far ahead of the entry being made its name is fetched: the names lie
// in the order the kernel returned them, the entries in the order of the
// listing.
constexpr size_t PREFETCH = 16;

// What a child's kind is known from: a statx, the directory entry's type, or
// nothing at all.
enum ChildInfo { INFO_STAT, INFO_DTYPE, INFO_NAME };

FileStatus zerostatus;
BatchMode treebatch = BATCH_AUTO;
long treeslowns = 50000;
void (*treenamesread)(int dirfd);

// A million entries of a flat directory are this many megabytes, plus names.
static_assert(sizeof(FTSENT) == 72, "an entry has grown");

FTSENT *
newentry(Arena *a, const char *name, size_t len, bool withstatus)
{
	size_t size =
	    sizeof(FTSENT) + (withstatus ? sizeof(FileStatus) : 0) + len + 1;
	char *mem = static_cast<char *>(arenaalloc(a, size));

	if (mem == nullptr)
		return nullptr;
	FTSENT *p = new (mem) FTSENT{};
	char *text = mem + sizeof(FTSENT);
	if (withstatus) {
		p->fts_statp = new (text) FileStatus{};
		text += sizeof(FileStatus);
	} else {
		p->fts_statp = &zerostatus;
	}
	memcpy(text, name, len);
	text[len] = '\0';
	p->fts_name = text;
	p->fts_namelen = uint32_t(len);
	p->fts_dirfd = -1;
	return p;
}

static struct timespec
timeof(const struct statx_timestamp &t)
{
	struct timespec ts;

	ts.tv_sec = t.tv_sec;
	ts.tv_nsec = t.tv_nsec;
	return ts;
}

static void
fillstatus(const FtsPrivate *priv, FTSENT *p, const struct statx *sx)
{
	FileStatus *st = p->fts_statp;

	st->st_ino = sx->stx_ino;
	st->st_dev = makedev(sx->stx_dev_major, sx->stx_dev_minor);
	st->st_rdev = makedev(sx->stx_rdev_major, sx->stx_rdev_minor);
	st->st_size = int64_t(sx->stx_size);
	st->st_blocks = int64_t(sx->stx_blocks);
	st->st_atim = timeof(sx->stx_atime);
	st->st_mtim = timeof(sx->stx_mtime);
	st->st_ctim = timeof(sx->stx_ctime);
	// procfs and sysfs have no birth time: the epoch stands for it.
	if ((priv->statmask & sx->stx_mask & STATX_BTIME) != 0)
		st->st_birthtim = timeof(sx->stx_btime);
	else
		st->st_birthtim = timespec{};
	st->st_mode = sx->stx_mode;
	st->st_nlink = sx->stx_nlink;
	st->st_uid = sx->stx_uid;
	st->st_gid = sx->stx_gid;
	st->st_flags =
	    flagsfromattributes(sx->stx_attributes & sx->stx_attributes_mask);
	p->fts_flags |= FLAG_IDENT;
}

static unsigned short
kindof(const FtsPrivate *priv, const FTSENT *p, uint32_t mode)
{
	switch (mode & S_IFMT) {
	case S_IFDIR:
		if (p->fts_level == 0)
			return FTS_D;
		if (isdotname(p->fts_name))
			return FTS_DOT;
		if (isancestor(priv, p->fts_statp->st_dev,
			       p->fts_statp->st_ino))
			return FTS_DC;
		return FTS_D;
	case S_IFLNK:
		return FTS_SL;
	case S_IFREG:
		return FTS_F;
	default:
		return FTS_DEFAULT;
	}
}

// A status record for a child of a mode-only batch: its own for a directory,
// which the walk may enter and must identify, else the batch's record for
// its mode and flags. Null when out of memory.
static FileStatus *
recordfor(FtsPrivate *priv, uint32_t mode, uint32_t flags)
{
	if (S_ISDIR(mode)) {
		void *mem = arenaalloc(priv->batcharena, sizeof(FileStatus));

		return mem != nullptr ? new (mem) FileStatus{} : nullptr;
	}
	// Open addressing: a batch has a handful of pairs. Past SHARED_SLOTS
	// of them a child just gets a record of its own.
	uint32_t h = (mode ^ (flags * 0x85ebca77u)) * 0x9e3779b1u;
	SharedStatus *slot = nullptr;
	for (unsigned i = 0; i < SHARED_SLOTS; i++) {
		slot = &priv->shared[((h >> 27) + i) % SHARED_SLOTS];
		if (slot->record == nullptr ||
		    (slot->mode == mode && slot->flags == flags))
			break;
		slot = nullptr;
	}
	if (slot != nullptr && slot->record != nullptr)
		return slot->record;
	void *mem = arenaalloc(priv->batcharena, sizeof(FileStatus));
	if (mem == nullptr)
		return nullptr;
	FileStatus *st = new (mem) FileStatus{};
	st->st_mode = mode;
	st->st_flags = flags;
	if (slot != nullptr) {
		slot->record = st;
		slot->mode = mode;
		slot->flags = flags;
	}
	return st;
}

// Sets p's kind and status from the answer to its statx (error 0) or the
// errno it failed with. Returns 0, or NOROOM.
static int
setstatus(FTS *sp, int dirfd, FTSENT *p, bool follow, int error,
	  const struct statx *sx)
{
	FtsPrivate *priv = sp->fts_priv;
	struct statx own;
	bool dangling = false;

	if (error != 0) {
		// A link whose target is missing is still there to be listed,
		// with its own status.
		if (!follow || error != ENOENT ||
		    statx(dirfd, p->fts_accpath,
			  AT_NO_AUTOMOUNT | AT_SYMLINK_NOFOLLOW, priv->statmask,
			  &own) != 0) {
			p->fts_info = FTS_NS;
			p->fts_errno = error;
			p->fts_statp = &zerostatus;
			return 0;
		}
		sx = &own;
		dangling = S_ISLNK(own.stx_mode);
	}
	p->fts_errno = 0;
	if (p->fts_statp == nullptr) {
		uint32_t flags = flagsfromattributes(sx->stx_attributes &
						     sx->stx_attributes_mask);

		p->fts_statp = recordfor(priv, sx->stx_mode, flags);
		if (p->fts_statp == nullptr) {
			p->fts_statp = &zerostatus;
			return NOROOM;
		}
		if (!S_ISDIR(sx->stx_mode)) {
			p->fts_info = dangling ? FTS_SLNONE
					       : kindof(priv, p, sx->stx_mode);
			return 0;
		}
	}
	fillstatus(priv, p, sx);
	p->fts_info = dangling ? FTS_SLNONE : kindof(priv, p, sx->stx_mode);
	return 0;
}

int
statentry(FTS *sp, int dirfd, FTSENT *p, bool follow)
{
	int flags = AT_NO_AUTOMOUNT | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
	struct statx sx;
	int error = 0;

	if (statx(dirfd, p->fts_accpath, flags, sp->fts_priv->statmask,
		  &sx) != 0)
		error = errno;
	return setstatus(sp, dirfd, p, follow, error, &sx);
}

// Whether a directory of n children is stat'ed in batches.
static bool
batching(size_t n)
{
	switch (treebatch) {
	case BATCH_NEVER:
		return false;
	case BATCH_ALWAYS:
		return uringready();
	default:
		return n >= BATCH_MIN && uringready();
	}
}

// Whether n status queries since start took longer than a cached local
// file system answers.
static bool
isslow(const struct timespec *start, size_t n)
{
	struct timespec now;

	clock_gettime(CLOCK_MONOTONIC, &now);
	long long ns = (now.tv_sec - start->tv_sec) * 1000000000LL +
		       (now.tv_nsec - start->tv_nsec);
	return ns > (long long)n * treeslowns;
}

// Stats n entries laid out stride bytes apart from first, in one batch, or
// one at a time when the ring has failed. Returns 0, or NOROOM.
static int
statbatch(FTS *sp, int dirfd, char *first, size_t n, size_t stride)
{
	bool follow = (sp->fts_options & FTS_LOGICAL) != 0;
	int flags = AT_NO_AUTOMOUNT | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
	UringQuery q[URING_BATCH];

	for (size_t i = 0; i < n; i++)
		q[i].path =
		    reinterpret_cast<FTSENT *>(first + i * stride)->fts_accpath;
	bool sent = uringstatx(dirfd, flags, sp->fts_priv->statmask, q, n);
	for (size_t i = 0; i < n; i++) {
		FTSENT *p = reinterpret_cast<FTSENT *>(first + i * stride);
		int error = sent ? setstatus(sp, dirfd, p, follow, q[i].error,
					     uringanswer(i))
				 : statentry(sp, dirfd, p, follow);

		if (error != 0)
			return error;
	}
	return 0;
}

void
followdirectory(FTS *sp, FTSENT *p)
{
	struct statx sx;

	if (statx(AT_FDCWD, p->fts_accpath, AT_NO_AUTOMOUNT,
		  sp->fts_priv->statmask, &sx) == 0 &&
	    S_ISDIR(sx.stx_mode)) {
		fillstatus(sp->fts_priv, p, &sx);
		p->fts_info = FTS_D;
		p->fts_flags |= FLAG_FOLLOWED;
	}
}

// Without status records the walk still needs to know which children are
// directories and, for those it enters, their device and serial number,
// kept in a status record of their own from the arena. Returns 0, an errno
// when the entry cannot be stat'ed, or NOROOM.
static int
typeentry(FTS *sp, int dirfd, FTSENT *p, Arena *arena)
{
	struct statx sx;

	if (statx(dirfd, p->fts_accpath, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
		  STATX_TYPE | STATX_INO, &sx) != 0)
		return errno != 0 ? errno : EIO;
	if (!S_ISDIR(sx.stx_mode)) {
		p->fts_info = FTS_NSOK;
		return 0;
	}
	void *mem = arenaalloc(arena, sizeof(FileStatus));
	if (mem == nullptr)
		return NOROOM;
	FileStatus *st = new (mem) FileStatus{};
	st->st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
	st->st_ino = sx.stx_ino;
	p->fts_statp = st;
	p->fts_flags |= FLAG_IDENT;
	p->fts_info =
	    isancestor(sp->fts_priv, st->st_dev, st->st_ino) ? FTS_DC : FTS_D;
	return 0;
}

int
identifydirectory(FTS *sp, FTSENT *p)
{
	int error = typeentry(sp, fts_entryfd(p), p,
			      &sp->fts_priv->levels[p->fts_level - 1].arena);

	if (error == NOROOM)
		return error;
	// A directory that vanished, or sits in a directory that cannot be
	// searched, cannot be entered: the walk reports it as unreadable
	// rather than pass over it in silence.
	if (error != 0) {
		p->fts_info = FTS_DNR;
		p->fts_errno = error;
	}
	return 0;
}

// Returns 0 or NOROOM.
static int
classify(FTS *sp, int dirfd, FTSENT *p, ChildInfo info, unsigned char dtype,
	 Arena *arena)
{
	if (info == INFO_STAT) {
		return statentry(sp, dirfd, p,
				 (sp->fts_options & FTS_LOGICAL) != 0);
	} else if (info == INFO_NAME) {
		p->fts_info = FTS_NSOK;
	} else if (isdotname(p->fts_name)) {
		p->fts_info = FTS_DOT;
	} else if (dtype == DT_DIR) {
		p->fts_info = FTS_D;
	} else if (dtype != DT_UNKNOWN) {
		p->fts_info = FTS_NSOK;
	} else {
		int error = typeentry(sp, dirfd, p, arena);

		if (error == NOROOM)
			return error;
		// FUSE may leave the type unknown; an entry that vanished
		// meanwhile is simply not a directory to enter.
		if (error != 0)
			p->fts_info = FTS_NSOK;
	}
	return 0;
}

// Makes the list's entries in its order, in one block that the level's arena
// adopts: the list's own block, grown, with the items moved to its end.
// Entry i then overwrites only items before i + 1, which have been read.
// Returns the chain, or null when out of memory; the list's block is the
// arena's unless growing it failed.
static FTSENT *
makeentries(FTS *sp, TreeLevel *lv, NameList *nl, ChildInfo info)
{
	FtsPrivate *priv = sp->fts_priv;
	FTSENT *dir = lv->dir;
	int fd = dir->fts_dirfd;
	size_t size = nl->keyed ? sizeof(NameKey) : sizeof(char *);
	// Mode-only children get their records as they are stat'ed.
	bool ownstatus = info == INFO_STAT && !priv->modeonly;
	size_t stride = sizeof(FTSENT) + (ownstatus ? sizeof(FileStatus) : 0);
	size_t n = nl->n;
	short level = short(dir->fts_level + 1);
	uint32_t prefix = dir->fts_pathlen +
			  (priv->path[dir->fts_pathlen - 1] != '/' ? 1 : 0);
	char *block = static_cast<char *>(blockgrow(nl->items, n * stride));

	if (block == nullptr)
		return nullptr;
	NameList moved = *nl;
	moved.items = memmove(block + n * (stride - size), block, n * size);
	arenaadopt(&lv->arena, block);
	nl->items = nullptr;
	priv->batcharena = &lv->arena;
	memset(priv->shared, 0, sizeof(priv->shared));

	// Batched, each window of entries is made first and stat'ed together.
	bool batch = info == INFO_STAT && batching(n);
	size_t probe = info == INFO_STAT && !batch && treebatch == BATCH_AUTO &&
			       n > 2 * BATCH_PROBE
			   ? BATCH_PROBE
			   : 0;
	size_t unstated = 0;
	struct timespec start{};
	FTSENT *head = nullptr, **tail = &head;
	for (size_t i = 0; i < n; i++) {
		if (i + PREFETCH < n)
			__builtin_prefetch(itemname(&moved, i + PREFETCH) - 1);
		const char *name = itemname(&moved, i);
		FTSENT *p = new (block + i * stride) FTSENT{};

		if (ownstatus)
			p->fts_statp = new (p + 1) FileStatus{};
		else if (info != INFO_STAT)
			p->fts_statp = &zerostatus;
		size_t len = strlen(name);
		p->fts_name = const_cast<char *>(name);
		p->fts_namelen = uint32_t(len);
		p->fts_dirfd = -1;
		p->fts_parent = dir;
		p->fts_level = level;
		p->fts_path = priv->path;
		p->fts_pathlen = prefix + uint32_t(len);
		if (i == 0 && probe != 0)
			clock_gettime(CLOCK_MONOTONIC, &start);
		if (!batch && classify(sp, fd, p, info, (unsigned char)name[-1],
				       &lv->arena) != 0)
			return nullptr;
		*tail = p;
		tail = &p->fts_link;
		if (i + 1 == probe && isslow(&start, probe) && uringready()) {
			batch = true;
			unstated = i + 1;
		} else if (batch &&
			   (i + 1 - unstated == URING_BATCH || i + 1 == n)) {
			if (statbatch(sp, fd, block + unstated * stride,
				      i + 1 - unstated, stride) != 0)
				return nullptr;
			unstated = i + 1;
		}
	}
	return head;
}

int
readchildren(FTS *sp, TreeLevel *lv, bool nameonly)
{
	FtsPrivate *priv = sp->fts_priv;
	int fd = lv->dir->fts_dirfd;
	int options = sp->fts_options;
	ChildInfo info = nameonly	? INFO_NAME
			 : priv->nostat ? INFO_DTYPE
					: INFO_STAT;
	// The order of names alone can be had before there are entries: then
	// the entries are laid out in the order in which they are listed.
	// Reversed, an entry without status would be ordered differently, and
	// only a statx can tell.
	bool bynames =
	    sp->fts_compar != nullptr &&
	    ((options & FTS_NAMEORDER) != 0 ||
	     ((options & FTS_NAMEREVERSE) != 0 && info != INFO_STAT));
	NameList nl{};
	FTSENT *head;
	int error;

	if (lv->read) {
		arenafree(&lv->arena);
		lv->children = nullptr;
		if (lseek(fd, 0, SEEK_SET) < 0)
			return errno != 0 ? errno : EIO;
	}
	lv->read = true;
	lv->nameonly = nameonly;
	nl.keyed = bynames && (options & FTS_BYTEORDER) != 0;
	if ((error = readnames(sp, fd, &lv->arena, &nl)) != 0)
		goto fail;
	if (treenamesread != nullptr)
		treenamesread(fd);
	if (nl.n == 0) {
		blockfree(nl.items);
		return 0;
	}
	if (bynames && nl.n > 1 && !sortnames(sp, &nl)) {
		error = NOROOM;
		goto fail;
	}
	// The scratch of a large sort is not kept while the entries are made.
	trimsort(priv);
	head = makeentries(sp, lv, &nl, info);
	if (head == nullptr ||
	    (!bynames && sp->fts_compar != nullptr && nl.n > 1 &&
	     (head = sortchain(sp, head, nl.n)) == nullptr)) {
		error = NOROOM;
		goto fail;
	}
	trimsort(priv);
	lv->children = head;
	return 0;
fail:
	blockfree(nl.items);
	trimsort(priv);
	arenafree(&lv->arena);
	lv->children = nullptr;
	return error;
}
