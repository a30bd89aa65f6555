// The long format's line: columns measured over the batch, file types and
// mode texts, device numbers, link counts, link targets (also unreadable
// ones), the total line and when it appears, operands, -d and -R, the owner
// and group columns with -n, -g and -o in and out of conformance mode, paths
// longer than 1024 bytes and than PATH_MAX, and colour.

#include "longfixture.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

// Every entry's time is OLD ("Feb  3  2001"), set by settle().

static const std::vector<std::string> LEGACY = {"OVIK_LEGACY=1"};

// A directory's line up to its size, which like its link count is the file
// system's.
static std::string
dirline(const LongTree &t, const char *mode, const std::string &rel, int width)
{
	return std::string(mode) + "  " + t.links(rel) + " root  root  " +
	       num((long long)t.lstat(rel).st_size, width);
}

// Link counts, owners, groups and sizes of different widths in one
// directory: each column is as wide as its widest entry.
TEST(Long, ColumnsMeasuredOverTheBatch)
{
	REQUIRE_OWNERS();
	LongTree t;
	t.mkdir("d");
	t.mkdir("other");
	t.file("d/a");
	t.file("d/bb", 12345, 0755);
	t.own("d/bb", 4242, 4343);
	t.file("d/dd");
	t.own("d/dd", 1, 1);
	t.file("d/h");
	for (int i = 1; i <= 9; i++)
		t.hardlink("d/h", "other/h" + std::to_string(i));
	t.settle();

	// Names as the databases give them (id 1 has another name on each
	// distribution, 4242 and 4343 usually none), padded to the widest.
	auto lines = [](const std::vector<std::string> &heads,
			const std::vector<uid_t> &uids,
			const std::vector<gid_t> &gids,
			const std::vector<std::string> &tails) {
		std::vector<std::string> owners, groups;
		for (uid_t u : uids)
			owners.push_back(username(u));
		for (gid_t g : gids)
			groups.push_back(groupname(g));
		owners = namecolumn(owners);
		groups = namecolumn(groups);
		std::string out;
		for (size_t i = 0; i < heads.size(); i++)
			out += heads[i] + owners[i] + groups[i] + tails[i];
		return out;
	};
	const std::string dir =
	    t.total({"d/a", "d/bb", "d/dd", "d/h"}) +
	    lines({"-rw-r--r--   1 ", "-rwxr-xr-x   1 ", "-rw-r--r--   1 ",
		   "-rw-r--r--  10 "},
		  {0, 4242, 1, 0}, {0, 4343, 1, 0},
		  {"    0 Feb  3  2001 a\n", "12345 Feb  3  2001 bb\n",
		   "    0 Feb  3  2001 dd\n", "    0 Feb  3  2001 h\n"});
	const Case cases[] = {
	    {"a directory", {"-l", "d"}, {}, dir, "", 0},
	    {"file operands: no total line, widths over the operands",
	     {"-l", "d/bb", "d/a"},
	     {},
	     lines({"-rw-r--r--  1 ", "-rwxr-xr-x  1 "}, {0, 4242}, {0, 4343},
		   {"    0 Feb  3  2001 d/a\n", "12345 Feb  3  2001 d/bb\n"}),
	     "",
	     0},
	    {"one file operand",
	     {"-l", "d/a"},
	     {},
	     "-rw-r--r--  1 root  root  0 Feb  3  2001 d/a\n",
	     "",
	     0},
	    {"outside conformance mode the line is the same",
	     {"-l", "d"},
	     LEGACY,
	     dir,
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());

	RunOptions in = t.opts();
	in.cwd = t.path("d");
	check({"no operand lists dot", {"-l"}, {}, dir, "", 0}, in);
}

// Every file type's character, the set-id and sticky letters, and device
// numbers in hexadecimal, which widen the size column.
TEST(Long, FileTypesModesAndDevices)
{
	REQUIRE_OWNERS();
	LongTree t;
	t.mkdir("t");
	t.file("t/all", 0, 07777);
	DEVICE_OR_SKIP(t, "t/blk", S_IFBLK | 0660, makedev(8, 1));
	t.mkdir("t/dir");
	t.fifo("t/fifo");
	t.symlink("target-of-link", "t/link");
	t.file("t/none", 0, 0);
	DEVICE_OR_SKIP(t, "t/null", S_IFCHR | 0666, makedev(1, 3));
	t.file("t/sgid", 0, 02644);
	t.socket("t/sock");
	t.chmod("t/sock", 0755);
	t.mkdir("t/sticky", 01777);
	t.mkdir("t/stickyT", 01776);
	t.file("t/suid", 0, 04755);
	// Seven hexadecimal digits: "0x1000000" is nine characters.
	DEVICE_OR_SKIP(t, "t/wide", S_IFCHR | 0666, makedev(0, 0x1000));
	DEVICE_OR_SKIP(t, "t/zero", S_IFCHR | 0666, makedev(0, 0));
	DEVICE_OR_SKIP(t, "null", S_IFCHR | 0666, makedev(1, 3));
	t.settle();

	const std::string lines =
	    "-rwsrwsrwt  1 root  root          0 Feb  3  2001 all\n"
	    "brw-rw----  1 root  root      0x801 Feb  3  2001 blk\n" +
	    dirline(t, "drwxr-xr-x", "t/dir", 9) +
	    " Feb  3  2001 dir\n"
	    "prw-r--r--  1 root  root          0 Feb  3  2001 fifo\n"
	    "lrwxrwxrwx  1 root  root         14 Feb  3  2001 link -> "
	    "target-of-link\n"
	    "----------  1 root  root          0 Feb  3  2001 none\n"
	    "crw-rw-rw-  1 root  root      0x103 Feb  3  2001 null\n"
	    "-rw-r-Sr--  1 root  root          0 Feb  3  2001 sgid\n"
	    "srwxr-xr-x  1 root  root          0 Feb  3  2001 sock\n" +
	    dirline(t, "drwxrwxrwt", "t/sticky", 9) + " Feb  3  2001 sticky\n" +
	    dirline(t, "drwxrwxrwT", "t/stickyT", 9) +
	    " Feb  3  2001 stickyT\n"
	    "-rwsr-xr-x  1 root  root          0 Feb  3  2001 suid\n"
	    "crw-rw-rw-  1 root  root  0x1000000 Feb  3  2001 wide\n"
	    "crw-rw-rw-  1 root  root          0 Feb  3  2001 zero\n";
	const std::string withf =
	    "-rwsrwsrwt  1 root  root          0 Feb  3  2001 all*\n"
	    "brw-rw----  1 root  root      0x801 Feb  3  2001 blk\n" +
	    dirline(t, "drwxr-xr-x", "t/dir", 9) +
	    " Feb  3  2001 dir/\n"
	    "prw-r--r--  1 root  root          0 Feb  3  2001 fifo|\n"
	    "lrwxrwxrwx  1 root  root         14 Feb  3  2001 link@ -> "
	    "target-of-link\n"
	    "----------  1 root  root          0 Feb  3  2001 none\n"
	    "crw-rw-rw-  1 root  root      0x103 Feb  3  2001 null\n"
	    "-rw-r-Sr--  1 root  root          0 Feb  3  2001 sgid\n"
	    "srwxr-xr-x  1 root  root          0 Feb  3  2001 sock=\n" +
	    dirline(t, "drwxrwxrwt", "t/sticky", 9) +
	    " Feb  3  2001 sticky/\n" +
	    dirline(t, "drwxrwxrwT", "t/stickyT", 9) +
	    " Feb  3  2001 stickyT/\n"
	    "-rwsr-xr-x  1 root  root          0 Feb  3  2001 suid*\n"
	    "crw-rw-rw-  1 root  root  0x1000000 Feb  3  2001 wide\n"
	    "crw-rw-rw-  1 root  root          0 Feb  3  2001 zero\n";
	const std::string sum =
	    t.total({"t/all", "t/blk", "t/dir", "t/fifo", "t/link", "t/none",
		     "t/null", "t/sgid", "t/sock", "t/sticky", "t/stickyT",
		     "t/suid", "t/wide", "t/zero"});
	const Case cases[] = {
	    {"every type", {"-l", "t"}, {}, sum + lines, "", 0},
	    {"with type indicators", {"-lF", "t"}, {}, sum + withf, "", 0},
	    {"-p marks directories only",
	     {"-lp", "t/dir", "t/suid", "t/sticky"},
	     {},
	     "-rwsr-xr-x  1 root  root  0 Feb  3  2001 t/suid\n"
	     "\n"
	     "t/dir:\n"
	     "total 0\n"
	     "\n"
	     "t/sticky:\n"
	     "total 0\n",
	     "",
	     0},
	    {"-d shows directory operands with their indicator",
	     {"-ldp", "t/dir", "t/suid"},
	     {},
	     dirline(t, "drwxr-xr-x", "t/dir", t.sizewidth({"t/dir"})) +
		 " Feb  3  2001 t/dir/\n-rwsr-xr-x  1 root  root  " +
		 num(0, t.sizewidth({"t/dir"})) + " Feb  3  2001 t/suid\n",
	     "",
	     0},
	    // /dev/null's number, as the kernel keeps it.
	    {"a character device alone",
	     {"-l", "null"},
	     {},
	     "crw-rw-rw-  1 root  root  0x103 Feb  3  2001 null\n",
	     "",
	     0},
	    {"-h leaves device numbers as they are",
	     {"-lh", "null"},
	     {},
	     "crw-rw-rw-  1 root  root  0x103 Feb  3  2001 null\n",
	     "",
	     0},
	    // The separators' room is added to the device's width too.
	    {"-, widens the column",
	     {"-l,", "null"},
	     {},
	     "crw-rw-rw-  1 root  root   0x103 Feb  3  2001 null\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// The number is the kernel's unsigned dev_t: a minor number with its top bit
// set must not turn the value negative. XFS keeps 18 bits of minor number
// and refuses it.
TEST(Long, DeviceNumberWithBit31)
{
	REQUIRE_OWNERS();
	LongTree t;
	DEVICE_OR_SKIP(t, "high", S_IFCHR | 0666, makedev(1, 0x80000));
	t.settle();
	check({"a device number with bit 31 set",
	       {"-l", "high"},
	       {},
	       "crw-rw-rw-  1 root  root  0x80000100 Feb  3  2001 high\n",
	       "",
	       0},
	      t.opts());
}

// Link targets: read through the operand's own text or the parent's path,
// printed with the name's escapes, after the indicator, and cut at 1024
// bytes.
TEST(Long, LinkTargets)
{
	REQUIRE_OWNERS();
	LongTree t;
	const std::string t1024(1024, 'x'), t1500(1500, 'y');
	t.mkdir("l");
	t.symlink("/nonexistent/target", "l/abs");
	t.mkdir("l/dir");
	RETURN_IF_SKIPPED();
	// XFS, and ext4 with 1 KiB blocks, keep targets of 1023 bytes at
	// most: the long ones are then left out, and the test says so.
	std::string refused;
	for (const auto &[target, rel] :
	     {std::pair{t1024, "l/k1024"}, std::pair{t1500, "l/k1500"}}) {
		if (::symlink(target.c_str(), t.path(rel).c_str()) != 0) {
			ASSERT_EQ(ENAMETOOLONG, errno) << rel;
			refused += std::string(" ") + rel;
		}
	}
	t.symlink("self", "l/self");
	t.symlink("a\tb", "l/tab");
	t.symlink("dir", "l/todir");
	t.settle();

	const std::vector<std::string> all =
	    refused.empty()
		? std::vector<std::string>{"l/abs", "l/dir", "l/k1024",
					   "l/k1500", "l/self", "l/tab",
					   "l/todir"}
		: std::vector<std::string>{"l/abs", "l/dir", "l/self",
					   "l/tab", "l/todir"};
	const std::string sum = t.total(all);
	const int w = t.sizewidth(all);
	auto link = [&](long long size, const std::string &name) {
		return "lrwxrwxrwx  1 root  root  " + num(size, w) +
		       " Feb  3  2001 " + name;
	};
	auto listing = [&](const std::string &tab, const char *at,
			   const char *slash) {
		return sum + link(19, "abs") + at +
		       " -> /nonexistent/target\n" +
		       dirline(t, "drwxr-xr-x", "l/dir", w) +
		       " Feb  3  2001 dir" + slash + "\n" +
		       (refused.empty()
			    ? link(1024, "k1024") + at + " -> " + t1024 +
				  "\n" + link(1500, "k1500") + at + " -> " +
				  t1500.substr(0, 1024) + "\n"
			    : "") +
		       link(4, "self") + at +
		       " -> self\n" + link(3, "tab") + at + " -> " + tab +
		       "\n" + link(3, "todir") + at + " -> dir\n";
	};
	const Case cases[] = {
	    {"targets, dangling and looping ones too",
	     {"-l", "l"},
	     {},
	     listing("a\tb", "", ""),
	     "",
	     0},
	    {"the indicator comes before the arrow",
	     {"-lF", "l"},
	     {},
	     listing("a\tb", "@", "/"),
	     "",
	     0},
	    {"targets take the name's escapes",
	     {"-lb", "l"},
	     {},
	     listing("a\\tb", "", ""),
	     "",
	     0},
	    {"-q", {"-lq", "l"}, {}, listing("a?b", "", ""), "", 0},
	    {"a link operand is not followed",
	     {"-l", "l/todir"},
	     {},
	     "lrwxrwxrwx  1 root  root  3 Feb  3  2001 l/todir -> dir\n",
	     "",
	     0},
	    {"a link operand with -F",
	     {"-lF", "l/abs"},
	     {},
	     "lrwxrwxrwx  1 root  root  19 Feb  3  2001 l/abs@ -> "
	     "/nonexistent/target\n",
	     "",
	     0},
	    {"-H follows the operand into the directory",
	     {"-lH", "l/todir"},
	     {},
	     "total 0\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());

	// On a terminal non-printable characters are '?', in targets too.
	RunOptions pty = t.opts();
	pty.pty = true;
	check({"a terminal",
	       {"-l", "l/tab"},
	       {},
	       "lrwxrwxrwx  1 root  root  3 Feb  3  2001 l/tab -> a?b\n",
	       "",
	       0},
	      pty);
	if (!refused.empty())
		GTEST_SKIP() << "the file system refuses targets this long:"
			     << refused;
}

// A link whose target cannot be read: /proc/PID/cwd of a process owned by
// another user. The line ends after the name; the message goes to stderr,
// begins with a newline, and the exit status stays 0.
TEST(Long, LinkTargetUnreadable)
{
	REQUIRE_ROOT("the link belongs to this root process and is read as "
		     "uid 65534");
	Tree t;
	const std::string link = "/proc/" + std::to_string(getpid()) + "/cwd";

	check({"readlink refused",
	       {"-l", "-D", "-", link},
	       {},
	       "lrwxrwxrwx  1 root  root  0 - " + link + "\n",
	       "\novik: " + link + ": Permission denied\n",
	       0},
	      t.unprivileged());

	// The message names the program "ovik" whatever it was invoked as;
	// other diagnostics use the invoked name.
	RunOptions renamed = t.unprivileged();
	renamed.argv0 = "/usr/local/bin/lister";
	check({"invoked under another name",
	       {"-l", "-D", "-", link, "missing"},
	       {},
	       "lrwxrwxrwx  1 root  root  0 - " + link + "\n",
	       "lister: missing: No such file or directory\n\novik: " + link +
		   ": Permission denied\n",
	       1},
	      renamed);

	// Inside a listed directory the message names the full path. The
	// other entries of /proc/PID vary with the kernel: only the three
	// links' lines are looked at, each ending after its name.
	const std::string dir = "/proc/" + std::to_string(getpid());
	RunResult r = run({"-l", "-D", "-", dir}, {}, t.unprivileged());
	if (runbroken("ovik -l " + dir, r))
		return;
	std::string err;
	for (const char *name : {"cwd", "exe", "root"})
		err += "\novik: " + dir + "/" + name + ": Permission denied\n";
	EXPECT_EQ(err, r.err) << visible(r.err);
	EXPECT_EQ(0, r.status);
	for (const char *name : {"cwd", "exe", "root"}) {
		std::string tail = std::string(" - ") + name + "\n";
		bool found = false;
		size_t start = 0;
		while (start < r.out.size()) {
			size_t nl = r.out.find('\n', start);
			if (nl == std::string::npos)
				break;
			std::string line = r.out.substr(start, nl - start + 1);
			start = nl + 1;
			if (line.rfind("lrwxrwxrwx ", 0) == 0 &&
			    line.size() >= tail.size() &&
			    line.compare(line.size() - tail.size(), tail.size(),
					 tail) == 0)
				found = true;
		}
		EXPECT_TRUE(found) << name << " in " << visible(r.out);
	}
}

// The total line: for a directory's contents (also empty ones, and ones
// whose entries are all hidden), never for operands; -R puts one under every
// header.
TEST(Long, TotalLinesOperandsAndRecursion)
{
	REQUIRE_OWNERS();
	LongTree t;
	t.mkdir("top");
	t.file("top/a", 5000);
	t.mkdir("top/e");
	t.mkdir("top/h");
	t.file("top/h/.x");
	t.file("top/h/.y");
	t.mkdir("top/s");
	t.file("top/s/.hid");
	t.file("top/s/b", 1);
	t.settle();

	const int w = t.sizewidth({"top/a", "top/e", "top/h", "top/s"});
	const std::string a =
	    "-rw-r--r--  1 root  root  " + num(5000, w) + " Feb  3  2001 a\n";
	auto dline = [&](const char *name) {
		return dirline(t, "drwxr-xr-x", std::string("top/") + name, w) +
		       " Feb  3  2001 " + name + "\n";
	};
	const std::string top = t.total({"top/a", "top/e", "top/h", "top/s"}) +
				a + dline("e") + dline("h") + dline("s");
	const std::string hidden =
	    t.total({"top/h/.x", "top/h/.y"}) +
	    "-rw-r--r--  1 root  root  0 Feb  3  2001 .x\n"
	    "-rw-r--r--  1 root  root  0 Feb  3  2001 .y\n";
	const std::string s = t.total({"top/s/.hid", "top/s/b"}) +
			      "-rw-r--r--  1 root  root  0 Feb  3  2001 .hid\n"
			      "-rw-r--r--  1 root  root  1 Feb  3  2001 b\n";
	const std::string sI = t.total({"top/s/b"}) +
			       "-rw-r--r--  1 root  root  1 Feb  3  2001 b\n";
	const Case cases[] = {
	    {"a directory", {"-l", "top"}, {}, top, "", 0},
	    {"an empty directory: total 0",
	     {"-l", "top/e"},
	     {},
	     "total 0\n",
	     "",
	     0},
	    {"the superuser sees hidden entries",
	     {"-l", "top/h"},
	     {},
	     hidden,
	     "",
	     0},
	    {"all entries hidden: total 0 alone",
	     {"-lI", "top/h"},
	     {},
	     "total 0\n",
	     "",
	     0},
	    {"-R: a header and a total line for each directory",
	     {"-lR", "top"},
	     {},
	     top + "\ntop/e:\ntotal 0\n\ntop/h:\n" + hidden + "\ntop/s:\n" + s,
	     "",
	     0},
	    {"-R -I",
	     {"-lRI", "top"},
	     {},
	     top + "\ntop/e:\ntotal 0\n\ntop/h:\ntotal 0\n\ntop/s:\n" + sI,
	     "",
	     0},
	    {"-d: the directory itself, no total line",
	     {"-ld", "top"},
	     {},
	     dirline(t, "drwxr-xr-x", "top", 1) + " Feb  3  2001 top\n",
	     "",
	     0},
	    {"-d with -R lists the operands only",
	     {"-ldR", "top/a", "top"},
	     {},
	     dirline(t, "drwxr-xr-x", "top", t.sizewidth({"top", "top/a"})) +
		 " Feb  3  2001 top\n-rw-r--r--  1 root  root  " +
		 num(5000, t.sizewidth({"top", "top/a"})) +
		 " Feb  3  2001 top/a\n",
	     "",
	     0},
	    {"a file operand, then a directory",
	     {"-l", "top/e", "top/a"},
	     {},
	     "-rw-r--r--  1 root  root  5000 Feb  3  2001 top/a\n"
	     "\n"
	     "top/e:\n"
	     "total 0\n",
	     "",
	     0},
	    {"two directories",
	     {"-lI", "top/h", "top/e"},
	     {},
	     "top/e:\ntotal 0\n\ntop/h:\ntotal 0\n",
	     "",
	     0},
	    {"-a: dot and dot-dot too",
	     {"-la", "top/e"},
	     {},
	     t.total({"top/e", "top"}) +
		 dirline(t, "drwxr-xr-x", "top/e",
			 t.sizewidth({"top/e", "top"})) +
		 " Feb  3  2001 .\n" +
		 dirline(t, "drwxr-xr-x", "top",
			 t.sizewidth({"top/e", "top"})) +
		 " Feb  3  2001 ..\n",
	     "",
	     0},
	    {"a missing operand is reported first",
	     {"-l", "top/a", "top/missing"},
	     {},
	     "-rw-r--r--  1 root  root  5000 Feb  3  2001 top/a\n",
	     "ovik: top/missing: No such file or directory\n",
	     1},
	};
	for (const Case &c : cases)
		check(c, t.opts());

	RunOptions in = t.opts();
	in.cwd = t.path("top");
	check({"-d without operands: dot itself",
	       {"-ld"},
	       {},
	       dirline(t, "drwxr-xr-x", "top", 1) + " Feb  3  2001 .\n",
	       "",
	       0},
	      in);

	// Not the superuser: hidden entries are left out without -I.
	check({"all entries hidden, unprivileged",
	       {"-l", "top/h"},
	       {},
	       "total 0\n",
	       "",
	       0},
	      t.unprivileged());
	check({"-lR unprivileged",
	       {"-lR", "top"},
	       {},
	       top + "\ntop/e:\ntotal 0\n\ntop/h:\ntotal 0\n\ntop/s:\n" + sI,
	       "",
	       0},
	      t.unprivileged());
}

// Entries whose status cannot be read (a readable directory that cannot be
// searched) are reported and left out; the total line stays.
TEST(Long, EntriesWithoutStatus)
{
	REQUIRE_OWNERS();
	LongTree t;
	t.mkdir("r");
	t.file("r/f");
	t.file("r/g");
	t.settle();
	t.chmod("r", 0744);

	check({"readable, not searchable",
	       {"-l", "r"},
	       {},
	       "total 0\n",
	       "ovik: f: Permission denied\novik: g: Permission denied\n",
	       1},
	      t.unprivileged());
}

// Names and ids of owners and groups, and the columns that -n, -g and -o
// change; conformance mode (the default) and the other mode differ.
TEST(Long, OwnersAndGroups)
{
	REQUIRE_OWNERS();
	LongTree t;
	t.mkdir("o");
	t.file("o/f0");
	t.file("o/f1");
	t.own("o/f1", 4242, 4343);
	t.file("o/f2");
	t.own("o/f2", 1, 65534);
	// Ids above the signed 32-bit range print unsigned.
	t.file("big");
	t.own("big", 3000000000u, 3000000001u);
	t.settle();

	// Empty files, but what they take is the file system's to say.
	const std::string sum = t.total({"o/f0", "o/f1", "o/f2"});
	// Names as the databases give them: 1 and 65534 are named differently
	// by each distribution, and 4242 and 4343 usually not at all.
	const std::vector<std::string> owners =
	    namecolumn({username(0), username(4242), username(1)});
	const std::vector<std::string> groups =
	    namecolumn({groupname(0), groupname(4343), groupname(65534)});
	std::string names = sum, nogroup = sum, noowner = sum, flags = sum;
	for (size_t i = 0; i < owners.size(); i++) {
		const std::string head = "-rw-r--r--  1 ";
		const std::string tail =
		    "0 Feb  3  2001 f" + std::to_string(i) + "\n";

		names += head + owners[i] + groups[i] + tail;
		nogroup += head + owners[i] + tail;
		noowner += head + groups[i] + tail;
		flags += head + owners[i] + groups[i] + "- " + tail;
	}
	const std::string ids =
	    sum + "-rw-r--r--  1 0     0      0 Feb  3  2001 f0\n"
		  "-rw-r--r--  1 4242  4343   0 Feb  3  2001 f1\n"
		  "-rw-r--r--  1 1     65534  0 Feb  3  2001 f2\n";
	const std::string neither = sum + "-rw-r--r--  1   0 Feb  3  2001 f0\n"
					  "-rw-r--r--  1   0 Feb  3  2001 f1\n"
					  "-rw-r--r--  1   0 Feb  3  2001 f2\n";
	const std::vector<std::string> posix = {"OVIK_LEGACY=1",
						"POSIXLY_CORRECT=1"};
	const Case cases[] = {
	    {"names, and ids without names", {"-l", "o"}, {}, names, "", 0},
	    {"-n", {"-n", "o"}, {}, ids, "", 0},
	    {"-ln", {"-ln", "o"}, {}, ids, "", 0},
	    {"-o leaves out the group", {"-o", "o"}, {}, nogroup, "", 0},
	    {"-lo", {"-lo", "o"}, {}, nogroup, "", 0},
	    {"-g leaves out the owner", {"-g", "o"}, {}, noowner, "", 0},
	    {"-l then -g", {"-l", "-g", "o"}, {}, noowner, "", 0},
	    {"-go: three spaces after the link count",
	     {"-go", "o"},
	     {},
	     neither,
	     "",
	     0},
	    {"-gn",
	     {"-gn", "o"},
	     {},
	     sum + "-rw-r--r--  1 0      0 Feb  3  2001 f0\n"
		   "-rw-r--r--  1 4343   0 Feb  3  2001 f1\n"
		   "-rw-r--r--  1 65534  0 Feb  3  2001 f2\n",
	     "",
	     0},
	    {"-on",
	     {"-on", "o"},
	     {},
	     sum + "-rw-r--r--  1 0     0 Feb  3  2001 f0\n"
		   "-rw-r--r--  1 4242  0 Feb  3  2001 f1\n"
		   "-rw-r--r--  1 1     0 Feb  3  2001 f2\n",
	     "",
	     0},
	    {"-g then -1: not the long format",
	     {"-g", "-1", "o"},
	     {},
	     "f0\nf1\nf2\n",
	     "",
	     0},
	    {"legacy: -lg shows both", {"-lg", "o"}, LEGACY, names, "", 0},
	    {"legacy: -ln", {"-ln", "o"}, LEGACY, ids, "", 0},
	    {"legacy: -lo is -lO", {"-lo", "o"}, LEGACY, flags, "", 0},
	    {"legacy: -g -o -n alone stay short",
	     {"-gon", "o"},
	     LEGACY,
	     "f0\nf1\nf2\n",
	     "",
	     0},
	    {"POSIXLY_CORRECT keeps conformance mode",
	     {"-g", "o"},
	     posix,
	     noowner,
	     "",
	     0},
	    {"ids above 2^31",
	     {"-l", "big"},
	     {},
	     "-rw-r--r--  1 " + username(3000000000u) + "  " +
		 groupname(3000000001u) + "  0 Feb  3  2001 big\n",
	     "",
	     0},
	    {"ids above 2^31 with -n",
	     {"-ln", "big"},
	     {},
	     "-rw-r--r--  1 3000000000  3000000001  0 Feb  3  2001 big\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// An unreadable directory: reported, and its listing is the total line
// alone, as for an empty one.
TEST(Long, UnreadableDirectory)
{
	REQUIRE_OWNERS();
	LongTree t;
	t.mkdir("d");
	t.file("d/a");
	t.mkdir("d/locked");
	t.file("d/locked/x");
	t.settle();
	t.chmod("d/locked", 0700);

	const int w = t.sizewidth({"d/a", "d/locked"});
	const std::string d =
	    t.total({"d/a", "d/locked"}) + "-rw-r--r--  1 root  root  " +
	    num(0, w) + " Feb  3  2001 a\n" +
	    dirline(t, "drwx------", "d/locked", w) + " Feb  3  2001 locked\n";
	const std::string denied = "ovik: d/locked: Permission denied\n";
	const Case cases[] = {
	    {"an unreadable operand",
	     {"-l", "d/locked"},
	     {},
	     "total 0\n",
	     denied,
	     1},
	    {"-R goes on past it",
	     {"-lR", "d"},
	     {},
	     d + "\nd/locked:\ntotal 0\n",
	     denied,
	     1},
	    {"-d does not open it",
	     {"-ld", "d/locked"},
	     {},
	     dirline(t, "drwx------", "d/locked", 1) +
		 " Feb  3  2001 d/locked\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.unprivileged());
}

// Paths longer than the 1024 bytes of the design's buffers: a link's target
// and a file's attributes deep in a tree are still the entry's own.
TEST(Long, PathsLongerThan1024Bytes)
{
	REQUIRE_OWNERS();
	LongTree t;
	REQUIRE_FS(t, "user");
	const std::string part(120, 'p');
	std::string deep = "top";
	t.mkdir(deep);
	for (int i = 0; i < 10; i++) {
		deep += "/" + part;
		t.mkdir(deep);
	}
	t.file(deep + "/f");
	t.xattr(deep + "/f", "user.deep", "12345");
	t.symlink("the-deep-target", deep + "/ln");
	// What a path cut at 1024 bytes would name instead: a decoy link
	// without attributes.
	const std::string cut = (deep + "/f").substr(0, 1024);
	ASSERT_EQ(cut, (deep + "/ln").substr(0, 1024));
	t.symlink("decoy-target", cut);
	t.settle();

	const std::string f = "-rw-r--r--@ 1 root  root   0 Feb  3  2001 ";
	const std::string ln = "lrwxrwxrwx  1 root  root  15 Feb  3  2001 ";
	const Case cases[] = {
	    {"operands",
	     {"-l@", deep + "/f", deep + "/ln"},
	     {},
	     f + deep + "/f\n\tuser.deep\t 5 \n" + ln + deep +
		 "/ln -> the-deep-target\n",
	     "",
	     0},
	    {"a directory",
	     {"-l@", deep},
	     {},
	     t.total({deep + "/f", deep + "/ln"}) + f +
		 "f\n\tuser.deep\t 5 \n" + ln + "ln -> the-deep-target\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// With colour on, only the name is coloured: not the indicator, not the
// link target. Without TERM, forced colour uses fixed ANSI sequences.
TEST(Long, ColourOnlyTheName)
{
	REQUIRE_OWNERS();
	LongTree t;
	t.mkdir("c");
	t.symlink("sub", "c/ln");
	t.mkdir("c/sub");
	t.file("c/x", 0, 0755);
	t.settle();

	const int w = t.sizewidth({"c/ln", "c/sub", "c/x"});
	const std::string lines = "lrwxrwxrwx  1 root  root  " + num(3, w) +
				  " Feb  3  2001 \033[;35mln\033[m@ -> sub\n" +
				  dirline(t, "drwxr-xr-x", "c/sub", w) +
				  " Feb  3  2001 \033[;34msub\033[m/\n"
				  "-rwxr-xr-x  1 root  root  " +
				  num(0, w) +
				  " Feb  3  2001 \033[;31mx\033[m*\n";
	check({"--color=always -F",
	       {"-lF", "--color=always", "c"},
	       {},
	       t.total({"c/ln", "c/sub", "c/x"}) + lines,
	       "",
	       0},
	      t.opts());
}

// Under -L in conformance mode a link whose target is missing is left out
// of its directory's listing, but still measured and counted; with -R it is
// also reported. Outside conformance mode it is listed as the link itself.
TEST(Long, DanglingLinksUnderL)
{
	REQUIRE_OWNERS();
	LongTree t;
	const std::string target(40, 'z');
	t.mkdir("g");
	t.symlink(target, "g/dangle");
	t.file("g/f", 1);
	t.settle();

	// The hidden link's 40 bytes make the size column two wide.
	const std::string f = "-rw-r--r--  1 root  root   1 Feb  3  2001 f\n";
	const std::string sum = t.total({"g/dangle", "g/f"});
	const Case cases[] = {
	    {"left out, still measured", {"-lL", "g"}, {}, sum + f, "", 0},
	    {"-R reports it",
	     {"-lLR", "g"},
	     {},
	     sum + f,
	     "ovik: dangle: No such file or directory\n",
	     1},
	    {"outside conformance mode: the link itself",
	     {"-lL", "g"},
	     LEGACY,
	     sum + "lrwxrwxrwx  1 root  root  40 Feb  3  2001 dangle -> " +
		 target + "\n" + f,
	     "",
	     0},
	    {"without -L: the link itself",
	     {"-l", "g"},
	     {},
	     sum + "lrwxrwxrwx  1 root  root  40 Feb  3  2001 dangle -> " +
		 target + "\n" + f,
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// A tree deeper than PATH_MAX: every level is listed, and the deepest
// link's target and file's attributes are read through their directory.
TEST(Long, TreeDeeperThanPathMax)
{
	REQUIRE_OWNERS();
	LongTree t;
	REQUIRE_FS(t, "user");
	const std::string name(120, 'd');
	const int depth = 40;
	t.mkdir("top");
	t.deep("top", name, depth);
	int fd = t.opendeep("top", name, depth);
	ASSERT_GE(fd, 0) << strerror(errno);
	ASSERT_EQ(0, symlinkat("deep-target", fd, "ln")) << strerror(errno);
	int f = openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
	ASSERT_GE(f, 0) << strerror(errno);
	ASSERT_EQ(0, fsetxattr(f, "user.deep", "12345", 5, 0))
	    << strerror(errno);
	close(f);
	t.settle();
	struct stat fst, lst;
	ASSERT_EQ(0, fstatat(fd, "f", &fst, AT_SYMLINK_NOFOLLOW))
	    << strerror(errno);
	ASSERT_EQ(0, fstatat(fd, "ln", &lst, AT_SYMLINK_NOFOLLOW))
	    << strerror(errno);
	close(fd);

	std::string want, path = "top";
	for (int level = 0; level < depth; level++) {
		int dfd = t.opendeep("top", name, level);
		struct stat st;
		ASSERT_EQ(0,
			  fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW))
		    << strerror(errno);
		close(dfd);
		if (level > 0)
			want += "\n" + path + ":\n";
		want += "total " + std::to_string((long long)st.st_blocks) +
			"\ndrwxr-xr-x  " +
			std::to_string((unsigned long long)st.st_nlink) +
			" root  root  " +
			std::to_string((long long)st.st_size) +
			" Feb  3  2001 " + name + "\n";
		path += "/" + name;
	}
	want += "\n" + path + ":\ntotal " +
		std::to_string((long long)(fst.st_blocks + lst.st_blocks)) +
		"\n"
		"-rw-r--r--@ 1 root  root   0 Feb  3  2001 f\n"
		"\tuser.deep\t 5 \n"
		"lrwxrwxrwx  1 root  root  11 Feb  3  2001 ln -> deep-target\n";
	ASSERT_GT(path.size(), (size_t)PATH_MAX);

	check({"-lR@", {"-lR@", "top"}, {}, want, "", 0}, t.opts());
}

// Link counts beyond 16 bits (tmpfs has no limit on hard links).
TEST(Long, LinkCountsAbove65535)
{
	REQUIRE_OWNERS();
	ShmTree t;
	if (t.dir.empty())
		GTEST_SKIP() << "no writable tmpfs here";
	t.mkdir("links");
	t.file("f");
	for (int i = 0; i < 70000; i++)
		if (link(t.path("f").c_str(),
			 t.path("links/" + std::to_string(i)).c_str()) != 0)
			GTEST_SKIP()
			    << "hard link " << i << ": " << strerror(errno);
	t.mtime("f", OLD);

	check({"70001 links",
	       {"-l", "f"},
	       {},
	       "-rw-r--r--  70001 root  root  0 Feb  3  2001 f\n",
	       "",
	       0},
	      t.opts());
}
