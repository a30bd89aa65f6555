// Operands, headers, recursion, hidden directories, symbolic links, cycles,
// other devices, deep trees and big directories.

#include "harness.h"

#include <unistd.h>

#include <memory>

// Runs the listing program on small trees and checks standard output, standard error and exit
// status exactly. Each test builds its own Tree, and most go through a table of cases handed to
// check; tests with alternative results or very long output call run themselves, then runbroken
// and their own expectations. RunOptions carries what a case cannot: the working directory, the
// descriptor limit, or an ordinary user's identity. The tree is shared by the cases of a test, so
// entries added later in a test must not disturb the expectations before them.
TEST(Walk, HeadersAndRecursion)
{
	Tree t;
	t.mkdir("d1");
	t.file("d1/a");
	t.mkdir("d2");
	t.file("d2/b");
	t.file("f");
	t.mkdir("e");
	t.mkdir("t");
	t.file("t/a");
	t.mkdir("t/b");
	t.mkdir("t/b/c");
	t.file("t/b/c/e");
	t.file("t/b/f");
	t.mkdir("t/g");
	t.file("t/g/h");

	// The walk goes depth first: t/b and everything under it come before t/g. A single operand
	// gets no header of its own, so the text starts with the bare names in t, and later headers
	// carry the operand's name as prefix.
	const std::string tree =
	    "a\nb\ng\n\nt/b:\nc\nf\n\nt/b/c:\ne\n\nt/g:\nh\n";
	// Operands are given out of order in several cases so that the order seen comes from sorting.
	// Files come before directories whatever their names: f is printed before d1. That case also
	// shows that one directory gets a header when another operand stands beside it.
	const Case cases[] = {
	    {"one directory: no header", {"d1"}, {}, "a\n", "", 0},
	    {"two directories: headers, one blank line between",
	     {"d1", "d2"},
	     {},
	     "d1:\na\n\nd2:\nb\n",
	     "",
	     0},
	    {"directories in name order",
	     {"d2", "d1"},
	     {},
	     "d1:\na\n\nd2:\nb\n",
	     "",
	     0},
	    {"a file, then the directory",
	     {"d1", "f"},
	     {},
	     "f\n\nd1:\na\n",
	     "",
	     0},
	    {"an empty directory among two",
	     {"e", "d1"},
	     {},
	     "d1:\na\n\ne:\n",
	     "",
	     0},
	    {"the same directory twice",
	     {"d1", "d1"},
	     {},
	     "d1:\na\n\nd1:\na\n",
	     "",
	     0},
	    {"-R: parents before children, in name order",
	     {"-R", "t"},
	     {},
	     tree,
	     "",
	     0},
	    {"-R on two operands",
	     {"-R", "d1", "t"},
	     {},
	     "d1:\na\n\nt:\n" + tree,
	     "",
	     0},
	    {"-R with a file operand",
	     {"-R", "f", "t/g"},
	     {},
	     "f\n\nt/g:\nh\n",
	     "",
	     0},
	    {"-d with -R", {"-d", "-R", "t", "f"}, {}, "f\nt\n", "", 0},
	    {"-R -1 is the same", {"-R1", "t"}, {}, tree, "", 0},
	    {"-R -%: nothing is dataless here", {"-R%", "t"}, {}, tree, "", 0},
	    {"-R -m: headers between streams",
	     {"-Rm", "t"},
	     {},
	     "a, b, g\n\nt/b:\nc, f\n\nt/b/c:\ne\n\nt/g:\nh\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());

	// Paths are shown as the operands were named.
	const std::string abs1 = t.path("d1"), abs2 = t.path("t/g");
	// The expected order follows the operand text, not the directory it leads to: "d1" precedes
	// "d1/../d2" because it is a prefix of it. The absolute pair shares the tree's path, so the
	// parts after it decide, and d1 comes before t/g.
	const Case named[] = {
	    {"absolute operands",
	     {abs2, abs1},
	     {},
	     abs1 + ":\na\n\n" + abs2 + ":\nh\n",
	     "",
	     0},
	    {"-R on an absolute operand",
	     {"-R", t.path("t/b")},
	     {},
	     "c\nf\n\n" + t.path("t/b") + "/c:\ne\n",
	     "",
	     0},
	    {"a path through ..",
	     {"d1/../d2", "d1"},
	     {},
	     "d1:\na\n\nd1/../d2:\nb\n",
	     "",
	     0},
	    {"./ in front",
	     {"-R", "./t/g", "./d1"},
	     {},
	     "./d1:\na\n\n./t/g:\nh\n",
	     "",
	     0},
	};
	for (const Case &c : named)
		check(c, t.opts());

	// With no operand the listing is that of ".", without a header, and
	// the paths under -R begin with "./".
	RunOptions o = t.opts();
	// The program starts inside t, so a listing of "." has known contents.
	o.cwd = t.path("t");
	const Case here[] = {
	    {"no operand", {}, {}, "a\nb\ng\n", "", 0},
	    {"dot", {"."}, {}, "a\nb\ng\n", "", 0},
	    {"-R on dot",
	     {"-R"},
	     {},
	     "a\nb\ng\n\n./b:\nc\nf\n\n./b/c:\ne\n"
	     "\n./g:\nh\n",
	     "",
	     0},
	};
	for (const Case &c : here)
		check(c, o);
	o.cwd = t.path("t/b");
	// Entering ".." from t/b would climb to t and come down to b again without end, and entering
	// "." would repeat the same directory. Both names are therefore printed in each listing, yet
	// the only header is that of ./c.
	check({"-R -a: . and .. are listed, never entered",
	       {"-R", "-a"},
	       {},
	       ".\n..\nc\nf\n\n./c:\n.\n..\ne\n",
	       "",
	       0},
	      o);
}

// Names beginning with "." are hidden (the superuser sees them unless -I);
// -R does not enter hidden directories, but an operand is always listed.
TEST(Walk, HiddenDirectories)
{
	Tree t;
	t.mkdir("h");
	t.mkdir("h/.dot");
	t.file("h/.dot/x");
	t.mkdir("h/vis");
	t.file("h/vis/y");
	t.file("h/.file");

	// Every case passes -I or -a, so the result is the same whether or not the tests run as the
	// superuser, whose default shows hidden names. The -a then -I case shows that -I cancels only
	// that default and not an explicit -a. With -r the entries "." and ".." are reversed along
	// with the rest and come last.
	const Case cases[] = {
	    {"-I hides", {"-I", "h"}, {}, "vis\n", "", 0},
	    {"-R -I does not enter .dot",
	     {"-I", "-R", "h"},
	     {},
	     "vis\n\nh/vis:\ny\n",
	     "",
	     0},
	    {"a dot operand is listed",
	     {"-I", "-R", "h/.dot"},
	     {},
	     "x\n",
	     "",
	     0},
	    {"-R -a",
	     {"-I", "-R", "-a", "h"},
	     {},
	     ".\n..\n.dot\n.file\nvis\n\nh/.dot:\n.\n..\nx\n\nh/vis:\n.\n..\n"
	     "y\n",
	     "",
	     0},
	    {"-R -A",
	     {"-I", "-R", "-A", "h"},
	     {},
	     ".dot\n.file\nvis\n\nh/.dot:\nx\n\nh/vis:\ny\n",
	     "",
	     0},
	    {"-a then -I still shows all",
	     {"-a", "-I", "h"},
	     {},
	     ".\n..\n.dot\n.file\nvis\n",
	     "",
	     0},
	    {"-a -r",
	     {"-I", "-a", "-r", "h"},
	     {},
	     "vis\n.file\n.dot\n..\n.\n",
	     "",
	     0},
	    {"-a with a file and a directory",
	     {"-a", "h/.dot/x", "h/vis"},
	     {},
	     "h/.dot/x\n\nh/vis:\n.\n..\ny\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());

	RunOptions o = t.opts();
	o.cwd = t.path("h/vis");
	// The operand "." itself begins with a dot, but hiding applies to names found in a directory,
	// not to operands, so y is still listed.
	check({"-R -I on dot itself", {"-I", "-R", "."}, {}, "y\n", "", 0}, o);
}

TEST(Walk, SuperuserDefault)
{
	REQUIRE_ROOT("the superuser default needs uid 0");
	Tree t;
	t.mkdir("h");
	t.mkdir("h/.dot");
	t.file("h/.dot/x");
	t.file("h/.file");
	t.file("h/vis");

	// For uid 0 the default acts like -A: .dot and .file appear, "." and ".." do not, and -R goes
	// into .dot. An -A after -I brings the hidden names back.
	const Case root[] = {
	    {"root sees hidden names, not . and ..",
	     {"h"},
	     {},
	     ".dot\n.file\nvis\n",
	     "",
	     0},
	    {"root -R enters hidden directories",
	     {"-R", "h"},
	     {},
	     ".dot\n.file\nvis\n\nh/.dot:\nx\n",
	     "",
	     0},
	    {"-I turns the default off", {"-I", "h"}, {}, "vis\n", "", 0},
	    {"-I then -A", {"-I", "-A", "h"}, {}, ".dot\n.file\nvis\n", "", 0},
	};
	for (const Case &c : root)
		check(c, t.opts());
}

TEST(Walk, UnprivilegedDefault)
{
	Tree t;
	t.mkdir("h");
	t.mkdir("h/.dot");
	t.file("h/.dot/x");
	t.file("h/.file");
	t.file("h/vis");

	// The ordinary user's options are needed here, because a child running as root would show .dot
	// and .file without any option and the first two cases would fail.
	RunOptions o = t.unprivileged();
	// With -R the hidden directory is neither listed nor entered, so the output equals that of the
	// plain listing.
	const Case user[] = {
	    {"a user does not see hidden names", {"h"}, {}, "vis\n", "", 0},
	    {"a user -R", {"-R", "h"}, {}, "vis\n", "", 0},
	    {"a user -A", {"-A", "h"}, {}, ".dot\n.file\nvis\n", "", 0},
	};
	for (const Case &c : user)
		check(c, o);
}

// Which symbolic links are followed: operands by default (unless -F, -i,
// -d or -P), everything under -L, and under -H in conformance mode only
// operands that lead to a directory.
TEST(Walk, LinkOperands)
{
	Tree t;
	t.mkdir("real");
	t.file("real/inner");
	t.symlink("real", "ln");
	t.file("file");
	t.symlink("file", "lf");
	t.mkdir("links");
	// A relative target is resolved from the directory holding the link, hence the "../" for links
	// inside links/.
	t.symlink("../real", "links/tod");
	t.symlink("../file", "links/tof");

	const std::vector<std::string> legacy = {"OVIK_LEGACY=1"};
	// Many cases add -F because its suffix tells which object was examined: "ln/" means the link
	// was followed to the directory, "ln@" means the link itself was taken. Without -F the
	// contents tell: "inner" if followed, "ln" if not. Of -H, -L and -P the last one given wins,
	// as the pairs in both orders show. The legacy cases turn conformance mode off; there -F -H on
	// lf prints "lf" (followed) instead of "lf@".
	const Case cases[] = {
	    {"followed by default", {"ln"}, {}, "inner\n", "", 0},
	    {"-P: the link itself", {"-P", "ln"}, {}, "ln\n", "", 0},
	    {"-H", {"-H", "ln"}, {}, "inner\n", "", 0},
	    {"-L", {"-L", "ln"}, {}, "inner\n", "", 0},
	    {"-F: not followed", {"-F", "ln"}, {}, "ln@\n", "", 0},
	    {"-p: followed", {"-p", "ln"}, {}, "inner\n", "", 0},
	    {"-F -H", {"-F", "-H", "ln"}, {}, "inner\n", "", 0},
	    {"-F -L", {"-F", "-L", "ln"}, {}, "inner\n", "", 0},
	    {"-F -P", {"-F", "-P", "ln"}, {}, "ln@\n", "", 0},
	    {"-H then -P", {"-H", "-P", "ln"}, {}, "ln\n", "", 0},
	    {"-P then -H", {"-P", "-H", "ln"}, {}, "inner\n", "", 0},
	    {"-L then -P", {"-L", "-P", "ln"}, {}, "ln\n", "", 0},
	    {"-P then -L", {"-P", "-L", "ln"}, {}, "inner\n", "", 0},
	    {"-d: the link itself", {"-d", "-F", "ln"}, {}, "ln@\n", "", 0},
	    {"-d -H: a link to a directory is followed",
	     {"-d", "-F", "-H", "ln"},
	     {},
	     "ln/\n",
	     "",
	     0},
	    {"-d -L", {"-d", "-F", "-L", "ln"}, {}, "ln/\n", "", 0},
	    {"-F -H: a link to a file is not followed",
	     {"-F", "-H", "lf"},
	     {},
	     "lf@\n",
	     "",
	     0},
	    {"-F -H outside conformance mode follows it",
	     {"-F", "-H", "lf"},
	     legacy,
	     "lf\n",
	     "",
	     0},
	    {"-F -H -d outside conformance mode",
	     {"-d", "-F", "-H", "ln"},
	     legacy,
	     "ln/\n",
	     "",
	     0},
	    {"-F -L: a link to a file", {"-F", "-L", "lf"}, {}, "lf\n", "", 0},
	    {"-F: links inside a directory",
	     {"-F", "links"},
	     {},
	     "tod@\ntof@\n",
	     "",
	     0},
	    {"-F -H does not follow links inside",
	     {"-F", "-H", "links"},
	     {},
	     "tod@\ntof@\n",
	     "",
	     0},
	    {"-F -L follows links inside",
	     {"-F", "-L", "links"},
	     {},
	     "tod/\ntof\n",
	     "",
	     0},
	    {"-R does not enter a link",
	     {"-R", "links"},
	     {},
	     "tod\ntof\n",
	     "",
	     0},
	    {"-R -L enters a link to a directory",
	     {"-R", "-L", "links"},
	     {},
	     "tod\ntof\n\nlinks/tod:\ninner\n",
	     "",
	     0},
	    {"a link and a file as operands",
	     {"-F", "lf", "file"},
	     {},
	     "file\nlf@\n",
	     "",
	     0},
	    {"a followed link sorts as a directory",
	     {"ln", "lf"},
	     {},
	     "lf\n\nln:\ninner\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

TEST(Walk, DanglingLinks)
{
	Tree t;
	t.mkdir("g");
	t.file("g/a");
	t.symlink("nowhere", "g/dangle");
	t.symlink("nowhere", "dl");

	const std::vector<std::string> legacy = {"OVIK_LEGACY=1"};
	// The warning names only the last component, "dangle" and not "g/dangle".
	const std::string missing = "ovik: dangle: No such file or directory\n";
	// For an entry inside g, conformance mode with -L drops the dangling link, and only -R adds
	// the warning and status 1. Outside that mode the link's own status is used instead, so it
	// stays listed, with "@" under -F. An operand is treated differently: dl is printed even when
	// -L also reports it.
	const Case cases[] = {
	    {"listed without -L", {"g"}, {}, "a\ndangle\n", "", 0},
	    {"listed with -R", {"-R", "g"}, {}, "a\ndangle\n", "", 0},
	    {"-L leaves it out", {"-L", "g"}, {}, "a\n", "", 0},
	    {"-L -R also reports it", {"-L", "-R", "g"}, {}, "a\n", missing, 1},
	    {"-L -F leaves it out", {"-L", "-F", "g"}, {}, "a\n", "", 0},
	    {"-L outside conformance mode lists it",
	     {"-L", "g"},
	     legacy,
	     "a\ndangle\n",
	     "",
	     0},
	    {"-L -R outside conformance mode",
	     {"-L", "-R", "g"},
	     legacy,
	     "a\ndangle\n",
	     "",
	     0},
	    {"-L -F outside conformance mode: the link's own type",
	     {"-L", "-F", "g"},
	     legacy,
	     "a\ndangle@\n",
	     "",
	     0},
	    {"a dangling operand, followed by default",
	     {"-F", "dl"},
	     {},
	     "dl@\n",
	     "",
	     0},
	    {"a dangling operand without options", {"dl"}, {}, "dl\n", "", 0},
	    {"a dangling operand outside conformance mode",
	     {"-L", "dl"},
	     legacy,
	     "dl\n",
	     "",
	     0},
	    {"a dangling operand under -L is listed and reported",
	     {"-L", "dl"},
	     {},
	     "dl\n",
	     "ovik: dl: No such file or directory\n",
	     1},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

TEST(Walk, Cycles)
{
	Tree t;
	t.mkdir("c");
	t.mkdir("c/sub");
	t.symlink("..", "c/sub/up");
	t.mkdir("h");
	t.mkdir("h/sub");
	t.symlink("..", "h/sub/.up");

	const std::string cycle = "ovik: up: directory causes a cycle\n";
	const Case cases[] = {
	    {"-L -R: a cycle is reported, status 1",
	     {"-L", "-R", "c"},
	     {},
	     "sub\n\nc/sub:\nup\n",
	     cycle,
	     1},
	    {"outside conformance mode the status stays 0",
	     {"-L", "-R", "c"},
	     {"OVIK_LEGACY=1"},
	     "sub\n\nc/sub:\nup\n",
	     cycle,
	     0},
	    {"-R alone does not follow the link",
	     {"-R", "c"},
	     {},
	     "sub\n\nc/sub:\nup\n",
	     "",
	     0},
	    {"the cycle back to the operand itself",
	     {"-L", "-R", "c/sub/up"},
	     {},
	     "sub\n\nc/sub/up/sub:\nup\n",
	     cycle,
	     1},
	    {"-L without -R does not meet it",
	     {"-L", "c/sub"},
	     {},
	     "up\n",
	     "",
	     0},
	    {"a hidden link back, neither listed nor entered, is no cycle",
	     {"-L", "-R", "-I", "h"},
	     {},
	     "sub\n\nh/sub:\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// A link to itself cannot be followed: the warning carries the system's
// text for that. Whether the link is also listed is the walker's choice.
TEST(Walk, LinkLoopOperand)
{
	Tree t;
	t.symlink("loop", "loop");
	RETURN_IF_SKIPPED();

	for (const std::vector<std::string> &env :
	     {std::vector<std::string>{}, {"OVIK_LEGACY=1"}}) {
		std::string label =
		    "ovik -L loop" +
		    std::string(env.empty() ? "" : " OVIK_LEGACY=1");
		RunResult r = run({"-L", "loop"}, env, t.opts());
		if (runbroken(label, r))
			continue;
		EXPECT_EQ("ovik: loop: Too many levels of symbolic links\n",
			  r.err)
		    << label;
		EXPECT_TRUE(r.out == "" || r.out == "loop\n")
		    << label << ": stdout " << visible(r.out);
		EXPECT_EQ(1, r.status) << label;
	}
	check({"-P lists the link", {"-P", "loop"}, {}, "loop\n", "", 0},
	      t.opts());

	// Inside a directory the child has no status under -L: it is reported
	// and left out, with or without -R.
	t.mkdir("ld");
	t.file("ld/f");
	t.symlink("loop", "ld/loop");
	const std::string eloop = "ovik: loop: Too many levels of symbolic "
				  "links\n";
	check({"-L -F: a loop inside", {"-L", "-F", "ld"}, {}, "f\n", eloop, 1},
	      t.opts());
	check({"-L -R: a loop inside", {"-L", "-R", "ld"}, {}, "f\n", eloop, 1},
	      t.opts());
	check({"-F without -L lists the link",
	       {"-F", "ld"},
	       {},
	       "f\nloop@\n",
	       "",
	       0},
	      t.opts());
}

// -X: a directory on another device is listed but not entered. The other
// device is one of the usual temporary directories (/dev/shm where the tree
// is on /tmp), reached through a link under -L.
TEST(Walk, OtherDevice)
{
	Tree t;
	// Declared outside the loop so that the second tree outlives the search and still exists when
	// the cases run.
	std::unique_ptr<Tree> other;
	for (const char *place : {"/dev/shm", "/tmp", "/var/tmp", "/run"}) {
		struct stat here, there;
		// Two directories are on the same device when their st_dev values match, so a place
		// matching the tree's own is of no use here. A place that does not exist fails the second
		// stat and is passed over.
		if (stat(t.dir.c_str(), &here) == 0 &&
		    stat(place, &there) == 0 && S_ISDIR(there.st_mode) &&
		    there.st_dev != here.st_dev) {
			other = std::make_unique<Tree>(place);
			// An empty dir means the tree could not be made there, so the search goes on with the
			// next place.
			if (!other->dir.empty())
				break;
		}
	}
	// Reached with a null pointer when no place was on another device, and with an empty dir when
	// the last one tried could not be written.
	if (other == nullptr || other->dir.empty())
		GTEST_SKIP() << "no writable directory on a device other than "
				"that of "
			     << t.dir;
	other->file("inner");

	t.mkdir("d");
	t.file("d/a");
	t.symlink(other->dir, "d/shm");
	t.mkdir("d/same");
	t.file("d/same/s");
	// With -X the name shm stays in the listing of d and only its header and contents disappear.
	// d/same is still entered, which shows that the device stops the walk and not -X as such. The
	// last case names the other device directly, and an operand is listed wherever it lies.
	const Case cases[] = {
	    {"-L -R enters the other device",
	     {"-L", "-R", "d"},
	     {},
	     "a\nsame\nshm\n\nd/same:\ns\n\nd/shm:\ninner\n",
	     "",
	     0},
	    {"-L -R -X does not",
	     {"-L", "-R", "-X", "d"},
	     {},
	     "a\nsame\nshm\n\nd/same:\ns\n",
	     "",
	     0},
	    {"-X on an operand of another device lists it",
	     {"-X", "-L", "d/shm"},
	     {},
	     "inner\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// A chain deeper than PATH_MAX, listed with only 20 descriptors allowed.
TEST(Walk, DeeperThanPathMax)
{
	Tree t;
	const std::string name(30, 'n');
	const int depth = 200;
	t.mkdir("top");
	t.deep("top", name, depth);

	// The expected text is built level by level. Each directory holds just the next one, so a
	// level adds a blank line, its header and one name; the deepest is empty and adds only its
	// header.
	std::string want = name + "\n", header = "top";
	for (int level = 1; level <= depth; level++) {
		header += "/" + name;
		want += "\n" + header + ":\n";
		if (level < depth)
			want += name + "\n";
	}
	// Guards the purpose of the test: the last header has 3 + 200 * 31 = 6203 characters, beyond
	// the 4096 of PATH_MAX. A smaller depth or shorter name could make the test pass without
	// reaching that limit.
	ASSERT_GT(header.size(), 4096u);

	RunOptions o = t.opts();
	// With 200 levels and 20 descriptors, a walk that keeps one directory open per level cannot
	// reach the bottom.
	o.nofile = 20;
	RunResult r = run({"-R", "top"}, {}, o);
	if (runbroken("ovik -R top (deep)", r))
		return;
	// The number of headers and the length of the last one are checked before the whole text,
	// which is over 600,000 bytes long. A walk that stops early then shows how far it got.
	size_t headers = 0, last = 0, pos = 0;
	while ((pos = r.out.find(":\n", pos)) != std::string::npos) {
		size_t start = r.out.rfind('\n', pos);
		// The header's length with its colon: from the character after the previous newline up to
		// pos. Without a previous newline the line starts at 0. The last header should give 6204.
		last = pos + 1 - (start == std::string::npos ? 0 : start + 1);
		headers++;
		// Steps over the colon and the newline, or the next search would find the same header
		// again.
		pos += 2;
	}
	EXPECT_EQ((size_t)depth, headers) << "directory headers";
	EXPECT_EQ(header.size() + 1, last) << "length of the last header";
	checkresult("ovik -R top (deep)", r, want, "", 0);

	// -F needs every child's status, down to the deepest level.
	std::string typed = name + "/\n";
	// The path is built afresh, since header still holds the deepest one from the first run.
	// Headers carry no suffix under -F, only the listed names do.
	header = "top";
	for (int level = 1; level <= depth; level++) {
		header += "/" + name;
		typed += "\n" + header + ":\n";
		if (level < depth)
			typed += name + "/\n";
	}
	r = run({"-R", "-F", "top"}, {}, o);
	checkresult("ovik -R -F top (deep)", r, typed, "", 0);
}

TEST(Walk, ThousandsOfEntries)
{
	Tree t;
	t.mkdir("big");
	std::vector<std::string> names;
	for (int i = 0; i < 3000; i++) {
		char buf[16];
		// Four digits for every number keep name order equal to number order, so names can serve
		// as the expected order as it stands.
		snprintf(buf, sizeof buf, "f%04d", i);
		names.push_back(buf);
	}
	// Created in reverse, so name order is not creation order.
	for (int i = 2999; i >= 0; i--)
		t.file("big/" + names[(size_t)i]);

	std::string single, down, across;
	for (const std::string &n : names)
		single += n + "\n";
	// Five-character names: cells of 8, ten columns, 300 rows.
	for (int r = 0; r < 300; r++)
		for (int c = 0; c < 10; c++)
			down += names[(size_t)(r + c * 300)] +
				(c < 9 ? "\t" : "\n");
	// Across, row 0 is f0000 to f0009; in the text filled downwards it is f0000, f0300, up to
	// f2700.
	for (int r = 0; r < 300; r++)
		for (int c = 0; c < 10; c++)
			across +=
			    names[(size_t)(r * 10 + c)] + (c < 9 ? "\t" : "\n");

	// The first case has no option and prints one name per line, unlike the terminal tests, where
	// columns are the default.
	const Case cases[] = {
	    {"one per line", {"big"}, {}, single, "", 0},
	    {"columns down", {"-C", "big"}, {}, down, "", 0},
	    {"columns across", {"-x", "big"}, {}, across, "", 0},
	};
	for (const Case &c : cases)
		check(c, t.opts());

	RunResult r = run({"-r", "big"}, {}, t.opts());
	std::string reversed;
	for (auto it = names.rbegin(); it != names.rend(); ++it)
		reversed += *it + "\n";
	// Reversal is checked over the full 3000 names, from f2999 down to f0000.
	checkresult("ovik -r big", r, reversed, "", 0);
}
