// The tree walker against real trees built in a fresh temporary directory.
// Most tests compare a whole transcript of the walk: one line per entry that
// fts_read returns (kind, path, error), then how the walk ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/flags.h"
#include "platform/tree.h"
#include "platform/tree_impl.h"
#include "platform/pool.h"
#include "longtest.h"
#include "vanish.h"

namespace
{

// Builds small directory trees, walks them and compares the result with expected text. The Tree
// fixture makes a scratch directory the working directory, so tests create entries by relative
// name; walk then opens a stream, reads it to the end and turns entries and the final errno into a
// transcript through line and ending. Tests that look at entries themselves use openwalk and take
// chains from fts_children. Work that needs fewer rights or descriptors runs in a forked child,
// which hands back a string. errno, the working directory, compares and poolmode are process-wide,
// so the order in which they are set, read and restored matters.
typedef int (*Compar)(const FTSENT **, const FTSENT **);

const char *
kindname(unsigned short info)
{
	// The index is the value of fts_info itself, so the order here must follow the numeric values
	// of the FTS_ kinds. There are 15 names: 14 gives "W", while 15 and above fall outside the
	// table and give "?", as 0 does.
	static const char *const names[] = {
	    "?", "D",	 "DC", "DEFAULT", "DNR", "DOT",	   "DP", "ERR",
	    "F", "INIT", "NS", "NSOK",	  "SL",	 "SLNONE", "W"};

	return info < sizeof(names) / sizeof(names[0]) ? names[info] : "?";
}

std::string
errname(int error)
{
	// strerrorname_np is a glibc extension that gives the symbol, such as "ENOENT", whatever the
	// locale. It returns null for a number it does not know, and then the transcript shows the
	// number in decimal.
	const char *name = strerrorname_np(error);

	return name != nullptr ? name : std::to_string(error);
}

int
byname(const FTSENT **a, const FTSENT **b)
{
	// Names within one directory are unique, so this is a total order and the expected transcripts
	// do not depend on the order in which the kernel returns the names.
	return strcmp((*a)->fts_name, (*b)->fts_name);
}

// One transcript line.
std::string
line(const FTSENT *p)
{
	std::string s = std::string(kindname(p->fts_info)) + " " + p->fts_path;

	if (p->fts_errno != 0)
		s += " " + errname(p->fts_errno);
	return s + "\n";
}

// The names and kinds of a chain, in chain order.
std::string
chain(const FTSENT *p)
{
	// A null chain gives an empty string. Otherwise the entries are joined by single blanks as
	// name:kind, for example "a:D b:F c:D"; an operand with an empty name shows as ":ERR".
	std::string s;

	for (; p != nullptr; p = p->fts_link) {
		s += s.empty() ? "" : " ";
		s += std::string(p->fts_name) + ":" + kindname(p->fts_info);
	}
	return s;
}

// Whether each directory's children are fetched before it is entered, as
// the listing does, and with which option.
enum Fetch { NOFETCH, FETCH, FETCHNAMES };

FTS *
openwalk(const std::vector<const char *> &operands, int options, Compar compar)
{
	// The pointer array lives only until this function returns, while the stream is used long
	// after, so fts_open may not keep pointers into the array. The list must end with a null
	// pointer, and the const_cast only fits the parameter type of fts_open.
	std::vector<char *> argv;

	for (const char *op : operands)
		argv.push_back(const_cast<char *>(op));
	argv.push_back(nullptr);
	return fts_open(argv.data(), options, compar);
}

std::string
ending(void)
{
	// Reads the errno that the last fts_read left, so it must run before fts_close or any other
	// call that could change it. The callers clear errno before the read, which makes 0 mean a
	// complete walk.
	return errno != 0 ? "error " + errname(errno) + "\n" : "end\n";
}

std::string
walk(const std::vector<const char *> &operands, int options,
     Compar compar = byname, Fetch fetch = NOFETCH)
{
	FTS *sp = openwalk(operands, options, compar);
	std::string out;
	FTSENT *p;

	if (sp == nullptr)
		return "fts_open " + errname(errno) + "\n";
	for (;;) {
		// fts_read returns null both at the end and on failure, and only errno tells them apart.
		// It is cleared before each read so that a value left by line or fts_children is not taken
		// for a walk error.
		errno = 0;
		if ((p = fts_read(sp)) == nullptr)
			break;
		out += line(p);
		// The returned chain is ignored: the point is that fetching children between two reads
		// must leave the transcript as it is. It is done at the pre-order visit, before the next
		// fts_read goes down into the directory.
		if (fetch != NOFETCH && p->fts_info == FTS_D)
			fts_children(sp,
				     fetch == FETCHNAMES ? FTS_NAMEONLY : 0);
	}
	out += ending();
	fts_close(sp);
	return out;
}

bool
allzero(const FileStatus *st)
{
	// memcmp covers padding bytes too, so a record passes only when its whole storage is zero, not
	// just the fields that have names.
	static const FileStatus zero{};

	return memcmp(st, &zero, sizeof zero) == 0;
}

void
makefile(const char *path, const char *text = "")
{
	// An existing file is emptied but keeps its mode, as 0644 applies only on creation. A failed
	// ASSERT leaves this helper alone: the test that called it records the failure and goes on.
	int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);

	ASSERT_GE(fd, 0) << path;
	ASSERT_EQ(ssize_t(strlen(text)), write(fd, text, strlen(text)));
	close(fd);
}

void
makedir(const char *path)
{
	// mkdir makes one level and fails if the name exists, so trees are built from the top down,
	// and a test that builds the same tree twice has to remove it in between.
	ASSERT_EQ(0, mkdir(path, 0755)) << path;
}

void
makelink(const char *target, const char *path)
{
	// symlink does not look at the target, which is what allows dangling links and a link to
	// itself. A relative target is resolved from the link's directory: "f" in "t/tofile" means
	// t/f.
	ASSERT_EQ(0, symlink(target, path)) << path;
}

// Runs fn in a forked child and returns what it produced. The child can drop
// to an unprivileged user (root is not refused by permission bits) and lower
// its soft limit of open files.
std::string
inchild(bool unprivileged, rlim_t fdlimit,
	const std::function<std::string()> &fn)
{
	// The pipe is the only way back. The child is a copy of the process, so a gtest failure
	// recorded inside fn does not fail the test in the parent; fn has to put everything worth
	// checking into its string.
	int fds[2];

	if (pipe(fds) != 0)
		return "pipe failed";
	pid_t pid = fork();
	if (pid == 0) {
		close(fds[0]);
		std::string out;
		// The order matters: supplementary groups, then the group, then the user. After setuid the
		// process no longer has the right to change its groups. A caller that is not root already
		// skips all three and runs as itself.
		if (unprivileged && geteuid() == 0 &&
		    (setgroups(0, nullptr) != 0 || setgid(65534) != 0 ||
		     setuid(65534) != 0))
			out = "cannot drop privileges\n";
		// An fdlimit of 0 keeps the current limit. Otherwise getrlimit first fills in the hard
		// limit, so that only the soft limit changes. If this or the step before fails, fn is not
		// run and the message becomes the result.
		struct rlimit rl;
		if (out.empty() && fdlimit != 0) {
			getrlimit(RLIMIT_NOFILE, &rl);
			rl.rlim_cur = fdlimit;
			if (setrlimit(RLIMIT_NOFILE, &rl) != 0)
				out = "cannot lower the limit\n";
		}
		if (out.empty())
			out = fn();
		size_t done = 0;
		// A write to a pipe may take only part of the data, so the loop carries on from where the
		// last one stopped. An error ends it, and the parent then sees a shortened text.
		while (done < out.size()) {
			ssize_t n =
			    write(fds[1], out.data() + done, out.size() - done);
			if (n <= 0)
				break;
			done += size_t(n);
		}
		// _exit skips destructors, exit handlers and the flushing of copied stdio buffers. With
		// exit, the child could print the parent's pending output a second time.
		_exit(0);
	}
	// The parent must drop its own write end, or read would never report the end of the data.
	close(fds[1]);
	std::string out;
	char buf[4096];
	ssize_t n;
	// The pipe is drained before waitpid. The other way round, a child with more output than the
	// pipe holds would block in write while the parent waited for it to exit.
	while ((n = read(fds[0], buf, sizeof buf)) > 0)
		out.append(buf, size_t(n));
	close(fds[0]);
	int status = 0;
	waitpid(pid, &status, 0);
	// A child killed by a signal or ending with a nonzero status leaves a line in the result, so a
	// crash after complete output still makes the comparison fail.
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
		out += "child failed, status " + std::to_string(status) + "\n";
	return out;
}

class Tree : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		tmp = std::make_unique<TempDir>("/tmp", "ovik-tree");
		ASSERT_NE("", tmp->dir) << strerror(tmp->error);
		top = tmp->dir;
		// The unprivileged child must be able to reach the fixture.
		ASSERT_EQ(0, chmod(top.c_str(), 0755));
		// With a null buffer glibc's getcwd allocates the string, so it is freed once copied. The
		// directory is saved before chdir, because TearDown has to return to it.
		char *cwd = getcwd(nullptr, 0);
		ASSERT_NE(nullptr, cwd);
		oldcwd = cwd;
		free(cwd);
		ASSERT_EQ(0, chdir(top.c_str()));
	}

	void TearDown() override
	{
		// Leaving comes before removal. A process still inside the removed directory would have no
		// valid working directory, and getcwd in the next SetUp would fail.
		EXPECT_EQ(0, chdir(oldcwd.c_str()));
		tmp.reset();
	}

	// t/a/x, t/a/y/, t/b, t/c/z
	void maketree()
	{
		makedir("t");
		makedir("t/a");
		makefile("t/a/x");
		makedir("t/a/y");
		makefile("t/b");
		makedir("t/c");
		makefile("t/c/z");
	}

	std::unique_ptr<TempDir> tmp;
	std::string top;
	std::string oldcwd;
};

TEST(flagsfromattributes, MapsEachKnownAttribute)
{
	// The last two rows mix bits: 0x1000 and 0x2000 add nothing, so 0x10, 0x40 and 0x2000 together
	// give just the two flags of the first two.
	const struct {
		uint64_t attributes;
		uint32_t flags;
	} cases[] = {
	    {0, 0},
	    {0x10, SF_IMMUTABLE},
	    {0x20, SF_APPEND},
	    {0x40, UF_NODUMP},
	    {0x4, UF_COMPRESSED},
	    {0x800, UF_ENCRYPTED},
	    {0x100000, UF_VERITY},
	    {0x200000, UF_DAX},
	    // automount and mount-root attributes are not file flags
	    {0x1000 | 0x2000, 0},
	    {0x10 | 0x40 | 0x2000, SF_IMMUTABLE | UF_NODUMP},
	};

	for (const auto &c : cases)
		EXPECT_EQ(c.flags, flagsfromattributes(c.attributes))
		    << std::hex << c.attributes;
	// Checks the mapping table itself rather than sample inputs: no entry may carry SF_DATALESS,
	// so no attribute can turn that flag on.
	for (const FlagMapping &m : flagmappings)
		EXPECT_EQ(0u, m.flag & SF_DATALESS);
}

