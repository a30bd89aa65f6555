// The attribute lists of a batch, answered a window at a time on the query
// pool before the lister takes them. The lister names a window of entries
// from the source, the pool answers all of them (the lister's thread among
// its threads), and the lister then takes the answers in order; when it
// leaves the window the next one is named. Each thread keeps the names it
// found in chunks of its own, emptied with the window, so an answer costs
// no allocation and a batch of a million entries holds one window's answers
// at a time.
#include "platform/xattr.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/pool.h"
#include "platform/xattr_impl.h"

size_t xattrbatchhits;

// Chunks are mapped, not allocated: a worker's first malloc would give it
// an arena of its own, and with many workers those add up.
constexpr size_t CHUNK_FIRST = 16 * 1024;
constexpr size_t CHUNK_MAX = 256 * 1024;

// One entry of the window and, once answered, its answer.
struct Item {
	const char *name;
	const char *names; // in the answering thread's chunks
	int dirfd;
	int error; // errno of a failed list, or 0
	int count;
	uint32_t length;
	unsigned acls;
	bool link;	    // its target is read too
	bool askagain;	    // no room for the answer: the lister asks itself
	const char *target; // in the answering thread's chunks
	ssize_t targetlen;  // or -1, with errno in targeterror
	int targeterror;
};

struct Chunk {
	Chunk *next;
	size_t size, used; // bytes of the mapping, with this header
};

static Item items[XBATCH_WINDOW];
static Chunk *chunks[POOL_MAX + 1]; // each thread's, written by it alone

// The lister's own; the pool's threads see only the window's items.
static struct {
	XattrSource source;
	void *cookie;
	bool on;      // answers come through the window
	bool more;    // the source may name more entries
	bool probing; // the first entries are being asked and timed
	int workers;  // threads beside the lister's for the next windows
	size_t grain;
	size_t n;  // entries in the window
	size_t at; // the next one to take
	struct timespec probestart;
	const Item *last; // answered through the window, for xattrbatchtarget
} run;

static const char noname[] = "";

