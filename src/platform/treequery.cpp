// The status queries of one directory's children on the query pool's
// threads, and under FTS_LISTS their attribute lists and link targets asked
// on the thread that has just stat'ed them; the answers are kept in the
// level's per-thread arenas.
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/pool.h"
#include "platform/tree_impl.h"
#include "platform/xattr_impl.h"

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
	if (lv->ahead != nullptr) {
		aheadfree(lv->ahead);
		lv->ahead = nullptr;
	}
	arenafree(&lv->arena);
	arenafree(&lv->chunk);
	lv->streaming = false;
	lv->keeptail = nullptr;
	if (lv->threadarenas != nullptr) {
		for (int i = 0; i <= POOL_MAX; i++)
			arenafree(&lv->threadarenas[i]);
		free(lv->threadarenas);
		lv->threadarenas = nullptr;
	}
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
	StatusTable *shared;	     // per thread, mode-only
	bool lists;		     // FTS_LISTS, with records
	std::atomic<bool> *nomemory; // a record could not be had
};

const ChildLists nolists = {
    {"", 0, 0, 0}, 0, 0, 0, "", {0, {"", 0, 0}, {"", 0, 0}}};

bool
askchildlists(int fd, const char *name, bool link, unsigned aclvalues,
	      ChildLists *a, ListBuffers *buf)
{
	*a = nolists;
	if (listxattrinto(fd, name, buf->names, &a->list) != 0) {
		a->listerror = errno != 0 ? errno : EIO;
		a->list = nolists.list;
	}
	if (link) {
		a->targetlen =
		    readlinkat(fd, name, buf->target, XATTR_TARGETMAX);
		a->targeterror = a->targetlen < 0 ? errno : 0;
		a->target = buf->target;
	}
	// On an NFSv4 mount every file has its ACL, and the caller reads it
	// for every line: here, on the thread that asked for the list, it
	// waits for the server alongside the other queries.
	if ((a->list.acls & aclvalues) != 0)
		readaclvalues(fd, name, a->list.acls & aclvalues, buf->values,
			      &a->acls);
	return a->listerror != 0 || a->list.length > 0 || a->list.acls != 0 ||
	       link;
}

// A kept copy of a value read with the list, at at; returns the end.
static char *
keepvalue(XattrValue *v, char *at)
{
	if (v->size > 0)
		v->data = memcpy(at, v->data, v->size);
	else
		v->data = "";
	return at + v->size;
}

size_t
keptbytes(const ChildLists *a, bool keep)
{
	if (!keep)
		return 0;
	return sizeof(ChildLists) + a->list.length +
	       (a->targetlen > 0 ? size_t(a->targetlen) : 0) +
	       size_t(a->acls.first.size) + a->acls.second.size;
}

const ChildLists *
keepchildlists(const ChildLists *a, bool keep, Arena *arena)
{
	if (!keep)
		return &nolists;
	size_t names = a->list.length;
	size_t text = a->targetlen > 0 ? size_t(a->targetlen) : 0;
	char *mem = static_cast<char *>(arenaalloc(arena, keptbytes(a, keep)));

	if (mem == nullptr)
		return nullptr;
	ChildLists *c = new (mem) ChildLists(*a);
	char *at = mem + sizeof(ChildLists);
	c->list.names = names > 0 ? static_cast<char *>(
					memcpy(at, a->list.names, names))
				  : "";
	c->target = text > 0 ? static_cast<char *>(
				   memcpy(at + names, a->target, text))
			     : "";
	keepvalue(&c->acls.second,
		  keepvalue(&c->acls.first, at + names + text));
	return c;
}

void
setchildlists(FTSENT *p, const ChildLists *answers)
{
	memcpy(reinterpret_cast<char *>(p->fts_statp) + sizeof(FileStatus),
	       &answers, sizeof(answers));
	p->fts_flags |= FLAG_LISTED;
}

void
listchild(const FtsPrivate *priv, TreeLevel *lv, FTSENT *p, int self, int fd)
{
	if (p->fts_info == FTS_NS || (p->fts_name[0] == '.' && !priv->listdots))
		return;
	ListBuffers buf;
	ChildLists a;
	bool keep =
	    askchildlists(fd, p->fts_accpath, S_ISLNK(p->fts_statp->st_mode),
			  priv->aclvalues, &a, &buf);
	Arena *arenas = keep ? threadarenas(lv) : nullptr;

	if (keep && arenas == nullptr)
		return;
	const ChildLists *answer =
	    keepchildlists(&a, keep, keep ? &arenas[self] : nullptr);
	if (answer != nullptr)
		setchildlists(p, answer);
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

int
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
