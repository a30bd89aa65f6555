// Directory reads that go strangely, made to happen on demand by a preloaded
// library (shim/dirshim.cpp): entries removed between the read and the
// status query, and entries whose type the file system does not report.

#include "harness.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <unistd.h>

// The environment that preloads the shim, plus the case's own variables.
static std::vector<std::string>
shimenv(std::vector<std::string> env)
{
	const char *shim = getenv("OVIK_DIRSHIM");
	const char *asan = getenv("ASAN_OPTIONS");

	env.push_back(std::string("LD_PRELOAD=") + (shim ? shim : ""));
	// A sanitized ovik wants its runtime loaded first; the shim has none.
	env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
		      ":verify_asan_link_order=0");
	return env;
}

#define REQUIRE_SHIM()                                                         \
	ASSERT_NE(nullptr, getenv("OVIK_DIRSHIM"))                             \
	    << "OVIK_DIRSHIM is not set (ctest sets it to the built shim)"

TEST(DirRead, EntryGoneBeforeItsStatus)
{
	REQUIRE_SHIM();
	const char *vanish = "DIRSHIM_VANISH=gone";
	const Case cases[] = {
	    // Names alone: the name was there when the directory was read.
	    {"names only", {"d"}, shimenv({vanish}), "a\ngone\nz\n", "", 0},
	    {"status needed: reported, the rest listed",
	     {"-F", "d"},
	     shimenv({vanish}),
	     "a\nz\n",
	     "ovik: gone: No such file or directory\n",
	     1},
	    {"with -i in columns",
	     {"-C", "-i", "d"},
	     shimenv({vanish}),
	     "", // filled in below: serial numbers differ per run
	     "ovik: gone: No such file or directory\n",
	     1},
	    {"-t",
	     {"-t", "d"},
	     shimenv({vanish}),
	     "a\nz\n",
	     "ovik: gone: No such file or directory\n",
	     1},
	};
	for (const Case &c : cases) {
		Tree t;
		t.mkdir("d");
		t.file("d/a");
		t.file("d/gone");
		t.file("d/z");
		t.mtime("d/a", 2000000000);
		t.mtime("d/z", 1000000000);
		Case k = c;
		if (k.out.empty()) {
			// Right-aligned to the longer number; one tab fills
			// each cell.
			std::string a = std::to_string(t.lstat("d/a").st_ino);
			std::string z = std::to_string(t.lstat("d/z").st_ino);
			size_t w = std::max(a.size(), z.size());
			k.out = std::string(w - a.size(), ' ') + a + " a\t" +
				std::string(w - z.size(), ' ') + z + " z\n";
		}
		check(k, t.opts());
	}
}

TEST(DirRead, DirectoryGoneBeforeItIsEntered)
{
	REQUIRE_SHIM();
	const std::vector<std::string> env = shimenv({"DIRSHIM_VANISH=sub"});
	const std::string gone = "ovik: d/sub: No such file or directory\n";
	// The shim removes the empty directory as its parent is read. Known
	// as a directory from the entry's type alone, it is listed, and
	// reported when the walk tries to enter it; stat'ed, it is reported
	// with its parent's listing.
	// Without entry types (the shim's, or the file system's own) the
	// query that finds the directories finds it gone.
	const Case notypes = {"-R, names only, no types",
			      {"-R", "d"},
			      shimenv({"DIRSHIM_VANISH=sub",
				       "DIRSHIM_DTUNKNOWN=1"}),
			      "a\n",
			      "ovik: sub: No such file or directory\n",
			      1};
	Tree probe;
	probe.mkdir("d");
	probe.file("d/a");
	const Case cases[] = {
	    probe.typesknown("d")
		? Case{"-R, names only", {"-R", "d"}, env, "a\nsub\n", gone, 1}
		: notypes,
	    notypes,
	    {"-R -F",
	     {"-RF", "d"},
	     env,
	     "a\n",
	     "ovik: sub: No such file or directory\n",
	     1},
	};
	for (const Case &c : cases) {
		Tree t;
		t.mkdir("d");
		t.file("d/a");
		t.mkdir("d/sub");
		check(c, t.opts());
	}
}

