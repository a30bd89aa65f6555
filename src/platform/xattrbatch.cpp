// The attribute lists of a batch, answered on worker threads ahead of the
// thread that lists. The entries go out in two windows, the one being
// consumed and the next; when the lister leaves a window, the window is
// named afresh from the source. Each worker keeps the names it found in
// arenas of its own per window, so an answer costs no allocation and a
// batch of a million entries holds two windows' answers at a time.
#include "platform/xattr.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <unistd.h>
#include <sys/mman.h>

#include "platform/xattr_impl.h"

XattrBatchMode xattrbatchmode = XBATCH_AUTO;
long xattrslowns = 50000;
size_t xattrbatchhits;

static_assert(XBATCH_MIN <= XBATCH_WINDOW, "the first window decides");
static_assert(XBATCH_FEW <= XBATCH_MANY, "the slow case takes more");

// Entries one claim takes at most: few enough that the last claims of a
// batch spread over the workers, enough that workers rarely meet at the lock
// and never share a cache line of answers.
constexpr size_t CLAIM_MAX = 16;
// The lister checks an answer this many times before it sleeps for it: on
// local files the answer is a few microseconds away, and sleeping at once
// made a listing of 100,000 entries a third slower.
constexpr int SPINS = 200;
// A worker's stack holds its list buffer and the fallback path.
constexpr size_t STACKSIZE = 512 * 1024;
// Chunks are mapped, not allocated: a worker's first malloc would give it
// an arena of its own, and with many workers those add up.
constexpr size_t CHUNK_FIRST = 16 * 1024;
constexpr size_t CHUNK_MAX = 256 * 1024;

// An entry is taken by whichever thread first moves it from ITEM_PENDING to
// ITEM_TAKEN: the worker that claimed it, or the lister when it reaches the
// entry first and would otherwise wait.
enum { ITEM_PENDING, ITEM_TAKEN, ITEM_LISTED, ITEM_FAILED, ITEM_ASKAGAIN };

// One entry of a window and, once a worker has answered it, the answer.
struct Item {
	const char *name;
	const char *names; // in the answering worker's arena
	int dirfd;
	std::atomic<int> state;
	int error; // errno of ITEM_FAILED
	int count;
	uint32_t length;
	unsigned acls;
	bool link;	    // its target is read too
	const char *target; // in the answering worker's arena
	ssize_t targetlen;  // or -1, with errno in targeterror
	int targeterror;
};

struct Chunk {
	Chunk *next;
	size_t size, used; // bytes of the mapping, with this header
};

struct Window {
	Item items[XBATCH_WINDOW];
	size_t n;     // entries named; under lock while workers may look
	size_t next;  // the first entry no thread has claimed; under lock
	uint64_t seq; // windows are answered in this order
	int holders;  // workers with a claim here; under lock
	Chunk *chunks[XBATCH_MANY]; // each worker's names, written by it alone
};

static Window windows[2];

// Shared with the workers: under lock unless atomic.
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t workcv = PTHREAD_COND_INITIALIZER; // entries to claim
static pthread_cond_t donecv = PTHREAD_COND_INITIALIZER; // answers, or idle
static int active;    // workers numbered below this claim entries
static int busy;      // workers with a claim
static bool endwaits; // the lister waits for claims to be given back
static bool stopping; // the process is exiting
static std::atomic<bool> listerwaits; // the lister sleeps for an answer
static std::atomic<bool> quitting;    // exiting: leave claims unanswered

