// Per-entry queries on worker threads: one pool of threads for the process,
// and the one policy that decides how many of them a batch of queries gets.
// The walker's status queries and the long format's attribute lists both go
// through it; the answers are those of the plain calls either way.
#pragma once

#include <cstddef>

// The most threads a batch gets beside the caller's own; per-thread state is
// sized by it.
constexpr int POOL_MAX = 63;

// The CPUs this process may run on: its affinity mask, bounded by the cgroup
// v2 "cpu.max" quota of its cgroup and of each cgroup above it (a quota of
// 1.5 CPUs allows one). At least one. Read once, at the first call.
int usablecpus(void);

// The same from a count of CPUs in the affinity mask, the process's cgroup
// file ("/proc/self/cgroup") and the cgroup v2 mount ("/sys/fs/cgroup");
// missing or unreadable files set no bound.
int usablecpusfrom(int maskcpus, const char *cgroupfile, const char *cgroupfs);

// Whether probe queries that took ns nanoseconds in all are slower than a
// local file system with its metadata cached answers.
bool poolslow(size_t probe, long long ns);

// poolworkers for this process's usable CPUs, counted only where the
// answer depends on them: counting reads the affinity mask and the
// cgroups' quotas, which a small listing has no use for.
int poolworkersfor(size_t n, bool slow);

// The threads beside the caller's that a batch of n queries gets, on a
// machine of cpus usable CPUs, on a file system found slow or not. Slow
// queries are waits, so they get threads on one CPU too.
int poolworkers(int cpus, size_t n, bool slow);

// The pieces a sort of n items is cut into, to be sorted at once on the
// pool's threads: a power of two, 1 for the caller's sort alone. Cheap
// comparisons (of bytes) need larger batches to pay for the threads.
size_t poolsortpieces(int cpus, size_t n, bool cheap);

// poolsortpieces for this process's usable CPUs, counted only for a sort
// large enough to be cut.
size_t poolsortpiecesfor(size_t n, bool cheap);

// Below this many items a sort is the caller's alone: one by collation or
// by the listing's comparison, and one by bytes.
constexpr size_t POOL_SORT_MIN = 16384;
constexpr size_t POOL_SORT_MIN_CHEAP = 262144;

// Indices a thread claims at a time from a batch whose first queries were
// slow or not.
size_t poolgrain(bool slow);

// Below this many entries a batch of cached local queries gets no threads.
constexpr size_t POOL_LOCAL_MIN = 32768;

// The most queries the caller makes itself and times on a file system not
// yet known to be slow or fast (see fsspeed.h).
constexpr size_t POOL_PROBE = 8;

// Runs fn(ctx, i, self, fd) for every i below n, grain indices at a time,
// on the calling thread (self 0) and on up to workers threads of the pool
// (self 1 to workers); returns when every call has returned. Threads that
// cannot be made leave their share to the others. The calls are relative
// to dirfd, a directory descriptor or AT_FDCWD: fd is dirfd on the calling
// thread; on the others it is AT_FDCWD, each having a working directory of
// its own, made dirfd's (or the process's) for this run, else a descriptor
// of dirfd's directory of their own, else dirfd. In a process with threads
// the kernel counts every use of a descriptor, and CPUs that share one
// contend for the count; a working directory it does not count.
void poolrun(int workers, size_t n, size_t grain, int dirfd,
	     void (*fn)(void *ctx, size_t i, int self, int fd), void *ctx);

// Tests force the threads (POOL_ALWAYS: POOL_TEST_WORKERS for every batch,
// without probing) or the plain calls, and set poolslowns to 0 to take every
// probe for slow.
enum PoolMode { POOL_AUTO, POOL_ALWAYS, POOL_NEVER };
extern PoolMode poolmode;
extern long poolslowns;
constexpr int POOL_TEST_WORKERS = 4;

// The threads made so far; they are kept for the process.
int poolthreads(void);
