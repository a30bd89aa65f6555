// Reading ahead on slow file systems. On a network share every lookup, open
// and status query is a wait for the server, and a walk that makes them one
// directory at a time waits for each in turn. So while the walk lists one
// directory, threads of the read-ahead open the directories it will enter
// next, read their names and, where the walk asks for status records, query
// their children (the status, and under FTS_LISTS the attribute list and
// link target too), many requests in flight at once. When the walk reaches
// such a directory it takes what was read and makes its entries from it as
// it would from its own calls: only when the kernel is asked changes, never
// what the walk returns.
//
// Nothing of this runs on a file system that answers fast (see fsspeed.h):
// there a thread costs more than the calls it would make.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/pool.h"
#include "platform/tree_impl.h"
#include "platform/xattr_impl.h"

// Directories read ahead at once: each holds a descriptor and its names
// until the walk takes it. Bounded further by the descriptor limit, and by
// the memory their names and answers take.
constexpr int AHEAD_DIRS = 256;
constexpr size_t AHEAD_BYTES = 16 * 1024 * 1024;
// Threads that read ahead; each makes one request at a time, so this is the
// most requests in flight beside the pool's.
constexpr int AHEAD_THREADS = 48;
// A directory read ahead keeps at most this many names, and asks for its
// children's status only up to AHEAD_ANSWERS of them: a larger one is left
// open for the walk, which reads and queries it itself on the pool.
constexpr size_t AHEAD_NAMES = 4096;
constexpr size_t AHEAD_ANSWERS = 512;
constexpr size_t AHEAD_DENTS = 32 * 1024;
constexpr size_t AHEAD_STACK = 256 * 1024;

enum AheadStage { AHEAD_QUEUED, AHEAD_OPENING, AHEAD_QUERYING, AHEAD_DONE };

// What was asked for one child.
struct AheadAnswer {
	struct statx sx;
	const ChildLists *lists; // null where not asked
	int error;		 // of the status query, or 0
	bool listed;
};

struct Ahead {
	Ahead *next;	 // in the queue, in the order to read them
	uint64_t parent; // the id of the level or record it is read from
	uint64_t root;	 // the id of the level the walk had when it began
	uint64_t id;
	uint64_t parentdev; // its parent's file system
	char *name;
	int parentfd; // a descriptor of the parent's of its own, until opened
	int openflags;
	AheadStage stage;
	bool dropped; // no longer wanted; freed once no thread uses it
	bool taken;   // the walk is waiting for it
	int error;    // of opening it
	int readerror; // of reading its names
	int fd;
	int level; // the walk's level of the directory it reads
	bool identified;
	uint64_t dev, ino;
	bool named;   // names holds all its names
	bool moved;   // some names were read, but not kept
	Arena arena;  // names, answers and lists
	NameList names;
	AheadAnswer *answers; // one per name, or null
	size_t nextquery;     // the first child no thread has claimed
	size_t busy;	      // children being queried
	size_t bytes;	      // about what its names and answers take,
			      // the kept lists, targets and ACL values too
};

struct AheadState {
	pthread_mutex_t lock;
	pthread_cond_t work; // a record was queued or can be queried
	pthread_cond_t done; // a record moved on
	Ahead *queue;
	int live; // records in the queue
	int cap;
	int threads;
	int idle;    // threads waiting for work
	int waiting; // the walk waits for a record
	size_t bytes; // of the records in the queue
	bool reverse; // names are listed in reverse order

	pthread_t tid[AHEAD_THREADS];
	bool closing;
	uint64_t nextid;
	// From the walk's options.
	bool query, lists, listdots, dots, deep, logical, seedot, identify;
	unsigned aclvalues;
	int statflags;
	unsigned statmask;
	int maxlevel; // no directory deeper is read: the walk enters none
};

size_t aheadtakes;

// Record ids are apart from the levels' own.
constexpr uint64_t AHEAD_IDBIT = 1ULL << 63;

void
aheadfree(Ahead *r)
{
	if (r->parentfd >= 0)
		close(r->parentfd);
	if (r->fd >= 0)
		close(r->fd);
	blockfree(r->names.items);
	arenafree(&r->arena);
	free(r->name);
	free(r);
}

// Unlinks r from the queue; under the lock.
static void
unqueue(AheadState *st, Ahead *r)
{
	for (Ahead **at = &st->queue; *at != nullptr; at = &(*at)->next) {
		if (*at == r) {
			*at = r->next;
			st->live--;
			st->bytes -= r->bytes;
			return;
		}
	}
}

