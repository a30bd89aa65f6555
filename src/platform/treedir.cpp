// Making the walker's entries for one directory: laid out in one block in the
// order they will be listed, each name once in the level's arena, at most one
// statx per child relative to the directory's descriptor, on the caller's
// thread or, where the policy gives the directory threads, on the pool's
// (treequery.cpp).
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <new>
#include <time.h>
#include <unistd.h>

#include "platform/fsspeed.h"
#include "platform/pool.h"
#include "platform/tree_impl.h"

// How far ahead of the entry being made its name is fetched: the names lie
// in the order the kernel returned them, the entries in the order of the
// listing.
constexpr size_t PREFETCH = 16;

// What a child's kind is known from: a statx, the directory entry's type, or
// nothing at all.
enum ChildInfo { INFO_STAT, INFO_DTYPE, INFO_NAME };

FileStatus zerostatus;

// A million entries of a flat directory are this many megabytes, plus names.
static_assert(sizeof(FTSENT) == 64, "an entry has grown");
static_assert(sizeof(FileStatus) == 112, "a status record has grown");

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

void
sampledevice(FtsPrivate *priv, uint64_t dev, const struct timespec *start)
{
	struct timespec now;

	clock_gettime(CLOCK_MONOTONIC, &now);
	fssample(&priv->speed, dev,
		 (now.tv_sec - start->tv_sec) * 1000000000LL +
		     (now.tv_nsec - start->tv_nsec));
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
		// The type is asked for only where the walk needs it (to
		// enter directories, or to order them first): an entry whose
		// type cannot be had is reported, not passed over as a file.
		if (error != 0) {
			p->fts_info = FTS_NS;
			p->fts_errno = error;
			p->fts_statp = &zerostatus;
		}
	}
	return 0;
}

// Sets p's kind and status, and its lists where they are asked for, from
// what was asked while its directory was read ahead. Returns 0 or NOROOM.
static int
answerchild(FTS *sp, TreeLevel *lv, int fd, FTSENT *p, bool lists)
{
	FtsPrivate *priv = sp->fts_priv;
	int error;
	const ChildLists *answers;
	bool listed;
	const struct statx *sx = aheadanswer(p->fts_name, &error, &answers,
					     &listed);
	RecordCache cache{priv->batcharena, &priv->shared};

	if (setstatus(sp, fd, p, (sp->fts_options & FTS_LOGICAL) != 0, error,
		      sx, &cache) != 0)
		return NOROOM;
	// Not asked ahead (a link whose target is missing, which the status
	// query has only just found; no room): asked now, as without reading
	// ahead.
	if (lists) {
		if (listed)
			setchildlists(p, answers);
		else
			listchild(priv, lv, p, 0, fd);
	}
	return 0;
}

// Moves the directories of the chain ahead of the other entries, each group
// in the order it had: one pass, relinking where the groups alternate.
static FTSENT *
directoriesfirst(FTSENT *head)
{
	FTSENT *dirs = nullptr, **dirtail = &dirs;
	FTSENT *rest = nullptr, **resttail = &rest;

	for (FTSENT *p = head; p != nullptr; p = p->fts_link) {
		FTSENT ***tail = fts_isdirectory(p) ? &dirtail : &resttail;

		**tail = p;
		*tail = &p->fts_link;
	}
	*dirtail = rest;
	*resttail = nullptr;
	return dirs;
}