static char *
keep(Chunk **head, size_t n)
{
	Chunk *c = *head;

	if (c == nullptr || c->size - c->used < n) {
		size_t size = c == nullptr		? CHUNK_FIRST
			      : c->size * 2 < CHUNK_MAX ? c->size * 2
							: CHUNK_MAX;
		// A list is at most XATTR_LISTMAX bytes, a few pages.
		while (size < sizeof(Chunk) + n)
			size *= 2;
		void *m = mmap(nullptr, size, PROT_READ | PROT_WRITE,
			       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		if (m == MAP_FAILED)
			return nullptr;
		c = static_cast<Chunk *>(m);
		c->next = *head;
		c->size = size;
		c->used = sizeof(Chunk);
		*head = c;
	}
	char *at = reinterpret_cast<char *>(c) + c->used;
	c->used += n;
	return at;
}

// Empties every thread's chunks, keeping each one's newest unless all.
static void
clearchunks(bool all)
{
	for (Chunk *&head : chunks) {
		Chunk *c = head;

		if (c != nullptr && !all) {
			c->used = sizeof(Chunk);
			c = c->next;
			head->next = nullptr;
		} else {
			head = nullptr;
		}
		while (c != nullptr) {
			Chunk *next = c->next;

			munmap(c, c->size);
			c = next;
		}
	}
}

// Answers item i on thread self of the pool, which reaches the window's
// first directory as batchfd.
static void
answer(size_t i, int self, int windowfd, int batchfd)
{
	char buf[XATTR_LISTMAX];
	Item *it = &items[i];
	int dirfd = it->dirfd == windowfd ? batchfd : it->dirfd;
	XattrList l;

	if (listxattrinto(dirfd, it->name, buf, &l) != 0) {
		it->error = errno;
		l = XattrList{noname, 0, 0, 0};
	} else if (l.length > 0) {
		char *to = keep(&chunks[self], l.length);

		// Out of memory here, the lister asks again and fails as
		// the plain path would.
		if (to == nullptr) {
			it->askagain = true;
			return;
		}
		it->names = static_cast<char *>(memcpy(to, l.names, l.length));
	}
	it->length = uint32_t(l.length);
	it->count = l.count;
	it->acls = l.acls;
	// On a slow file system a link's target costs as much as its list:
	// read here, it is waited for in parallel too.
	if (it->link) {
		char target[XATTR_TARGETMAX];
		ssize_t n = readlinkat(dirfd, it->name, target, sizeof(target));
		char *to = n > 0 ? keep(&chunks[self], size_t(n)) : nullptr;

		if (n > 0 && to == nullptr) {
			it->askagain = true;
			return;
		}
		it->targeterror = n < 0 ? errno : 0;
		it->targetlen = n;
		if (n > 0)
			it->target =
			    static_cast<char *>(memcpy(to, target, size_t(n)));
	}
}

// Names up to a window of entries from the source.
static size_t
fillwindow(void)
{
	size_t n = 0;
	XattrQuery q;

	while (run.more && n < XBATCH_WINDOW) {
		if (!run.source(run.cookie, &q)) {
			run.more = false;
			break;
		}
		Item *it = &items[n++];
		*it = Item{};
		it->dirfd = q.dirfd;
		it->name = q.name;
		it->names = noname;
		it->link = q.link;
		it->target = noname;
	}
	return n;
}

// Answers the window's entries from first on.
static void
answerwindow(size_t first)
{
	struct Rest {
		size_t first;
		int dirfd;
	} rest{first, items[first].dirfd};

	poolrun(run.workers, run.n - first, run.grain, rest.dirfd,
		[](void *ctx, size_t i, int self, int fd) {
			const Rest *r = static_cast<const Rest *>(ctx);

			answer(r->first + i, self, r->dirfd, fd);
		},
		&rest);
}

void
xattrbatchbegin(XattrSource source, void *cookie)
{
	xattrbatchend();
	// Where no batch could have threads (one CPU), nothing is timed.
	if (poolworkers(usablecpus(), SIZE_MAX, true) == 0)
		return;
	run.source = source;
	run.cookie = cookie;
	run.more = true;
	run.n = fillwindow();
	run.at = 0;
	size_t n = run.more ? XBATCH_WINDOW + 1 : run.n;
	if (n <= 2 * POOL_PROBE) {
		// Too few to time: either always to the threads, or never.
		run.workers = poolworkers(usablecpus(), n, false);
		run.grain = poolgrain(false);
		run.on = run.workers > 0;
		if (run.on)
			answerwindow(0);
		return;
	}
	// The lister asks the first few itself, timed, and the policy then
	// decides from the time and the batch's size.
	run.on = true;
	run.probing = true;
	clock_gettime(CLOCK_MONOTONIC, &run.probestart);
}

// After the probe: the rest of the window goes to the pool, or the batch
// is left to plain queries.
static void
endprobe(void)
{
	struct timespec now;

	clock_gettime(CLOCK_MONOTONIC, &now);
	long long ns = (now.tv_sec - run.probestart.tv_sec) * 1000000000LL +
		       (now.tv_nsec - run.probestart.tv_nsec);
	bool slow = poolslow(POOL_PROBE, ns);
	size_t n = run.more ? XBATCH_WINDOW + 1 : run.n;

	run.probing = false;
	run.workers = poolworkers(usablecpus(), n, slow);
	run.grain = poolgrain(slow);
	if (run.workers == 0)
		run.on = false;
	else
		answerwindow(run.at);
}

// The lister has taken the last answer of the window: the next window is
// named and answered. False at the end of the batch.
static bool
nextwindow(void)
{
	if (!run.more)
		return false;
	clearchunks(false);
	run.n = fillwindow();
	run.at = 0;
	if (run.n == 0)
		return false;
	answerwindow(0);
	return true;
}

int
xattrbatchlist(int dirfd, const char *name, XattrList *list)
{
	run.last = nullptr;
	if (!run.on)
		return listxattrat(dirfd, name, list);
	if (run.at == run.n && !nextwindow()) {
		run.on = false;
		return listxattrat(dirfd, name, list);
	}
	Item *it = &items[run.at];

	if (it->dirfd != dirfd || it->name != name)
		return listxattrat(dirfd, name, list);
	run.at++;
	xattrbatchhits++;
	if (run.probing) {
		int r = listxattrat(dirfd, name, list);
		int saved = errno;

		if (run.at == POOL_PROBE)
			endprobe();
		errno = saved;
		return r;
	}
	if (it->askagain)
		return listxattrat(dirfd, name, list);
	run.last = it;
	if (it->error == 0) {
		list->names = it->names;
		list->length = it->length;
		list->count = it->count;
		list->acls = it->acls;
		return 0;
	}
	*list = XattrList{noname, 0, 0, 0};
	errno = it->error;
	return -1;
}

ssize_t
xattrbatchtarget(int dirfd, const char *name, char *buf, size_t size)
{
	const Item *it = run.last;

	if (it == nullptr || !it->link || it->dirfd != dirfd ||
	    it->name != name || size > XATTR_TARGETMAX)
		return readlinkat(dirfd, name, buf, size);
	if (it->targetlen < 0) {
		errno = it->targeterror;
		return -1;
	}
	size_t n = size_t(it->targetlen) < size ? size_t(it->targetlen) : size;
	memcpy(buf, it->target, n);
	return ssize_t(n);
}

void
xattrbatchend(void)
{
	if (run.workers > 0)
		clearchunks(true);
	run = {};
}