// Frees a dropped record that no thread uses; under the lock.
static void
reap(AheadState *st, Ahead *r)
{
	if (r->dropped && !r->taken && r->stage != AHEAD_OPENING &&
	    r->busy == 0) {
		unqueue(st, r);
		aheadfree(r);
	}
}

// The answer slot of a name read ahead sits before its type byte.
static AheadAnswer **
answerslot(const char *name)
{
	return reinterpret_cast<AheadAnswer **>(
	    const_cast<char *>(name) - 1 - sizeof(AheadAnswer *));
}

// Opens and reads r; on a thread of the read-ahead, which alone uses r
// meanwhile.
static void
readrecord(const AheadState *st, Ahead *r, char *dents, size_t dentsize)
{
	int fd = openat(r->parentfd, r->name, r->openflags);

	r->error = fd < 0 ? errno : 0;
	if (r->parentfd >= 0)
		close(r->parentfd);
	r->parentfd = -1;
	if (fd < 0)
		return;
	r->fd = fd;
	// Without status records the walk needs the identity to tell a
	// cycle, and under FTS_XDEV the device.
	if (st->identify)
		r->identified = descriptoridentity(fd, &r->dev, &r->ino);
	int error = readnamesfrom(fd, st->seedot, dents, dentsize,
				  &r->arena, &r->names, sizeof(AheadAnswer *),
				  AHEAD_NAMES);
	if (error == 0) {
		r->named = true;
	} else if (error > 0) {
		r->named = true;
		r->readerror = error;
		return;
	} else {
		// Too many, or no room: the walk reads it itself.
		blockfree(r->names.items);
		r->names = NameList{};
		arenafree(&r->arena);
		r->moved = true;
		return;
	}
	size_t n = r->names.n;
	r->bytes = n * (sizeof(char *) + sizeof(AheadAnswer *) + 2);
	for (size_t i = 0; i < n; i++)
		r->bytes += strlen(itemname(&r->names, i));
	if (!st->query || n == 0 || n > AHEAD_ANSWERS)
		return;
	void *mem = arenaalloc(&r->arena, n * sizeof(AheadAnswer));
	if (mem == nullptr)
		return;
	r->bytes += n * sizeof(AheadAnswer);
	r->answers = static_cast<AheadAnswer *>(mem);
	for (size_t i = 0; i < n; i++) {
		AheadAnswer *a = new (&r->answers[i]) AheadAnswer{};
		memcpy(answerslot(itemname(&r->names, i)), &a, sizeof(a));
	}
}

// Asks for child i of r, relative to fd, as the walk would; any thread.
static void
queryone(AheadState *st, Ahead *r, size_t i, int fd)
{
	AheadAnswer *a = &r->answers[i];
	const char *name = itemname(&r->names, i);

	a->error = statx(fd, name, st->statflags, st->statmask, &a->sx) != 0
		       ? errno
		       : 0;
	if (a->error != 0 || !st->lists || (name[0] == '.' && !st->listdots))
		return;
	ListBuffers buf;
	ChildLists c;
	bool keep = askchildlists(fd, name, S_ISLNK(a->sx.stx_mode),
				  st->aclvalues, &c, &buf);

	pthread_mutex_lock(&st->lock);
	a->lists = keepchildlists(&c, keep, &r->arena);
	a->listed = a->lists != nullptr;
	// What is kept counts against the bound of what is held ahead, as
	// the names and answers do: attribute lists, targets and ACL values
	// can outweigh them. r is queued, its bytes counted in the state's.
	if (a->lists != nullptr) {
		size_t kept = keptbytes(&c, keep);

		r->bytes += kept;
		st->bytes += kept;
	}
	pthread_mutex_unlock(&st->lock);
}

static Ahead *
newrecord(AheadState *st, uint64_t parent, uint64_t root, uint64_t parentdev,
	  const char *name, int parentfd, int openflags, int level)
{
	Ahead *r = static_cast<Ahead *>(calloc(1, sizeof(Ahead)));
	if (r == nullptr)
		return nullptr;
	r->name = strdup(name);
	// A descriptor of its own, so that the walk may close the parent's
	// whenever it likes.
	r->parentfd = parentfd == AT_FDCWD
			  ? AT_FDCWD
			  : fcntl(parentfd, F_DUPFD_CLOEXEC, 3);
	if (r->name == nullptr || (parentfd != AT_FDCWD && r->parentfd < 0)) {
		if (r->parentfd >= 0)
			close(r->parentfd);
		free(r->name);
		free(r);
		return nullptr;
	}
	r->parent = parent;
	r->root = root;
	r->parentdev = parentdev;
	r->id = AHEAD_IDBIT | ++st->nextid;
	r->level = level;
	r->openflags = openflags;
	r->fd = -1;
	r->stage = AHEAD_QUEUED;
	return r;
}

