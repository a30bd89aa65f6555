// Reading one directory for the walker: getdents64 into a large buffer, each
// name copied once into the level's arena, at most one statx per child
// relative to the directory's descriptor, then a merge sort of the chain.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/flags.h"
#include "platform/tree_impl.h"

// One getdents64 call takes thousands of names.
constexpr size_t DENTSIZE = 256 * 1024;

// What a child's kind is known from: a statx, the directory entry's type, or
// nothing at all.
enum ChildInfo { INFO_STAT, INFO_DTYPE, INFO_NAME };

FileStatus zerostatus;

static bool
isdotname(const char *name)
{
	return name[0] == '.' &&
	       (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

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
	p->fts_accpath = text;
	p->fts_namelen = len;
	p->fts_dirfd = -1;
	p->fts_instr = FTS_NOINSTR;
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
	p->fts_dev = st->st_dev;
	p->fts_ino = st->st_ino;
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
		if (isancestor(priv, p->fts_dev, p->fts_ino))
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

void
statentry(FTS *sp, int dirfd, FTSENT *p, bool follow)
{
	FtsPrivate *priv = sp->fts_priv;
	int flags = AT_NO_AUTOMOUNT | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
	struct statx sx;
	bool dangling = false;

	if (statx(dirfd, p->fts_accpath, flags, priv->statmask, &sx) != 0) {
		int error = errno;

		// A link whose target is missing is still there to be listed,
		// with its own status.
		if (!follow || error != ENOENT ||
		    statx(dirfd, p->fts_accpath, flags | AT_SYMLINK_NOFOLLOW,
			  priv->statmask, &sx) != 0) {
			p->fts_info = FTS_NS;
			p->fts_errno = error;
			p->fts_statp = &zerostatus;
			return;
		}
		dangling = S_ISLNK(sx.stx_mode);
	}
	fillstatus(priv, p, &sx);
	p->fts_errno = 0;
	p->fts_info = dangling ? FTS_SLNONE : kindof(priv, p, sx.stx_mode);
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
// directories and, for those it enters, their device and serial number.
// Returns false when the entry cannot be stat'ed.
static bool
typeentry(FTS *sp, int dirfd, FTSENT *p)
{
	struct statx sx;

	if (statx(dirfd, p->fts_accpath, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
		  STATX_TYPE | STATX_INO, &sx) != 0)
		return false;
	if (!S_ISDIR(sx.stx_mode)) {
		p->fts_info = FTS_NSOK;
		return true;
	}
	p->fts_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
	p->fts_ino = sx.stx_ino;
	p->fts_flags |= FLAG_IDENT;
	p->fts_info =
	    isancestor(sp->fts_priv, p->fts_dev, p->fts_ino) ? FTS_DC : FTS_D;
	return true;
}

void
identifydirectory(FTS *sp, FTSENT *p)
{
	// A directory that vanished, or sits in a directory that cannot be
	// searched, cannot be entered: the walk reports it as unreadable
	// rather than pass over it in silence.
	if (!typeentry(sp, fts_entryfd(p), p)) {
		p->fts_info = FTS_DNR;
		p->fts_errno = errno;
	}
}

static void
classify(FTS *sp, int dirfd, FTSENT *p, ChildInfo info, unsigned char dtype)
{
	if (info == INFO_STAT) {
		statentry(sp, dirfd, p, (sp->fts_options & FTS_LOGICAL) != 0);
	} else if (info == INFO_NAME) {
		p->fts_info = FTS_NSOK;
	} else if (isdotname(p->fts_name)) {
		p->fts_info = FTS_DOT;
	} else if (dtype == DT_DIR) {
		p->fts_info = FTS_D;
	} else if (dtype != DT_UNKNOWN) {
		p->fts_info = FTS_NSOK;
	} else if (!typeentry(sp, dirfd, p)) {
		// FUSE may leave the type unknown; an entry that vanished
		// meanwhile is simply not a directory to enter.
		p->fts_info = FTS_NSOK;
	}
}

int
readchildren(FTS *sp, TreeLevel *lv, bool nameonly)
{
	FtsPrivate *priv = sp->fts_priv;
	FTSENT *dir = lv->dir;
	int fd = dir->fts_dirfd;
	bool seedot = (sp->fts_options & FTS_SEEDOT) != 0;
	ChildInfo info = nameonly	? INFO_NAME
			 : priv->nostat ? INFO_DTYPE
					: INFO_STAT;
	short level = short(dir->fts_level + 1);
	size_t prefix = dir->fts_pathlen +
			(priv->path[dir->fts_pathlen - 1] != '/' ? 1 : 0);
	FTSENT *dots = nullptr, **dottail = &dots;
	FTSENT *head = nullptr, **tail = &head;
	size_t n = 0;
	int error;

	if (lv->read) {
		arenafree(&lv->arena);
		lv->children = nullptr;
		if (lseek(fd, 0, SEEK_SET) < 0)
			return errno;
	}
	lv->read = true;
	lv->nameonly = nameonly;
	if (priv->dents == nullptr) {
		priv->dents = static_cast<char *>(malloc(DENTSIZE));
		if (priv->dents == nullptr)
			return ENOMEM;
		priv->dentsize = DENTSIZE;
	}
	for (;;) {
		ssize_t got = getdents64(fd, priv->dents, priv->dentsize);

		if (got < 0) {
			error = errno;
			goto fail;
		}
		if (got == 0)
			break;
		// A record of the kernel's takes at least 24 bytes: a first
		// chunk this large holds a small directory whole.
		arenahint(&lv->arena,
			  size_t(got) / 24 *
			      (sizeof(FTSENT) +
			       (info == INFO_STAT ? sizeof(FileStatus) : 0) +
			       16));
		for (ssize_t off = 0; off < got;) {
			const struct dirent64 *d =
			    reinterpret_cast<const struct dirent64 *>(
				priv->dents + off);
			bool dot = isdotname(d->d_name);

			off += d->d_reclen;
			if (dot && !seedot)
				continue;
			size_t len = strlen(d->d_name);
			FTSENT *p = newentry(&lv->arena, d->d_name, len,
					     info == INFO_STAT);
			if (p == nullptr) {
				error = ENOMEM;
				goto fail;
			}
			p->fts_parent = dir;
			p->fts_level = level;
			p->fts_path = priv->path;
			p->fts_pathlen = prefix + len;
			p->fts_dtype = d->d_type;
			classify(sp, fd, p, info, d->d_type);
			// "." and ".." lead the unsorted chain.
			if (dot) {
				*dottail = p;
				dottail = &p->fts_link;
			} else {
				*tail = p;
				tail = &p->fts_link;
			}
			n++;
		}
	}
	if (dots != nullptr) {
		*dottail = head;
		head = dots;
	}
	if (sp->fts_compar != nullptr && n > 1 &&
	    (head = sortchain(sp, head, n)) == nullptr) {
		error = ENOMEM;
		goto fail;
	}
	lv->children = head;
	return 0;
fail:
	arenafree(&lv->arena);
	lv->children = nullptr;
	return error;
}