TEST_F(Tree, OperandsInCommandLineOrderWithTheirKinds)
{
	makefile("f");
	makedir("d");
	FTS *sp = openwalk({"f", "d", "nosuch", ""}, FTS_PHYSICAL, nullptr);
	ASSERT_NE(nullptr, sp);

	// A nonzero value is planted first, so the check below proves that a successful fts_children
	// sets errno to 0 and does not merely leave it alone.
	errno = EBADF;
	FTSENT *first = fts_children(sp, 0);
	EXPECT_EQ(0, errno);
	EXPECT_EQ("f:F d:D nosuch:NS :ERR", chain(first));
	for (FTSENT *p = first; p != nullptr; p = p->fts_link) {
		// EXPECT_EQ on two char pointers compares addresses. For an operand, the name, the path
		// and the access path must be the same storage, not just equal text.
		EXPECT_EQ(p->fts_name, p->fts_path);
		EXPECT_EQ(p->fts_name, p->fts_accpath);
		EXPECT_EQ(strlen(p->fts_name), p->fts_namelen);
		EXPECT_EQ(0, p->fts_level);
		ASSERT_NE(nullptr, p->fts_parent);
		// Operands have level 0 and still have a parent entry, at level -1, so code that follows
		// fts_parent need not treat them apart. With no directory opened for them, they are
		// reached from AT_FDCWD.
		EXPECT_EQ(-1, p->fts_parent->fts_level);
		EXPECT_EQ(AT_FDCWD, fts_entryfd(p));
		EXPECT_NE(nullptr, p->fts_statp);
	}
	EXPECT_EQ(ENOENT, first->fts_link->fts_link->fts_errno);
	EXPECT_EQ(ENOENT, first->fts_link->fts_link->fts_link->fts_errno);

	std::string out;
	FTSENT *p;
	for (;;) {
		errno = 0;
		if ((p = fts_read(sp)) == nullptr)
			break;
		out += line(p);
	}
	out += ending();
	// The walk is over for good.
	errno = EBADF;
	// Reading past the end must stay harmless: null again, with errno moved from the planted EBADF
	// to 0, so a caller that reads once more does not see an error.
	EXPECT_EQ(nullptr, fts_read(sp));
	EXPECT_EQ(0, errno);
	fts_close(sp);
	EXPECT_EQ("F f\n"
		  "D d\n"
		  "DP d\n"
		  "NS nosuch ENOENT\n"
		  "ERR  ENOENT\n"
		  "end\n",
		  out);
}

TEST_F(Tree, OperandsSortedStablyByTheComparison)
{
	// Ordered by the first letter only: equal ones keep their order.
	Compar byinitial = [](const FTSENT **a, const FTSENT **b) {
		// Only the first letters are compared, so b2 and b1 are equal and must stay in operand
		// order. A sort that is not stable could swap them.
		return (*a)->fts_name[0] - (*b)->fts_name[0];
	};
	FTS *sp =
	    openwalk({"b2", "a1", "c", "b1", "a2"}, FTS_PHYSICAL, byinitial);
	ASSERT_NE(nullptr, sp);
	EXPECT_EQ("a1:NS a2:NS b2:NS b1:NS c:NS", chain(fts_children(sp, 0)));
	fts_close(sp);
	EXPECT_EQ("NS a1 ENOENT\nNS a2 ENOENT\nNS b2 ENOENT\nNS b1 ENOENT\n"
		  "NS c ENOENT\nend\n",
		  walk({"b2", "a1", "c", "b1", "a2"}, FTS_PHYSICAL, byinitial));

	// Enough to be merged, not only insertion-sorted: "c9" ... "a0".
	std::vector<std::string> names;
	// i = 29 gives c29, 28 gives b28, 27 gives a27, and so on down to a0. Within each letter the
	// numbers fall, and the stable result must keep them falling: a27, a24, ... a0.
	for (int i = 29; i >= 0; i--)
		names.push_back(std::string(1, char('a' + i % 3)) +
				std::to_string(i));
	std::vector<const char *> operands;
	for (const std::string &name : names)
		operands.push_back(name.c_str());
	sp = openwalk(operands, FTS_PHYSICAL, byinitial);
	ASSERT_NE(nullptr, sp);
	EXPECT_EQ("a27:NS a24:NS a21:NS a18:NS a15:NS a12:NS a9:NS a6:NS "
		  "a3:NS a0:NS b28:NS b25:NS b22:NS b19:NS b16:NS b13:NS "
		  "b10:NS b7:NS b4:NS b1:NS c29:NS c26:NS c23:NS c20:NS "
		  "c17:NS c14:NS c11:NS c8:NS c5:NS c2:NS",
		  chain(fts_children(sp, 0)));
	fts_close(sp);
}

TEST_F(Tree, OperandLinksFollowedAsTheOptionsSay)
{
	makefile("f");
	makedir("d");
	makelink("f", "tofile");
	makelink("d", "todir");
	makelink("nosuch", "dangling");
	makelink("loop", "loop");
	struct stat file, dir;
	ASSERT_EQ(0, stat("f", &file));
	ASSERT_EQ(0, stat("d", &dir));

	// When links are followed, a dangling one falls back to the link's own status and becomes
	// SLNONE, but a link to itself fails with ELOOP and becomes NS with a zeroed record.
	// FTS_COMFOLLOWDIR follows a link only where it leads to a directory, so three of the four
	// stay SL.
	const struct {
		int options;
		const char *kinds;
	} cases[] = {
	    {FTS_PHYSICAL, "tofile:SL todir:SL dangling:SL loop:SL"},
	    {FTS_PHYSICAL | FTS_COMFOLLOW,
	     "tofile:F todir:D dangling:SLNONE loop:NS"},
	    {FTS_PHYSICAL | FTS_COMFOLLOWDIR,
	     "tofile:SL todir:D dangling:SL loop:SL"},
	    {FTS_LOGICAL, "tofile:F todir:D dangling:SLNONE loop:NS"},
	};
	for (const auto &c : cases) {
		FTS *sp = openwalk({"tofile", "todir", "dangling", "loop"},
				   c.options, nullptr);
		ASSERT_NE(nullptr, sp);
		FTSENT *p = fts_children(sp, 0);
		EXPECT_EQ(c.kinds, chain(p)) << std::hex << c.options;
		for (; p != nullptr; p = p->fts_link) {
			const FileStatus *st = p->fts_statp;
			switch (p->fts_info) {
			case FTS_F:
				// A followed link must carry the status of its target, so the inode is compared
				// with the one stat found for f.
				EXPECT_EQ(uint64_t(file.st_ino), st->st_ino);
				break;
			case FTS_D:
				EXPECT_EQ(uint64_t(dir.st_ino), st->st_ino);
				EXPECT_EQ(uint64_t(dir.st_dev), st->st_dev);
				EXPECT_TRUE(S_ISDIR(st->st_mode));
				break;
			case FTS_SL:
			case FTS_SLNONE:
				// the link's own status
				EXPECT_TRUE(S_ISLNK(st->st_mode))
				    << p->fts_name;
				break;
			case FTS_NS:
				EXPECT_EQ(ELOOP, p->fts_errno);
				EXPECT_TRUE(allzero(st));
				break;
			}
		}
		fts_close(sp);
	}
}

TEST_F(Tree, ChildLinksUnderLogicalAndPhysical)
{
	makedir("t");
	makefile("t/f");
	makelink("f", "t/tofile");
	makelink("nosuch", "t/dangling");
	makelink("loop", "t/loop");
	EXPECT_EQ("D t\n"
		  "SLNONE t/dangling\n"
		  "F t/f\n"
		  "NS t/loop ELOOP\n"
		  "F t/tofile\n"
		  "DP t\n"
		  "end\n",
		  walk({"t"}, FTS_LOGICAL));
	EXPECT_EQ("D t\n"
		  "SL t/dangling\n"
		  "F t/f\n"
		  "SL t/loop\n"
		  "SL t/tofile\n"
		  "DP t\n"
		  "end\n",
		  walk({"t"}, FTS_PHYSICAL));

	FTS *sp = openwalk({"t"}, FTS_LOGICAL, byname);
	ASSERT_NE(nullptr, sp);
	ASSERT_NE(nullptr, fts_read(sp));
	// The first child by name is the dangling link. Even under FTS_LOGICAL its record is the
	// link's own, and the size of a symbolic link is the length of its target, 6 for "nosuch".
	FTSENT *p = fts_children(sp, 0);
	ASSERT_NE(nullptr, p);
	ASSERT_STREQ("dangling", p->fts_name);
	EXPECT_TRUE(S_ISLNK(p->fts_statp->st_mode));
	EXPECT_EQ(int64_t(strlen("nosuch")), p->fts_statp->st_size);
	fts_close(sp);
}

TEST_F(Tree, PreAndPostOrderWithFullPaths)
{
	maketree();
	// Four walks share this text. Fetching children first, fetching only names, or following links
	// in a tree that has none must not change the order, the kinds or the paths.
	const char *expected = "D t\n"
			       "D t/a\n"
			       "F t/a/x\n"
			       "D t/a/y\n"
			       "DP t/a/y\n"
			       "DP t/a\n"
			       "F t/b\n"
			       "D t/c\n"
			       "F t/c/z\n"
			       "DP t/c\n"
			       "DP t\n"
			       "end\n";
	EXPECT_EQ(expected, walk({"t"}, FTS_PHYSICAL));
	EXPECT_EQ(expected, walk({"t"}, FTS_PHYSICAL, byname, FETCH));
	EXPECT_EQ(expected, walk({"t"}, FTS_PHYSICAL, byname, FETCHNAMES));
	EXPECT_EQ(expected, walk({"t"}, FTS_LOGICAL, byname, FETCH));
	// A trailing slash is not doubled.
	EXPECT_EQ("D t/\n"
		  "D t/a\n"
		  "F t/a/x\n"
		  "D t/a/y\n"
		  "DP t/a/y\n"
		  "DP t/a\n"
		  "F t/b\n"
		  "D t/c\n"
		  "F t/c/z\n"
		  "DP t/c\n"
		  "DP t/\n"
		  "end\n",
		  walk({"t/"}, FTS_PHYSICAL, byname, FETCH));
	// Files before directories: each operand is walked in chain order.
	EXPECT_EQ("F t/b\n"
		  "D t/c\n"
		  "F t/c/z\n"
		  "DP t/c\n"
		  "D t/a/y\n"
		  "DP t/a/y\n"
		  "end\n",
		  walk({"t/c", "t/b", "t/a/y"}, FTS_PHYSICAL,
		       [](const FTSENT **a, const FTSENT **b) {
			       // Yields -1 for a file against a directory and 0 for two of a kind. t/b
			       // therefore comes first, while t/c and t/a/y are equal and keep their operand
			       // order.
			       return ((*a)->fts_info == FTS_D) -
				      ((*b)->fts_info == FTS_D);
		       }));
}

TEST_F(Tree, RootOperandGivesSingleSlashPaths)
{
	FTS *sp = openwalk({"/"}, FTS_PHYSICAL, byname);
	ASSERT_NE(nullptr, sp);
	FTSENT *p = fts_read(sp);
	ASSERT_NE(nullptr, p);
	EXPECT_STREQ("/", p->fts_path);
	FTSENT *first = fts_children(sp, 0);
	ASSERT_NE(nullptr, first);
	fts_set(sp, first, FTS_SKIP);
	p = fts_read(sp);
	ASSERT_EQ(first, p);
	EXPECT_EQ(std::string("/") + p->fts_name, p->fts_path);
	fts_close(sp);
}