// Once r is read: the directories in it go ahead of everything after it,
// as the walk will reach them next. Under the lock.
static void
queuechildren(AheadState *st, Ahead *r)
{
	// Not across a mount point, where it is known: the file system
	// below may be a fast one.
	if (!st->deep || r->dropped || r->fd < 0 || !r->named ||
	    r->readerror != 0 || r->level >= st->maxlevel ||
	    (st->identify && (!r->identified || r->dev != r->parentdev)))
		return;
	// In the order the walk will most likely take them: by name.
	size_t n = 0;
	const char **dirs = static_cast<const char **>(
	    malloc(r->names.n * sizeof(const char *)));
	if (dirs == nullptr)
		return;
	for (size_t i = 0; i < r->names.n; i++) {
		const char *name = itemname(&r->names, i);

		if ((unsigned char)name[-1] == DT_DIR && !isdotname(name) &&
		    (name[0] != '.' || st->dots))
			dirs[n++] = name;
	}
	qsort(dirs, n, sizeof(*dirs), [](const void *a, const void *b) {
		return strcmp(*static_cast<const char *const *>(a),
			      *static_cast<const char *const *>(b));
	});
	Ahead **at = &r->next;
	for (size_t k = 0; k < n && st->live < st->cap &&
			   st->bytes < AHEAD_BYTES;
	     k++) {
		const char *name = dirs[st->reverse ? n - 1 - k : k];
		Ahead *c = newrecord(st, r->id, r->root, r->dev, name, r->fd,
				     O_RDONLY | O_DIRECTORY | O_CLOEXEC |
					 (st->logical ? 0 : O_NOFOLLOW),
				     r->level + 1);
		if (c == nullptr)
			break;
		c->next = *at;
		*at = c;
		at = &c->next;
		st->live++;
	}
	free(dirs);
}

// Wakes a thread for each of tasks new ones, as far as threads wait; under
// the lock. One by one, so that threads that would find nothing sleep on.
static void
wake(AheadState *st, size_t tasks)
{
	for (size_t i = 0; i < tasks && i < size_t(st->idle); i++)
		pthread_cond_signal(&st->work);
}

static void spawn(AheadState *st);

// r is read and its children queried: the directories in it can be read
// now, never before their own status was asked, as without reading ahead.
// Under the lock.
static void
finish(AheadState *st, Ahead *r)
{
	int before = st->live;

	r->stage = AHEAD_DONE;
	queuechildren(st, r);
	spawn(st);
	wake(st, size_t(st->live - before));
}

// Opens and reads a queued record with the lock let go meanwhile; then its
// children are to be queried, or it is done. Under the lock.
static void
openrecord(AheadState *st, Ahead *r, char *dents, size_t dentsize)
{
	r->stage = AHEAD_OPENING;
	pthread_mutex_unlock(&st->lock);
	readrecord(st, r, dents, dentsize);
	pthread_mutex_lock(&st->lock);
	st->bytes += r->bytes;
	if (r->answers != nullptr) {
		r->stage = AHEAD_QUERYING;
		wake(st, r->names.n);
	} else {
		finish(st, r);
	}
}

// The first record with work for a thread; under the lock.
static Ahead *
nexttask(const AheadState *st)
{
	for (Ahead *r = st->queue; r != nullptr; r = r->next) {
		if (r->dropped || r->taken)
			continue;
		if (r->stage == AHEAD_QUEUED ||
		    (r->stage == AHEAD_QUERYING && r->nextquery < r->names.n))
			return r;
	}
	return nullptr;
}

