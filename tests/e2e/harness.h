// End-to-end harness: runs the built ovik binary (OVIK_BINARY) from an empty
// environment, on a pipe, a pseudo-terminal or /dev/full, and builds fixture
// trees in fresh temporary directories.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "locales.h"
#include "tempdir.h"

// How one run is set up. Defaults: stdout and stderr on separate pipes,
// stdin /dev/null, argv[0] "ovik", the caller's uid and limits.
struct RunOptions {
	std::string cwd; // working directory of the child
	std::string argv0 = "ovik";
	bool pty = false;	  // stdout on a pseudo-terminal
	// stderr on a pseudo-terminal: with pty, the same one (what both
	// write then arrives in order in `out`); else its own, read as `err`
	bool err_pty = false;
	unsigned short cols = 80; // its window size
	unsigned short rows = 24;
	bool merge_stderr = false; // stderr on stdout's channel, to see order
	std::string out_file;	   // stdout written to this file (truncated),
				   // read back as `out`
	bool dev_full = false;	   // stdout is /dev/full
	bool drop_privileges = false; // run as uid and gid 65534
	long nofile = 0;	      // RLIMIT_NOFILE of the child; 0 leaves it
	size_t read_limit = 0; // close stdout's pipe after this many bytes
	// Files bound over others (from, onto) in a mount namespace of the
	// child's own, for instance a user database of the test's making;
	// needs the superuser (see canbind).
	std::vector<std::pair<std::string, std::string>> binds;
	int timeout = 60;      // seconds until the run counts as hung
};

// What one run produced. A run killed by a signal has `signal` set.
struct RunResult {
	std::string out;
	std::string err;
	int status = -1;
	int signal = 0;
	bool hung = false;
	std::string failure; // the harness could not start the run
};

// Runs ovik with exactly `args` after argv[0]. The environment is empty but
// for TZ=UTC and LC_ALL=C and the entries of `env`: "NAME=VALUE" sets a
// variable, a bare "NAME" removes it.
RunResult run(const std::vector<std::string> &args,
	      const std::vector<std::string> &env, const RunOptions &opt);

// Whether this process may give a child its own mount namespace with files
// bound over others (RunOptions::binds); false when it is not the superuser
// or the system forbids it.
bool canbind();

// One table row: arguments, environment, and the whole expected output.
struct Case {
	const char *label;
	std::vector<std::string> args;
	std::vector<std::string> env;
	std::string out;
	std::string err;
	int status;
};

// Runs the case and reports every difference (stdout, stderr, status) as a
// non-fatal failure naming the case; a crash or a hang always fails.
void check(const Case &c, const RunOptions &opt);

// Compares one result with what was expected, as check() does.
void checkresult(const std::string &label, const RunResult &r,
		 const std::string &out, const std::string &err, int status);

// Fails loudly when the run crashed, hung or could not start; true if so.
bool runbroken(const std::string &label, const RunResult &r);

// The text with control and non-ASCII bytes escaped, for failure messages.
std::string visible(const std::string &s);

// The environment that preloads the fault shim (OVIK_FAULTSHIM, which ctest
// sets), its log going to log.
std::vector<std::string> shimenvironment(const std::string &log);

#define REQUIRE_FAULTSHIM()                                                    \
	ASSERT_NE(nullptr, getenv("OVIK_FAULTSHIM"))                           \
	    << "OVIK_FAULTSHIM is not set (ctest sets it to the built shim)"

// Every byte of s but the unreserved ones (and '/', where kept) as %XX, as
// a hyperlink's URI carries a path.
std::string uriencode(const std::string &s, bool keepslash);
// This machine's name as the URI of a hyperlink carries it, encoded whole.
std::string urihost();
// The fixture's directory as the working directory reads it, which is what
// a relative operand is made absolute against.
struct Tree;
std::string realdir(const Tree &t);

// The whole contents of a file; empty when it cannot be read.
std::string slurp(const std::string &path);

// A listing of several directories split at its blank lines, each section
// with its last newline.
std::vector<std::string> sections(const std::string &out);

// The arguments joined by spaces, visible, to name a run in a failure.
std::string arglabel(const std::vector<std::string> &args);

// What the user and group databases say of an id, or its decimal text when
// they have no name for it: what ovik shows as the owner or group. Asked at
// run time, as distributions do not agree on the names of the system ids.
std::string username(uid_t uid);
std::string groupname(gid_t gid);

// The texts of one owner or group column of the long format: each padded
// to the widest of them and followed by the two spaces that end the column.
std::vector<std::string> namecolumn(const std::vector<std::string> &texts);

// The usage message, as the program prints it on stderr.
extern const char USAGE[];

// A fixture step that failed with error: where the error says the tree's
// file system cannot do it (vfat and exFAT have no links, special files,
// owners or modes of their own), the test is skipped, naming the step;
// otherwise it fails. Steps and comparisons after a skip do nothing, but a
// run that crashes or hangs still fails.
void fixturefailed(const std::string &step, const std::string &rel,
		   int error);