TEST_F(Tree, SkippedDirectoryComesBackInPostOrderOnly)
{
	maketree();
	// Skipping is tried with and without the children fetched. In the first case a chain already
	// exists when FTS_SKIP is set, and the walk must drop it instead of going into it.
	for (bool fetch : {false, true}) {
		FTS *sp = openwalk({"t"}, FTS_PHYSICAL, byname);
		ASSERT_NE(nullptr, sp);
		std::string out;
		FTSENT *p;
		while ((p = fts_read(sp)) != nullptr) {
			out += line(p);
			if (p->fts_info == FTS_D && p->fts_level == 1) {
				if (fetch)
					fts_children(sp, 0);
				EXPECT_EQ(0, fts_set(sp, p, FTS_SKIP));
			}
		}
		fts_close(sp);
		EXPECT_EQ("D t\n"
			  "D t/a\n"
			  "DP t/a\n"
			  "F t/b\n"
			  "D t/c\n"
			  "DP t/c\n"
			  "DP t\n",
			  out)
		    << "fetch " << fetch;
	}
}

TEST_F(Tree, ReadDescendsIntoTheChainChildrenReturned)
{
	maketree();
	FTS *sp = openwalk({"t"}, FTS_PHYSICAL, byname);
	ASSERT_NE(nullptr, sp);
	ASSERT_NE(nullptr, fts_read(sp));
	FTSENT *first = fts_children(sp, 0);
	EXPECT_EQ("a:D b:F c:D", chain(first));
	std::vector<FTSENT *> batch;
	for (FTSENT *p = first; p != nullptr; p = p->fts_link) {
		EXPECT_EQ(1, p->fts_level);
		EXPECT_EQ(p->fts_name, p->fts_accpath);
		EXPECT_STREQ("t", p->fts_parent->fts_path);
		// The caller's mark, on all but b: the walker neither clears
		// nor sets it.
		if (strcmp(p->fts_name, "b") != 0)
			p->fts_flags |= FTS_MARKED;
		batch.push_back(p);
	}
	std::vector<FTSENT *> seen;
	FTSENT *p;
	while ((p = fts_read(sp)) != nullptr)
		if (p->fts_level == 1) {
			if (p->fts_info != FTS_DP)
				seen.push_back(p);
			EXPECT_EQ(strcmp(p->fts_name, "b") != 0,
				  (p->fts_flags & FTS_MARKED) != 0)
			    << p->fts_name << " " << kindname(p->fts_info);
		}
	EXPECT_EQ(batch, seen);
	fts_close(sp);
}

TEST_F(Tree, ClosedInTheMiddleOfTheWalk)
{
	maketree();
	FTS *sp = openwalk({"t"}, FTS_PHYSICAL, byname);
	ASSERT_NE(nullptr, sp);
	FTSENT *p;
	// The walk stops at the first entry of level 2, t/a/x. At that point t and t/a are entered and
	// their chains are only partly read, and fts_close has to release all of it and still return
	// 0.
	while ((p = fts_read(sp)) != nullptr && p->fts_level < 2)
		fts_children(sp, 0);
	ASSERT_NE(nullptr, p);
	EXPECT_STREQ("t/a/x", p->fts_path);
	EXPECT_EQ(0, fts_close(sp));
}

TEST_F(Tree, EmptyDirectoryHasNoChildren)
{
	makedir("e");
	for (int option : {0, FTS_NAMEONLY}) {
		FTS *sp = openwalk({"e"}, FTS_PHYSICAL, byname);
		ASSERT_NE(nullptr, sp);
		ASSERT_NE(nullptr, fts_read(sp));
		// A null chain means either no children or a failure. The planted EBADF shows that an
		// empty directory is told apart by errno being set to 0.
		errno = EBADF;
		EXPECT_EQ(nullptr, fts_children(sp, option));
		EXPECT_EQ(0, errno);
		FTSENT *p = fts_read(sp);
		ASSERT_NE(nullptr, p);
		EXPECT_EQ("DP e\n", line(p));
		fts_close(sp);
	}
}

TEST_F(Tree, UnreadableDirectoryIsReportedOnceWithoutPostOrder)
{
	makedir("t");
	makefile("t/a");
	makedir("t/locked");
	makefile("t/locked/secret");
	makefile("t/z");
	// Mode 0 does not stop root, so the walk runs in a child without privileges; otherwise
	// t/locked would simply be read.
	ASSERT_EQ(0, chmod("t/locked", 0));

	std::string out = inchild(true, 0, [] {
		std::string s;
		// With the fetch, fts_children fails first and the next fts_read reports DNR; without it,
		// fts_read meets the error by itself. In both, DNR takes the place of DP, so a caller that
		// counts on a DP for each D has to handle DNR as well.
		for (bool fetch : {true, false}) {
			FTS *sp = openwalk({"t"}, FTS_PHYSICAL, byname);
			FTSENT *p;
			while ((p = fts_read(sp)) != nullptr) {
				s += line(p);
				if (!fetch || p->fts_info != FTS_D)
					continue;
				errno = 0;
				FTSENT *c = fts_children(sp, 0);
				s += "children " + chain(c);
				s += c == nullptr ? errname(errno) : "";
				s += "\n";
			}
			s += ending();
			fts_close(sp);
		}
		return s;
	});
	// The mode is put back before the comparison, because the fixture cannot remove t/locked with
	// its content while a user other than root has no access to it.
	chmod("t/locked", 0755);
	EXPECT_EQ("D t\n"
		  "children a:F locked:D z:F\n"
		  "F t/a\n"
		  "D t/locked\n"
		  "children EACCES\n"
		  "DNR t/locked EACCES\n"
		  "F t/z\n"
		  "DP t\n"
		  "end\n"
		  "D t\n"
		  "F t/a\n"
		  "D t/locked\n"
		  "DNR t/locked EACCES\n"
		  "F t/z\n"
		  "DP t\n"
		  "end\n",
		  out);
}

TEST_F(Tree, DirectoryReadableOnSecondTryEndsWithoutError)
{
	makedir("t");
	makedir("t/mine");
	makefile("t/mine/f");
	// The child drops to 65534 when run as root; otherwise it is the owner.
	if (geteuid() == 0) {
		// Only the owner may chmod a file, and the child changes the mode of t/mine during the
		// walk, so the directory has to belong to the user it becomes.
		ASSERT_EQ(0, chown("t/mine", 65534, 65534));
	}
	ASSERT_EQ(0, chmod("t/mine", 0));

	std::string out = inchild(true, 0, [] {
		FTS *sp = openwalk({"t"}, FTS_PHYSICAL, byname);
		std::string s;
		FTSENT *p;
		while ((p = fts_read(sp)) != nullptr) {
			s += line(p);
			if (p->fts_info != FTS_D || p->fts_level != 1)
				continue;
			// The first fetch fails with EACCES, and after the chmod the second one succeeds. The
			// failure must not stick to the entry: the directory is entered and ends as DP with no
			// error.
			errno = 0;
			if (fts_children(sp, 0) == nullptr)
				s += "children " + errname(errno) + "\n";
			// The owner can make it readable and ask again.
			chmod("t/mine", 0755);
			s += "children " + chain(fts_children(sp, 0)) + "\n";
		}
		s += ending();
		fts_close(sp);
		return s;
	});
	EXPECT_EQ("D t\n"
		  "D t/mine\n"
		  "children EACCES\n"
		  "children f:F\n"
		  "F t/mine/f\n"
		  "DP t/mine\n"
		  "DP t\n"
		  "end\n",
		  out);
}

TEST_F(Tree, EntryThatVanishedBeforeItsTurn)
{
	// With status, t/d is first returned as D and the failed open follows as DNR. With FTS_NOSTAT,
	// its first visit already needs the directory itself, so DNR comes at once without a D.
	const struct {
		int options;
		const char *expected;
	} cases[] = {
	    // stat'ed as a directory, gone when it is opened
	    {FTS_PHYSICAL, "D t\nF t/a\nD t/d\nDNR t/d ENOENT\nDP t\nend\n"},
	    // known as a directory from its type, gone when it is reached
	    {FTS_PHYSICAL | FTS_NOSTAT,
	     "D t\nNSOK t/a\nDNR t/d ENOENT\nDP t\nend\n"},
	};
	for (const auto &c : cases) {
		makedir("t");
		makefile("t/a");
		makedir("t/d");
		FTS *sp = openwalk({"t"}, c.options, byname);
		ASSERT_NE(nullptr, sp);
		std::string out;
		FTSENT *p = fts_read(sp);
		out += line(p);
		EXPECT_EQ(std::string("a:") +
			      (c.options & FTS_NOSTAT ? "NSOK" : "F") + " d:D",
			  chain(fts_children(sp, 0)));
		// The batch already lists d when it is removed. The walk goes on from the entries in
		// memory and finds the loss only when it reaches t/d.
		ASSERT_EQ(0, rmdir("t/d"));
		for (;;) {
			errno = 0;
			if ((p = fts_read(sp)) == nullptr)
				break;
			out += line(p);
		}
		out += ending();
		fts_close(sp);
		EXPECT_EQ(c.expected, out);
		// The next case builds t from scratch, and makedir would fail on one left behind.
		ASSERT_EQ("", removetree("t"));
	}
}

// The names of directory path, dots included, in the order the kernel
// returns them: tmpfs puts "." and ".." first, ext4 where their hashes fall.
std::vector<std::string>
kernelorder(const char *path)
{
	int fd = open(path, O_RDONLY | O_DIRECTORY);
	std::vector<std::string> names;

	// Failures are returned as names. They cannot match a real listing, so the comparison fails
	// and shows the reason without a separate error path.
	if (fd < 0)
		return {std::string("cannot open ") + path};
	names = dirnames(fd, true);
	if (errno != 0)
		names.push_back(std::string("cannot read ") + path);
	close(fd);
	return names;
}

TEST_F(Tree, SeeDotKeepsTheKernelsPlaceForDotsAndNeverEntersThem)
{
	makedir("t");
	makefile("t/f");
	makefile("t/g");
	makedir("t/d");
	struct stat self, parent;
	ASSERT_EQ(0, stat("t", &self));
	ASSERT_EQ(0, stat(".", &parent));
	// Both listings are taken after the tree is complete and before any walk. Nothing changes the
	// directories afterwards, so the walk can be held to the same order.
	const std::vector<std::string> order = kernelorder("t");
	const std::vector<std::string> inner = kernelorder("t/d");

	// Without a comparison the chain is the kernel's order, dots and all.
	FTS *sp = openwalk({"t"}, FTS_PHYSICAL | FTS_SEEDOT, nullptr);
	ASSERT_NE(nullptr, sp);
	ASSERT_NE(nullptr, fts_read(sp));
	std::vector<std::string> listed;
	for (FTSENT *p = fts_children(sp, 0); p != nullptr; p = p->fts_link) {
		listed.push_back(p->fts_name);
		if (strcmp(p->fts_name, ".") == 0) {
			EXPECT_EQ(FTS_DOT, p->fts_info);
			EXPECT_EQ(uint64_t(self.st_ino), p->fts_statp->st_ino);
		} else if (strcmp(p->fts_name, "..") == 0) {
			EXPECT_EQ(FTS_DOT, p->fts_info);
			EXPECT_EQ(uint64_t(parent.st_ino), p->fts_statp->st_ino);
		} else {
			EXPECT_NE(FTS_DOT, p->fts_info) << p->fts_name;
		}
	}
	fts_close(sp);
	EXPECT_EQ(order, listed);

	// The walk comes to the dots where they stand and enters neither,
	// in t and in t/d.
	auto transcript = [&](const char *filekind) {
		// Builds the expected text from the kernel's own order, since that differs between file
		// systems. t/d is empty, so inner holds just the dots. filekind is F or NSOK; the dots
		// stay DOT either way, because their names alone decide it.
		std::string s = "D t\n";
		for (const std::string &name : order) {
			if (name == "." || name == "..") {
				s += "DOT t/" + name + "\n";
			} else if (name == "d") {
				s += "D t/d\n";
				for (const std::string &n : inner)
					s += "DOT t/d/" + n + "\n";
				s += "DP t/d\n";
			} else {
				s += std::string(filekind) + " t/" + name + "\n";
			}
		}
		return s + "DP t\nend\n";
	};
	EXPECT_EQ(transcript("F"),
		  walk({"t"}, FTS_PHYSICAL | FTS_SEEDOT, nullptr));
	EXPECT_EQ(transcript("NSOK"),
		  walk({"t"}, FTS_PHYSICAL | FTS_SEEDOT | FTS_NOSTAT, nullptr));
	// With a comparison they are sorted like any other name.
	EXPECT_EQ("D t\nDOT t/.\nDOT t/..\nD t/d\nDOT t/d/.\nDOT t/d/..\n"
		  "DP t/d\nF t/f\nF t/g\nDP t\nend\n",
		  walk({"t"}, FTS_PHYSICAL | FTS_SEEDOT, byname));
}