static void *
aheadmain(void *arg)
{
	AheadState *st = static_cast<AheadState *>(arg);
	char *dents = static_cast<char *>(malloc(AHEAD_DENTS));

	pthread_mutex_lock(&st->lock);
	while (!st->closing) {
		Ahead *r = dents != nullptr ? nexttask(st) : nullptr;

		if (r == nullptr) {
			st->idle++;
			pthread_cond_wait(&st->work, &st->lock);
			st->idle--;
			continue;
		}
		if (r->stage == AHEAD_QUEUED) {
			openrecord(st, r, dents, AHEAD_DENTS);
		} else {
			size_t i = r->nextquery++;
			r->busy++;
			pthread_mutex_unlock(&st->lock);
			queryone(st, r, i, r->fd);
			pthread_mutex_lock(&st->lock);
			r->busy--;
			// The last one: unless the walk is finishing it.
			if (r->nextquery >= r->names.n && r->busy == 0 &&
			    !r->taken)
				finish(st, r);
		}
		if (st->waiting > 0)
			pthread_cond_broadcast(&st->done);
		reap(st, r);
	}
	pthread_mutex_unlock(&st->lock);
	free(dents);
	return nullptr;
}

// Threads up to one per record waiting, within AHEAD_THREADS; under the
// lock.
static void
spawn(AheadState *st)
{
	int want = st->live < AHEAD_THREADS ? st->live : AHEAD_THREADS;
	if (st->threads >= want)
		return;
	pthread_attr_t attr;
	sigset_t all, old;

	if (pthread_attr_init(&attr) != 0)
		return;
	pthread_attr_setstacksize(&attr, AHEAD_STACK);
	// Signals are the main thread's: the colour reset runs there.
	sigfillset(&all);
	pthread_sigmask(SIG_SETMASK, &all, &old);
	while (st->threads < want &&
	       pthread_create(&st->tid[st->threads], &attr, aheadmain, st) == 0)
		st->threads++;
	pthread_sigmask(SIG_SETMASK, &old, nullptr);
	pthread_attr_destroy(&attr);
}

// The records a walk may hold: each costs up to two descriptors, and the
// walk's own levels and the rest of the program need theirs.
static int
recordcap(void)
{
	size_t cap = softfilelimit() / 4;

	return cap > AHEAD_DIRS ? AHEAD_DIRS : int(cap);
}

static AheadState *
startahead(FTS *sp)
{
	FtsPrivate *priv = sp->fts_priv;
	int o = sp->fts_options;

	if (priv->ahead != nullptr)
		return priv->ahead;
	int cap = recordcap();
	if (cap < 2)
		return nullptr;
	AheadState *st = static_cast<AheadState *>(calloc(1, sizeof(AheadState)));
	if (st == nullptr)
		return nullptr;
	pthread_mutex_init(&st->lock, nullptr);
	pthread_cond_init(&st->work, nullptr);
	pthread_cond_init(&st->done, nullptr);
	st->cap = cap;
	st->query = !priv->nostat;
	st->lists = priv->lists && !priv->modeonly;
	st->listdots = priv->listdots;
	st->aclvalues = priv->aclvalues;
	st->dots = (o & FTS_AHEADDOTS) != 0;
	st->deep = (o & FTS_AHEADFLAT) == 0;
	st->logical = (o & FTS_LOGICAL) != 0;
	st->seedot = (o & FTS_SEEDOT) != 0;
	st->reverse = (o & FTS_NAMEREVERSE) != 0;
	st->identify = priv->nostat || (o & FTS_XDEV) != 0;
	st->statflags = AT_NO_AUTOMOUNT | (st->logical ? 0 : AT_SYMLINK_NOFOLLOW);
	st->statmask = priv->statmask;
	st->maxlevel = priv->maxlevel;
	priv->ahead = st;
	return st;
}

// Whether p (in a directory on a slow file system) is one the walk will
// enter and has nothing read ahead for yet.
static bool
wanted(const FTS *sp, const FTSENT *p, bool operand)
{
	int o = sp->fts_options;

	if (p->fts_info != FTS_D || (p->fts_flags & FLAG_AHEAD) != 0)
		return false;
	if (operand)
		return true;
	if (p->fts_level > sp->fts_priv->maxlevel)
		return false;
	if (p->fts_name[0] == '.' && (o & FTS_AHEADDOTS) == 0)
		return false;
	// Another device is not entered under FTS_XDEV, where it is known.
	return (o & FTS_XDEV) == 0 || (p->fts_flags & FLAG_IDENT) == 0 ||
	       p->fts_statp->st_dev == sp->fts_dev;
}

static bool
sameparent(const Ahead *r, uint64_t parent, const char *name)
{
	return !r->dropped && r->parent == parent && strcmp(r->name, name) == 0;
}