// The lister's own; workers never look.
static int workers; // threads made
static bool setup;
static struct {
	XattrSource source;
	void *cookie;
	bool on;	 // answers come through the windows
	bool more;	 // the source may name more entries
	bool threaded;	 // workers answer entries
	bool probing;	 // the first entries are being timed
	int cur;	 // the window answers come from
	size_t at;	 // its next entry
	size_t probeend; // the lister's own entries at the start
	long long probens;
	uint64_t seq;
	const Item *last; // answered by a worker, for xattrbatchtarget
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

// Empties a window's arenas, keeping each worker's newest chunk with all
// when the window is named again.
static void
clearchunks(Window *w, bool all)
{
	for (Chunk *&head : w->chunks) {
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

// Answers entry i of w on worker self.
static void
answer(Window *w, size_t i, int self, char *buf)
{
	Item *it = &w->items[i];
	XattrList l;
	int state = ITEM_PENDING;

	if (!it->state.compare_exchange_strong(state, ITEM_TAKEN))
		return;
	state = ITEM_LISTED;
	if (listxattrinto(it->dirfd, it->name, buf, &l) != 0) {
		it->error = errno;
		state = ITEM_FAILED;
	} else if (l.length > 0) {
		char *to = keep(&w->chunks[self], l.length);

		// Out of memory here, the lister asks again and fails as
		// the plain path would.
		if (to == nullptr)
			state = ITEM_ASKAGAIN;
		else
			it->names =
			    static_cast<char *>(memcpy(to, l.names, l.length));
	}
	it->length = uint32_t(l.length);
	it->count = l.count;
	it->acls = l.acls;
	// On a slow file system a link's target costs as much as its list:
	// read here, it is waited for in parallel too.
	if (it->link && state != ITEM_ASKAGAIN) {
		char target[XATTR_TARGETMAX];
		ssize_t n = readlinkat(it->dirfd, it->name, target,
				       sizeof(target));
		char *to = n > 0 ? keep(&w->chunks[self], size_t(n)) : nullptr;

		if (n > 0 && to == nullptr) {
			state = ITEM_ASKAGAIN;
		} else {
			it->targeterror = n < 0 ? errno : 0;
			it->targetlen = n;
			if (n > 0)
				it->target = static_cast<char *>(
				    memcpy(to, target, size_t(n)));
		}
	}
	// The store and the load below pair with the lister's in waitfor:
	// either it sees the answer or this sees it waiting.
	it->state.store(state);
	if (listerwaits.load()) {
		pthread_mutex_lock(&lock);
		pthread_cond_broadcast(&donecv);
		pthread_mutex_unlock(&lock);
	}
}

// The window whose entries self is to claim next, or null.
static Window *
claimable(int self)
{
	Window *w = nullptr;

	if (stopping || self >= active)
		return nullptr;
	for (Window &c : windows)
		if (c.next < c.n && (w == nullptr || c.seq < w->seq))
			w = &c;
	return w;
}

static void *
workermain(void *arg)
{
	int self = int(intptr_t(arg));
	char buf[XATTR_LISTMAX];

	pthread_mutex_lock(&lock);
	for (;;) {
		Window *w = claimable(self);

		if (w == nullptr) {
			pthread_cond_wait(&workcv, &lock);
			continue;
		}
		size_t first = w->next,
		       take = (w->n - first) / size_t(2 * active);

		take = take < 1 ? 1 : take > CLAIM_MAX ? CLAIM_MAX : take;
		w->next = first + take;
		w->holders++;
		busy++;
		pthread_mutex_unlock(&lock);
		for (size_t i = first; i < first + take; i++) {
			if (quitting.load(std::memory_order_relaxed))
				break;
			answer(w, i, self, buf);
		}
		pthread_mutex_lock(&lock);
		w->holders--;
		if (--busy == 0 && stopping)
			pthread_cond_broadcast(&donecv);
		if (endwaits)
			pthread_cond_broadcast(&donecv);
	}
	return nullptr;
}

// At exit no worker may still be at work: a fatal error can end the
// process in the middle of a batch.
static void
stopworkers(void)
{
	quitting.store(true, std::memory_order_relaxed);
	pthread_mutex_lock(&lock);
	stopping = true;
	while (busy > 0)
		pthread_cond_wait(&donecv, &lock);
	pthread_mutex_unlock(&lock);
}

// A child of fork has no workers, whatever the parent had.
static void
forgetworkers(void)
{
	pthread_mutex_init(&lock, nullptr);
	pthread_cond_init(&workcv, nullptr);
	pthread_cond_init(&donecv, nullptr);
	workers = active = busy = 0;
	for (Window &w : windows)
		w.holders = 0;
	endwaits = stopping = false;
	listerwaits.store(false);
	run.on = run.threaded = false;
	for (Window &w : windows)
		w.n = w.next = 0;
}

// Makes workers up to want; false when there are none at all. A refused
// thread is not an error: fewer workers, or none, answer the same.
static bool
spawn(int want)
{
	if (!setup) {
		setup = true;
		atexit(stopworkers);
		pthread_atfork(nullptr, nullptr, forgetworkers);
	}
	if (workers < want) {
		pthread_attr_t attr;
		sigset_t all, old;

		if (pthread_attr_init(&attr) != 0)
			return workers > 0;
		pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
		pthread_attr_setstacksize(&attr, STACKSIZE);
		// Signals are the main thread's: the colour reset runs there.
		sigfillset(&all);
		pthread_sigmask(SIG_SETMASK, &all, &old);
		while (workers < want) {
			pthread_t t;

			if (pthread_create(&t, &attr, workermain,
					   reinterpret_cast<void *>(
					       intptr_t(workers))) != 0)
				break;
			workers++;
		}
		pthread_sigmask(SIG_SETMASK, &old, nullptr);
		pthread_attr_destroy(&attr);
	}
	pthread_mutex_lock(&lock);
	active = want < workers ? want : workers;
	pthread_cond_broadcast(&workcv);
	pthread_mutex_unlock(&lock);
	return workers > 0;
}

// Names up to a window of entries from the source; the window must be out
// of the workers' reach (nothing left to claim).
static size_t
fillwindow(Window *w)
{
	size_t n = 0;
	XattrQuery q;

	while (run.more && n < XBATCH_WINDOW) {
		if (!run.source(run.cookie, &q)) {
			run.more = false;
			break;
		}
		Item *it = &w->items[n++];
		it->dirfd = q.dirfd;
		it->name = q.name;
		it->names = noname;
		it->link = q.link;
		it->target = noname;
		it->targetlen = 0;
		it->targeterror = 0;
		it->state.store(ITEM_PENDING, std::memory_order_relaxed);
	}
	return n;
}

// Hands entries from first to n of w to the workers; with first n, none.
static void
publish(Window *w, size_t first, size_t n)
{
	pthread_mutex_lock(&lock);
	w->seq = run.seq++;
	w->next = first;
	w->n = n;
	if (first < n)
		pthread_cond_broadcast(&workcv);
	pthread_mutex_unlock(&lock);
}

// Puts workers (want of them) on the first window from entry first on, and
// on the next window; false when no thread could be made.
static bool
startworkers(int want, size_t first, size_t n)
{
	if (!spawn(want))
		return false;
	run.threaded = true;
	publish(&windows[0], first, n);
	if (run.more) {
		size_t m = fillwindow(&windows[1]);

		if (m > 0)
			publish(&windows[1], 0, m);
	}
	return true;
}

void
xattrbatchbegin(XattrSource source, void *cookie)
{
	xattrbatchend();
	if (xattrbatchmode == XBATCH_NEVER)
		return;
	run.source = source;
	run.cookie = cookie;
	run.more = true;
	size_t n = fillwindow(&windows[0]);

	if (n == 0)
		return;
	// Until they are published, the first window's entries are the
	// lister's: under a probe it answers them itself.
	publish(&windows[0], n, n);
	if (xattrbatchmode == XBATCH_ALWAYS) {
		run.on = startworkers(XBATCH_MANY, 0, n);
	} else if (n > 2 * XBATCH_PROBE) {
		run.on = true;
		run.probing = true;
		run.probeend = XBATCH_PROBE;
		if (n >= XBATCH_MIN)
			run.on = startworkers(XBATCH_FEW, XBATCH_PROBE, n);
	}
}

// The lister has taken the last answer of the current window: it moves to
// the next, and the one it leaves is named afresh. False at the end.
static bool
nextwindow(void)
{
	Window *left = &windows[run.cur], *next = &windows[1 - run.cur];

	if (!run.threaded || next->n == 0)
		return false;
	// A worker can still hold a claim on entries the lister has taken
	// itself; it gives the claim back as soon as it finds them taken.
	pthread_mutex_lock(&lock);
	left->n = left->next;
	endwaits = true;
	while (left->holders > 0)
		pthread_cond_wait(&donecv, &lock);
	endwaits = false;
	left->n = left->next = 0;
	pthread_mutex_unlock(&lock);
	clearchunks(left, false);
	run.cur = 1 - run.cur;
	run.at = 0;
	size_t n = fillwindow(left);
	if (n > 0)
		publish(left, 0, n);
	return true;
}

// The answer of it, taken by a worker: the query is under way.
static int
waitfor(Item *it)
{
	int state;

	for (int i = 0; i < SPINS; i++) {
		if ((state = it->state.load()) != ITEM_TAKEN)
			return state;
#if defined(__x86_64__)
		__builtin_ia32_pause();
#elif defined(__aarch64__)
		__asm__ __volatile__("yield");
#endif
	}
	pthread_mutex_lock(&lock);
	listerwaits.store(true);
	while ((state = it->state.load()) == ITEM_TAKEN)
		pthread_cond_wait(&donecv, &lock);
	listerwaits.store(false);
	pthread_mutex_unlock(&lock);
	return state;
}

static long long
elapsed(const struct timespec *start)
{
	struct timespec now;

	clock_gettime(CLOCK_MONOTONIC, &now);
	return (now.tv_sec - start->tv_sec) * 1000000000LL +
	       (now.tv_nsec - start->tv_nsec);
}

// One of the first entries, answered by the lister and timed: after the
// last of them, slow lists bring many workers, or some at all.
static int
probe(int dirfd, const char *name, XattrList *list)
{
	struct timespec start;

	clock_gettime(CLOCK_MONOTONIC, &start);
	int r = listxattrat(dirfd, name, list);
	int saved = errno;

	run.probens += elapsed(&start);
	if (run.at == run.probeend) {
		bool slow = run.probens > (long long)run.probeend * xattrslowns;

		run.probing = false;
		if (run.threaded) {
			if (slow)
				spawn(XBATCH_MANY);
		} else if (!slow || !startworkers(XBATCH_MANY, run.probeend,
						  windows[0].n)) {
			run.on = false;
		}
	}
	errno = saved;
	return r;
}

int
xattrbatchlist(int dirfd, const char *name, XattrList *list)
{
	run.last = nullptr;
	if (!run.on)
		return listxattrat(dirfd, name, list);
	if (run.at == windows[run.cur].n && !nextwindow()) {
		run.on = false;
		return listxattrat(dirfd, name, list);
	}
	Item *it = &windows[run.cur].items[run.at];

	if (it->dirfd != dirfd || it->name != name)
		return listxattrat(dirfd, name, list);
	run.at++;
	xattrbatchhits++;
	if (run.probing)
		return probe(dirfd, name, list);

	int state = ITEM_PENDING;

	// Not started yet: asking is quicker than waiting for a worker.
	if (it->state.compare_exchange_strong(state, ITEM_TAKEN))
		return listxattrat(dirfd, name, list);
	if (state == ITEM_TAKEN)
		state = waitfor(it);

	list->names = it->names;
	list->length = it->length;
	list->count = it->count;
	list->acls = it->acls;
	if (state == ITEM_ASKAGAIN)
		return listxattrat(dirfd, name, list);
	run.last = it;
	if (state == ITEM_LISTED)
		return 0;
	list->names = noname;
	list->length = 0;
	list->count = 0;
	list->acls = 0;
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
	pthread_mutex_lock(&lock);
	// Whatever is left unclaimed stays so; what is claimed is finished
	// before the entries go.
	for (Window &w : windows)
		w.n = w.next;
	endwaits = true;
	while (busy > 0)
		pthread_cond_wait(&donecv, &lock);
	endwaits = false;
	for (Window &w : windows)
		w.n = w.next = 0;
	pthread_mutex_unlock(&lock);
	if (run.threaded) {
		for (Window &w : windows)
			clearchunks(&w, true);
	}
	uint64_t seq = run.seq;

	run = {};
	run.seq = seq;
}

int
xattrworkers(void)
{
	return workers;
}