TEST_F(Tree, NoStatGivesKindsWithoutStatusRecords)
{
	makedir("t");
	makedir("t/d");
	makefile("t/d/g");
	makefile("t/f");
	makelink("f", "t/l");
	struct stat t, d;
	ASSERT_EQ(0, stat("t", &t));
	ASSERT_EQ(0, stat("t/d", &d));

	FTS *sp = openwalk({"t"}, FTS_PHYSICAL | FTS_NOSTAT | FTS_XDEV, byname);
	ASSERT_NE(nullptr, sp);
	ASSERT_NE(nullptr, fts_read(sp));
	// The device of the operand is needed for FTS_XDEV, so it is known even though no child gets a
	// status query.
	EXPECT_EQ(uint64_t(t.st_dev), sp->fts_dev);
	FTSENT *first = fts_children(sp, 0);
	EXPECT_EQ("d:D f:NSOK l:NSOK", chain(first));
	for (FTSENT *p = first; p != nullptr; p = p->fts_link) {
		// Without status, the children point to one shared record of zeros. Nothing may write to
		// it through one entry, as the change would show in all the others.
		EXPECT_EQ(first->fts_statp, p->fts_statp);
		EXPECT_TRUE(allzero(p->fts_statp));
	}
	FTSENT *p = fts_read(sp);
	// Reading d gives it a record of its own with device and inode filled in. The check on its
	// neighbour below shows that the shared record was left untouched.
	ASSERT_EQ(first, p);
	// Pruning other devices and finding cycles need these even here.
	EXPECT_EQ(uint64_t(d.st_dev), p->fts_statp->st_dev);
	EXPECT_EQ(uint64_t(d.st_ino), p->fts_statp->st_ino);
	// in a record of its own, with nothing else in it
	EXPECT_EQ(0u, p->fts_statp->st_mode);
	EXPECT_TRUE(allzero(p->fts_link->fts_statp));
	fts_close(sp);

	EXPECT_EQ("D t\nD t/d\nNSOK t/d/g\nDP t/d\nNSOK t/f\nNSOK t/l\nDP t\n"
		  "end\n",
		  walk({"t"}, FTS_PHYSICAL | FTS_NOSTAT));
	// Following links needs every child's status.
	EXPECT_EQ("D t\nD t/d\nF t/d/g\nDP t/d\nF t/f\nF t/l\nDP t\nend\n",
		  walk({"t"}, FTS_LOGICAL | FTS_NOSTAT));
}

TEST_F(Tree, NameOnlyChildrenAreReadAgainWhenEntered)
{
	makedir("t");
	makedir("t/d");
	makefile("t/d/g");
	makefile("t/f");
	const struct {
		int options;
		const char *expected;
	} cases[] = {
	    {FTS_PHYSICAL, "D t\nD t/d\nF t/d/g\nDP t/d\nF t/f\nDP t\nend\n"},
	    {FTS_PHYSICAL | FTS_NOSTAT,
	     "D t\nD t/d\nNSOK t/d/g\nDP t/d\nNSOK t/f\nDP t\nend\n"},
	};
	for (const auto &c : cases) {
		FTS *sp = openwalk({"t"}, c.options, byname);
		ASSERT_NE(nullptr, sp);
		ASSERT_NE(nullptr, fts_read(sp));
		FTSENT *first = fts_children(sp, FTS_NAMEONLY);
		// A name-only batch does not tell kinds: even the directory d is NSOK.
		EXPECT_EQ("d:NSOK f:NSOK", chain(first));
		for (FTSENT *p = first; p != nullptr; p = p->fts_link)
			EXPECT_TRUE(allzero(p->fts_statp));
		fts_close(sp);
		// The walk that follows such a batch must still show D and F, or NSOK for files under
		// FTS_NOSTAT. It cannot go down into the name-only chain and has to read the directory
		// again.
		EXPECT_EQ(c.expected,
			  walk({"t"}, c.options, byname, FETCHNAMES));
	}
}

TEST_F(Tree, LinkToAncestorIsACycleUnderLogical)
{
	makedir("t");
	makedir("t/sub");
	makelink("..", "t/sub/up");
	makelink(".", "t/self");
	// t/self leads to t, and t/sub/up leads from t/sub to t, so both reach a directory the walk is
	// already inside. Each is returned once as DC, with neither a descent nor a DP.
	EXPECT_EQ("D t\n"
		  "DC t/self\n"
		  "D t/sub\n"
		  "DC t/sub/up\n"
		  "DP t/sub\n"
		  "DP t\n"
		  "end\n",
		  walk({"t"}, FTS_LOGICAL, byname, FETCH));
	EXPECT_EQ("D t\nSL t/self\nD t/sub\nSL t/sub/up\nDP t/sub\nDP t\nend\n",
		  walk({"t"}, FTS_PHYSICAL));
}

TEST_F(Tree, EntryDescriptorAndAccessPathReachTheEntry)
{
	maketree();
	makelink("b", "t/c/tob");
	FTS *sp = openwalk({"t", "t/b"}, FTS_PHYSICAL, byname);
	ASSERT_NE(nullptr, sp);
	int checked = 0;
	auto check = [&](const FTSENT *p) {
		struct stat st;
		// The access path is resolved relative to the entry's descriptor, never from the working
		// directory. AT_SYMLINK_NOFOLLOW matches the physical walk, so t/c/tob is checked as a
		// link.
		ASSERT_EQ(0, fstatat(fts_entryfd(p), p->fts_accpath, &st,
				     AT_SYMLINK_NOFOLLOW))
		    << p->fts_path;
		EXPECT_EQ(uint64_t(st.st_ino), p->fts_statp->st_ino)
		    << p->fts_path;
		EXPECT_EQ(uint64_t(st.st_mode), p->fts_statp->st_mode);
		checked++;
	};
	for (FTSENT *p = fts_children(sp, 0); p != nullptr; p = p->fts_link)
		check(p);
	FTSENT *p;
	while ((p = fts_read(sp)) != nullptr) {
		check(p);
		if (p->fts_info == FTS_D)
			for (FTSENT *c = fts_children(sp, 0); c != nullptr;
			     c = c->fts_link)
				check(c);
	}
	fts_close(sp);
	// the operand batch, 13 entries read (directories twice), 7 in batches
	EXPECT_EQ(2 + 13 + 7, checked);
}

TEST_F(Tree, ComparisonWithoutConsistentOrderIsSurvived)
{
	makedir("t");
	std::vector<std::string> names;
	for (int i = 0; i < 3000; i++) {
		names.push_back("n" + std::to_string(i));
		makefile(("t/" + names.back()).c_str());
	}
	std::sort(names.begin(), names.end());
	// A lambda that captures nothing converts to a function pointer, as Compar requires, so its
	// state has to be static.
	static unsigned seed;
	const Compar compars[] = {
	    // noise
	    [](const FTSENT **, const FTSENT **) {
		    seed = seed * 1103515245 + 12345;
		    // After the shift the value is at most 65535, so the conversion to int stays positive
		    // and the result is -1, 0 or 1 whatever the names are.
		    return int(seed >> 16) % 3 - 1;
	    },
	    // names ending in 7 are equal to everything, as entries in
	    // error are to the listing's comparison
	    [](const FTSENT **a, const FTSENT **b) {
		    const FTSENT *x = *a, *y = *b;
		    // This breaks transitivity: n17 equals both n16 and n18, although n16 sorts before
		    // n18. A sort that trusts its comparison could run off the end or lose entries.
		    if (x->fts_name[x->fts_namelen - 1] == '7' ||
			y->fts_name[y->fts_namelen - 1] == '7')
			    return 0;
		    return strcmp(x->fts_name, y->fts_name);
	    },
	};
	for (Compar compar : compars) {
		FTS *sp = openwalk({"t"}, FTS_PHYSICAL, compar);
		ASSERT_NE(nullptr, sp);
		ASSERT_NE(nullptr, fts_read(sp));
		std::vector<std::string> listed, read;
		for (FTSENT *p = fts_children(sp, 0); p != nullptr;
		     p = p->fts_link)
			listed.push_back(p->fts_name);
		FTSENT *p;
		while ((p = fts_read(sp)) != nullptr)
			if (p->fts_info == FTS_F)
				read.push_back(p->fts_name);
		fts_close(sp);
		// No particular order is expected. The walk must read in the order it listed, and once
		// sorted the list must equal the names created, which shows that none was lost or doubled.
		EXPECT_EQ(listed, read);
		std::sort(listed.begin(), listed.end());
		EXPECT_EQ(names, listed);
	}
}

TEST_F(Tree, LargeDirectoryListedOnceInOrder)
{
	makedir("big");
	int dfd = open("big", O_RDONLY | O_DIRECTORY);
	ASSERT_GE(dfd, 0);
	std::vector<std::string> names;
	for (int i = 0; i < 20000; i++) {
		// 7919 shares no factor with 20000, so each number from 0 to 19999 comes up exactly once,
		// in scattered order: 0, 7919, 15838, 3757. The largest product, 158372081, still fits an
		// int.
		names.push_back("entry-" + std::to_string(i * 7919 % 20000));
		int fd =
		    openat(dfd, names.back().c_str(), O_WRONLY | O_CREAT, 0644);
		ASSERT_GE(fd, 0);
		close(fd);
	}
	std::vector<std::string> kernel = dirnames(dfd);
	ASSERT_EQ(0, errno) << strerror(errno);
	close(dfd);
	std::sort(names.begin(), names.end());
	std::vector<std::string> sorted = kernel;
	std::sort(sorted.begin(), sorted.end());
	// Confirms that the kernel's list holds the names created before it serves as the expected
	// order for the walk without a comparison.
	ASSERT_EQ(names, sorted);

	for (Compar compar : {byname, Compar(nullptr)}) {
		FTS *sp = openwalk({"big"}, FTS_PHYSICAL, compar);
		ASSERT_NE(nullptr, sp);
		ASSERT_NE(nullptr, fts_read(sp));
		std::vector<std::string> listed, read;
		for (FTSENT *p = fts_children(sp, 0); p != nullptr;
		     p = p->fts_link) {
			EXPECT_EQ(FTS_F, p->fts_info);
			listed.push_back(p->fts_name);
		}
		FTSENT *p;
		// The loop ends at the first entry that is not at level 1, the DP of big itself, which is
		// checked right after.
		while ((p = fts_read(sp)) != nullptr && p->fts_level == 1)
			read.push_back(p->fts_name);
		ASSERT_NE(nullptr, p);
		EXPECT_EQ("DP big\n", line(p));
		fts_close(sp);
		EXPECT_EQ(listed, read);
		// Sorted, or in the order the kernel returns them.
		EXPECT_EQ(compar == nullptr ? kernel : names, listed);
	}
}

