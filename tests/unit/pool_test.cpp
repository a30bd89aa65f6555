// The query pool: how many threads a batch gets, from the CPUs the process
// may use (affinity mask and cgroup quotas, read from files the test
// writes), and that a batch run on them calls every index exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/fsspeed.h"
#include "platform/pool.h"
#include "tempdir.h"

namespace
{

void
write(const std::string &path, const std::string &text)
{
	FILE *f = fopen(path.c_str(), "w");

	ASSERT_NE(nullptr, f) << path;
	fputs(text.c_str(), f);
	fclose(f);
}

// A cgroup file naming /a/b and a cgroup mount whose cpu.max files hold
// the given texts (none where empty).
struct Cgroups : TempDir {
	Cgroups(const std::string &top, const std::string &a,
		const std::string &ab)
	{
		mkdir(at("fs").c_str(), 0755);
		mkdir(at("fs/a").c_str(), 0755);
		mkdir(at("fs/a/b").c_str(), 0755);
		write(at("cgroup"), "0::/a/b\n");
		if (!top.empty())
			write(at("fs/cpu.max"), top);
		if (!a.empty())
			write(at("fs/a/cpu.max"), a);
		if (!ab.empty())
			write(at("fs/a/b/cpu.max"), ab);
	}
	int cpus(int mask) const
	{
		return usablecpusfrom(mask, at("cgroup").c_str(),
				      at("fs").c_str());
	}
};

TEST(Pool, UsableCpusFromTheMaskAndTheQuotas)
{
	const struct {
		int mask;
		const char *top, *a, *ab;
		int cpus;
	} cases[] = {
	    {1, "", "", "", 1},
	    {2, "", "", "", 2},
	    {15, "", "", "max 100000\n", 15},
	    // One and a half CPUs allow one.
	    {15, "", "", "150000 100000\n", 1},
	    {15, "", "", "250000 100000\n", 2},
	    // The tightest quota on the way up bounds it, and the mask too.
	    {15, "", "300000 100000\n", "max 100000\n", 3},
	    {15, "400000 100000\n", "800000 100000\n", "", 4},
	    {2, "", "", "800000 100000\n", 2},
	    // Less than one CPU still runs on one.
	    {8, "", "", "50000 100000\n", 1},
	    {8, "", "", "garbage\n", 8},
	};
	for (const auto &c : cases) {
		Cgroups g(c.top, c.a, c.ab);
		EXPECT_EQ(c.cpus, g.cpus(c.mask))
		    << c.mask << " " << c.top << "|" << c.a << "|" << c.ab;
	}
	// A FIFO where a quota should be holds nothing up and sets no bound.
	Cgroups fifo("", "", "");
	ASSERT_EQ(0, mkfifo(fifo.at("fs/a/b/cpu.max").c_str(), 0600));
	EXPECT_EQ(6, fifo.cpus(6));
	// No cgroup file, or only the version 1 hierarchies: the mask.
	EXPECT_EQ(6, usablecpusfrom(6, "/nonexistent/cgroup", "/nonexistent"));
	Cgroups v1("", "", "150000 100000\n");
	write(v1.at("cgroup"), "3:cpu,cpuacct:/a/b\n");
	EXPECT_EQ(6, v1.cpus(6));
	EXPECT_GE(usablecpus(), 1);
}

TEST(Pool, ThreadsForABatch)
{
	const size_t big = 100000;
	Cgroups one("", "", "100000 100000\n");
	Cgroups half("", "", "150000 100000\n");

	// One CPU, a quota of one CPU and one of one and a half: no thread
	// for cached files; for a slow file system, whose queries are waits,
	// as many as on any machine.
	const struct {
		const char *what;
		int cpus;
	} narrow[] = {
	    {"one CPU", 1},
	    {"a quota of one CPU", one.cpus(15)},
	    {"a quota of one and a half", half.cpus(15)},
	};
	for (const auto &c : narrow) {
		EXPECT_EQ(1, c.cpus) << c.what;
		EXPECT_EQ(0, poolworkers(c.cpus, big, false)) << c.what;
		EXPECT_EQ(poolworkers(15, big, true),
			  poolworkers(c.cpus, big, true))
		    << c.what;
		EXPECT_GT(poolworkers(c.cpus, 100, true), 8) << c.what;
	}
	// Two CPUs: one thread beside the caller for a large batch of cached
	// files, none for a small one; many for a slow file system.
	EXPECT_EQ(1, poolworkers(2, big, false));
	EXPECT_EQ(0, poolworkers(2, POOL_LOCAL_MIN - 1, false));
	EXPECT_GT(poolworkers(2, 100, true), 8);
	// More CPUs never give fewer threads.
	for (int cpus = 2; cpus < 64; cpus++)
		EXPECT_LE(poolworkers(cpus, big, false),
			  poolworkers(cpus + 1, big, false));
	EXPECT_LE(poolworkers(64, big, false), POOL_MAX);
}

TEST(Pool, PiecesOfASort)
{
	// Sorting is work: one piece on one CPU and for small batches (larger
	// for cheap comparisons); a power of two up to the CPUs, at most
	// eight, of two items or more.
	const struct {
		int cpus;
		size_t n;
		bool cheap;
		size_t pieces;
	} rows[] = {
	    {1, 1000000, false, 1},
	    {2, POOL_SORT_MIN - 1, false, 1},
	    {2, POOL_SORT_MIN, false, 2},
	    {2, POOL_SORT_MIN, true, 1},
	    {2, POOL_SORT_MIN_CHEAP - 1, true, 1},
	    {2, POOL_SORT_MIN_CHEAP, true, 2},
	    {3, 1000000, false, 2},
	    {4, 1000000, true, 4},
	    {7, 1000000, false, 4},
	    {8, 1000000, false, 8},
	    {64, 1000000, true, 8},
	};
	for (const auto &r : rows)
		EXPECT_EQ(r.pieces, poolsortpieces(r.cpus, r.n, r.cheap))
		    << r.cpus << " CPUs, " << r.n << " items"
		    << (r.cheap ? ", cheap" : "");
	poolmode = POOL_NEVER;
	EXPECT_EQ(1u, poolsortpieces(8, 1000000, false));
	poolmode = POOL_ALWAYS;
	EXPECT_EQ(4u, poolsortpieces(1, 1000, true));
	EXPECT_EQ(2u, poolsortpieces(1, 5, false));
	EXPECT_EQ(1u, poolsortpieces(1, 3, false));
	poolmode = POOL_AUTO;
}

TEST(Pool, EveryIndexOnce)
{
	const struct {
		int workers;
		size_t n, grain;
	} cases[] = {
	    {0, 0, 1},	   {4, 0, 16},	  {4, 1, 16},	{4, 17, 16},
	    {3, 1000, 16}, {8, 1000, 1}, {63, 100, 1}, {2, 5000, 7},
	};
	for (const auto &c : cases) {
		std::vector<std::atomic<int>> calls(c.n);
		std::atomic<bool> badself{false};
		struct Ctx {
			std::vector<std::atomic<int>> *calls;
			std::atomic<bool> *badself;
			int workers;
		} ctx{&calls, &badself, c.workers};

		// Twice, so that threads left from the first run join the
		// second.
		for (int round = 0; round < 2; round++)
			poolrun(c.workers, c.n, c.grain, AT_FDCWD,
				[](void *p, size_t i, int self, int) {
					Ctx *x = static_cast<Ctx *>(p);
					(*x->calls)[i]++;
					if (self < 0 || self > x->workers)
						*x->badself = true;
				},
				&ctx);
		for (size_t i = 0; i < c.n; i++)
			ASSERT_EQ(2, calls[i].load())
			    << "index " << i << " of " << c.n << ", "
			    << c.workers << " workers";
		EXPECT_FALSE(badself.load());
	}
}

// A batch's calls resolve names against its directory on every thread,
// and a batch relative to the working directory against the process's,
// whatever directory the threads entered for the batch before.
TEST(Pool, NamesResolveAgainstTheBatchsDirectory)
{
	TempDir d;
	ASSERT_EQ(0, d.error);
	ASSERT_EQ(0, mkdir((d.dir + "/dir").c_str(), 0755));
	write(d.dir + "/dir/inside", "");
	write(d.dir + "/outside", "");
	int dirfd = open((d.dir + "/dir").c_str(),
			 O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	ASSERT_GE(dirfd, 0);
	char *was = getcwd(nullptr, 0);
	ASSERT_NE(nullptr, was);
	ASSERT_EQ(0, chdir(d.dir.c_str()));

	struct Ctx {
		const char *name;
		std::atomic<int> missed;
	};
	const struct {
		int fd;
		const char *name;
	} batches[] = {{dirfd, "inside"},
		       {AT_FDCWD, "outside"},
		       {dirfd, "inside"},
		       {AT_FDCWD, "outside"}};
	for (const auto &b : batches) {
		Ctx ctx{b.name, {0}};

		poolrun(4, 2000, 1, b.fd,
			[](void *p, size_t, int, int fd) {
				Ctx *x = static_cast<Ctx *>(p);
				if (faccessat(fd, x->name, F_OK,
					      AT_SYMLINK_NOFOLLOW) != 0)
					x->missed++;
			},
			&ctx);
		EXPECT_EQ(0, ctx.missed.load())
		    << b.name << (b.fd == AT_FDCWD ? " from the working directory"
						   : " from the directory");
	}
	EXPECT_EQ(0, chdir(was));
	free(was);
	close(dirfd);
}

} // namespace

// What a walk learns of a file system holds for the rest of the walk, and
// one query alone, slow or fast, never settles it.
TEST(Pool, SpeedFoundOncePerFileSystem)
{
	const long long fast = poolslowns / 10, slow = poolslowns * 20;
	const struct {
		const char *what;
		std::vector<long long> ns;
		FsVerdict verdict;
	} cases[] = {
	    {"nothing timed", {}, FS_UNKNOWN},
	    {"one slow query", {slow}, FS_UNKNOWN},
	    {"a majority of slow ones", {slow, fast, slow, slow, slow, slow},
	     FS_SLOW},
	    {"one held up among fast ones",
	     {fast, slow, fast, fast, fast, fast},
	     FS_FAST},
	    {"settled: later queries change nothing",
	     {fast, fast, fast, fast, fast, slow, slow, slow, slow, slow, slow},
	     FS_FAST},
	};
	for (const auto &c : cases) {
		FsSpeedTable t{};
		FsVerdict v = FS_UNKNOWN;
		for (long long ns : c.ns)
			v = fssample(&t, 7, ns);
		EXPECT_EQ(c.verdict, v) << c.what;
		EXPECT_EQ(c.verdict, fsverdict(&t, 7)) << c.what;
		EXPECT_EQ(FS_UNKNOWN, fsverdict(&t, 8)) << c.what;
	}
	// File systems apart: each its own verdict. More of them than the
	// table holds: the oldest is forgotten and timed again.
	FsSpeedTable t{};
	for (uint64_t dev = 1; dev <= FS_DEVICES; dev++)
		for (unsigned i = 0; i <= FS_SAMPLES / 2; i++)
			fssample(&t, dev, dev % 2 ? slow : fast);
	for (uint64_t dev = 1; dev <= FS_DEVICES; dev++)
		EXPECT_EQ(dev % 2 ? FS_SLOW : FS_FAST, fsverdict(&t, dev)) << dev;
	fssample(&t, FS_DEVICES + 1, slow);
	EXPECT_EQ(FS_UNKNOWN, fsverdict(&t, 1));
	EXPECT_EQ(FS_FAST, fsverdict(&t, 2));
}

// The manual's paragraph on the query threads gives the policy's figures.
TEST(Pool, TheManualSaysWhatThePolicyDoes)
{
	std::ifstream in(OVIK_MANUAL);
	std::stringstream text;
	text << in.rdbuf();
	std::string manual = text.str();
	ASSERT_FALSE(manual.empty()) << OVIK_MANUAL;
	for (char &c : manual)
		if (c == '\n')
			c = ' ';
	const std::string says[] = {
	    "so " + std::to_string(POOL_MAX) + " threads make them",
	    "a directory of " + std::to_string(POOL_LOCAL_MIN) +
		" entries or more gets three threads",
	    "most of the first eight queries",
	    "took more than " + std::to_string(poolslowns / 1000) +
		" microseconds each",
	    "directory of " + std::to_string(POOL_SORT_MIN) +
		" entries or more is sorted on up to eight threads",
	    "from " + std::to_string(POOL_SORT_MIN_CHEAP) +
		" entries where names are compared as bytes",
	};
	static_assert(POOL_PROBE == 8, "the manual says eight");
	for (const std::string &s : says)
		EXPECT_NE(std::string::npos, manual.find(s)) << s;
}