// A fixture step that returns 0 on success.
#define FIXTURE_CALL(call, rel)                                                \
	do {                                                                   \
		if ((call) != 0)                                               \
			fixturefailed(#call, rel, errno);                      \
	} while (0)

// Whether the running test was skipped, also when it failed since.
bool testskipped();

// Ends a test that compares by itself where building its fixture skipped it.
#define RETURN_IF_SKIPPED()                                                    \
	do {                                                                   \
		if (testskipped())                                             \
			return;                                                \
	} while (0)

// Skips the test, with why: the file system does not keep what the fixture
// set (a mode, a time).
void fixturenotkept(const std::string &why);

// A fixture: a fresh temporary directory (0755, so uid 65534 can reach it),
// removed with everything in it when the fixture goes away. Paths given to
// the helpers are relative to it and may hold any byte but NUL.
struct Tree : TempDir {
	// In $TMPDIR, or /tmp when it is unset, so the whole suite can be
	// run on another file system; uid 65534 must be able to reach it.
	Tree();
	// In parent; dir stays empty (and the caller skips) when parent is
	// empty or no directory can be made there.
	explicit Tree(const std::string &parent);

	std::string path(const std::string &rel) const;
	// Run options with the fixture as working directory.
	RunOptions opts() const;
	// The same, run by an unprivileged user: uid 65534 when the tests run
	// as root, else the user running them.
	RunOptions unprivileged() const;
	// The same with standard output on a pseudo-terminal of cols columns.
	RunOptions terminal(unsigned short cols = 80) const;

	void file(const std::string &rel, off_t size = 0, mode_t mode = 0644);
	void mkdir(const std::string &rel, mode_t mode = 0755);
	void symlink(const std::string &target, const std::string &rel);
	void fifo(const std::string &rel);
	void socket(const std::string &rel);
	void hardlink(const std::string &existing, const std::string &rel);
	// Device node; false, without a failure, when the process may not
	// make one (not root, or root without CAP_MKNOD) or the file system
	// cannot store its number: the caller skips.
	[[nodiscard]] bool device(const std::string &rel, mode_t mode,
				  dev_t dev);
	void chmod(const std::string &rel, mode_t mode);
	// Access and modification times, without following a final link.
	void times(const std::string &rel, time_t asec, long ansec, time_t msec,
		   long mnsec);
	void mtime(const std::string &rel, time_t sec, long nsec = 0);
	struct stat lstat(const std::string &rel) const;
	// The "total" line of a long or -s listing of rels, in 512-byte
	// blocks summed and then rounded up once to units of `unit` blocks,
	// as the file system allocated them.
	std::string total(const std::vector<std::string> &rels,
			  long long unit = 1) const;
	// The names in directory rel, "." and ".." too, one per line, in the
	// order the kernel returns them: what an unsorted listing prints.
	std::string entries(const std::string &rel) const;
	// Whether directory rel gives its entries' types (ext4 made without
	// them, and some FUSE file systems, do not): then the walk must ask.
	bool typesknown(const std::string &rel) const;
	// Why the tree's file system refuses `name` (one component) as a file
	// name, or "" when it takes it; some refuse bytes that are not UTF-8.
	std::string refuses(const std::string &name);
	// A chain of `depth` directories named `name` below rel, created
	// through descriptors so the chain may be longer than PATH_MAX.
	void deep(const std::string &rel, const std::string &name, int depth);
};

// A writable directory on a file system of type magic (statfs's f_type):
// $TMPDIR, /tmp, /var/tmp or /dev/shm, the first that is one; "" if none.
std::string placeon(long magic);

// The directory (LOCPATH) holding en_US.UTF-8, as testlocale builds it.
std::string uslocale();

#define REQUIRE_LOCALE(var, input, charmap)                                    \
	std::string var = testlocale(input, charmap);                          \
	ASSERT_FALSE(var.empty())                                              \
	    << "cannot build " input "." charmap " with localedef; the "       \
	       "locale sources come with Debian's locales package (apt-get "   \
	       "install locales)"

#define REQUIRE_US_LOCALE(var)                                                 \
	std::string var = uslocale();                                          \
	ASSERT_FALSE(var.empty())                                              \
	    << "cannot build en_US.UTF-8 with localedef; the locale sources "  \
	       "come with Debian's locales package (apt-get install locales)"

// Skips the test when the tree's file system refuses one of the names.
#define REQUIRE_NAMES(tree, ...)                                               \
	do {                                                                   \
		for (const std::string &name_ :                                \
		     std::vector<std::string>{__VA_ARGS__}) {                  \
			std::string why_ = (tree).refuses(name_);              \
			if (!why_.empty())                                     \
				GTEST_SKIP() << why_;                          \
		}                                                              \
	} while (0)

// Device nodes need the superuser and a kernel that lets it make them.
#define DEVICE_OR_SKIP(tree, rel, mode, dev)                                   \
	do {                                                                   \
		if (!(tree).device(rel, mode, dev))                            \
			GTEST_SKIP() << "cannot make device nodes here: "      \
				     << strerror(errno);                       \
	} while (0)

#define REQUIRE_ROOT(why)                                                      \
	do {                                                                   \
		if (geteuid() != 0)                                            \
			GTEST_SKIP() << "not running as root: " << why;        \
	} while (0)