// Names an eight-byte prefix cannot tell apart: long shared prefixes, names
// that end inside the prefix or at its edge, names that begin others, and
// every byte but NUL and '/', those above 0x7f included.
std::vector<std::string>
awkwardnames(size_t n)
{
	static const char *const stems[] = {
	    "",
	    "a",
	    "B",
	    "abcdefg",
	    "abcdefgh",
	    "abcdefghi",
	    "ABCDEFGH",
	    "abcdefghijklmnopq",
	    "abcdefghijklmno",
	    "abcdefghijklmnop",
	    "Zeta",
	    "zeta",
	    "\xc3\xa9t\xc3\xa9",
	    "\xff\xfe\x80",
	    "file-0001-common-tail-",
	};
	// The seed is fixed, so each run uses the same names and a failure can be repeated.
	std::mt19937 rnd(20240611);
	std::set<std::string> names;

	// The set drops duplicates, so the loop counts distinct names. Each is a stem with 0 to 9
	// bytes from 1 to 255, the slash replaced; the longest is 22 + 9 = 31 bytes, well within the
	// limit for a file name.
	while (names.size() < n) {
		std::string s = stems[rnd() % (sizeof stems / sizeof *stems)];

		for (unsigned k = rnd() % 10; k > 0; k--) {
			char c = char(1 + rnd() % 255);
			s += c == '/' ? '_' : c;
		}
		if (!s.empty() && s != "." && s != "..")
			names.insert(s);
	}
	return {names.begin(), names.end()};
}

// Counts calls of the comparisons below. It shows whether the walker sorted the names itself or
// asked compar, so a comparison that does not raise it would break checknameorder.
int compares;

// The listing's comparison as it orders children, in name order: reversed,
// an entry without status still goes by name ascending.
int
bybytes(const FTSENT **a, const FTSENT **b)
{
	compares++;
	return strcmp((*a)->fts_name, (*b)->fts_name);
}

int
bybytesrev(const FTSENT **a, const FTSENT **b)
{
	compares++;
	return strcmp((*b)->fts_name, (*a)->fts_name);
}

int
bycollation(const FTSENT **a, const FTSENT **b)
{
	compares++;
	return strcoll((*a)->fts_name, (*b)->fts_name);
}

int
bycollationrev(const FTSENT **a, const FTSENT **b)
{
	compares++;
	return strcoll((*b)->fts_name, (*a)->fts_name);
}

struct OrderCase {
	int options;
	Compar compar;
	int order; // the FTS_NAMEORDER bits that say what compar is
};

// t holds the awkward names, links that loop (no status under
// FTS_LOGICAL) and a directory d holding the same names again.
void
makenametree(const std::vector<std::string> &names)
{
	makedir("t");
	makedir("t/d");
	for (const std::string &name : names) {
		makefile(("t/" + name).c_str());
		makefile(("t/d/" + name).c_str());
	}
	// The target is the link's own last component, so "t/0loop" points to "0loop" beside it, which
	// is itself. Following it gives ELOOP and so an entry of kind NS.
	for (const char *loop : {"t/0loop", "t/abcdefgh-loop", "t/~loop"})
		makelink(strrchr(loop, '/') + 1, loop);
}

// Each case walked with the bits that let the walker sort names itself, and
// without them: the transcripts are the same, and the comparison is never
// called, the loops without status included.
void
checknameorder(const OrderCase *cases, size_t n)
{
	for (size_t i = 0; i < n; i++) {
		const OrderCase &c = cases[i];

		for (Fetch fetch : {NOFETCH, FETCH, FETCHNAMES}) {
			std::string want =
			    walk({"t"}, c.options, c.compar, fetch);
			compares = 0;
			std::string got =
			    walk({"t"}, c.options | c.order, c.compar, fetch);
			EXPECT_EQ(want, got)
			    << "case " << i << " fetch " << fetch;
			EXPECT_EQ(0, compares)
			    << "case " << i << " fetch " << fetch;
		}
	}
}

// Orders with many ties, which only a stable sort settles.
static int
bylastbyte(const FTSENT **a, const FTSENT **b)
{
	unsigned char x = (unsigned char)(*a)->fts_name[(*a)->fts_namelen - 1];
	unsigned char y = (unsigned char)(*b)->fts_name[(*b)->fts_namelen - 1];
	return x < y ? -1 : x > y;
}

TEST_F(Tree, LargeBatchesSortedOnThreadsAsByOneThread)
{
	// Sizes that leave remainders to the last piece, and one too small to
	// be cut.
	for (int n : {4099, 9, 257}) {
		std::string dir = "s" + std::to_string(n);
		makedir(dir.c_str());
		for (int i = 0; i < n; i++)
			makefile((dir + "/f" + std::to_string(i * 7919 % n) +
				  char('a' + i % 5))
				     .c_str());
		int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
		ASSERT_GE(dfd, 0);
		std::vector<std::string> kernel = dirnames(dfd);
		close(dfd);

		struct Case {
			int options;
			Compar compar;
			bool (*before)(const std::string &, const std::string &);
		};
		const Case cases[] = {
		    {FTS_PHYSICAL, bylastbyte,
		     [](const std::string &x, const std::string &y) {
			     return x.back() < y.back();
		     }},
		    {FTS_PHYSICAL | FTS_NAMEORDER | FTS_BYTEORDER, bybytes,
		     [](const std::string &x, const std::string &y) {
			     return x < y;
		     }},
		    {FTS_PHYSICAL | FTS_NAMEREVERSE, bycollationrev,
		     [](const std::string &x, const std::string &y) {
			     return strcoll(y.c_str(), x.c_str()) < 0;
		     }},
		};
		for (const Case &c : cases) {
			std::vector<std::string> want = kernel;
			std::stable_sort(want.begin(), want.end(), c.before);
			for (PoolMode mode : {POOL_NEVER, POOL_ALWAYS}) {
				poolmode = mode;
				FTS *sp = openwalk({dir.c_str()}, c.options,
						   c.compar);
				ASSERT_NE(nullptr, sp);
				ASSERT_NE(nullptr, fts_read(sp));
				std::vector<std::string> listed;
				for (FTSENT *p = fts_children(sp, 0);
				     p != nullptr; p = p->fts_link)
					listed.push_back(p->fts_name);
				fts_close(sp);
				poolmode = POOL_AUTO;
				EXPECT_EQ(want, listed)
				    << n << " entries, options " << c.options
				    << (mode == POOL_ALWAYS ? ", threads" : "");
			}
		}
	}
}

TEST_F(Tree, ChildrenInByteOrderWithoutTheComparison)
{
	std::vector<std::string> names = awkwardnames(700);
	makenametree(names);
	// Each row pairs a comparison with the bits that describe the same order. FTS_BYTEORDER
	// belongs with the strcmp comparisons only; a row whose bits and comparison disagreed would
	// fail.
	const OrderCase cases[] = {
	    {FTS_PHYSICAL, bybytes, FTS_NAMEORDER | FTS_BYTEORDER},
	    {FTS_PHYSICAL, bybytesrev, FTS_NAMEREVERSE | FTS_BYTEORDER},
	    {FTS_PHYSICAL | FTS_NOSTAT, bybytes, FTS_NAMEORDER | FTS_BYTEORDER},
	    {FTS_PHYSICAL | FTS_NOSTAT, bybytesrev,
	     FTS_NAMEREVERSE | FTS_BYTEORDER},
	    {FTS_LOGICAL, bybytes, FTS_NAMEORDER | FTS_BYTEORDER},
	    {FTS_LOGICAL, bybytesrev, FTS_NAMEREVERSE | FTS_BYTEORDER},
	    {FTS_PHYSICAL | FTS_SEEDOT, bybytes, FTS_NAMEORDER | FTS_BYTEORDER},
	    {FTS_PHYSICAL | FTS_NOSTAT | FTS_SEEDOT, bybytesrev,
	     FTS_NAMEREVERSE | FTS_BYTEORDER},
	};
	checknameorder(cases, sizeof cases / sizeof *cases);

	// And that order is strcmp's, whose order std::string shares.
	for (const char *loop : {"0loop", "abcdefgh-loop", "~loop"})
		names.push_back(loop);
	names.push_back("d");
	// The walks above are compared with each other and could share a mistake. This list is sorted
	// independently: 700 names, three loops and d, 704 in all.
	std::sort(names.begin(), names.end());
	FTS *sp = openwalk({"t"}, FTS_PHYSICAL | FTS_NAMEORDER | FTS_BYTEORDER,
			   bybytes);
	ASSERT_NE(nullptr, sp);
	ASSERT_NE(nullptr, fts_read(sp));
	std::vector<std::string> listed;
	for (FTSENT *p = fts_children(sp, 0); p != nullptr; p = p->fts_link)
		listed.push_back(p->fts_name);
	fts_close(sp);
	EXPECT_EQ(names, listed);
}

TEST_F(Tree, ChildrenInCollationOrderWithoutTheComparison)
{
	const std::string locales = testlocale("en_US");
	ASSERT_NE("", locales) << "cannot build en_US.UTF-8 with localedef; "
				  "the locale sources come with Debian's "
				  "locales package";
	// glibc looks in LOCPATH when setlocale loads a locale, so the variable has to be set first.
	setenv("LOCPATH", locales.c_str(), 1);
	// The result is kept and checked at the end. An ASSERT here would leave the test before the
	// locale and the environment are put back, and later tests would collate differently.
	bool set = setlocale(LC_COLLATE, "en_US.UTF-8") != nullptr;
	makenametree(awkwardnames(700));
	const OrderCase cases[] = {
	    {FTS_PHYSICAL, bycollation, FTS_NAMEORDER},
	    {FTS_PHYSICAL | FTS_NOSTAT, bycollationrev, FTS_NAMEREVERSE},
	    {FTS_LOGICAL, bycollation, FTS_NAMEORDER},
	    {FTS_LOGICAL, bycollationrev, FTS_NAMEREVERSE},
	    {FTS_PHYSICAL | FTS_SEEDOT, bycollation, FTS_NAMEORDER},
	};
	if (set) {
		checknameorder(cases, sizeof cases / sizeof *cases);
		// A real collation: not the order of bytes.
		EXPECT_NE(walk({"t"}, FTS_PHYSICAL, bycollation),
			  walk({"t"}, FTS_PHYSICAL, bybytes));
	}
	setlocale(LC_COLLATE, "C");
	unsetenv("LOCPATH");
	EXPECT_TRUE(set) << "en_US.UTF-8 was built but cannot be used";
}

// The listing's comparison under group_dirs: directories first, then as
// within says.
int
dirsfirst(const FTSENT **a, const FTSENT **b, Compar within)
{
	// Works on what fts_isdirectory reports, so it also orders entries that have no status record.
	bool da = fts_isdirectory(*a), db = fts_isdirectory(*b);

	if (da == db)
		return within(a, b);
	// within counts its own calls, so only the pairs decided here are counted here; each
	// comparison adds exactly one.
	compares++;
	return da ? -1 : 1;
}

int
bybytesdirs(const FTSENT **a, const FTSENT **b)
{
	return dirsfirst(a, b, bybytes);
}

int
bybytesrevdirs(const FTSENT **a, const FTSENT **b)
{
	return dirsfirst(a, b, bybytesrev);
}

