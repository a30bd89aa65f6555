// Making the walker's entries for one directory: laid out in one block in the
// order they will be listed, each name once in the level's arena, at most one
// statx per child relative to the directory's descriptor.
#include <atomic>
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
#include "platform/pool.h"
#include "platform/xattr_impl.h"

// How far ahead of the entry being made its name is fetched: the names lie
// in the order the kernel returned them, the entries in the order of the
// listing.
constexpr size_t PREFETCH = 16;

// What a child's kind is known from: a statx, the directory entry's type, or
// nothing at all.
enum ChildInfo { INFO_STAT, INFO_DTYPE, INFO_NAME };

FileStatus zerostatus;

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

// Sets p's kind and status from the answer to its statx (error 0) or the
// errno it failed with. Returns 0, or NOROOM.
static int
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

// The level's arenas for the pool's threads, made when first needed; null
// when out of memory. Made on the caller's thread only, before any thread
// of the pool could need them.
static Arena *
threadarenas(TreeLevel *lv)
{
	if (lv->threadarenas == nullptr)
		lv->threadarenas =
		    static_cast<Arena *>(calloc(POOL_MAX + 1, sizeof(Arena)));
	return lv->threadarenas;
}

void
freechildren(TreeLevel *lv)
{
	arenafree(&lv->arena);
	if (lv->threadarenas != nullptr) {
		for (int i = 0; i <= POOL_MAX; i++)
			arenafree(&lv->threadarenas[i]);
		free(lv->threadarenas);
		lv->threadarenas = nullptr;
	}
}

static long long
elapsedns(const struct timespec *start)
{
	struct timespec now;

	clock_gettime(CLOCK_MONOTONIC, &now);
	return (now.tv_sec - start->tv_sec) * 1000000000LL +
	       (now.tv_nsec - start->tv_nsec);
}

// Children whose status queries the pool makes: each thread sets the status
// of the children it stat'ed as the plain path would, and a mode-only child's
// shared record comes from the thread's own cache, in the thread's own arena
// of the level.
struct StatJob {
	FTS *sp;
	int flags;
	bool follow;
	char *first;
	size_t stride;
	size_t n;
	TreeLevel *lv;
	StatusTable *shared;		      // per thread, mode-only
	bool lists;			      // FTS_LISTS, with records
	std::atomic<bool> *nomemory;	      // a record could not be had
};

// The answers of a child with no attributes, no ACL and no target: most.
static const ChildLists nolists = {{"", 0, 0, 0}, 0, 0, 0, ""};

// Under FTS_LISTS, on the thread that has just stat'ed p: its attribute
// list and, for a link, its target, while the kernel has its inode at hand
// (asked for later, they cost a fifth more). The answers are kept in the
// thread's arena of the level. Where no room can be had, nothing: the
// caller asks itself.
static void
listchild(const FtsPrivate *priv, TreeLevel *lv, FTSENT *p, int self, int fd)
{
	if (p->fts_info == FTS_NS || (p->fts_name[0] == '.' && !priv->listdots))
		return;
	char buf[XATTR_LISTMAX], target[XATTR_TARGETMAX];
	ChildLists a = nolists;
	bool link = S_ISLNK(p->fts_statp->st_mode);

	if (listxattrinto(fd, p->fts_accpath, buf, &a.list) != 0) {
		a.listerror = errno != 0 ? errno : EIO;
		a.list = nolists.list;
	}
	if (link) {
		a.targetlen = readlinkat(fd, p->fts_accpath, target, sizeof(target));
		a.targeterror = a.targetlen < 0 ? errno : 0;
	}
	const ChildLists *answer = &nolists;
	if (a.listerror != 0 || a.list.length > 0 || a.list.acls != 0 || link) {
		size_t names = a.list.length;
		size_t text = a.targetlen > 0 ? size_t(a.targetlen) : 0;

		Arena *arenas = threadarenas(lv);
		char *mem = arenas == nullptr
				? nullptr
				: static_cast<char *>(arenaalloc(
				      &arenas[self],
				      sizeof(ChildLists) + names + text));
		if (mem == nullptr)
			return;
		ChildLists *c = new (mem) ChildLists(a);
		char *at = mem + sizeof(ChildLists);
		c->list.names = names > 0 ? static_cast<char *>(
						memcpy(at, a.list.names, names))
					  : "";
		c->target = text > 0 ? static_cast<char *>(
					   memcpy(at + names, target, text))
				     : "";
		answer = c;
	}
	memcpy(reinterpret_cast<char *>(p->fts_statp) + sizeof(FileStatus),
	       &answer, sizeof(answer));
	p->fts_flags |= FLAG_LISTED;
}