// Queues p, read from the directory parent (whose descriptor is parentfd),
// after *at unless it is queued already; under the lock. Returns false when
// there is no room for it.
static bool
queueone(AheadState *st, FTSENT *p, uint64_t parent, uint64_t parentdev,
	 int parentfd, bool operand, Ahead ***at)
{
	for (Ahead *r = st->queue; r != nullptr; r = r->next)
		if (sameparent(r, parent, p->fts_accpath))
			return true;
	if (st->live >= st->cap || st->bytes >= AHEAD_BYTES)
		return false;
	int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
	// As the walk opens it (see dirflags).
	if (!st->logical && (!operand || (p->fts_flags & FLAG_FOLLOWED) == 0))
		flags |= O_NOFOLLOW;
	Ahead *r = newrecord(st, parent, parent, parentdev, p->fts_accpath,
			     parentfd, flags, p->fts_level);
	if (r == nullptr)
		return false;
	r->next = **at;
	**at = r;
	*at = &r->next;
	st->live++;
	return true;
}

void
aheadschedule(FTS *sp)
{
	FtsPrivate *priv = sp->fts_priv;
	int o = sp->fts_options;

	if ((o & FTS_READAHEAD) == 0 || poolmode == POOL_NEVER)
		return;
	// Only what lies on a slow file system is read ahead: while none is
	// known, there is nothing to queue (the walk comes back here after
	// every directory it leaves).
	if (!fsanyslow(&priv->speed))
		return;
	AheadState *st = priv->ahead;
	bool room = true;
	// Deepest first, at the front of the queue: its directories come
	// next; then the levels above and the operands, after everything
	// queued. Only directories on a slow file system: their names are
	// looked up there.
	int deepest = (o & FTS_AHEADFLAT) != 0 ? -1 : priv->depth - 1;
	for (int i = deepest; i >= -1 && room; i--) {
		FTSENT **cursor = i >= 0 ? &priv->levels[i].aheadnext
					 : &priv->aheadops;
		if (*cursor == nullptr)
			continue;
		const FTSENT *dir = i >= 0 ? priv->levels[i].dir : nullptr;
		if (dir != nullptr &&
		    (dir->fts_dirfd < 0 ||
		     fsverdict(&priv->speed, dir->fts_statp->st_dev) != FS_SLOW))
			continue;
		if (st == nullptr && (st = startahead(sp)) == nullptr)
			return;
		pthread_mutex_lock(&st->lock);
		int before = st->live;
		Ahead **at = &st->queue;
		if (i < deepest)
			while (*at != nullptr)
				at = &(*at)->next;
		for (FTSENT *p = *cursor; p != nullptr; p = p->fts_link) {
			*cursor = p;
			if (!wanted(sp, p, dir == nullptr))
				continue;
			uint64_t dev = dir != nullptr ? dir->fts_statp->st_dev
						      : p->fts_statp->st_dev;
			// An operand on a file system not known to be slow
			// yet waits, in its place, until it is.
			if (dir == nullptr &&
			    fsverdict(&priv->speed, dev) != FS_SLOW)
				break;
			if (!(room = queueone(st, p,
					      dir != nullptr
						  ? priv->levels[i].aheadid
						  : 0,
					      dev,
					      dir != nullptr ? dir->fts_dirfd
							     : AT_FDCWD,
					      dir == nullptr, &at)))
				break;
			p->fts_flags |= FLAG_AHEAD;
			*cursor = p->fts_link;
		}
		spawn(st);
		wake(st, size_t(st->live - before));
		pthread_mutex_unlock(&st->lock);
	}
}