TEST_F(Tree, DirectoriesFirstWithoutTheComparison)
{
	makenametree(awkwardnames(300));
	for (const char *dir : {"t/0dir", "t/abcdefghijklmnopq-dir", "t/~dir",
				"t/d/sub"})
		makedir(dir);
	// A directory under FTS_LOGICAL only.
	makelink("d", "t/dlink");
	// These bits go with both directions. The directories come first in the reversed cases too:
	// only the order within each group turns round.
	const int bits = FTS_BYTEORDER | FTS_DIRSFIRST;
	const OrderCase cases[] = {
	    {FTS_PHYSICAL, bybytesdirs, FTS_NAMEORDER | bits},
	    {FTS_PHYSICAL, bybytesrevdirs, FTS_NAMEREVERSE | bits},
	    {FTS_PHYSICAL | FTS_NOSTAT, bybytesdirs, FTS_NAMEORDER | bits},
	    {FTS_PHYSICAL | FTS_NOSTAT, bybytesrevdirs, FTS_NAMEREVERSE | bits},
	    {FTS_LOGICAL, bybytesdirs, FTS_NAMEORDER | bits},
	    {FTS_LOGICAL, bybytesrevdirs, FTS_NAMEREVERSE | bits},
	    {FTS_PHYSICAL | FTS_SEEDOT, bybytesdirs, FTS_NAMEORDER | bits},
	    {FTS_PHYSICAL | FTS_NOSTAT | FTS_SEEDOT, bybytesrevdirs,
	     FTS_NAMEREVERSE | bits},
	};
	checknameorder(cases, sizeof cases / sizeof *cases);

	// And the directories do come first: the name sort alone puts "~dir"
	// last.
	FTS *sp = openwalk({"t"}, FTS_PHYSICAL | FTS_NOSTAT | FTS_SEEDOT |
				      FTS_NAMEORDER | bits,
			   bybytesdirs);
	ASSERT_NE(nullptr, sp);
	ASSERT_NE(nullptr, fts_read(sp));
	std::vector<std::string> first;
	// Stops at the first entry that is not a directory, so a directory placed after any file would
	// be absent from the list. The dots count as directories, while dlink is a link in this
	// physical walk and does not appear.
	for (FTSENT *p = fts_children(sp, 0);
	     p != nullptr && fts_isdirectory(p); p = p->fts_link)
		first.push_back(p->fts_name);
	fts_close(sp);
	const std::vector<std::string> dirs = {
	    ".", "..", "0dir", "abcdefghijklmnopq-dir", "d", "~dir"};
	EXPECT_EQ(dirs, first);
}

// dd/dd/.../dd, depth levels below "deep", with a file f in every directory.
void
makedeep(int depth)
{
	makedir("deep");
	// Each level is made relative to the descriptor of the one above, because the full path soon
	// exceeds what a system call accepts. The old descriptor is closed at each step, so the depth
	// does not use them up.
	int fd = open("deep", O_RDONLY | O_DIRECTORY);
	ASSERT_GE(fd, 0);
	// depth + 1 directories get a file but only depth of them get a subdirectory; for 3000 that is
	// 3001 files, and 3001 directories with "deep" itself.
	for (int i = 0; i <= depth; i++) {
		int f = openat(fd, "f", O_WRONLY | O_CREAT, 0644);
		ASSERT_GE(f, 0);
		close(f);
		if (i == depth)
			break;
		ASSERT_EQ(0, mkdirat(fd, "dd", 0755));
		int next = openat(fd, "dd", O_RDONLY | O_DIRECTORY);
		ASSERT_GE(next, 0);
		close(fd);
		fd = next;
	}
	close(fd);
}

int
countdescriptors(void)
{
	// The list in /proc includes the descriptor opendir uses for reading it. With 0, 1 and 2 open
	// it shows four numbers, and -1 + 4 gives 3.
	int n = -1; // the one that reads the list
	DIR *d = opendir("/proc/self/fd");

	if (d == nullptr)
		return -1;
	while (struct dirent *e = readdir(d))
		n += e->d_name[0] != '.';
	closedir(d);
	return n;
}

// Walks "deep" as the listing does and checks, entry by entry, the order,
// the path and that every file is reached through its descriptor. Returns a
// summary, or the first thing that was wrong.
std::string
walkdeep(int depth, int options)
{
	int before = countdescriptors();
	int most = 0;
	FTS *sp = openwalk({"deep"}, options, byname);
	std::string path = "deep";
	int level = 0, pre = 0, post = 0, files = 0;
	size_t longest = 0;
	bool down = true;
	FTSENT *p;

	if (sp == nullptr)
		return "fts_open failed\n";
	for (;;) {
		errno = 0;
		if ((p = fts_read(sp)) == nullptr)
			break;
		longest = std::max<size_t>(longest, strlen(p->fts_path));
		if (p->fts_info == FTS_D) {
			if (!down || p->fts_level != level ||
			    path != p->fts_path)
				return "unexpected D at " +
				       std::to_string(p->fts_level) + "\n";
			pre++;
			if (fts_children(sp, 0) == nullptr)
				return "no children at " +
				       std::to_string(level) + "\n";
			most = std::max(most, countdescriptors() - before);
			if (level < depth) {
				level++;
				path += "/dd";
			} else {
				down = false;
			}
		} else if (p->fts_info == FTS_DP) {
			if (p->fts_level != level || path != p->fts_path)
				return "unexpected DP at " +
				       std::to_string(p->fts_level) + "\n";
			post++;
			level--;
			if (level >= 0)
				path.resize(path.size() - 3);
		} else {
			struct stat st;
			down = false;
			if (p->fts_level != level + 1 ||
			    path + "/f" != p->fts_path ||
			    fstatat(fts_entryfd(p), p->fts_accpath, &st,
				    AT_SYMLINK_NOFOLLOW) != 0 ||
			    !S_ISREG(st.st_mode) ||
			    (p->fts_info == FTS_F &&
			     p->fts_statp->st_ino != uint64_t(st.st_ino)))
				return "bad file at " +
				       std::to_string(p->fts_level) + "\n";
			files++;
		}
	}
	std::string end = ending();
	fts_close(sp);
	// The walk leaves most of the soft limit to the rest of the program.
	struct rlimit rl;
	getrlimit(RLIMIT_NOFILE, &rl);
	if (most < 2 || rlim_t(most) > rl.rlim_cur / 2)
		return "walk held " + std::to_string(most) + " descriptors\n";
	return "pre " + std::to_string(pre) + " post " + std::to_string(post) +
	       " files " + std::to_string(files) + " longest " +
	       std::to_string(longest) + " " + end;
}

TEST_F(Tree, TreeDeeperThanPathMaxWithTwentyDescriptors)
{
	// The deepest file has a path of 4 + 9000 + 2 = 9006 bytes, beyond Linux's PATH_MAX of 4096.
	// As a constant int, depth can be used in the lambdas below without a capture.
	const int depth = 3000;
	makedeep(depth);
	// the file in the deepest directory: "deep", 3000 × "/dd", "/f"
	std::string expected = "pre 3001 post 3001 files 3001 longest " +
			       std::to_string(4 + 3 * depth + 2) + " end\n";
	EXPECT_EQ(expected, inchild(false, 20, [] {
			  return walkdeep(depth, FTS_PHYSICAL);
		  }));
	EXPECT_EQ(expected, inchild(false, 20, [] {
			  return walkdeep(depth, FTS_PHYSICAL | FTS_NOSTAT);
		  }));
}

TEST_F(Tree, DirectoryBeyondTheDeepestLevelIsUnreadable)
{
	// o/d/d/.../d: the last d is at level 32767, and its children would
	// be at a level that fts_level cannot hold.
	makedir("o");
	int fd = open("o", O_RDONLY | O_DIRECTORY);
	ASSERT_GE(fd, 0);
	for (int i = 1; i <= 32767; i++) {
		ASSERT_EQ(0, mkdirat(fd, "d", 0755));
		int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
		ASSERT_GE(next, 0);
		close(fd);
		fd = next;
	}
	close(fd);
	FTS *sp = openwalk({"o"}, FTS_PHYSICAL, nullptr);
	ASSERT_NE(nullptr, sp);
	std::string out;
	int pre = 0, post = 0;
	FTSENT *p;
	for (;;) {
		errno = 0;
		if ((p = fts_read(sp)) == nullptr)
			break;
		if (p->fts_info == FTS_D)
			pre++;
		else if (p->fts_info == FTS_DP)
			post++;
		else
			out += std::string(kindname(p->fts_info)) + " " +
			       std::to_string(p->fts_level) + " " +
			       std::to_string(strlen(p->fts_path)) + " " +
			       errname(p->fts_errno) + "\n";
	}
	out += ending();
	fts_close(sp);
	EXPECT_EQ(32768, pre);
	EXPECT_EQ(32767, post);
	EXPECT_EQ("DNR 32767 65535 ENAMETOOLONG\nend\n", out);
}

TEST_F(Tree, TreeMovedUnderTheWalkIsAWalkError)
{
	// op/l/l/.../l, 40 levels; with 20 descriptors only the deepest few
	// stay open, so the way back up must be found again.
	makedir("op");
	std::string path = "op";
	for (int i = 1; i <= 40; i++) {
		path += "/l";
		makedir(path.c_str());
	}
	std::string out = inchild(false, 20, [] {
		FTS *sp = openwalk({"op"}, FTS_PHYSICAL, byname);
		std::string s;
		FTSENT *p;
		for (;;) {
			errno = 0;
			if ((p = fts_read(sp)) == nullptr)
				break;
			// The moves happen at the bottom, after the walk has passed levels 4 and 5 and before
			// it returns to them. Level 5 goes first: once level 4 had moved, the old name of
			// level 5 would no longer exist.
			if (p->fts_info == FTS_D && p->fts_level == 40) {
				// Levels 4 and 5 move elsewhere: ".." of level
				// 5 is no longer level 4, and level 4 is gone
				// from its name.
				if (rename("op/l/l/l/l/l", "m5") != 0 ||
				    rename("op/l/l/l/l", "m4") != 0)
					return std::string("rename failed\n");
			}
			if (p->fts_info == FTS_DP && p->fts_level <= 6)
				s += line(p);
		}
		s += ending();
		fts_close(sp);
		return s;
	});
	// Level 6 is the last directory that can be returned. Getting back to level 5 fails, and
	// fts_read ends with ENOENT instead of carrying on in some other directory.
	EXPECT_EQ("DP op/l/l/l/l/l/l\nerror ENOENT\n", out);
}