static void
statone(void *ctx, size_t i, int self, int fd)
{
	const StatJob *j = static_cast<const StatJob *>(ctx);
	FTSENT *p = reinterpret_cast<FTSENT *>(j->first + i * j->stride);

	// The next children of a claim are this thread's too, and their entries
	// and names were written on another CPU: fetched while this one is
	// queried, their misses cost no time of their own.
	if (i + 2 < j->n)
		__builtin_prefetch(j->first + (i + 2) * j->stride, 1);
	if (i + 1 < j->n)
		__builtin_prefetch(
		    reinterpret_cast<const FTSENT *>(j->first + (i + 1) * j->stride)
			->fts_name);
	struct statx sx;
	int error = statx(fd, p->fts_accpath, j->flags,
			  j->sp->fts_priv->statmask, &sx) != 0
			? errno
			: 0;
	RecordCache cache{&j->lv->threadarenas[self],
			  j->shared != nullptr ? &j->shared[self] : nullptr};

	// Fails only for want of memory for a record, which ends the walk as
	// on the plain path.
	if (setstatus(j->sp, fd, p, j->follow, error, &sx, &cache) != 0) {
		j->nomemory->store(true, std::memory_order_relaxed);
		return;
	}
	if (j->lists)
		listchild(j->sp->fts_priv, j->lv, p, self, fd);
}

// Stats n entries laid out stride bytes apart from first on the pool.
// Returns 0, or NOROOM.
static int
statmany(FTS *sp, TreeLevel *lv, char *first, size_t n, size_t stride,
	 int workers, size_t grain)
{
	FtsPrivate *priv = sp->fts_priv;
	bool follow = (sp->fts_options & FTS_LOGICAL) != 0;
	std::atomic<bool> nomemory{false};
	StatJob j{sp,	  AT_NO_AUTOMOUNT | (follow ? 0 : AT_SYMLINK_NOFOLLOW),
		  follow, first,
		  stride, n,
		  lv,	  nullptr,
		  priv->lists && !priv->modeonly, &nomemory};

	// The threads' arenas and caches are made before they start.
	if (threadarenas(lv) == nullptr)
		return NOROOM;
	if (priv->modeonly) {
		j.shared = static_cast<StatusTable *>(
		    calloc(POOL_MAX + 1, sizeof(StatusTable)));
		if (j.shared == nullptr)
			return NOROOM;
	}
	poolrun(workers, n, grain, lv->dir->fts_dirfd, statone, &j);
	free(j.shared);
	return nomemory.load() ? NOROOM : 0;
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
classifychild(FTS *sp, int dirfd, FTSENT *p, ChildInfo info,
	      unsigned char dtype, Arena *arena)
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
	// Under FTS_LISTS a child's answers follow its status.
	size_t stride =
	    sizeof(FTSENT) +
	    (ownstatus ? sizeof(FileStatus) +
			     (priv->lists ? sizeof(const ChildLists *) : 0)
		       : 0);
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
	sharedclear(&priv->shared);

	// The first children are stat'ed as they are made, and timed; where
	// the policy gives the directory threads, the pool then takes the
	// rest once they are made.
	bool stat = info == INFO_STAT;
	// Where no batch could have threads (one CPU), nothing is timed.
	size_t probe = stat && n > 2 * POOL_PROBE &&
			       poolworkers(usablecpus(), n, true) > 0
			   ? POOL_PROBE
			   : 0;
	int workers = stat && probe == 0 ? poolworkers(usablecpus(), n, false)
					 : 0;
	size_t grain = poolgrain(false);
	bool serial = workers == 0;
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
		if (serial &&
		    classifychild(sp, fd, p, info, (unsigned char)name[-1],
				  &lv->arena) != 0)
			return nullptr;
		if (serial && ownstatus && priv->lists)
			listchild(priv, lv, p, 0, fd);
		*tail = p;
		tail = &p->fts_link;
		if (i + 1 == probe) {
			bool slow = poolslow(probe, elapsedns(&start));

			workers = poolworkers(usablecpus(), n, slow);
			grain = poolgrain(slow);
			serial = workers == 0;
			unstated = i + 1;
		} else if (!serial && i + 1 == n) {
			if (statmany(sp, lv, block + unstated * stride,
				     i + 1 - unstated, stride, workers,
				     grain) != 0)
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
		freechildren(lv);
		lv->children = nullptr;
		if (lseek(fd, 0, SEEK_SET) < 0)
			return errno != 0 ? errno : EIO;
	}
	lv->read = true;
	lv->nameonly = nameonly;
	nl.keyed = bynames && (options & FTS_BYTEORDER) != 0;
	if ((error = readnames(sp, fd, &lv->arena, &nl)) != 0)
		goto fail;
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
	freechildren(lv);
	lv->children = nullptr;
	return error;
}
