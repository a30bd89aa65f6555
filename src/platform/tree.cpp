// The walker's interface: opening a walk over the operands and stepping
// through it in pre- and post-order. Reading directories is in treedir.cpp
// (their names in treeread.cpp, the entries' status in treestatus.cpp, the
// queries on the pool in treequery.cpp), the stack of open directories in
// treelevel.cpp.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

#include "platform/pool.h"
#include "platform/tree_impl.h"

static char emptyname[1];

size_t
softfilelimit(void)
{
	struct rlimit rl;

	return getrlimit(RLIMIT_NOFILE, &rl) == 0 ? size_t(rl.rlim_cur) : 1024;
}

// A quarter of the soft limit for the walk's own directories leaves the rest
// of the program plenty; two (a directory and its parent) is the least that
// works.
int
descriptorbudget(void)
{
	size_t cap = softfilelimit() / 4;
	if (cap > 64)
		cap = 64;
	if (cap > 2)
		cap--;
	if (cap < 2)
		cap = 2;
	return int(cap);
}

static void
statoperand(FTS *sp, FTSENT *p)
{
	bool follow = (sp->fts_options & (FTS_LOGICAL | FTS_COMFOLLOW)) != 0;

	if (p->fts_namelen == 0) {
		p->fts_info = FTS_ERR;
		p->fts_errno = ENOENT;
		p->fts_statp = &zerostatus;
		return;
	}
	// An operand has its own record: nothing to allocate. Timed, it is
	// one of the queries that tell how fast its file system is.
	struct timespec start;
	bool timing = sp->fts_priv->timed;
	if (timing)
		clock_gettime(CLOCK_MONOTONIC, &start);
	(void)statentry(sp, AT_FDCWD, p, follow);
	if (timing && (p->fts_flags & FLAG_IDENT) != 0)
		sampledevice(sp->fts_priv, p->fts_statp->st_dev, &start);
	if (follow && p->fts_info == FTS_D)
		p->fts_flags |= FLAG_FOLLOWED;
	else if (!follow && (sp->fts_options & FTS_COMFOLLOWDIR) != 0 &&
		 p->fts_info == FTS_SL)
		followdirectory(sp, p);
}

FTS *
fts_open(char *const *argv, int options,
	 int (*compar)(const FTSENT **, const FTSENT **))
{
	if ((options & ~FTS_OPTIONMASK) != 0 ||
	    (options & (FTS_NAMEORDER | FTS_NAMEREVERSE)) ==
		(FTS_NAMEORDER | FTS_NAMEREVERSE)) {
		errno = EINVAL;
		return nullptr;
	}
	void *spmem = malloc(sizeof(FTS));
	void *privmem = malloc(sizeof(FtsPrivate));
	if (spmem == nullptr || privmem == nullptr) {
		free(spmem);
		free(privmem);
		errno = ENOMEM;
		return nullptr;
	}
	FTS *sp = new (spmem) FTS{};
	FtsPrivate *priv = new (privmem) FtsPrivate{};
	sp->fts_options = options;
	sp->fts_compar = compar;
	sp->fts_priv = priv;
	priv->nostat =
	    (options & FTS_NOSTAT) != 0 && (options & FTS_LOGICAL) == 0;
	priv->modeonly = (options & FTS_MODEONLY) != 0;
	priv->timed = poolmode == POOL_AUTO &&
		      (!priv->nostat || (options & FTS_READAHEAD) != 0);
	priv->lists = (options & FTS_LISTS) != 0;
	priv->listdots = (options & FTS_LISTDOTS) != 0;
	priv->aclvalues =
	    XATTR_ACL_NFS4 | ((options & FTS_LISTACLS) != 0
				  ? XATTR_ACL_ACCESS | XATTR_ACL_DEFAULT
				  : 0);
	priv->statmask = STATX_BASIC_STATS |
			 ((options & FTS_BIRTHTIME) != 0 ? STATX_BTIME : 0);
	priv->fdcap = 0; // read when first needed
	priv->root.fts_level = -1;
	priv->root.fts_dirfd = AT_FDCWD;
	priv->root.fts_statp = &zerostatus;
	priv->root.fts_path = priv->root.fts_name = emptyname;
	priv->root.fts_info = FTS_INIT;

	FTSENT **tail = &priv->operands;
	size_t n = 0;
	for (; argv[n] != nullptr; n++) {
		size_t len = strlen(argv[n]);
		FTSENT *p = newentry(&priv->operandarena, argv[n], len, true);

		if (p == nullptr)
			goto nomem;
		p->fts_parent = &priv->root;
		p->fts_path = p->fts_name;
		statoperand(sp, p);
		*tail = p;
		tail = &p->fts_link;
	}
	if (compar != nullptr && n > 1 &&
	    (priv->operands = sortchain(sp, priv->operands, n)) == nullptr)
		goto nomem;
	priv->aheadops = priv->operands;
	return sp;
nomem:
	fts_close(sp);
	errno = ENOMEM;
	return nullptr;
}

