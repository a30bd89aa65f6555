// The pool of query threads and the policy that sizes it for a batch.
//
// A batch is split by index among the caller and the workers, a few indices
// per claim, so that a worker the scheduler leaves waiting (a busy machine)
// holds up nothing but its last claim. Nothing spins: the workers sleep on
// a condition variable between batches and the caller sleeps while the last
// claims finish.
#include "platform/pool.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

PoolMode poolmode = POOL_AUTO;
long poolslowns = 50000;

// The policy: see POLICY in poolworkers.
constexpr int LOCAL_WORKERS = 3;
constexpr int SLOW_WORKERS = POOL_MAX;
constexpr size_t LOCAL_GRAIN = 256;
constexpr size_t TEST_GRAIN = 16;
constexpr size_t SORT_PIECES = 8;

// A worker's stack holds an attribute-list buffer and a fallback path.
constexpr size_t STACKSIZE = 512 * 1024;

struct Job {
	void (*fn)(void *, size_t, int, int);
	void *ctx;
	size_t n, grain;
	int dirfd;
	int enter; // the directory the workers enter: dirfd's, or -1
	// The first index no thread has claimed, on a cache line of its own:
	// every claim writes it, and the fields above are read by every call.
	alignas(64) std::atomic<size_t> next;
};

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t workcv = PTHREAD_COND_INITIALIZER;
static pthread_cond_t donecv = PTHREAD_COND_INITIALIZER;
// Under lock: the batch being run (null between batches), the workers that
// may join it, and those that have.
static Job *job;
static uint64_t generation;
static int allowed;
static int inside;
// The caller's own.
static int threads;
static bool forksafe;

static void
claim(Job *j, int self, int fd)
{
	// Held in registers, so that no call reads the batch again.
	void (*fn)(void *, size_t, int, int) = j->fn;
	void *ctx = j->ctx;
	size_t n = j->n, grain = j->grain;

	for (;;) {
		size_t i = j->next.fetch_add(grain, std::memory_order_relaxed);

		if (i >= n)
			return;
		size_t end = n - i < grain ? n : i + grain;
		for (; i < end; i++)
			fn(ctx, i, self, fd);
	}
}

static void *
workermain(void *arg)
{
	int self = int(intptr_t(arg));
	uint64_t seen = 0;
	// A working directory of its own, so that it can enter each batch's
	// directory: a lookup relative to a descriptor makes the kernel count
	// a reference to it in a process with threads, on every call, and one
	// from the working directory does not.
	bool owncwd = unshare(CLONE_FS) == 0;

	pthread_mutex_lock(&lock);
	for (;;) {
		if (job == nullptr || generation == seen || self > allowed) {
			pthread_cond_wait(&workcv, &lock);
			continue;
		}
		// Joined under the lock, so the caller cannot end the batch
		// before this worker has left it.
		seen = generation;
		Job *j = job;
		inside++;
		pthread_mutex_unlock(&lock);
		// From its own working directory, the batch's, a lookup
		// takes no descriptor. Else a path-only descriptor of its own,
		// which needs no permission beyond what the shared one had and
		// is used only as a base. A worker whose working directory is
		// not the process's leaves a batch relative to that to the
		// others.
		int own = -1, fd = j->dirfd;
		bool there = true;
		if (owncwd && j->enter >= 0 && fchdir(j->enter) == 0)
			fd = AT_FDCWD;
		else if (owncwd && j->dirfd == AT_FDCWD)
			there = false;
		else if (j->dirfd >= 0 &&
			 (own = openat(j->dirfd, ".",
				       O_PATH | O_DIRECTORY | O_CLOEXEC)) >= 0)
			fd = own;
		if (there)
			claim(j, self, fd);
		if (own >= 0)
			close(own);
		pthread_mutex_lock(&lock);
		if (--inside == 0)
			pthread_cond_signal(&donecv);
	}
	return nullptr;
}

