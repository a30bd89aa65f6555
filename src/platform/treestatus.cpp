// One entry's status for the walker: its statx turned into the status
// record and kind of the entry, the shared records of a mode-only batch, and
// the identity of directories met without status records.
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include "platform/flags.h"
#include "platform/tree_impl.h"

static FileTime
timeof(const struct statx_timestamp &t)
{
	FileTime ft;

	ft.tv_sec = t.tv_sec;
	ft.tv_nsec = t.tv_nsec;
	return ft;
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
	if ((priv->statmask & sx->stx_mask & STATX_BTIME) != 0) {
		st->st_birthtim = timeof(sx->stx_btime);
		st->st_known = ST_KNOWN_BIRTH;
	} else {
		st->st_birthtim = FileTime{};
		st->st_known = 0;
	}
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
// which the walk may enter and must identify, else the cache's record for
// its mode and flags. Null when out of memory.
static FileStatus *
recordfor(RecordCache *cache, uint32_t mode, uint32_t flags)
{
	if (S_ISDIR(mode)) {
		void *mem = arenaalloc(cache->arena, sizeof(FileStatus));

		return mem != nullptr ? new (mem) FileStatus{} : nullptr;
	}
	StatusKey key{mode, flags};
	auto *slot =
	    sharedslot(cache->shared, key, mode ^ (flags * 0x85ebca77u));

	if (sharedhit(slot, key))
		return slot->record;
	void *mem = arenaalloc(cache->arena, sizeof(FileStatus));
	if (mem == nullptr)
		return nullptr;
	FileStatus *st = new (mem) FileStatus{};
	st->st_mode = mode;
	st->st_flags = flags;
	slot->record = st;
	slot->key = key;
	return st;
}

int
setstatus(FTS *sp, int dirfd, FTSENT *p, bool follow, int error,
	  const struct statx *sx, RecordCache *cache)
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

		p->fts_statp = recordfor(cache, sx->stx_mode, flags);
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
	RecordCache cache{sp->fts_priv->batcharena, &sp->fts_priv->shared};

	return setstatus(sp, dirfd, p, follow, error, &sx, &cache);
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

// Gives a directory met without a status record its identity, in a record
// of its own from the arena, and its kind. Returns 0 or NOROOM.
static int
setidentity(FTS *sp, FTSENT *p, uint64_t dev, uint64_t ino, Arena *arena)
{
	void *mem = arenaalloc(arena, sizeof(FileStatus));
	if (mem == nullptr)
		return NOROOM;
	FileStatus *st = new (mem) FileStatus{};
	st->st_dev = dev;
	st->st_ino = ino;
	p->fts_statp = st;
	p->fts_flags |= FLAG_IDENT;
	p->fts_info = isancestor(sp->fts_priv, dev, ino) ? FTS_DC : FTS_D;
	return 0;
}

int
typeentry(FTS *sp, int dirfd, FTSENT *p, Arena *arena)
{
	struct statx sx;

	// The type and the identity of an inode never change, so what the
	// kernel has cached of them will do: on a network or FUSE file
	// system that saves a round trip to the server.
	if (statx(dirfd, p->fts_accpath,
		  AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
		  STATX_TYPE | STATX_INO, &sx) != 0)
		return errno != 0 ? errno : EIO;
	if (!S_ISDIR(sx.stx_mode)) {
		p->fts_info = FTS_NSOK;
		return 0;
	}
	return setidentity(sp, p, makedev(sx.stx_dev_major, sx.stx_dev_minor),
			   sx.stx_ino, arena);
}

bool
descriptoridentity(int fd, uint64_t *dev, uint64_t *ino)
{
	struct statx sx;

	// What the kernel has cached of the identity will do (see typeentry),
	// so this asks a network file system's server nothing.
	if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC,
		  STATX_TYPE | STATX_INO, &sx) != 0)
		return false;
	*dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
	*ino = sx.stx_ino;
	return true;
}

// Whether the caller will enter p, a directory below the operands, as
// FTS_READAHEAD and the depth limit tell.
static bool
entered(const FTS *sp, const FTSENT *p)
{
	int o = sp->fts_options;

	return (o & FTS_READAHEAD) != 0 && (o & (FTS_AHEADFLAT | FTS_XDEV)) == 0 &&
	       (p->fts_name[0] != '.' || (o & FTS_AHEADDOTS) != 0) &&
	       p->fts_level <= sp->fts_priv->maxlevel;
}

// Drops what was opened or read ahead for p, which will not be entered.
static void
releasetaken(FtsPrivate *priv, FTSENT *p)
{
	if (p->fts_dirfd >= 0) {
		close(p->fts_dirfd);
		p->fts_dirfd = -1;
	}
	if (priv->taken != nullptr && priv->takenfor == p) {
		aheadfree(priv->taken);
		priv->taken = nullptr;
	}
}

int
identifydirectory(FTS *sp, FTSENT *p)
{
	FtsPrivate *priv = sp->fts_priv;
	Arena *arena = &priv->levels[p->fts_level - 1].arena;
	uint64_t dev, ino;
	int error;

	// Read ahead, it was opened then; a directory the caller will enter
	// is opened now, which it must be anyway, and the descriptor says
	// what it is without a query of the name, which on a network file
	// system is one more wait.
	if (priv->taken != nullptr)
		releasetaken(priv, priv->takenfor);
	int fd = -1;
	bool known = false;
	Ahead *ahead = aheadtake(sp, p);
	if (ahead != nullptr) {
		priv->taken = ahead;
		priv->takenfor = p;
		if ((known = aheadidentity(ahead, &dev, &ino)))
			fd = aheadopened(ahead, &error);
	} else if (entered(sp, p) && (fd = openlevel(sp, p)) >= 0 &&
		   !(known = descriptoridentity(fd, &dev, &ino))) {
		close(fd);
	}
	if (known) {
		p->fts_dirfd = fd;
		error = setidentity(sp, p, dev, ino, arena);
		if (p->fts_info != FTS_D)
			releasetaken(priv, p);
		return error;
	}
	// Not opened (it cannot be, or will not be entered): its name is
	// queried, so that a cycle is told from a directory that cannot be
	// read.
	error = typeentry(sp, fts_entryfd(p), p, arena);
	if (error == NOROOM)
		return error;
	// A directory that vanished, or sits in a directory that cannot be
	// searched, cannot be entered: the walk reports it as unreadable
	// rather than pass over it in silence.
	if (error != 0) {
		p->fts_info = FTS_DNR;
		p->fts_errno = error;
	}
	if (p->fts_info != FTS_D)
		releasetaken(priv, p);
	return 0;
}

void
releaseentry(FtsPrivate *priv, FTSENT *p)
{
	if (p->fts_level > 0 &&
	    !(priv->depth == p->fts_level + 1 &&
	      priv->levels[p->fts_level].dir == p))
		releasetaken(priv, p);
}