// The walk cannot go on: every later call fails the same way.
static FTSENT *
fail(FTS *sp, int error)
{
	sp->fts_priv->failure = error;
	errno = error;
	return nullptr;
}

static bool
ispushed(const FtsPrivate *priv, const FTSENT *p)
{
	return priv->depth == p->fts_level + 1 &&
	       priv->levels[p->fts_level].dir == p;
}

// The first child from p on that fts_read visits: under FTS_ACTEDON the
// others are passed over, their paths never built. Operands are all
// visited.
static FTSENT *
acted(const FTS *sp, FTSENT *p)
{
	if ((sp->fts_options & FTS_ACTEDON) == 0)
		return p;
	while (p != nullptr && p->fts_level > 0 && !visited(p))
		p = p->fts_link;
	return p;
}

// Makes p the current entry, with its full path in the shared buffer.
static FTSENT *
visit(FTS *sp, FTSENT *p)
{
	FtsPrivate *priv = sp->fts_priv;

	if (p->fts_level == 0) {
		sp->fts_dev = p->fts_statp->st_dev;
	} else {
		// The parent's path is already there; its level says whether a
		// slash separates it from the name.
		const TreeLevel *lv = &priv->levels[p->fts_level - 1];
		size_t len = lv->pathlen;

		if (!reservepath(priv, lv->prefix + p->fts_namelen))
			return fail(sp, ENOMEM);
		if (lv->prefix > len)
			priv->path[len++] = '/';
		memcpy(priv->path + len, p->fts_name, p->fts_namelen + 1);
		p->fts_path = priv->path;
		// A directory below the depth limit is not entered: what it
		// is matters to no cycle check.
		if (p->fts_info == FTS_D && (p->fts_flags & FLAG_IDENT) == 0 &&
		    p->fts_level <= priv->maxlevel &&
		    identifydirectory(sp, p) != 0)
			return fail(sp, ENOMEM);
	}
	// Reached: nothing to read ahead for it any more.
	p->fts_flags |= FLAG_AHEAD;
	sp->fts_cur = p;
	return p;
}

static FTSENT *
postorder(FTS *sp, FTSENT *dir)
{
	FtsPrivate *priv = sp->fts_priv;

	dir->fts_info = FTS_DP;
	// Walk errors come back as null from fts_read, so an error left over
	// from an earlier failed fts_children must not look like one.
	dir->fts_errno = 0;
	if (dir->fts_level > 0) {
		priv->path[pathlenof(priv, dir)] = '\0';
		dir->fts_path = priv->path;
	}
	sp->fts_cur = dir;
	return dir;
}

// Leaves the deepest directory: its children are freed and it comes back in
// post-order.
static FTSENT *
leave(FTS *sp)
{
	FtsPrivate *priv = sp->fts_priv;
	FTSENT *dir = priv->levels[priv->depth - 1].dir;
	int error = poplevel(sp);

	if (error != 0)
		return fail(sp, error);
	// What was read ahead below it is gone: room to read further on.
	aheadschedule(sp);
	return postorder(sp, dir);
}

static FTSENT *
unreadable(FTS *sp, FTSENT *p, int error)
{
	if (error == NOROOM)
		return fail(sp, ENOMEM);
	p->fts_info = FTS_DNR;
	p->fts_errno = error;
	sp->fts_cur = p;
	return p;
}

// Opens and reads p if fts_children has not (or read names only); on failure
// nothing stays pushed. Returns 0, an errno or NOROOM.
static int
enter(FTS *sp, FTSENT *p)
{
	FtsPrivate *priv = sp->fts_priv;
	int error = 0;

	if (ispushed(priv, p) && priv->levels[p->fts_level].streaming) {
		// A stream the caller left unfinished: the rest is read for
		// what fts_read visits.
		FTSENT *chunk;

		do
			error = readchunk(sp, &priv->levels[p->fts_level],
					  &chunk);
		while (error == 0 && chunk != nullptr);
		if (error != 0)
			(void)poplevel(sp);
		return error;
	}
	if (!ispushed(priv, p))
		error = pushlevel(sp, p);
	else if (!priv->levels[p->fts_level].nameonly ||
		 priv->levels[p->fts_level].children == nullptr)
		return 0;
	if (error == 0) {
		error = readchildren(sp, &priv->levels[p->fts_level], false);
		// The parent is still open, so this pop cannot fail.
		if (error != 0)
			(void)poplevel(sp);
	}
	return error;
}