TEST_F(Tree, StatusRecordFromStatx)
{
	makedir("t");
	makefile("t/f", "0123456789");
	ASSERT_EQ(0, chmod("t/f", 0640));
	// The two entries are access and modification time. They differ in both seconds and
	// nanoseconds, so a swapped or cut field would show in the checks below.
	const struct timespec times[2] = {{1000000000, 123456789},
					  {1500000000, 987654321}};
	ASSERT_EQ(0, utimensat(AT_FDCWD, "t/f", times, 0));
	ASSERT_EQ(0, mkfifo("t/p", 0600));
	struct stat st;
	ASSERT_EQ(0, lstat("t/f", &st));

	FTS *sp = openwalk({"t", "/dev/null"}, FTS_PHYSICAL, byname);
	ASSERT_NE(nullptr, sp);
	FTSENT *op = fts_children(sp, 0);
	EXPECT_EQ("/dev/null:DEFAULT t:D", chain(op));
	// /dev/null is character device 1, 3 on Linux, which makes 0x103. It sorts before "t" because
	// the slash is below the letters in ASCII.
	EXPECT_EQ(0x103u, op->fts_statp->st_rdev);
	EXPECT_TRUE(S_ISCHR(op->fts_statp->st_mode));
	// The first read returns /dev/null and the second one t; only then does fts_children list the
	// content of t.
	ASSERT_NE(nullptr, fts_read(sp));
	ASSERT_NE(nullptr, fts_read(sp));
	FTSENT *c = fts_children(sp, 0);
	EXPECT_EQ("f:F p:DEFAULT", chain(c));
	const FileStatus *fs = c->fts_statp;
	EXPECT_EQ(uint64_t(st.st_ino), fs->st_ino);
	EXPECT_EQ(uint64_t(st.st_dev), fs->st_dev);
	EXPECT_EQ(uint32_t(S_IFREG | 0640), fs->st_mode);
	EXPECT_EQ(uint32_t(st.st_nlink), fs->st_nlink);
	EXPECT_EQ(uint32_t(st.st_uid), fs->st_uid);
	EXPECT_EQ(uint32_t(st.st_gid), fs->st_gid);
	EXPECT_EQ(10, fs->st_size);
	EXPECT_EQ(int64_t(st.st_blocks), fs->st_blocks);
	EXPECT_EQ(1000000000, fs->st_atim.tv_sec);
	EXPECT_EQ(123456789, fs->st_atim.tv_nsec);
	EXPECT_EQ(1500000000, fs->st_mtim.tv_sec);
	EXPECT_EQ(987654321, fs->st_mtim.tv_nsec);
	EXPECT_EQ(st.st_ctim.tv_sec, fs->st_ctim.tv_sec);
	EXPECT_EQ(st.st_ctim.tv_nsec, fs->st_ctim.tv_nsec);
	// birth time only when asked for
	EXPECT_EQ(0, fs->st_birthtim.tv_sec);
	EXPECT_EQ(0, fs->st_birthtim.tv_nsec);
	EXPECT_TRUE(S_ISFIFO(c->fts_link->fts_statp->st_mode));
	fts_close(sp);
}

// The birth time of path as statx reports it; false where the file system
// has none.
bool
birthtime(const char *path, struct statx_timestamp *t)
{
	struct statx sx;

	// Success alone is not enough: statx leaves out what a file system cannot give, and stx_mask
	// tells which fields were filled in.
	if (statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) != 0 ||
	    (sx.stx_mask & STATX_BTIME) == 0)
		return false;
	*t = sx.stx_btime;
	return true;
}

TEST_F(Tree, BirthTimeWhenAskedAndTheFileSystemHasOne)
{
	makefile("f");
	struct statx_timestamp born;
	if (!birthtime("f", &born))
		GTEST_SKIP() << "the file system of " << top
			     << " reports no birth time";
	FTS *sp = openwalk({"f"}, FTS_PHYSICAL | FTS_BIRTHTIME, nullptr);
	ASSERT_NE(nullptr, sp);
	FTSENT *f = fts_children(sp, 0);
	ASSERT_NE(nullptr, f);
	EXPECT_EQ(born.tv_sec, f->fts_statp->st_birthtim.tv_sec);
	EXPECT_EQ(long(born.tv_nsec), f->fts_statp->st_birthtim.tv_nsec);
	fts_close(sp);
}

TEST_F(Tree, BirthTimeIsTheEpochWhereTheFileSystemHasNone)
{
	// procfs and sysfs have had none; whichever of them still has none.
	const char *none = nullptr;
	struct statx_timestamp born;
	for (const char *path : {"/proc", "/sys"})
		if (none == nullptr && !birthtime(path, &born))
			none = path;
	if (none == nullptr)
		GTEST_SKIP() << "/proc and /sys both report a birth time";
	FTS *sp = openwalk({none}, FTS_PHYSICAL | FTS_BIRTHTIME, nullptr);
	ASSERT_NE(nullptr, sp);
	FTSENT *p = fts_children(sp, 0);
	ASSERT_NE(nullptr, p);
	ASSERT_EQ(FTS_D, p->fts_info) << none;
	// Asking for a time the file system does not have must leave zeros in the record, not an error
	// and not leftover data.
	EXPECT_EQ(0, p->fts_statp->st_birthtim.tv_sec) << none;
	EXPECT_EQ(0, p->fts_statp->st_birthtim.tv_nsec) << none;
	fts_close(sp);
}

TEST_F(Tree, FileFlagsFromTheFileSystem)
{
	makefile("f");
	if (system("chattr +d f 2>/dev/null") != 0)
		GTEST_SKIP() << "chattr cannot set the no-dump attribute here";
	struct statx sx;
	// No field is requested because statx reports the attributes regardless. stx_attributes_mask
	// tells which of them the file system supports, so a clear bit means unknown rather than
	// unset.
	ASSERT_EQ(0, statx(AT_FDCWD, "f", AT_SYMLINK_NOFOLLOW, 0, &sx));
	if ((sx.stx_attributes_mask & STATX_ATTR_NODUMP) == 0)
		GTEST_SKIP() << "the file system of " << top
			     << " does not report the no-dump attribute";
	ASSERT_NE(0u, sx.stx_attributes & STATX_ATTR_NODUMP);
	FTS *sp = openwalk({"f"}, FTS_PHYSICAL, nullptr);
	ASSERT_NE(nullptr, sp);
	EXPECT_EQ(UF_NODUMP, fts_children(sp, 0)->fts_statp->st_flags);
	fts_close(sp);
}

TEST_F(Tree, BadArgumentsAreRefused)
{
	// The two order bits exclude each other. Such options make fts_open return null with EINVAL,
	// so there is no stream to close.
	for (int options : {0x80000, FTS_NAMEORDER | FTS_NAMEREVERSE}) {
		errno = 0;
		EXPECT_EQ(nullptr, openwalk({"."}, options, nullptr))
		    << options;
		EXPECT_EQ(EINVAL, errno);
	}
	FTS *sp = openwalk({"."}, FTS_PHYSICAL, nullptr);
	ASSERT_NE(nullptr, sp);
	FTSENT *p = fts_read(sp);
	ASSERT_NE(nullptr, p);
	errno = 0;
	// The checks below show that a refused call reports through its own return value: -1 from
	// fts_set, null from fts_children, and EINVAL in errno both times.
	EXPECT_EQ(-1, fts_set(sp, p, 99));
	EXPECT_EQ(EINVAL, errno);
	errno = 0;
	EXPECT_EQ(nullptr, fts_children(sp, 0x4000));
	EXPECT_EQ(EINVAL, errno);
	fts_close(sp);
}

// A transcript with every field of every status record, the children fetched
// before each directory is entered as the listing does.
std::string
fullwalk(const char *operand, int options)
{
	FTS *sp = openwalk({operand}, options, byname);
	std::string out;
	FTSENT *p;

	if (sp == nullptr)
		return "fts_open " + errname(errno) + "\n";
	for (;;) {
		errno = 0;
		if ((p = fts_read(sp)) == nullptr)
			break;
		out += line(p);
		if (p->fts_info != FTS_D)
			continue;
		errno = 0;
		FTSENT *c = fts_children(sp, 0);
		if (c == nullptr && errno != 0)
			out += "children " + errname(errno) + "\n";
		for (; c != nullptr; c = c->fts_link) {
			const FileStatus *st = c->fts_statp;
			char buf[512], atime[64] = "-";

			// The walks read directories and follow links, and
			// whether that moves their access times is the
			// kernel's choice (relatime, and the granularity of
			// its clock): those are left out.
			if (!S_ISDIR(st->st_mode) && !S_ISLNK(st->st_mode))
				snprintf(atime, sizeof atime, "%jd.%u",
					 intmax_t(st->st_atim.tv_sec),
					 st->st_atim.tv_nsec);
			snprintf(buf, sizeof buf,
				 "  %s %s %d ino %ju dev %ju rdev %ju size %jd "
				 "blocks %jd a %s m %jd.%u c %jd.%u "
				 "b %jd.%u mode %o nlink %u uid %u gid %u "
				 "flags %x\n",
				 kindname(c->fts_info), c->fts_name,
				 c->fts_errno, uintmax_t(st->st_ino),
				 uintmax_t(st->st_dev), uintmax_t(st->st_rdev),
				 intmax_t(st->st_size), intmax_t(st->st_blocks),
				 atime,
				 intmax_t(st->st_mtim.tv_sec), st->st_mtim.tv_nsec,
				 intmax_t(st->st_ctim.tv_sec), st->st_ctim.tv_nsec,
				 intmax_t(st->st_birthtim.tv_sec),
				 st->st_birthtim.tv_nsec, st->st_mode,
				 st->st_nlink, st->st_uid, st->st_gid,
				 st->st_flags);
			out += buf;
		}
	}
	out += ending();
	fts_close(sp);
	return out;
}

// Removed between reading a directory's names and stat'ing them.
const char *const vanishing[] = {"gone-file", "gone-link", "gone-dir"};

bool
isvanishing(const char *name)
{
	for (const char *v : vanishing)
		if (strcmp(name, v) == 0)
			return true;
	return false;
}

void
makevanishing(const char *dir)
{
	// makelink and makedir fail on names that exist, so this can run again only after a walk has
	// removed the three entries. One that survived would be reported here.
	std::string d = dir;

	makefile((d + "/gone-file").c_str());
	makelink("f", (d + "/gone-link").c_str());
	makedir((d + "/gone-dir").c_str());
}

// The walk with the status queries of children on the pool's threads or not.
std::string
walkwith(PoolMode mode, const char *operand, int options, bool vanish)
{
	// Both settings are global. They are set before the stream is opened and put back after it is
	// closed, so that no later walk runs with them.
	poolmode = mode;
	vanishes = vanish ? isvanishing : nullptr;
	std::string out = fullwalk(operand, options);
	poolmode = POOL_AUTO;
	vanishes = nullptr;
	return out;
}

