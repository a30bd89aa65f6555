// --group-directories-first: the directories of every sorted batch ahead of
// the other entries, each group in the chosen order; what counts as a
// directory with and without following links, and without status records.

#include "harness.h"

#include <sstream>

namespace
{

const std::string GROUP = "--group-directories-first";

// d: files a (30 bytes), c (10), e (20); directories b and f (f holding a
// directory y and a file x); lb, a link to b; ln, a link to nothing. Times
// are set last, so that making entries leaves them alone.
void
makemixed(Tree &t)
{
	t.mkdir("d");
	t.file("d/a", 30);
	t.mkdir("d/b");
	t.file("d/c", 10);
	t.file("d/e", 20);
	t.mkdir("d/f");
	t.mkdir("d/f/y");
	t.file("d/f/x");
	t.symlink("b", "d/lb");
	t.symlink("nowhere", "d/ln");
	const struct {
		const char *rel;
		time_t sec;
	} times[] = {{"d/a", 1000000000}, {"d/b", 1500000000},
		     {"d/c", 1300000000}, {"d/e", 1200000000},
		     {"d/f", 1400000000}, {"d/lb", 1600000000},
		     {"d/ln", 900000000}};
	for (const auto &tm : times)
		t.mtime(tm.rel, tm.sec);
}

// The lines of out, the first kept and the rest in the order of the
// 1-based indices: a long listing's total line and its entries regrouped.
std::string
regroup(const std::string &out, const std::vector<size_t> &order)
{
	std::vector<std::string> lines;
	std::istringstream in(out);
	for (std::string line; std::getline(in, line);)
		lines.push_back(line + "\n");
	if (lines.size() != order.size() + 1) {
		ADD_FAILURE() << "unexpected listing:\n" << visible(out);
		return "";
	}
	std::string s = lines[0];
	for (size_t i : order)
		s += lines[i];
	return s;
}

// A run of args on d, and one of the same with the option, as first and
// second.
std::pair<RunResult, RunResult>
bothruns(const std::vector<std::string> &args, const Tree &t)
{
	std::vector<std::string> plain = args, grouped = args;
	plain.push_back("d");
	grouped.push_back(GROUP);
	grouped.push_back("d");
	return {run(plain, {}, t.opts()), run(grouped, {}, t.opts())};
}

} // namespace