FTSENT *
fts_read(FTS *sp)
{
	FtsPrivate *priv = sp->fts_priv;

	if (priv->failure != 0)
		return fail(sp, priv->failure);
	if (!priv->started) {
		priv->started = true;
		if (priv->operands == nullptr) {
			errno = 0;
			return nullptr;
		}
		aheadschedule(sp);
		return visit(sp, priv->operands);
	}
	FTSENT *p = sp->fts_cur;
	if (p == nullptr) {
		errno = 0;
		return nullptr;
	}
	bool skip = (p->fts_flags & FLAG_SKIP) != 0;
	p->fts_flags &= ~FLAG_SKIP;
	if (p->fts_info == FTS_D) {
		if ((p->fts_flags & FLAG_UNREAD) != 0) {
			p->fts_flags &= ~FLAG_UNREAD;
			p->fts_info = FTS_DNR;
			return p;
		}
		if (skip) {
			releaseentry(priv, p);
			return ispushed(priv, p) ? leave(sp) : postorder(sp, p);
		}
		int error = enter(sp, p);
		if (error != 0)
			return unreadable(sp, p, error);
		FTSENT *first = acted(sp, priv->levels[p->fts_level].children);
		return first != nullptr ? visit(sp, first) : leave(sp);
	}
	if (FTSENT *next = acted(sp, p->fts_link); next != nullptr)
		return visit(sp, next);
	if (p->fts_level == 0) {
		sp->fts_cur = nullptr;
		errno = 0;
		return nullptr;
	}
	// The last child of the deepest directory.
	return leave(sp);
}

FTSENT *
fts_children(FTS *sp, int options)
{
	FtsPrivate *priv = sp->fts_priv;

	if ((options & ~FTS_NAMEONLY) != 0) {
		errno = EINVAL;
		return nullptr;
	}
	if (priv->failure != 0)
		return fail(sp, priv->failure);
	if (!priv->started) {
		sp->fts_child = priv->operands;
		errno = 0;
		return priv->operands;
	}
	FTSENT *p = sp->fts_cur;
	sp->fts_child = nullptr;
	if (p == nullptr || p->fts_info != FTS_D) {
		errno = 0;
		return nullptr;
	}
	p->fts_flags &= ~FLAG_UNREAD;
	int error = 0;
	if (!ispushed(priv, p))
		error = pushlevel(sp, p);
	if (error == 0) {
		error = readchildren(sp, &priv->levels[p->fts_level],
				     (options & FTS_NAMEONLY) != 0);
		// The parent is still open, so this pop cannot fail.
		if (error != 0)
			(void)poplevel(sp);
	}
	if (error == NOROOM)
		return fail(sp, ENOMEM);
	if (error != 0) {
		p->fts_flags |= FLAG_UNREAD;
		p->fts_errno = error;
		errno = error;
		return nullptr;
	}
	const TreeLevel *lv = &priv->levels[p->fts_level];
	sp->fts_child = lv->keeptail != nullptr ? priv->streamhead
						: lv->children;
	errno = 0;
	return sp->fts_child;
}

FTSENT *
fts_more(FTS *sp)
{
	FtsPrivate *priv = sp->fts_priv;
	FTSENT *p = sp->fts_cur, *chunk;

	if (priv->failure != 0)
		return fail(sp, priv->failure);
	sp->fts_child = nullptr;
	if (p == nullptr || p->fts_info != FTS_D || !ispushed(priv, p) ||
	    !priv->levels[p->fts_level].streaming) {
		errno = 0;
		return nullptr;
	}
	int error = readchunk(sp, &priv->levels[p->fts_level], &chunk);
	if (error != 0) {
		// As when the first read fails: nothing of it is entered,
		// and fts_read returns it as unreadable.
		(void)poplevel(sp);
		if (error == NOROOM)
			return fail(sp, ENOMEM);
		p->fts_flags |= FLAG_UNREAD;
		p->fts_errno = error;
		errno = error;
		return nullptr;
	}
	sp->fts_child = chunk;
	errno = 0;
	return chunk;
}

bool
fts_partial(const FTS *sp)
{
	return sp->fts_priv->partial;
}

int
fts_set(FTS *, FTSENT *p, int instr)
{
	if (instr != 0 && instr != FTS_NOINSTR && instr != FTS_SKIP) {
		errno = EINVAL;
		return -1;
	}
	if (instr == FTS_SKIP)
		p->fts_flags |= FLAG_SKIP;
	else
		p->fts_flags &= ~FLAG_SKIP;
	return 0;
}

void
fts_depthlimit(FTS *sp, int level)
{
	sp->fts_priv->maxlevel = level;
}

int
fts_close(FTS *sp)
{
	FtsPrivate *priv = sp->fts_priv;

	// The read-ahead's threads first: nothing of theirs outlives the walk.
	aheadclose(sp);
	if (sp->fts_cur != nullptr)
		releaseentry(priv, sp->fts_cur);
	if (priv->taken != nullptr)
		aheadfree(priv->taken);
	int rc = closelevels(sp);

	arenafree(&priv->operandarena);
	free(priv->path);
	free(priv->dents);
	free(priv->sortbuf);
	free(priv);
	free(sp);
	return rc;
}

const ChildLists *
fts_lists(const FTSENT *p)
{
	if ((p->fts_flags & FLAG_LISTED) == 0)
		return nullptr;
	const ChildLists *l;
	memcpy(&l, reinterpret_cast<const char *>(p->fts_statp) +
		       sizeof(FileStatus),
	       sizeof(l));
	return l;
}

int
fts_entryfd(const FTSENT *p)
{
	return p->fts_level <= 0 ? AT_FDCWD : p->fts_parent->fts_dirfd;
}
