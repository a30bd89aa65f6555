// Directory reads that go strangely, made to happen on demand by a preloaded
// library (shim/dirshim.cpp): entries removed between the read and the
// status query, and entries whose type the file system does not report.

#include "harness.h"

#include <algorithm>
#include <cstdlib>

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
	const Case cases[] = {
	    {"-R, names only", {"-R", "d"}, env, "a\nsub\n", gone, 1},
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