TEST_F(Tree, StatusQueriesOnThreadsGiveTheSameWalk)
{
	// Every kind of entry, in a directory small enough to go to the
	// threads from its first child, and in one that takes many claims of
	// the pool, the last one partial.
	makedir("t");
	makefile("t/f", "0123456789");
	ASSERT_EQ(0, chmod("t/f", 04751));
	makedir("t/d");
	makefile("t/d/inner");
	makelink("f", "t/tofile");
	makelink("d", "t/todir");
	makelink("nosuch", "t/dangling");
	makelink("loop", "t/loop");
	makelink("..", "t/d/up");
	ASSERT_EQ(0, mkfifo("t/p", 0600));
	makelink("/dev/null", "t/dev");
	makedir("t/big");
	for (size_t i = 0; i < 737; i++) {
		std::string name = "t/big/e" + std::to_string(i);
		if (i % 5 == 0)
			makedir(name.c_str());
		else if (i % 7 == 0)
			makelink(i % 2 ? "e1" : "missing", name.c_str());
		else
			makefile(name.c_str(), i % 3 ? "x" : "");
	}

	const struct {
		const char *operand;
		int options;
		bool vanish;
	} cases[] = {
	    {"t", FTS_PHYSICAL, false},
	    {"t", FTS_LOGICAL, false},
	    {"t", FTS_PHYSICAL | FTS_SEEDOT | FTS_BIRTHTIME, false},
	    {"t", FTS_LOGICAL | FTS_BIRTHTIME, false},
	    {"t/big", FTS_PHYSICAL, false},
	    // Made again before each walk, which changes their directory's
	    // times: only its children are compared.
	    {"t/big", FTS_PHYSICAL, true},
	    {"t/big", FTS_LOGICAL, true},
	};
	for (const auto &c : cases) {
		if (c.vanish)
			makevanishing(c.operand);
		std::string plain =
		    walkwith(POOL_NEVER, c.operand, c.options, c.vanish);
		if (c.vanish)
			makevanishing(c.operand);
		std::string batched =
		    walkwith(POOL_ALWAYS, c.operand, c.options, c.vanish);
		if (c.vanish)
			makevanishing(c.operand);
		std::string automatic =
		    walkwith(POOL_AUTO, c.operand, c.options, c.vanish);
		// Every directory found slow after its first queries: the
		// rest of its children go to the threads, one at a time.
		if (c.vanish)
			makevanishing(c.operand);
		poolslowns = 0;
		std::string switched =
		    walkwith(POOL_AUTO, c.operand, c.options, c.vanish);
		// And read ahead: the directories below are opened, read and
		// queried on threads before the walk reaches them.
		if (c.vanish)
			makevanishing(c.operand);
		size_t taken = aheadtakes;
		std::string ahead = walkwith(
		    POOL_AUTO, c.operand,
		    c.options | FTS_READAHEAD | FTS_AHEADDOTS, c.vanish);
		poolslowns = 50000;
		EXPECT_EQ(plain, switched) << c.operand << " " << c.options;
		EXPECT_EQ(plain, ahead) << c.operand << " " << c.options;
		EXPECT_GT(aheadtakes, taken) << c.operand << " " << c.options;
		EXPECT_EQ(plain, batched) << c.operand << " " << c.options;
		EXPECT_EQ(plain, automatic) << c.operand << " " << c.options;
		// The transcripts hold what they are meant to compare.
		if (c.vanish) {
			const std::string gone = " " + std::to_string(ENOENT);
			EXPECT_NE(std::string::npos,
				  plain.find("  NS gone-file" + gone + " "))
			    << plain;
			EXPECT_NE(std::string::npos,
				  plain.find("  NS gone-dir" + gone + " "));
		} else if ((c.options & FTS_LOGICAL) != 0) {
			EXPECT_NE(std::string::npos,
				  plain.find("  SLNONE dangling 0 "))
			    << plain;
			EXPECT_NE(std::string::npos,
				  plain.find("  NS loop " +
					     std::to_string(ELOOP) + " "));
			EXPECT_NE(std::string::npos, plain.find("  DC up 0 "));
		}
	}
}

} // namespace

namespace {

// The fields a mode-only walk promises: the kind, the mode and the flags of
// every child, and the identity of directories. Also counts the distinct
// records of children that are not directories.
std::string
modewalk(const char *operand, int options, size_t *records)
{
	FTS *sp = openwalk({operand}, options, byname);
	std::set<const FileStatus *> seen;
	std::string out;
	FTSENT *p;

	if (sp == nullptr)
		return "fts_open " + errname(errno) + "\n";
	while ((p = fts_read(sp)) != nullptr) {
		out += line(p);
		if (p->fts_info != FTS_D)
			continue;
		for (FTSENT *c = fts_children(sp, 0); c != nullptr;
		     c = c->fts_link) {
			const FileStatus *st = c->fts_statp;
			char buf[256];

			snprintf(buf, sizeof buf, "  %s %s %d mode %o flags %x",
				 kindname(c->fts_info), c->fts_name,
				 c->fts_errno, st->st_mode, st->st_flags);
			out += buf;
			// Directories are printed with inode and device, so a walk that did not fill these in
			// for them would differ from the full one. Of the other records just the address is
			// kept, to be counted and never followed.
			if (S_ISDIR(st->st_mode))
				out += " ino " + std::to_string(st->st_ino) +
				       " dev " + std::to_string(st->st_dev);
			else if (c->fts_info != FTS_NS)
				seen.insert(st);
			out += "\n";
		}
	}
	out += ending();
	fts_close(sp);
	if (records != nullptr)
		*records = seen.size();
	return out;
}

TEST_F(Tree, ModeOnlyChildrenShareRecordsAndKeepTheirKinds)
{
	makedir("t");
	makefile("t/f");
	makefile("t/x");
	ASSERT_EQ(0, chmod("t/x", 0755));
	makedir("t/d");
	makelink("d", "t/todir");
	makelink("nosuch", "t/dangling");
	makelink(".", "t/d/self");
	ASSERT_EQ(0, mkfifo("t/p", 0600));
	makedir("t/big");
	for (size_t i = 0; i < 337; i++) {
		std::string name = "t/big/e" + std::to_string(i);
		if (i % 9 == 0)
			makedir(name.c_str());
		else if (i % 7 == 0)
			makelink("e1", name.c_str());
		else
			makefile(name.c_str());
		// Regular files only: e5 and e10 get mode 0700, but e35 is a link, and chmod would change
		// its target e1 instead. t/big thus holds files of two modes besides its links.
		if (i % 5 == 0 && i % 9 != 0 && i % 7 != 0) {
			ASSERT_EQ(0, chmod(name.c_str(), 0700));
		}
	}

	for (int options : {FTS_PHYSICAL, FTS_LOGICAL}) {
		for (PoolMode mode : {POOL_NEVER, POOL_ALWAYS}) {
			// Set for both walks and back to POOL_AUTO before the checks, so that a failure does
			// not leave the mode behind.
			poolmode = mode;
			size_t shared = 0, own = 0;
			std::string full = modewalk("t", options, &own);
			std::string lean =
			    modewalk("t", options | FTS_MODEONLY, &shared);
			poolmode = POOL_AUTO;
			EXPECT_EQ(full, lean) << options << " " << mode;
			// One record per mode in each directory, not one per
			// child: four in t, one in t/d, three in t/big
			// (physical; followed links add none), and after
			// the first children of t/big, three for each thread
			// the pool runs them on, the caller's among them.
			EXPECT_GT(own, 250u);
			// Without threads the limit is 4 + 1 + 3 = 8. With them each thread may make its own
			// three for t/big, so 3 workers and the caller would allow 8 + 12 = 20. It is an upper
			// bound, as a thread may get no work.
			EXPECT_LE(shared, mode == POOL_ALWAYS
					      ? 8u + 3u * (POOL_TEST_WORKERS + 1)
					      : 8u)
			    << options;
		}
	}
	std::string logical = modewalk("t", FTS_LOGICAL | FTS_MODEONLY, nullptr);
	// The mode is printed in octal, where 40 begins a directory's mode and 120 a symbolic link's.
	// Searching for the beginning alone checks the file type and leaves the permission bits open.
	EXPECT_NE(std::string::npos, logical.find("  D todir 0 mode 40"))
	    << logical;
	EXPECT_NE(std::string::npos, logical.find("  SLNONE dangling 0 mode 120"));
	EXPECT_NE(std::string::npos, logical.find("  DC self 0 mode 40"));
}

// Unsorted, a directory comes a read at a time: the chunks hold every name
// in the kernel's order, and fts_read then visits only what a walk acts on
// (directories, links whose target is missing), whether the caller read
// every chunk or left the rest to fts_read.
TEST_F(Tree, StreamedDirectoryComesOneReadAtATime)
{
	makedir("t");
	std::set<std::string> dirs;
	for (int i = 0; i < 6000; i++) {
		char name[96];
		snprintf(name, sizeof(name),
			 "t/a-long-name-so-that-a-read-fills-up-soon-%06d", i);
		if (i % 500 == 7) {
			makedir(name);
			makefile((std::string(name) + "/in").c_str());
			dirs.insert(name + 2);
		} else {
			makefile(name);
		}
	}
	makelink("nowhere", "t/dangling");
	std::vector<std::string> order;
	DIR *d = opendir("t");
	ASSERT_NE(nullptr, d);
	while (struct dirent *e = readdir(d))
		order.push_back(e->d_name);
	closedir(d);

	for (int options : {FTS_PHYSICAL | FTS_NOSTAT | FTS_SEEDOT,
			    FTS_PHYSICAL | FTS_MODEONLY, FTS_LOGICAL}) {
		for (PoolMode mode : {POOL_NEVER, POOL_ALWAYS}) {
			for (bool drain : {true, false}) {
				SCOPED_TRACE(std::to_string(options) + " " +
					     std::to_string(mode) +
					     (drain ? " drained" : " left"));
				poolmode = mode;
				FTS *sp = openwalk({"t"}, options | FTS_STREAM,
						   nullptr);
				ASSERT_NE(nullptr, sp);
				ASSERT_NE(nullptr, fts_read(sp));
				std::vector<std::string> names;
				int chunks = 0;
				for (FTSENT *c = fts_children(sp, 0);
				     c != nullptr;
				     c = drain ? fts_more(sp) : nullptr) {
					chunks++;
					for (; c != nullptr; c = c->fts_link)
						names.push_back(c->fts_name);
				}
				EXPECT_EQ(0, errno);
				std::vector<std::string> want;
				for (const std::string &n : order)
					if ((options & FTS_SEEDOT) != 0 ||
					    (n != "." && n != ".."))
						want.push_back(n);
				if (drain) {
					EXPECT_GT(chunks, 1);
					EXPECT_EQ(want, names);
				}
				// What fts_read visits below t, in order.
				std::vector<std::string> seen, expect;
				for (const std::string &n : order)
					if (dirs.count(n) != 0 ||
					    (n == "dangling" &&
					     (options & FTS_LOGICAL) != 0))
						expect.push_back(n);
				FTSENT *p;
				while ((p = fts_read(sp)) != nullptr) {
					if (p->fts_level == 1 &&
					    p->fts_info != FTS_DP)
						seen.push_back(p->fts_name);
					if (p->fts_level == 2) {
						EXPECT_STREQ("in", p->fts_name);
					}
				}
				EXPECT_EQ(0, errno);
				EXPECT_EQ(expect, seen);
				fts_close(sp);
				poolmode = POOL_AUTO;
			}
		}
	}
}

// Under FTS_ACTEDON fts_read returns what it returns without it, less the
// children no walk acts on: the same directories, cycles and dangling
// links in the same order, each with its path, and every operand.
TEST_F(Tree, ActedOnVisitsWhatAWalkActsOn)
{
	makedir("t");
	makedir("t/b");
	makefile("t/b/f");
	makedir("t/b/c");
	makefile("t/b/c/g");
	makefile("t/a");
	makefile("t/z");
	makelink("nowhere", "t/dangling");
	makelink("..", "t/b/up");
	makedir("t/e");
	makefile("file");

	auto walk = [&](int options) {
		std::vector<std::string> seen;
		FTS *sp = openwalk({"t", "file"}, options, byname);
		EXPECT_NE(nullptr, sp);
		if (sp == nullptr)
			return seen;
		while (FTSENT *p = fts_read(sp))
			seen.push_back(std::to_string(p->fts_info) + " " +
				       p->fts_path);
		EXPECT_EQ(0, errno);
		fts_close(sp);
		return seen;
	};
	for (int options : {FTS_PHYSICAL | FTS_NOSTAT, FTS_PHYSICAL,
			    FTS_LOGICAL}) {
		SCOPED_TRACE(options);
		std::vector<std::string> all = walk(options), want;
		for (const std::string &s : all) {
			int info = std::stoi(s);
			bool operand = s.find('/') == std::string::npos;
			if (operand || info == FTS_DP || info == FTS_D ||
			    info == FTS_DC || info == FTS_DNR ||
			    info == FTS_ERR || info == FTS_SLNONE)
				want.push_back(s);
		}
		EXPECT_LT(want.size(), all.size());
		EXPECT_EQ(want, walk(options | FTS_ACTEDON));
	}
}

} // namespace