// A child of fork has no workers, whatever the parent had.
static void
forgetthreads(void)
{
	pthread_mutex_init(&lock, nullptr);
	pthread_cond_init(&workcv, nullptr);
	pthread_cond_init(&donecv, nullptr);
	job = nullptr;
	allowed = inside = threads = 0;
}

// Makes threads up to want; returns how many there are.
static int
spawn(int want)
{
	if (!forksafe) {
		forksafe = true;
		pthread_atfork(nullptr, nullptr, forgetthreads);
	}
	if (threads >= want)
		return threads;
	pthread_attr_t attr;
	sigset_t all, old;

	if (pthread_attr_init(&attr) != 0)
		return threads;
	pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
	pthread_attr_setstacksize(&attr, STACKSIZE);
	// Signals are the main thread's: the colour reset runs there.
	sigfillset(&all);
	pthread_sigmask(SIG_SETMASK, &all, &old);
	while (threads < want) {
		pthread_t t;

		if (pthread_create(&t, &attr, workermain,
				   reinterpret_cast<void *>(
				       intptr_t(threads + 1))) != 0)
			break;
		threads++;
	}
	pthread_sigmask(SIG_SETMASK, &old, nullptr);
	pthread_attr_destroy(&attr);
	return threads;
}

void
poolrun(int workers, size_t n, size_t grain, int dirfd,
	void (*fn)(void *ctx, size_t i, int self, int fd), void *ctx)
{
	Job j;

	j.fn = fn;
	j.ctx = ctx;
	j.dirfd = dirfd;
	j.n = n;
	j.grain = grain < 1 ? 1 : grain;
	j.next.store(0, std::memory_order_relaxed);
	if (workers > POOL_MAX)
		workers = POOL_MAX;
	// Fewer claims than threads: the extra ones would only wake.
	size_t claims = (n + j.grain - 1) / j.grain;
	if (claims <= 1)
		workers = 0;
	else if (size_t(workers) >= claims)
		workers = int(claims - 1);
	if (workers > 0 && spawn(workers) < workers)
		workers = threads;
	// The workers' working directories are their own: for a batch
	// relative to the process's, they enter it through a descriptor.
	int here = workers > 0 && dirfd == AT_FDCWD
			   ? open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)
			   : -1;
	j.enter = dirfd >= 0 ? dirfd : here;
	if (workers > 0) {
		pthread_mutex_lock(&lock);
		job = &j;
		generation++;
		allowed = workers;
		pthread_cond_broadcast(&workcv);
		pthread_mutex_unlock(&lock);
	}
	claim(&j, 0, dirfd);
	if (workers > 0) {
		pthread_mutex_lock(&lock);
		// A worker that has not joined yet finds no batch.
		job = nullptr;
		while (inside > 0)
			pthread_cond_wait(&donecv, &lock);
		pthread_mutex_unlock(&lock);
	}
	if (here >= 0)
		close(here);
}

int
poolthreads(void)
{
	return threads;
}

bool
poolslow(size_t probe, long long ns)
{
	return ns > (long long)probe * poolslowns;
}

size_t
poolgrain(bool slow)
{
	// Slow queries spread one by one over the many threads; cached ones
	// in long runs, whose entries each thread's CPU fetches as a stream
	// (-l on 100,000 entries: 256 a claim took 0.94 to 0.97 of the CPU
	// of 16, and 1,024 no less than 256). A claim is still about a
	// millisecond, all a worker the scheduler holds up can delay. The
	// tests' threads get small directories, so there claims stay short
	// enough to spread them over every thread.
	if (slow)
		return 1;
	return poolmode == POOL_ALWAYS ? TEST_GRAIN : LOCAL_GRAIN;
}

int
poolworkersfor(size_t n, bool slow)
{
	if (poolmode == POOL_AUTO && !slow && n < POOL_LOCAL_MIN)
		return 0;
	return poolworkers(usablecpus(), n, slow);
}