// Makes the list's entries in its order, in one block that the arena (the
// level's, or its chunk's) adopts: the list's own block, grown, with the
// items moved to its end. Entry i then overwrites only items before i + 1,
// which have been read. Returns the chain, or null when out of memory; the
// list's block is the arena's unless growing it failed.
static FTSENT *
makeentries(FTS *sp, TreeLevel *lv, NameList *nl, ChildInfo info,
	    bool answers, Arena *arena)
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
	char *block = static_cast<char *>(blockgrow(nl->items, n * stride));

	if (block == nullptr)
		return nullptr;
	NameList moved = *nl;
	moved.items = memmove(block + n * (stride - size), block, n * size);
	arenaadopt(arena, block);
	nl->items = nullptr;
	priv->batcharena = arena;
	sharedclear(&priv->shared);

	// Where the directory's file system is known, the policy says at once
	// whether the pool makes the queries; where it is not, the first
	// children are stat'ed as they are made, each timed, until it is
	// known. Read ahead, the queries have been made.
	bool stat = info == INFO_STAT;
	bool answered = stat && answers;
	uint64_t dev = dir->fts_statp->st_dev;
	FsVerdict speed = poolmode != POOL_AUTO ? FS_FAST
					      : fsverdict(&priv->speed, dev);
	int workers = stat && !answered && speed != FS_UNKNOWN
			  ? poolworkersfor(n, speed == FS_SLOW)
			  : 0;
	size_t grain = poolgrain(speed == FS_SLOW);
	bool serial = workers == 0;
	bool timing = stat && !answered && speed == FS_UNKNOWN;
	size_t unstated = 0;
	struct timespec start{};
	FTSENT *head = nullptr, **tail = &head;
	for (size_t i = 0; i < n; i++) {
		if (i + PREFETCH < n)
			__builtin_prefetch(itemname(&moved, i + PREFETCH) - 1);
		const char *name = itemname(&moved, i);
		FTSENT *p = new (block + i * stride) FTSENT{};

		// A record the pool fills is left for its thread to write
		// whole: cleared here, its lines would be this CPU's to fetch.
		if (ownstatus && !serial && !answered)
			p->fts_statp = new (p + 1) FileStatus;
		else if (ownstatus)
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
		if (timing)
			clock_gettime(CLOCK_MONOTONIC, &start);
		if (answered) {
			if (answerchild(sp, lv, fd, p,
					ownstatus && priv->lists) != 0)
				return nullptr;
		} else if (serial) {
			if (classifychild(sp, fd, p, info,
					  (unsigned char)name[-1], arena) != 0)
				return nullptr;
			if (ownstatus && priv->lists)
				listchild(priv, lv, p, 0, fd);
		}
		*tail = p;
		tail = &p->fts_link;
		if (timing) {
			sampledevice(priv, dev, &start);
			speed = fsverdict(&priv->speed, dev);
			if (speed != FS_UNKNOWN) {
				timing = false;
				workers = poolworkersfor(n, speed == FS_SLOW);
				grain = poolgrain(speed == FS_SLOW);
				serial = workers == 0;
				unstated = i + 1;
			}
		}
		if (!serial && i + 1 == n && unstated < n) {
			if (statmany(sp, lv, block + unstated * stride,
				     n - unstated, stride, workers, grain) != 0)
				return nullptr;
			unstated = n;
		}
	}
	return head;
}

// A copy of a chunk's child in the level's arena, with a status record of
// its own where it had one (a mode-only child's is shared, and every record
// of the chunk goes with it). Null when out of memory.
static FTSENT *
keepentry(Arena *arena, const FTSENT *p)
{
	bool own = p->fts_statp != &zerostatus;
	FTSENT *k = newentry(arena, p->fts_name, p->fts_namelen, own);

	if (k == nullptr)
		return nullptr;
	char *name = k->fts_name;
	FileStatus *st = k->fts_statp;
	*k = *p;
	k->fts_name = name;
	k->fts_link = nullptr;
	if (own) {
		*st = *p->fts_statp;
		k->fts_statp = st;
	}
	return k;
}

// The chunk arena keeps a chunk this large from one read to the next: one
// read's names fit in it.
constexpr size_t CHUNKKEEP = 1024 * 1024;

// A directory's first read asks for this much only, so that its first
// lines go out after a few hundred names rather than thousands.
constexpr size_t FIRSTREAD = 32 * 1024;

