// Name, time and size order, reversal, the name tie-break, and where
// directories and missing operands go among the operands.

#include "harness.h"

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

TEST(Order, Collation)
{
	// The expected listings depend on the en_US collation tables, so the locale has to be settled
	// before anything else is set up; locpath is what the cases below pass on as LOCPATH.
	REQUIRE_US_LOCALE(locpath);
	Tree t;
	// One shared modification time makes every comparison under -t a tie, so the names alone
	// decide the order in the -t cases below.
	for (const char *n : {"a", "B", "c", "_d"}) {
		t.file(n);
		t.mtime(n, 1400000000, 7);
	}

	// Both variables go together: LC_ALL picks the locale and LOCPATH tells the C library where to
	// find its compiled data.
	const std::vector<std::string> us = {"LOCPATH=" + locpath,
					     "LC_ALL=en_US.UTF-8"};
	// The four names tell the two orders apart. By bytes 'B' (0x42) comes before '_' (0x5f), which
	// comes before 'a' (0x61); the en_US order ignores case at first, giving a, B, c, and puts _d
	// last.
	const Case cases[] = {
	    {"C: byte order", {}, {}, "B\n_d\na\nc\n", "", 0},
	    {"C: reversed", {"-r"}, {}, "c\na\n_d\nB\n", "", 0},
	    {"C.UTF-8: code point order",
	     {},
	     {"LC_ALL=C.UTF-8"},
	     "B\n_d\na\nc\n",
	     "",
	     0},
	    {"en_US: dictionary order", {}, us, "a\nB\nc\n_d\n", "", 0},
	    {"en_US: reversed", {"-r"}, us, "_d\nc\nB\na\n", "", 0},
	    {"en_US from LANG",
	     {},
	     {"LOCPATH=" + locpath, "LC_ALL", "LANG=en_US.UTF-8"},
	     "a\nB\nc\n_d\n",
	     "",
	     0},
	    // The tie-breaks of the time and size orders collate too.
	    {"en_US: -t ties", {"-t"}, us, "a\nB\nc\n_d\n", "", 0},
	    {"en_US: -t -y ties", {"-t", "-y"}, us, "_d\nc\nB\na\n", "", 0},
	    {"en_US: -S ties", {"-S"}, us, "a\nB\nc\n_d\n", "", 0},
	    {"en_US: -S -r ties", {"-S", "-r"}, us, "_d\nc\nB\na\n", "", 0},
	    {"C: -t ties", {"-t"}, {}, "B\n_d\na\nc\n", "", 0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

TEST(Order, TimeTies)
{
	Tree t;
	t.mkdir("eq");
	// The files are created as b, a, c, which matches neither expected listing, so output in
	// creation order would fail every case.
	for (const char *n : {"b", "a", "c"}) {
		t.file(std::string("eq/") + n);
		t.mtime(std::string("eq/") + n, 1600000000, 500000000);
	}

	// -y turns round only the name tie-break of -t, while -r turns round the whole result. With
	// all times equal the two cancel out: -t gives a b c, -y makes it c b a, and -r on top gives a
	// b c again.
	const Case cases[] = {
	    {"-t, equal times: names ascending",
	     {"-t", "eq"},
	     {},
	     "a\nb\nc\n",
	     "",
	     0},
	    {"-t -y: names descending",
	     {"-t", "-y", "eq"},
	     {},
	     "c\nb\na\n",
	     "",
	     0},
	    {"OVIK_SAMESORT: names descending",
	     {"-t", "eq"},
	     {"OVIK_SAMESORT=1"},
	     "c\nb\na\n",
	     "",
	     0},
	    {"OVIK_SAMESORT empty counts",
	     {"-t", "eq"},
	     {"OVIK_SAMESORT="},
	     "c\nb\na\n",
	     "",
	     0},
	    {"-t -r: reversed", {"-t", "-r", "eq"}, {}, "c\nb\na\n", "", 0},
	    {"-t -r -y: reversed again",
	     {"-t", "-r", "-y", "eq"},
	     {},
	     "a\nb\nc\n",
	     "",
	     0},
	    {"-y without -t: names", {"-y", "eq"}, {}, "a\nb\nc\n", "", 0},
	    {"-r -y without -t", {"-r", "-y", "eq"}, {}, "c\nb\na\n", "", 0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// Times that differ in the nanoseconds only, where the file system keeps
// them (ext4 with small inodes keeps whole seconds).
TEST(Order, Nanoseconds)
{
	Tree t;
	t.mkdir("ns");
	t.file("ns/x");
	t.mtime("ns/x", 1600000000, 100);
	t.file("ns/y");
	t.mtime("ns/y", 1600000000, 200);
	t.file("ns/z");
	// The value lies between those of x and y, so the order by time, y z x, differs from the order
	// by name and from the order of creation.
	t.mtime("ns/z", 1600000000, 150);
	t.file("ns/p");
	// The later second comes with zero nanoseconds, and q below has the earlier second with the
	// largest nanosecond value. A comparison that looked at nanoseconds before seconds would list
	// q first and p last, the reverse of what is expected.
	t.mtime("ns/p", 1600000001, 0);
	t.file("ns/q");
	t.mtime("ns/q", 1599999999, 999999999);
	// Reading one time back shows whether the nanoseconds were stored. Without them x, y and z
	// would tie and come out by name, failing the cases for a reason that has nothing to do with
	// sorting.
	if (t.lstat("ns/y").st_mtim.tv_nsec != 200)
		GTEST_SKIP() << "the file system of " << t.dir
			     << " keeps no nanoseconds";

	const Case cases[] = {
	    {"-t: nanoseconds decide, then seconds",
	     {"-t", "ns"},
	     {},
	     "p\ny\nz\nx\nq\n",
	     "",
	     0},
	    {"-t -r", {"-t", "-r", "ns"}, {}, "q\nx\nz\ny\np\n", "", 0},
	    {"-t -y: no ties, no change",
	     {"-t", "-y", "ns"},
	     {},
	     "p\ny\nz\nx\nq\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// Times before 1970 and after 2038, where the file system keeps them.
TEST(Order, FarTimes)
{
	Tree t;
	t.mkdir("far");
	t.file("far/neg");
	// A negative time must sort as older than zero; taken as unsigned it would become the newest
	// of all.
	t.mtime("far/neg", -100);
	t.file("far/zero");
	t.mtime("far/zero", 0);
	t.file("far/pos");
	t.mtime("far/pos", 100);
	t.file("far/future");
	// This is 2 to the power 33, whose low 32 bits are all zero: cut to 32 bits it would tie with
	// far/zero instead of sorting first.
	t.mtime("far/future", 8589934592);
	// Both ends of the range are read back, since a file system may keep one and clamp or wrap the
	// other.
	if (t.lstat("far/future").st_mtime != 8589934592 ||
	    t.lstat("far/neg").st_mtime != -100)
		GTEST_SKIP() << "the file system of " << t.dir
			     << " keeps no times before 1970 or after 2038";

	const Case cases[] = {
	    {"-t", {"-t", "far"}, {}, "future\npos\nzero\nneg\n", "", 0},
	    {"-t -r",
	     {"-t", "-r", "far"},
	     {},
	     "neg\nzero\npos\nfuture\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

TEST(Order, Size)
{
	Tree t;
	t.mkdir("s");
	t.file("s/b", 10);
	t.file("s/a", 10);
	t.file("s/c", 10);
	t.file("s/big", 20);
	t.file("s/small", 5);
	for (const char *n : {"b", "a", "c", "big", "small"})
		t.mtime(std::string("s/") + n, 1500000000, 0);
	// Sparse, so the sizes cost no space: beyond 32 bits.
	t.mkdir("sparse");
	t.file("sparse/tib");
	t.file("sparse/gib");
	t.file("sparse/one", 1);
	// Some file systems keep no sparse files (exFAT, vfat): skipped there.
	FIXTURE_CALL(truncate(t.path("sparse/tib").c_str(), 1LL << 40),
		     "sparse/tib");
	FIXTURE_CALL(truncate(t.path("sparse/gib").c_str(), (1LL << 32) + 1),
		     "sparse/gib");
	RETURN_IF_SKIPPED();

	const Case cases[] = {
	    {"-S: largest first, ties by name",
	     {"-S", "s"},
	     {},
	     "big\na\nb\nc\nsmall\n",
	     "",
	     0},
	    {"-S -y: ties still ascending",
	     {"-S", "-y", "s"},
	     {},
	     "big\na\nb\nc\nsmall\n",
	     "",
	     0},
	    {"-S with OVIK_SAMESORT",
	     {"-S", "s"},
	     {"OVIK_SAMESORT=1"},
	     "big\na\nb\nc\nsmall\n",
	     "",
	     0},
	    {"-S -r: smallest first, ties descending",
	     {"-S", "-r", "s"},
	     {},
	     "small\nc\nb\na\nbig\n",
	     "",
	     0},
	    {"-S then -t: time order wins",
	     {"-S", "-t", "s"},
	     {},
	     "a\nb\nbig\nc\nsmall\n",
	     "",
	     0},
	    {"-t then -S: size order wins",
	     {"-t", "-S", "s"},
	     {},
	     "big\na\nb\nc\nsmall\n",
	     "",
	     0},
	    {"-S: sizes beyond 32 bits",
	     {"-S", "sparse"},
	     {},
	     "tib\ngib\none\n",
	     "",
	     0},
	    {"-S -r: sizes beyond 32 bits",
	     {"-S", "-r", "sparse"},
	     {},
	     "one\ngib\ntib\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// -u, -c and -U choose the time that -t sorts by, and change nothing alone.
TEST(Order, WhichTime)
{
	Tree t;
	t.mkdir("d");
	// a: old modification, new access; b the other way round.
	t.file("d/a");
	t.file("d/b");
	// The access time comes before the modification time in these arguments. So -t lists b
	// (2000000) before a (1000000), and with -u it lists a (3000000) before b (1000000).
	t.times("d/a", 3000000, 0, 1000000, 0);
	t.times("d/b", 1000000, 0, 2000000, 0);

	// Where several of the time options are given, the last one counts, and its place relative to
	// -t does not matter.
	const Case cases[] = {
	    {"names", {"d"}, {}, "a\nb\n", "", 0},
	    {"-u without -t: names", {"-u", "d"}, {}, "a\nb\n", "", 0},
	    {"-c without -t: names", {"-c", "d"}, {}, "a\nb\n", "", 0},
	    {"-U without -t: names", {"-U", "d"}, {}, "a\nb\n", "", 0},
	    {"-u -r without -t: names reversed",
	     {"-u", "-r", "d"},
	     {},
	     "b\na\n",
	     "",
	     0},
	    {"-t: modification time", {"-t", "d"}, {}, "b\na\n", "", 0},
	    {"-t -u: access time", {"-t", "-u", "d"}, {}, "a\nb\n", "", 0},
	    {"-u -t: the same", {"-u", "-t", "d"}, {}, "a\nb\n", "", 0},
	    {"-t -u -r", {"-tur", "d"}, {}, "b\na\n", "", 0},
	    {"-u then -U then -u",
	     {"-t", "-u", "-U", "-u", "d"},
	     {},
	     "a\nb\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// Strictly later: equal times give false, so the loops that wait on this go on until the clock has
// really moved. Nanoseconds count only when the seconds are equal.
static bool
later(const struct timespec &x, const struct timespec &y)
{
	return x.tv_sec > y.tv_sec ||
	       (x.tv_sec == y.tv_sec && x.tv_nsec > y.tv_nsec);
}

// The status-change time cannot be set; it is moved forward by changing
// the mode until the clock has visibly advanced.
TEST(Order, ChangeTime)
{
	Tree t;
	t.mkdir("d");
	t.file("d/a");
	t.file("d/b");
	t.times("d/a", 1000000, 0, 2000000, 0);
	t.times("d/b", 1000000, 0, 1000000, 0);
	t.chmod("d/a", 0600);
	RETURN_IF_SKIPPED();
	bool advanced = false;
	for (int i = 0; i < 20000 && !advanced; i++) {
		t.chmod("d/b", (i & 1) ? 0644 : 0640);
		advanced =
		    later(t.lstat("d/b").st_ctim, t.lstat("d/a").st_ctim);
		if (!advanced)
			usleep(100);
	}
	ASSERT_TRUE(advanced) << "the status-change time did not move";

	const Case cases[] = {
	    {"-t: modification time", {"-t", "d"}, {}, "a\nb\n", "", 0},
	    {"-t -c: newest change first",
	     {"-t", "-c", "d"},
	     {},
	     "b\na\n",
	     "",
	     0},
	    {"-t -c -r", {"-t", "-c", "-r", "d"}, {}, "a\nb\n", "", 0},
	    {"-c then -u: access times tie, names",
	     {"-t", "-c", "-u", "d"},
	     {},
	     "a\nb\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// The birth time of path, or false when the file system keeps none.
static bool
birthtime(const std::string &path, struct timespec *ts)
{
	struct statx sx;

	// A statx call can succeed without supplying the birth time, so the returned mask is checked
	// as well as the result. On false, *ts is left untouched.
	if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME,
		  &sx) != 0 ||
	    (sx.stx_mask & STATX_BTIME) == 0)
		return false;
	ts->tv_sec = (time_t)sx.stx_btime.tv_sec;
	ts->tv_nsec = (long)sx.stx_btime.tv_nsec;
	return true;
}

// The birth time cannot be set: b is created again until it is born later
// than a, then the modification times are set the other way round.
TEST(Order, BirthTime)
{
	Tree t;
	t.mkdir("d");
	t.file("d/a");
	struct timespec a = {}, b = {};
	if (!birthtime(t.path("d/a"), &a))
		GTEST_SKIP() << "the file system of " << t.dir
			     << " keeps no birth times";
	bool later_born = false;
	for (int i = 0; i < 20000 && !later_born; i++) {
		// Opening an existing file with O_CREAT would keep its old birth time, so b has to go
		// first. In the first round there is no b yet, and the failure is ignored.
		unlink(t.path("d/b").c_str());
		int fd = open(t.path("d/b").c_str(), O_WRONLY | O_CREAT, 0644);
		ASSERT_GE(fd, 0) << strerror(errno);
		close(fd);
		ASSERT_TRUE(birthtime(t.path("d/b"), &b));
		later_born = later(b, a);
		if (!later_born)
			usleep(100);
	}
	ASSERT_TRUE(later_born) << "the clock did not move";
	// These are set after the loop because each new b starts with a fresh modification time. They
	// make a the newer one, so -t and -t -U must give opposite orders.
	t.mtime("d/a", 2000000);
	t.mtime("d/b", 1000000);

	const Case cases[] = {
	    {"-t: modification time", {"-t", "d"}, {}, "a\nb\n", "", 0},
	    {"-t -U: newest birth first",
	     {"-t", "-U", "d"},
	     {},
	     "b\na\n",
	     "",
	     0},
	    {"-U -t -r", {"-U", "-t", "-r", "d"}, {}, "a\nb\n", "", 0},
	    {"-U then -u clears it",
	     {"-t", "-U", "-u", "d"},
	     {},
	     "a\nb\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// Every key orders the files that have status the same, whatever entries
// without status sit among them: loops under -L, and files whose status
// query fails. Those are reported in name order and not listed. The files
// are oldest to newest in every time c, d, g, b, h, a, e; by size
// h, g, a, c, e, d, b.
TEST(Order, EntriesWithoutStatus)
{
	REQUIRE_FAULTSHIM();
	Tree t;
	t.mkdir("d");
	const struct {
		const char *name;
		off_t size;
	} files[] = {{"c", 4}, {"d", 2}, {"g", 6}, {"b", 1},
		     {"h", 7}, {"a", 5}, {"e", 3}};
	struct timespec born = {}, changed = {};
	bool births = true;
	for (const auto &f : files) {
		std::string rel = std::string("d/") + f.name;
		// Each born later than the one before, where births are kept.
		struct timespec b = {};
		for (int i = 0;; i++) {
			t.file(rel, f.size);
			if (!(births = birthtime(t.path(rel), &b)) ||
			    later(b, born))
				break;
			ASSERT_LT(i, 20000) << "the clock did not move";
			unlink(t.path(rel).c_str());
			usleep(100);
		}
		born = b;
	}
	time_t when = 1500000000;
	for (const auto &f : files) {
		std::string rel = std::string("d/") + f.name;
		t.times(rel, when + 7, 0, when, 0);
		when += 100;
	}
	// Then each changed later than the one before.
	for (const auto &f : files) {
		std::string rel = std::string("d/") + f.name;
		bool advanced = false;
		for (int i = 0; i < 20000 && !advanced; i++) {
			t.chmod(rel, (i & 1) ? 0600 : 0644);
			advanced = later(t.lstat(rel).st_ctim, changed);
			if (!advanced)
				usleep(100);
		}
		ASSERT_TRUE(advanced) << "the status-change time did not move";
		changed = t.lstat(rel).st_ctim;
	}

	const std::string bytime = "eahbgdc", bysize = "hgacedb";
	const struct {
		const char *key;
		std::string order;
	} keys[] = {
	    {"", "abcdegh"},   {"-S", bysize},	 {"-t", bytime},
	    {"-tu", bytime},   {"-tc", bytime},	 {"-tU", bytime},
	};
	auto failed = [](const char *name, int error) {
		return "ovik: " + std::string(name) + ": " + strerror(error) +
		       "\n";
	};
	const std::string loops =
	    failed("0", ELOOP) + failed("f", ELOOP) + failed("z", ELOOP);
	// The steps add to the tree: what each lacks status for, and why.
	const struct {
		const char *label;
		std::vector<std::string> newloops;
		int error; // of c's status queries
		std::string err;
	} steps[] = {
	    {"c fails with ENOENT", {}, ENOENT, failed("c", ENOENT)},
	    {"c fails with EIO", {}, EIO, failed("c", EIO)},
	    {"c fails with ESTALE", {}, ESTALE, failed("c", ESTALE)},
	    {"loop f", {"f"}, 0, failed("f", ELOOP)},
	    {"loops 0, f, z", {"0", "z"}, 0, loops},
	    {"loops, c fails with EIO",
	     {},
	     EIO,
	     failed("0", ELOOP) + failed("c", EIO) + failed("f", ELOOP) +
		 failed("z", ELOOP)},
	};
	const std::string log = t.path("fault.log");
	for (const auto &s : steps) {
		for (const std::string &l : s.newloops)
			t.symlink(l, "d/" + l);
		std::vector<std::string> env = shimenvironment(log);
		if (s.error != 0)
			env.insert(
			    env.end(),
			    {"FAULTSHIM_CALL=statx", "FAULTSHIM_NAME=c",
			     "FAULTSHIM_TIMES=0",
			     "FAULTSHIM_ERRNO=" + std::to_string(s.error)});
		for (const auto &k : keys) {
			if (!births && strcmp(k.key, "-tU") == 0)
				continue;
			for (bool reversed : {false, true}) {
				std::string order =
				    reversed ? std::string(k.order.rbegin(),
							   k.order.rend())
					     : k.order;
				std::string want;
				for (char c : order)
					if (c != 'c' || s.error == 0)
						want += std::string(1, c) +
							"\n";
				std::vector<std::string> args = {"-1L"};
				if (*k.key != '\0')
					args.push_back(k.key);
				if (reversed)
					args.push_back("-r");
				args.push_back("d");
				check({s.label, args, env, want, s.err, 1},
				      t.opts());
			}
		}
	}
}

TEST(Order, Operands)
{
	Tree t;
	t.file("f1");
	t.file("f2");
	t.mkdir("d1");
	t.file("d1/x");
	t.mkdir("d2");
	t.file("d2/y");
	t.mtime("f1", 100);
	t.mtime("f2", 200);
	// Creating a file in a directory updates the directory's modification time, so the directories
	// get theirs only after x and y exist.
	t.mtime("d1", 300);
	t.mtime("d2", 50);
	t.file("m1");
	t.file("m2");
	t.mtime("m1", 200);
	t.mtime("m2", 100);

	// This order on the command line matches none of the expected ones, so operands that were left
	// unsorted would show up.
	const std::vector<std::string> ops = {"d2", "f2", "d1", "f1"};
	// Takes the options by value and appends the operands to that copy, so ops is unchanged for
	// the next case.
	auto with = [&](std::vector<std::string> opts) {
		opts.insert(opts.end(), ops.begin(), ops.end());
		return opts;
	};
	const std::string misses = "ovik: a-miss: No such file or directory\n"
				   "ovik: z-miss: No such file or directory\n";
	// By time, newest first, the operands are d1 (300), f2 (200), f1 (100), d2 (50), as -d -t
	// shows. Without -d each group is sorted by itself: -t -r prints f1 and f2 before d2, although
	// d2 is the oldest.
	const Case cases[] = {
	    {"files first, then directories",
	     with({}),
	     {},
	     "f1\nf2\n\nd1:\nx\n\nd2:\ny\n",
	     "",
	     0},
	    {"also with -r",
	     with({"-r"}),
	     {},
	     "f2\nf1\n\nd2:\ny\n\nd1:\nx\n",
	     "",
	     0},
	    {"also with -t",
	     with({"-t"}),
	     {},
	     "f2\nf1\n\nd1:\nx\n\nd2:\ny\n",
	     "",
	     0},
	    {"also with -t -r",
	     with({"-t", "-r"}),
	     {},
	     "f1\nf2\n\nd2:\ny\n\nd1:\nx\n",
	     "",
	     0},
	    {"-d mixes them", with({"-d"}), {}, "d1\nd2\nf1\nf2\n", "", 0},
	    {"-d -r", with({"-d", "-r"}), {}, "f2\nf1\nd2\nd1\n", "", 0},
	    {"-d -t", with({"-d", "-t"}), {}, "d1\nf2\nf1\nd2\n", "", 0},
	    {"-d -t -r",
	     with({"-d", "-t", "-r"}),
	     {},
	     "d2\nf1\nf2\nd1\n",
	     "",
	     0},
	    // Entries without status go by name, ascending, whatever the
	    // sort: the warnings come in that order.
	    {"missing operands with -t -r",
	     {"-t", "-r", "z-miss", "m1", "a-miss", "m2"},
	     {},
	     "m2\nm1\n",
	     misses,
	     1},
	    {"missing operands with -r",
	     {"-r", "z-miss", "m1", "a-miss", "m2"},
	     {},
	     "m2\nm1\n",
	     misses,
	     1},
	    {"missing operands with -S",
	     {"-S", "z-miss", "a-miss"},
	     {},
	     "",
	     misses,
	     1},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}