TEST(DirRead, UnknownEntryTypes)
{
	REQUIRE_SHIM();
	Tree t;
	t.mkdir("d");
	t.file("d/a");
	t.mkdir("d/sub");
	t.file("d/sub/f");
	t.mkdir("d/sub/deeper");
	t.symlink("sub", "d/link");
	const std::vector<std::string> unknown =
	    shimenv({"DIRSHIM_DTUNKNOWN=1"});
	const Case cases[] = {
	    // Without status records the walk must still find the
	    // directories, and only those, to enter them.
	    {"-R",
	     {"-R", "d"},
	     unknown,
	     "a\nlink\nsub\n\nd/sub:\ndeeper\nf\n\nd/sub/deeper:\n",
	     "",
	     0},
	    {"-R -F",
	     {"-RF", "d"},
	     unknown,
	     "a\nlink@\nsub/\n\nd/sub:\ndeeper/\nf\n\nd/sub/deeper:\n",
	     "",
	     0},
	    {"names only", {"d"}, unknown, "a\nlink\nsub\n", "", 0},
	    // Directories first needs the kinds: the walker's own queries
	    // find them, and the link is none.
	    {"directories first",
	     {"--group-directories-first", "d"},
	     unknown,
	     "sub\na\nlink\n",
	     "",
	     0},
	    {"directories first, reversed",
	     {"-r", "--group-directories-first", "d"},
	     unknown,
	     "sub\nlink\na\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// Entries without a type in a directory that can be read but not searched:
// where the walk needs the types it asks, is refused, and says so; a plain
// listing asks nothing and lists every name.
TEST(DirRead, UnknownTypesUnsearchable)
{
	REQUIRE_SHIM();
	Tree t;
	t.mkdir("d");
	t.file("d/a");
	t.mkdir("d/sub");
	t.file("d/sub/f");
	t.chmod("d", 0644);
	const std::vector<std::string> unknown =
	    shimenv({"DIRSHIM_DTUNKNOWN=1"});
	const std::string denied = "ovik: a: Permission denied\n"
				   "ovik: sub: Permission denied\n";
	const Case cases[] = {
	    {"names only", {"-1", "d"}, unknown, "a\nsub\n", "", 0},
	    {"-R", {"-R", "d"}, unknown, "", denied, 1},
	    {"directories first",
	     {"--group-directories-first", "d"},
	     unknown,
	     "",
	     denied,
	     1},
	};
	for (const Case &c : cases)
		check(c, t.unprivileged());
}

// Each entry of unknown type is asked once where its type matters, and no
// entry at all in a plain listing. The shim logs every status query by the
// last component of its path.
TEST(DirRead, UnknownTypesAskedOnce)
{
	REQUIRE_SHIM();
	Tree t;
	t.mkdir("d");
	t.file("d/a");
	t.mkdir("d/sub");
	t.file("d/sub/f");
	t.symlink("a", "d/link");
	RETURN_IF_SKIPPED();
	const std::string log = t.path("statx.log");
	struct Row {
		const char *label;
		std::vector<std::string> args;
		std::string asked; // per name, sorted: how often it was asked
	};
	const Row rows[] = {
	    {"-1", {"-1", "d"}, ""},
	    {"-1 -f", {"-1f", "d"}, ""},
	    {"-R", {"-R", "d"}, "a 1\nf 1\nlink 1\nsub 1\n"},
	    {"-F", {"-F", "d"}, "a 1\nlink 1\nsub 1\n"},
	    {"colour", {"--color=always", "d"}, "a 1\nlink 1\nsub 1\n"},
	    {"directories first",
	     {"--group-directories-first", "d"},
	     "a 1\nlink 1\nsub 1\n"},
	};
	for (const Row &r : rows) {
		unlink(log.c_str());
		RunResult res = run(r.args,
				    shimenv({"DIRSHIM_DTUNKNOWN=1",
					     "DIRSHIM_STATLOG=" + log}),
				    t.opts());
		if (runbroken(r.label, res))
			continue;
		EXPECT_EQ(0, res.status) << r.label;
		std::map<std::string, int> counts;
		std::string text = slurp(log), line;
		for (char ch : text) {
			if (ch != '\n') {
				line += ch;
				continue;
			}
			if (line == "a" || line == "f" || line == "link" ||
			    line == "sub")
				counts[line]++;
			line.clear();
		}
		std::string asked;
		for (const auto &[name, n] : counts)
			asked += name + " " + std::to_string(n) + "\n";
		EXPECT_EQ(r.asked, asked) << r.label;
	}
}