int
readchunk(FTS *sp, TreeLevel *lv, FTSENT **chunk)
{
	FtsPrivate *priv = sp->fts_priv;
	int fd = lv->dir->fts_dirfd;
	ChildInfo info = lv->nameonly	? INFO_NAME
			 : priv->nostat ? INFO_DTYPE
					: INFO_STAT;
	bool seedot = (sp->fts_options & FTS_SEEDOT) != 0;

	*chunk = nullptr;
	// The chunk before is done with, and what it kept is copied.
	arenarewind(&lv->chunk, CHUNKKEEP);
	if (lv->threadarenas != nullptr)
		for (int i = 0; i <= POOL_MAX; i++)
			arenarewind(&lv->threadarenas[i], CHUNKKEEP);
	if (!reservedents(priv))
		return NOROOM;
	for (;;) {
		NameList nl{};
		size_t got;
		size_t size = lv->streamstart && priv->dentsize > FIRSTREAD
				  ? FIRSTREAD
				  : priv->dentsize;
		int error = readnamesonce(fd, seedot, priv->dents, size,
					  &lv->chunk, &nl, &got);

		if (error != 0) {
			blockfree(nl.items);
			return error;
		}
		if (got == 0) {
			// Read to the end: fts_read visits what was kept.
			lv->streaming = false;
			*lv->keeptail = nullptr;
			lv->aheadnext = lv->children;
			aheadschedule(sp);
			return 0;
		}
		// Only dots, left out: nothing to hand out yet.
		if (nl.n == 0) {
			blockfree(nl.items);
			continue;
		}
		lv->streamstart = false;
		priv->partial = got > size / 2;
		if (size == priv->dentsize)
			growdents(priv, got);
		FTSENT *head = makeentries(sp, lv, &nl, info, false, &lv->chunk);
		if (head == nullptr) {
			blockfree(nl.items);
			return NOROOM;
		}
		// Marked to be skipped, the directory is not entered, and
		// nothing need outlive its chunks.
		bool keep = (lv->dir->fts_flags & FLAG_SKIP) == 0;
		for (FTSENT *p = head; keep && p != nullptr; p = p->fts_link) {
			if (!visited(p))
				continue;
			FTSENT *k = keepentry(&lv->arena, p);
			if (k == nullptr)
				return NOROOM;
			*lv->keeptail = k;
			lv->keeptail = &k->fts_link;
		}
		*chunk = head;
		return 0;
	}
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
	// Both orders take in the entries without status, so no statx can
	// change it.
	bool bynames = sp->fts_compar != nullptr &&
		       (options & (FTS_NAMEORDER | FTS_NAMEREVERSE)) != 0;
	NameList nl{};
	FTSENT *head;
	int error = 0;
	bool restart = lv->read, answers = false;
	bool keyed = bynames && (options & FTS_BYTEORDER) != 0;

	if (lv->read) {
		freechildren(lv);
		lv->children = nullptr;
	} else if (lv->ahead != nullptr &&
		   aheadnames(lv->ahead, &nl, &error, &restart)) {
		// Its names (and its children's answers) were read ahead.
		answers = aheadanswered(lv->ahead);
		if (error != 0)
			goto fail;
		if (keyed && !keynames(&nl)) {
			error = NOROOM;
			goto fail;
		}
	}
	if (restart && lseek(fd, 0, SEEK_SET) < 0)
		return errno != 0 ? errno : EIO;
	lv->read = true;
	lv->nameonly = nameonly;
	// Unsorted, what the walker reads itself can go out as it comes.
	if (nl.items == nullptr && (options & FTS_STREAM) != 0 &&
	    sp->fts_compar == nullptr) {
		lv->streaming = true;
		lv->streamstart = true;
		lv->keeptail = &lv->children;
		if ((error = readchunk(sp, lv, &head)) != 0)
			goto fail;
		priv->streamhead = head;
		return 0;
	}
	if (nl.items == nullptr) {
		nl.keyed = keyed;
		if ((error = readnames(sp, fd, &lv->arena, &nl)) != 0)
			goto fail;
	}
	if (nl.n == 0) {
		blockfree(nl.items);
		aheadschedule(sp);
		return 0;
	}
	if (bynames && nl.n > 1 && !sortnames(sp, &nl)) {
		error = NOROOM;
		goto fail;
	}
	// The scratch of a large sort is not kept while the entries are made.
	trimsort(priv);
	head = makeentries(sp, lv, &nl, info, answers, &lv->arena);
	if (head == nullptr ||
	    (!bynames && sp->fts_compar != nullptr && nl.n > 1 &&
	     (head = sortchain(sp, head, nl.n)) == nullptr)) {
		error = NOROOM;
		goto fail;
	}
	// The kinds are known only once the entries are made.
	if (bynames && (options & FTS_DIRSFIRST) != 0)
		head = directoriesfirst(head);
	trimsort(priv);
	lv->children = head;
	lv->aheadnext = head;
	aheadschedule(sp);
	return 0;
fail:
	blockfree(nl.items);
	trimsort(priv);
	freechildren(lv);
	lv->children = nullptr;
	return error;
}