int
poolworkers(int cpus, size_t n, bool slow)
{
	switch (poolmode) {
	case POOL_NEVER:
		return 0;
	case POOL_ALWAYS:
		return POOL_TEST_WORKERS;
	default:
		break;
	}
	// POLICY. A slow file system: each query is a wait, not work, and
	// the waits overlap as far as the file system serves requests at
	// once, whatever the count of CPUs (a one-CPU virtual machine or a
	// container held to one CPU listing a network share); -l on 10,000
	// entries of a FUSE file system that waits 1 ms per request (64
	// served at once) took 13.4 s with 8 threads, 3.0 with 16, 1.6 with
	// 32, 1.1 with 48 and 0.85 s with 63, against 45 to 52 s for one
	// thread. Otherwise one CPU: the plain calls, nothing else; a thread
	// could only take turns with the caller. Cached local files: a status
	// query, attribute list and link target cost 3 to 4 µs of kernel time
	// that spread over CPUs, but every thread pays for data the caller
	// wrote and for inodes cold in its CPU's cache. On 5 idle CPUs of a
	// busy 15, medians of 9 to 15 runs against the benchmark's floor, a
	// single thread making the same calls (wall, CPU): -l on 100,000 entries with 1 thread beside the caller
	// 0.72, 1.17; 2: 0.52, 1.07; 3: 0.47, 1.12; 4: 0.44, 1.09 to 1.18;
	// colours 3: 0.50, 1.04 to 1.09; 4: 0.52, 1.17 to 1.24. At 30,000
	// entries 3 threads took 1.14 to 1.18 of the CPU for 0.56 to 0.61 of
	// the wall time, at 10,000 1.18 to 1.22 for 0.66, at 1,000 to 4,000
	// 1.3 to 1.5. Since the workers claim 256 entries at a time, enter
	// the directory and find their records uncleared (measured at
	// 5e078dd, against the floor): -l on 100,000 entries 2: 0.50, 1.12;
	// 3: 0.42, 1.10; 4: 0.38, 1.12, where the caller alone takes 1.09 of
	// the CPU; colours 2 to 4 1.12 to 1.13, alone 1.10. At 10,000
	// entries 3 threads took 1.05 to 1.12 of the CPU for 0.50 to 0.57 of
	// the wall time, alone 1.02 to 1.06, and at 2,000 and 5,000 1.03 to
	// 1.13 of the caller's own CPU. Hence threads only from
	// POOL_LOCAL_MIN entries on, and LOCAL_WORKERS of them.
	if (slow)
		return SLOW_WORKERS;
	if (cpus <= 1)
		return 0;
	if (n < POOL_LOCAL_MIN)
		return 0;
	return cpus - 1 < LOCAL_WORKERS ? cpus - 1 : LOCAL_WORKERS;
}

size_t
poolsortpiecesfor(size_t n, bool cheap)
{
	if (poolmode == POOL_AUTO &&
	    n < (cheap ? POOL_SORT_MIN_CHEAP : POOL_SORT_MIN))
		return 1;
	return poolsortpieces(usablecpus(), n, cheap);
}

size_t
poolsortpieces(int cpus, size_t n, bool cheap)
{
	// Sorting is work: it goes to other CPUs only where there are some,
	// and in pieces large enough that each thread's start and its cold
	// caches are small beside its share. -1 of 100,000 names on 5 idle
	// CPUs: by collation 0.51 of one thread's wall time for 1.02 of its
	// CPU; by bytes 0.91 for 1.11, and at 1,000,000 0.86 for 1.06.
	int most = poolmode == POOL_ALWAYS ? POOL_TEST_WORKERS + 1 : cpus;
	if (poolmode == POOL_NEVER || most < 2)
		return 1;
	if (poolmode != POOL_ALWAYS &&
	    n < (cheap ? POOL_SORT_MIN_CHEAP : POOL_SORT_MIN))
		return 1;
	size_t pieces = 1;
	while (pieces * 2 <= size_t(most) && pieces * 2 <= SORT_PIECES &&
	       n / (pieces * 2) >= 2)
		pieces *= 2;
	return pieces;
}