TEST(GroupDirs, EveryOrderKeepsDirectoriesFirst)
{
	Tree t;
	makemixed(t);
	const Case cases[] = {
	    // Without status records the directory entries' types tell.
	    {"-1", {"-1", GROUP, "d"}, {}, "b\nf\na\nc\ne\nlb\nln\n", "", 0},
	    {"the option first or last",
	     {GROUP, "-1", "d"},
	     {},
	     "b\nf\na\nc\ne\nlb\nln\n",
	     "",
	     0},
	    {"-r: each group reversed, directories still first",
	     {"-1r", GROUP, "d"},
	     {},
	     "f\nb\nln\nlb\ne\nc\na\n",
	     "",
	     0},
	    {"-C: down then across",
	     {"-C", GROUP, "d"},
	     {"COLUMNS=24"},
	     "b\tc\tln\nf\te\na\tlb\n",
	     "",
	     0},
	    {"-F: mode-only records",
	     {"-F", GROUP, "d"},
	     {},
	     "b/\nf/\na\nc\ne\nlb@\nln@\n",
	     "",
	     0},
	    {"-t: newest first in each group",
	     {"-t", GROUP, "d"},
	     {},
	     "b\nf\nlb\nc\ne\na\nln\n",
	     "",
	     0},
	    {"-t -r", {"-tr", GROUP, "d"}, {}, "f\nb\nln\na\ne\nc\nlb\n", "", 0},
	    {"-R: each directory's batch grouped, entered in that order",
	     {"-R", GROUP, "d"},
	     {},
	     "b\nf\na\nc\ne\nlb\nln\n\nd/b:\n\nd/f:\ny\nx\n\nd/f/y:\n",
	     "",
	     0},
	    {"-R -r",
	     {"-Rr", GROUP, "d"},
	     {},
	     "f\nb\nln\nlb\ne\nc\na\n\nd/f:\ny\nx\n\nd/f/y:\n\nd/b:\n",
	     "",
	     0},
	    {"-a: . and .. are directories",
	     {"-1a", GROUP, "d"},
	     {},
	     ".\n..\nb\nf\na\nc\ne\nlb\nln\n",
	     "",
	     0},
	    {"-a -r", {"-1ar", GROUP, "d"}, {}, "f\nb\n..\n.\nln\nlb\ne\nc\na\n",
	     "", 0},
	    // A link that is not followed is not a directory; one that is
	    // has its target's kind.
	    {"-P", {"-1P", GROUP, "d"}, {}, "b\nf\na\nc\ne\nlb\nln\n", "", 0},
	    {"-L: the link to a directory is one",
	     {"-1L", GROUP, "d"},
	     {},
	     "b\nf\nlb\na\nc\ne\n",
	     "",
	     0},
	    {"-L -F",
	     {"-LF", GROUP, "d"},
	     {},
	     "b/\nf/\nlb/\na\nc\ne\n",
	     "",
	     0},
	    {"-L -r", {"-1Lr", GROUP, "d"}, {}, "lb\nf\nb\ne\nc\na\n", "", 0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// The long format: the lines of the plain long listing, regrouped.
TEST(GroupDirs, LongFormat)
{
	Tree t;
	makemixed(t);
	RETURN_IF_SKIPPED();
	// By name: a b c e f lb ln.
	const struct {
		const char *label;
		std::vector<std::string> args;
		std::vector<size_t> order;
	} cases[] = {
	    {"-l", {"-l"}, {2, 5, 1, 3, 4, 6, 7}},
	    {"-l -r", {"-lr"}, {3, 6, 1, 2, 4, 5, 7}},
	    // Colour and the escapes of -b go with their names.
	    {"-l --color=always -b",
	     {"-lb", "--color=always"},
	     {2, 5, 1, 3, 4, 6, 7}},
	    // The dangling link is in the error alone.
	    {"-l -L: the link's target is a directory",
	     {"-lL"},
	     {2, 5, 6, 1, 3, 4}},
	};
	for (const auto &c : cases) {
		auto [base, r] = bothruns(c.args, t);
		if (runbroken(c.label, base))
			continue;
		checkresult(c.label, r, regroup(base.out, c.order), base.err,
			    base.status);
	}
}

// Sizes: the sizes of directories are the file system's, so two empty ones
// (equal, by name) against files of known sizes.
TEST(GroupDirs, SizeOrder)
{
	Tree t;
	t.mkdir("s");
	t.file("s/big", 70000);
	t.file("s/mid", 10);
	t.file("s/none", 0);
	t.mkdir("s/x");
	t.mkdir("s/y");
	const Case cases[] = {
	    {"-S", {"-S", GROUP, "s"}, {}, "x\ny\nbig\nmid\nnone\n", "", 0},
	    {"-S -r", {"-Sr", GROUP, "s"}, {}, "y\nx\nnone\nmid\nbig\n", "", 0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// With -f nothing is sorted: the kernel's order, as -f alone gives it.
TEST(GroupDirs, UnsortedIsUnchanged)
{
	Tree t;
	makemixed(t);
	for (const std::vector<std::string> &args :
	     {std::vector<std::string>{"-f"}, {"-f", "-F"}, {"-f", "-l"},
	      {"-f", "-R"}}) {
		auto [base, r] = bothruns(args, t);
		const std::string label = arglabel(args);
		if (runbroken(label, base))
			continue;
		checkresult(label, r, base.out, base.err, base.status);
	}
}

// The operands: directories named without -d keep their place after the
// rest, under their own headers; with -d they are entries of the batch.
TEST(GroupDirs, Operands)
{
	Tree t;
	makemixed(t);
	const std::vector<std::string> mixed = {"d/lb", "d/c", "d/f", "d/ln",
						"d/a", "d/b"};
	auto with = [&](std::vector<std::string> args) {
		args.insert(args.end(), mixed.begin(), mixed.end());
		return args;
	};
	const Case cases[] = {
	    {"without -d: directories after the rest, under headers",
	     with({"-1", GROUP}),
	     {},
	     "d/a\nd/c\nd/ln\n\nd/b:\n\nd/f:\ny\nx\n\nd/lb:\n",
	     "",
	     0},
	    {"-d: directories first",
	     with({"-1d", GROUP}),
	     {},
	     "d/b\nd/f\nd/a\nd/c\nd/lb\nd/ln\n",
	     "",
	     0},
	    {"-d -r", with({"-1dr", GROUP}), {},
	     "d/f\nd/b\nd/ln\nd/lb\nd/c\nd/a\n", "", 0},
	    {"-d -H: the operand's link is followed",
	     with({"-1dH", GROUP}),
	     {},
	     "d/b\nd/f\nd/lb\nd/a\nd/c\nd/ln\n",
	     "",
	     0},
	    {"-d -t",
	     with({"-dt", GROUP}),
	     {},
	     "d/b\nd/f\nd/lb\nd/c\nd/a\nd/ln\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// No status record is read for a plain listing: in a directory that can be
// read but not searched every status query fails, as -F shows, and the
// directory entries' types still group the names.
TEST(GroupDirs, NoStatusQuery)
{
	Tree t;
	t.mkdir("d");
	t.file("d/a");
	t.mkdir("d/b");
	t.file("d/c");
	t.mkdir("d/d");
	t.chmod("d", 0444);
	const std::string denied = "ovik: a: Permission denied\n"
				   "ovik: b: Permission denied\n"
				   "ovik: c: Permission denied\n"
				   "ovik: d: Permission denied\n";
	// Where the entries carry no type, the order needs each one's
	// status, which the directory refuses.
	const bool known = t.typesknown("d");
	const Case cases[] = {
	    known ? Case{"-1", {"-1", GROUP, "d"}, {}, "b\nd\na\nc\n", "", 0}
		  : Case{"-1, no types", {"-1", GROUP, "d"}, {}, "", denied, 1},
	    known ? Case{"-1 -r", {"-1r", GROUP, "d"}, {}, "d\nb\nc\na\n", "", 0}
		  : Case{"-1 -r, no types", {"-1r", GROUP, "d"}, {}, "", denied,
			 1},
	    {"-F needs the status", {"-F", GROUP, "d"}, {}, "", denied, 1},
	};
	for (const Case &c : cases)
		check(c, t.unprivileged());
}

// A collation that is not the order of bytes: the walker's name sort, then
// the directories moved ahead.
TEST(GroupDirs, Collation)
{
	REQUIRE_US_LOCALE(locpath);
	Tree t;
	t.mkdir("d");
	t.file("d/A");
	t.mkdir("d/b");
	t.mkdir("d/C");
	t.file("d/d");
	const std::vector<std::string> us = {"LOCPATH=" + locpath,
					     "LC_ALL=en_US.UTF-8"};
	const Case cases[] = {
	    {"C", {"-1", GROUP, "d"}, {}, "C\nb\nA\nd\n", "", 0},
	    {"en_US", {"-1", GROUP, "d"}, us, "b\nC\nA\nd\n", "", 0},
	    {"en_US -r", {"-1r", GROUP, "d"}, us, "C\nb\nd\nA\n", "", 0},
	    {"en_US -F", {"-F", GROUP, "d"}, us, "b/\nC/\nA\nd\n", "", 0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}