Ahead *
aheadtake(FTS *sp, FTSENT *dir)
{
	FtsPrivate *priv = sp->fts_priv;
	AheadState *st = priv->ahead;

	if (st == nullptr)
		return nullptr;
	uint64_t parent =
	    dir->fts_level == 0 ? 0 : priv->levels[dir->fts_level - 1].aheadid;
	pthread_mutex_lock(&st->lock);
	Ahead *r = st->queue;
	while (r != nullptr && !sameparent(r, parent, dir->fts_accpath))
		r = r->next;
	if (r == nullptr) {
		pthread_mutex_unlock(&st->lock);
		return nullptr;
	}
	r->taken = true;
	st->waiting++;
	if (r->stage == AHEAD_QUEUED) {
		// Not started: read now, as a thread of the read-ahead would,
		// so that its children's queries go to the pool all at once
		// and the directories in it are read ahead.
		// Without a buffer, the walk opens it itself.
		if (reservedents(priv)) {
			// On a slow file system every read waits: the
			// large buffer from the first.
			growdents(priv, priv->dentsize);
			openrecord(st, r, priv->dents, priv->dentsize);
		} else {
			r->error = ENOMEM;
			r->stage = AHEAD_DONE;
		}
	}
	while (r->stage == AHEAD_OPENING)
		pthread_cond_wait(&st->done, &st->lock);
	if (r->stage == AHEAD_QUERYING) {
		// The children no thread has claimed go to the pool, many at
		// once, while the threads finish theirs.
		size_t from = r->nextquery, n = r->names.n;
		r->nextquery = n;
		pthread_mutex_unlock(&st->lock);
		if (from < n) {
			struct Rest {
				AheadState *st;
				Ahead *r;
				size_t from;
			} rest{st, r, from};
			poolrun(poolworkersfor(n - from, true),
				n - from, poolgrain(true), r->fd,
				[](void *ctx, size_t i, int, int fd) {
					Rest *x = static_cast<Rest *>(ctx);
					queryone(x->st, x->r, x->from + i, fd);
				},
				&rest);
		}
		pthread_mutex_lock(&st->lock);
		while (r->busy > 0)
			pthread_cond_wait(&st->done, &st->lock);
		finish(st, r);
	}
	st->waiting--;
	unqueue(st, r);
	aheadtakes++;
	pthread_mutex_unlock(&st->lock);
	r->next = nullptr;
	return r;
}

void
aheaddrop(FTS *sp, uint64_t levelid)
{
	AheadState *st = sp->fts_priv->ahead;

	if (st == nullptr)
		return;
	pthread_mutex_lock(&st->lock);
	// Below the level, and below what was read ahead below it: the walk
	// leaves a level only once it is done with everything below. A
	// record's children follow it in the queue, so one pass finds them.
	uint64_t gone[AHEAD_DIRS];
	int ngone = 0;
	for (Ahead *r = st->queue; r != nullptr; r = r->next) {
		bool below = r->dropped || r->parent == levelid ||
			     r->root == levelid;
		for (int i = 0; i < ngone && !below; i++)
			below = gone[i] == r->parent;
		if (below) {
			r->dropped = true;
			if (ngone < AHEAD_DIRS)
				gone[ngone++] = r->id;
		}
	}
	for (Ahead *r = st->queue, *next; r != nullptr; r = next) {
		next = r->next;
		reap(st, r);
	}
	pthread_mutex_unlock(&st->lock);
}

void
aheadclose(FTS *sp)
{
	AheadState *st = sp->fts_priv->ahead;

	if (st == nullptr)
		return;
	pthread_mutex_lock(&st->lock);
	st->closing = true;
	pthread_cond_broadcast(&st->work);
	pthread_mutex_unlock(&st->lock);
	for (int i = 0; i < st->threads; i++)
		pthread_join(st->tid[i], nullptr);
	for (Ahead *r = st->queue, *next; r != nullptr; r = next) {
		next = r->next;
		aheadfree(r);
	}
	pthread_mutex_destroy(&st->lock);
	pthread_cond_destroy(&st->work);
	pthread_cond_destroy(&st->done);
	free(st);
	sp->fts_priv->ahead = nullptr;
}

int
aheadopened(Ahead *r, int *error)
{
	int fd = r->fd;

	*error = r->error;
	r->fd = -1;
	return fd;
}

bool
aheadidentity(const Ahead *r, uint64_t *dev, uint64_t *ino)
{
	*dev = r->dev;
	*ino = r->ino;
	return r->identified;
}

bool
aheadnames(Ahead *r, NameList *nl, int *error, bool *restart)
{
	if (!r->named) {
		if (r->moved)
			*restart = true;
		return false;
	}
	*nl = r->names;
	*error = r->readerror;
	r->names = NameList{};
	r->named = false;
	return true;
}

bool
aheadanswered(const Ahead *r)
{
	return r->answers != nullptr;
}

const struct statx *
aheadanswer(const char *name, int *error, const ChildLists **lists,
	    bool *listed)
{
	const AheadAnswer *a;

	memcpy(&a, answerslot(name), sizeof(a));
	*error = a->error;
	*lists = a->lists;
	*listed = a->listed;
	return &a->sx;
}

uint64_t
aheadid(const Ahead *r)
{
	return r->id;
}
