// The short formats: columns with tabs, across, the stream, widths from
// COLUMNS, serial numbers and block counts with their total line, type
// indicators, and the column minima of OVIK_COLWIDTHS.

#include "harness.h"

#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

// Eleven names n00..n10 of three characters: cells of 8.
static void
elevennames(Tree &t, const std::string &dir)
{
	t.mkdir(dir);
	for (int i = 0; i <= 10; i++) {
		char buf[16];
		// Two digits keep the order by name the same as the order of creation: n02 sorts before
		// n10, where n2 would not.
		snprintf(buf, sizeof buf, "n%02d", i);
		t.file(dir + "/" + buf);
	}
}

// Each width is divided by the cell of 8 to get the number of columns, and the eleven names are
// spread over as many rows as that needs. The cases go through widths that just fit, just fail,
// and cannot be used at all.
TEST(Formats, ColumnsAndWidth)
{
	Tree t;
	elevennames(t, "c");

	// Expected wherever fewer than two columns fit, as well as without a column option.
	const std::string single =
	    "n00\nn01\nn02\nn03\nn04\nn05\nn06\nn07\nn08\n"
	    "n09\nn10\n";
	// 80 columns: ten cells a row, so two rows, filled down first.
	const std::string down80 = "n00\tn02\tn04\tn06\tn08\tn10\n"
				   "n01\tn03\tn05\tn07\tn09\n";
	// Across, the first row takes all ten cells that 80 columns hold and the eleventh name wraps.
	// Filled down, the same width uses just six columns.
	const std::string across80 =
	    "n00\tn01\tn02\tn03\tn04\tn05\tn06\tn07\tn08\t"
	    "n09\nn10\n";
	// With room for all eleven cells, down and across give the same single row.
	const std::string oneline =
	    "n00\tn01\tn02\tn03\tn04\tn05\tn06\tn07\tn08\t"
	    "n09\tn10\n";
	// Each case holds a label, arguments, environment, expected output, expected errors and exit
	// status. At 24, three columns need four rows for eleven names, so the last column is one
	// short; at 16, two columns need six. At 15 a second cell no longer fits. Zero is a valid
	// width that means one name per line, while negative, malformed, empty or too large values
	// fall back to 80. 2147483647 is the last value accepted and 2147483648 the first refused.
	const Case cases[] = {
	    {"-C at 80", {"-C", "c"}, {}, down80, "", 0},
	    {"-x at 80", {"-x", "c"}, {}, across80, "", 0},
	    {"-C at 24: three columns",
	     {"-C", "c"},
	     {"COLUMNS=24"},
	     "n00\tn04\tn08\nn01\tn05\tn09\nn02\tn06\tn10\nn03\tn07\n",
	     "",
	     0},
	    {"-C at 16: two columns just fit",
	     {"-C", "c"},
	     {"COLUMNS=16"},
	     "n00\tn06\nn01\tn07\nn02\tn08\nn03\tn09\nn04\tn10\nn05\n",
	     "",
	     0},
	    {"-x at 16",
	     {"-x", "c"},
	     {"COLUMNS=16"},
	     "n00\tn01\nn02\tn03\nn04\tn05\nn06\tn07\nn08\tn09\nn10\n",
	     "",
	     0},
	    {"-C at 15: one per line",
	     {"-C", "c"},
	     {"COLUMNS=15"},
	     single,
	     "",
	     0},
	    {"-C at 0: one per line",
	     {"-C", "c"},
	     {"COLUMNS=0"},
	     single,
	     "",
	     0},
	    {"-x at 0: one per line",
	     {"-x", "c"},
	     {"COLUMNS=0"},
	     single,
	     "",
	     0},
	    {"-C at the largest width",
	     {"-C", "c"},
	     {"COLUMNS=2147483647"},
	     oneline,
	     "",
	     0},
	    {"-x at the largest width",
	     {"-x", "c"},
	     {"COLUMNS=2147483647"},
	     oneline,
	     "",
	     0},
	    {"COLUMNS too large: 80",
	     {"-C", "c"},
	     {"COLUMNS=99999999999"},
	     down80,
	     "",
	     0},
	    {"COLUMNS 2147483648: 80",
	     {"-C", "c"},
	     {"COLUMNS=2147483648"},
	     down80,
	     "",
	     0},
	    {"COLUMNS negative: 80",
	     {"-C", "c"},
	     {"COLUMNS=-5"},
	     down80,
	     "",
	     0},
	    {"COLUMNS not a number: 80",
	     {"-C", "c"},
	     {"COLUMNS=abc"},
	     down80,
	     "",
	     0},
	    {"COLUMNS with junk after: 80",
	     {"-C", "c"},
	     {"COLUMNS=40x"},
	     down80,
	     "",
	     0},
	    {"COLUMNS empty on a pipe: 80",
	     {"-C", "c"},
	     {"COLUMNS="},
	     down80,
	     "",
	     0},
	    {"COLUMNS does not change one per line",
	     {"c"},
	     {"COLUMNS=16"},
	     single,
	     "",
	     0},
	};
	// All cases list the same tree, so an entry added to it changes every expected text above.
	for (const Case &c : cases)
		check(c, t.opts());
}

TEST(Formats, CellWidthIsAMultipleOfEight)
{
	Tree t;
	t.mkdir("w7");
	t.file("w7/a");
	t.file("w7/abcdefg");
	t.mkdir("w8");
	t.file("w8/a");
	t.file("w8/bcdefghi");
	t.file("w8/c");
	t.mkdir("q");
	t.file("q/\"\"\"\"\"\"\"\"");
	t.file("q/x");
	t.file("q/y");
	t.mkdir("e");

	const Case cases[] = {
	    {"7 characters: cells of 8",
	     {"-C", "w7"},
	     {},
	     "a\tabcdefg\n",
	     "",
	     0},
	    {"8 characters: cells of 16",
	     {"-C", "w8"},
	     {},
	     "a\t\tbcdefghi\tc\n",
	     "",
	     0},
	    {"-F adds one to the width",
	     {"-C", "-F", "w7"},
	     {},
	     "a\t\tabcdefg\n",
	     "",
	     0},
	    // -b writes a quote as two columns: 16, so cells of 24.
	    {"escaped quotes widen the cells",
	     {"-C", "-b", "q"},
	     {},
	     "\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\tx\t\t\ty\n",
	     "",
	     0},
	    {"an empty directory prints nothing", {"-C", "e"}, {}, "", "", 0},
	    {"no trailing fill on the last cell",
	     {"-x", "w8"},
	     {},
	     "a\t\tbcdefghi\tc\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

TEST(Formats, Stream)
{
	Tree t;
	t.mkdir("m");
	for (const char *n : {"aaa", "bbb", "ccc", "ddd"})
		t.file(std::string("m/") + n);
	t.file("f1");
	t.file("f2");
	t.mkdir("dir");
	t.file("dir/x");
	t.mkdir("e");

	const Case cases[] = {
	    {"one line at 80", {"-m", "m"}, {}, "aaa, bbb, ccc, ddd\n", "", 0},
	    {"wrapped at 10",
	     {"-m", "m"},
	     {"COLUMNS=10"},
	     "aaa, \nbbb, \nccc, ddd\n",
	     "",
	     0},
	    // A name wider than the screen still starts the stream: no
	    // empty line comes before it.
	    {"width 0: every name on a line of its own",
	     {"-m", "m"},
	     {"COLUMNS=0"},
	     "aaa, \nbbb, \nccc, \nddd\n",
	     "",
	     0},
	    {"the first name reaching the width",
	     {"-m", "m"},
	     {"COLUMNS=5"},
	     "aaa, \nbbb, \nccc, \nddd\n",
	     "",
	     0},
	    {"the largest width",
	     {"-m", "m"},
	     {"COLUMNS=2147483647"},
	     "aaa, bbb, ccc, ddd\n",
	     "",
	     0},
	    {"-m -F",
	     {"-m", "-F", "f1", "dir", "f2"},
	     {},
	     "f1, f2\n\ndir:\nx\n",
	     "",
	     0},
	    {"no separator after the last shown name",
	     {"-m", "f2", "dir", "f1"},
	     {},
	     "f1, f2\n\ndir:\nx\n",
	     "",
	     0},
	    {"-m on directories only",
	     {"-m", "dir", "e"},
	     {},
	     "dir:\nx\n\ne:\n",
	     "",
	     0},
	    {"-m -p in a directory",
	     {"-m", "-p", "."},
	     {},
	     "dir/, e/, f1, f2, m/\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// v right-aligned in width columns.
static std::string
fmt(long long v, int width)
{
	// Room for any long long at its natural length; snprintf would cut a width of 64 or more.
	char buf[64];

	// The width is a minimum, so a longer number is printed whole.
	snprintf(buf, sizeof buf, "%*lld", width, v);
	return buf;
}

static int
digits(unsigned long long v)
{
	// Zero counts as one digit, which is what an empty file's block column needs.
	return (int)std::to_string(v).size();
}

// Where and how the block column and the total line appear, on empty files
// so that every count is 0; real counts are BlockUnits' business.
TEST(Formats, BlocksOfEmptyFiles)
{
	Tree t;
	t.mkdir("z");
	t.file("z/a");
	t.file("z/bb");
	t.file("z/ccc");
	t.mkdir("e");
	t.mkdir("hid");
	// The name starts with a dot so that -I can hide it, leaving a directory that has an entry but
	// shows none.
	t.file("hid/.x");
	for (const char *r : {"z/a", "z/bb", "z/ccc"})
		if (t.lstat(r).st_blocks != 0)
			GTEST_SKIP()
			    << "an empty file takes " << t.lstat(r).st_blocks
			    << " blocks on the file system of " << t.dir;

	// Setting this variable takes the program out of the conformance mode that the other cases run
	// in.
	const std::vector<std::string> legacy = {"OVIK_LEGACY=1"};
	// The total line depends on format and mode: one column has it in conformance mode alone, -C
	// has it in both, and -m and file operands have none. In one column an empty directory prints
	// nothing, yet one whose names are all hidden prints "total 0". For the minima, a digit count
	// stands for its largest number: three digits are 999 blocks, which round up to 500 of 1024
	// and keep three columns, while two digits are 99 blocks, which round up to 1 of 1M and need
	// one.
	const Case cases[] = {
	    {"-s: the total line in conformance mode",
	     {"-s", "z"},
	     {},
	     "total 0\n0 a\n0 bb\n0 ccc\n",
	     "",
	     0},
	    {"-s outside it: none in one column",
	     {"-s", "z"},
	     legacy,
	     "0 a\n0 bb\n0 ccc\n",
	     "",
	     0},
	    {"-s -C: always a total line",
	     {"-s", "-C", "z"},
	     {},
	     "total 0\n0 a\t0 bb\t0 ccc\n",
	     "",
	     0},
	    {"-s -C outside conformance mode",
	     {"-s", "-C", "z"},
	     legacy,
	     "total 0\n0 a\t0 bb\t0 ccc\n",
	     "",
	     0},
	    {"-s -x",
	     {"-s", "-x", "z"},
	     {},
	     "total 0\n0 a\t0 bb\t0 ccc\n",
	     "",
	     0},
	    {"-s -m: no total line",
	     {"-s", "-m", "z"},
	     {},
	     "0 a, 0 bb, 0 ccc\n",
	     "",
	     0},
	    {"-s on file operands: no total line",
	     {"-s", "z/a", "z/bb"},
	     {},
	     "0 z/a\n0 z/bb\n",
	     "",
	     0},
	    {"-s on an empty directory, one column",
	     {"-s", "e"},
	     {},
	     "",
	     "",
	     0},
	    {"-s -C on an empty directory",
	     {"-s", "-C", "e"},
	     {},
	     "total 0\n",
	     "",
	     0},
	    {"-s -C on an empty directory, legacy",
	     {"-s", "-C", "e"},
	     legacy,
	     "total 0\n",
	     "",
	     0},
	    {"-s on a directory of hidden names",
	     {"-I", "-s", "hid"},
	     {},
	     "total 0\n",
	     "",
	     0},
	    {"-s -C on a directory of hidden names",
	     {"-I", "-s", "-C", "hid"},
	     {},
	     "total 0\n",
	     "",
	     0},
	    {"-k alone changes nothing",
	     {"-k", "z"},
	     {},
	     "a\nbb\nccc\n",
	     "",
	     0},
	    {"-s with two directories",
	     {"-s", "z", "e"},
	     {},
	     "e:\n\nz:\ntotal 0\n0 a\n0 bb\n0 ccc\n",
	     "",
	     0},
	    {"-s -F",
	     {"-s", "-F", "-C", "z"},
	     {},
	     "total 0\n0 a\t0 bb\t0 ccc\n",
	     "",
	     0},
	    // Position 2 is a digit count of 512-byte blocks, converted to
	    // the display unit afterwards.
	    {"block minimum of 2 digits",
	     {"-s", "z"},
	     {"OVIK_COLWIDTHS=:2"},
	     "total 0\n 0 a\n 0 bb\n 0 ccc\n",
	     "",
	     0},
	    {"block minimum in columns",
	     {"-s", "-C", "z"},
	     {"OVIK_COLWIDTHS=:2"},
	     "total 0\n 0 a\t 0 bb\t 0 ccc\n",
	     "",
	     0},
	    {"999 blocks of 512 are 500 of 1024",
	     {"-s", "-k", "z"},
	     {"OVIK_COLWIDTHS=:3"},
	     "total 0\n  0 a\n  0 bb\n  0 ccc\n",
	     "",
	     0},
	    {"9 blocks of 512 are 5 of 1024",
	     {"-s", "-k", "z"},
	     {"OVIK_COLWIDTHS=:1"},
	     "total 0\n0 a\n0 bb\n0 ccc\n",
	     "",
	     0},
	    {"99 blocks of 512 are 1 of 1M",
	     {"-s", "z"},
	     {"OVIK_COLWIDTHS=:2", "BLOCKSIZE=1M"},
	     "total 0\n0 a\n0 bb\n0 ccc\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// Real block counts, read back from the file system, in the units that
// BLOCKSIZE and -k choose.
TEST(Formats, BlockUnits)
{
	Tree t;
	t.mkdir("b");
	t.file("b/empty");
	t.file("b/one", 1);
	t.file("b/some", 20000);
	// How many blocks a file takes is up to the file system, so the expected text is computed from
	// what it reports.
	const long long one = (long long)t.lstat("b/one").st_blocks;
	const long long some = (long long)t.lstat("b/some").st_blocks;
	// With no blocks at all, every unit would print zeros and the cases would prove nothing.
	ASSERT_GT(some, 0) << "the file system allocated no blocks";

	// The member units is the number of 512-byte blocks in one displayed unit, and err is the
	// warning expected on standard error.
	struct Units {
		const char *label;
		std::vector<std::string> args;
		std::vector<std::string> env;
		long long units;
		std::string err;
	};
	// A BLOCKSIZE of 1000 is expected to act as 1000 / 512 = 1 block, not to be rounded up to 2.
	// Values that are refused still give a listing and status 0: an unknown or too small one falls
	// back to 512 bytes, and 2G is held at 1G, which is 2097152 blocks of 512. The order of -h and
	// -k makes no difference to block counts.
	const Units units[] = {
	    {"512-byte blocks", {"-s", "b"}, {}, 1, ""},
	    {"BLOCKSIZE=1024", {"-s", "b"}, {"BLOCKSIZE=1024"}, 2, ""},
	    {"BLOCKSIZE=1k", {"-s", "b"}, {"BLOCKSIZE=1k"}, 2, ""},
	    {"BLOCKSIZE=4096", {"-s", "b"}, {"BLOCKSIZE=4096"}, 8, ""},
	    {"BLOCKSIZE=1000 is not rounded",
	     {"-s", "b"},
	     {"BLOCKSIZE=1000"},
	     1,
	     ""},
	    {"BLOCKSIZE empty", {"-s", "b"}, {"BLOCKSIZE="}, 1, ""},
	    {"-k", {"-s", "-k", "b"}, {}, 2, ""},
	    {"-k wins over BLOCKSIZE",
	     {"-k", "-s", "b"},
	     {"BLOCKSIZE=4096"},
	     2,
	     ""},
	    {"-h then -k", {"-h", "-k", "-s", "b"}, {}, 2, ""},
	    {"-h does not change block counts", {"-s", "-h", "b"}, {}, 1, ""},
	    {"-k then -h", {"-k", "-h", "-s", "b"}, {}, 2, ""},
	    {"BLOCKSIZE=abc warns",
	     {"-s", "b"},
	     {"BLOCKSIZE=abc"},
	     1,
	     "ovik: abc: unknown blocksize\n"},
	    {"BLOCKSIZE=100 warns",
	     {"-s", "b"},
	     {"BLOCKSIZE=100"},
	     1,
	     "ovik: minimum blocksize is 512\n"},
	    {"BLOCKSIZE=2G warns",
	     {"-s", "b"},
	     {"BLOCKSIZE=2G"},
	     2097152,
	     "ovik: maximum blocksize is 1G\n"},
	};
	for (const Units &u : units) {
		auto shown = [&](long long blocks) {
			// Rounds up, so that a started unit counts: with 8 blocks to the unit, 40 blocks show
			// as 5 and 41 as 6.
			return blocks / u.units + (blocks % u.units != 0);
		};
		// The empty file can be left out, since its 0 is never wider than the other counts.
		int w = digits(
		    (unsigned long long)std::max(shown(one), shown(some)));
		// The total rounds the sum and not the rounded entries: at 1G, two small files show 1 each
		// and the total is still 1.
		std::string want =
		    "total " + std::to_string(shown(0 + one + some)) + "\n" +
		    fmt(0, w) + " empty\n" + fmt(shown(one), w) + " one\n" +
		    fmt(shown(some), w) + " some\n";
		check({u.label, u.args, u.env, want, u.err, 0}, t.opts());
	}
}

TEST(Formats, SerialNumbers)
{
	Tree t;
	t.mkdir("i");
	t.file("i/a");
	// The second name shares the inode of the first, so both lines must show the same number.
	t.hardlink("i/a", "i/b");
	t.file("i/c");
	t.mkdir("real");
	t.symlink("real", "ln");
	const unsigned long long a = t.lstat("i/a").st_ino;
	const unsigned long long c = t.lstat("i/c").st_ino;
	// lstat does not follow, so this is the number of the link itself and not of the directory it
	// points to.
	const unsigned long long ln = t.lstat("ln").st_ino;
	// The column is as wide as its longest number, and b needs no look because it has the number
	// of a.
	const int w = digits(std::max(a, c));
	auto cell = [](unsigned long long ino, int width,
		       const std::string &name) {
		return fmt((long long)ino, width) + " " + name;
	};
	// Read back rather than taken as 0, because some file systems give blocks even to an empty
	// file.
	const long long ba = t.lstat("i/a").st_blocks;
	const long long bc = t.lstat("i/c").st_blocks;
	const int bw = digits((unsigned long long)std::max(ba, bc));
	// Its result is passed to cell as the name, which puts the serial number first, then the
	// blocks, then the name.
	auto blocks = [&](long long b, const char *name) {
		return fmt(b, bw) + " " + name;
	};

	const std::string one = cell(a, w, "a") + "\n" + cell(a, w, "b") +
				"\n" + cell(c, w, "c") + "\n";
	// Width 12 from OVIK_COLWIDTHS (cells of 14, filled to 16), or the
	// file system's longer numbers: one tab fills each cell.
	const int w12 = std::max(12, w);
	const std::string cols = cell(a, w12, "a") + "\t" + cell(a, w12, "b") +
				 "\t" + cell(c, w12, "c") + "\n";
	// In the -i -s case the total names both hard links, so the blocks of their shared inode count
	// twice, as they do in the listing's own lines. The operand link is alone in its batch, so its
	// column has just its own digits.
	const Case cases[] = {
	    {"-i, hard links share a number", {"-i", "i"}, {}, one, "", 0},
	    {"-i has no total line",
	     {"-i", "i"},
	     {"OVIK_LEGACY=1"},
	     one,
	     "",
	     0},
	    {"-i -C with a minimum of 12 digits",
	     {"-i", "-C", "i"},
	     {"OVIK_COLWIDTHS=12"},
	     cols,
	     "",
	     0},
	    {"-i -s",
	     {"-i", "-s", "i"},
	     {},
	     t.total({"i/a", "i/b", "i/c"}) + cell(a, w, blocks(ba, "a")) +
		 "\n" + cell(a, w, blocks(ba, "b")) + "\n" +
		 cell(c, w, blocks(bc, "c")) + "\n",
	     "",
	     0},
	    {"-i does not follow an operand link",
	     {"-i", "ln"},
	     {},
	     cell(ln, digits(ln), "ln") + "\n",
	     "",
	     0},
	};
	for (const Case &c2 : cases)
		check(c2, t.opts());
}

// The eighth field of OVIK_COLWIDTHS is a minimum for the name width, which then goes through the
// same rounding to cells as a real name length.
TEST(Formats, ColumnMinima)
{
	Tree t;
	t.mkdir("abc");
	t.file("abc/a");
	t.file("abc/b");
	t.file("abc/c");

	// A minimum of 20 gives cells of 24, so a one-letter name needs three tabs; 8 gives cells of
	// 16 and two tabs. With 40 the cell is 48, and 80 columns hold just one of those, hence one
	// name per line. In the junk case the x in the second field ends the parsing, so the 20 in the
	// eighth is not reached.
	const Case cases[] = {
	    {"position 8 sets the name width",
	     {"-C", "abc"},
	     {"OVIK_COLWIDTHS=:::::::20"},
	     "a\t\t\tb\t\t\tc\n",
	     "",
	     0},
	    {"position 8 of 8: cells of 16",
	     {"-C", "abc"},
	     {"OVIK_COLWIDTHS=:::::::8"},
	     "a\t\tb\t\tc\n",
	     "",
	     0},
	    {"position 8 below the names changes nothing",
	     {"-C", "abc"},
	     {"OVIK_COLWIDTHS=:::::::0"},
	     "a\tb\tc\n",
	     "",
	     0},
	    {"position 9 is ignored",
	     {"-C", "abc"},
	     {"OVIK_COLWIDTHS=::::::::20"},
	     "a\tb\tc\n",
	     "",
	     0},
	    {"parsing stops at junk",
	     {"-C", "abc"},
	     {"OVIK_COLWIDTHS=1:x:::::20"},
	     "a\tb\tc\n",
	     "",
	     0},
	    {"blanks around numbers",
	     {"-C", "abc"},
	     {"OVIK_COLWIDTHS=0:0:0:0:0:0:0: 20 :"},
	     "a\t\t\tb\t\t\tc\n",
	     "",
	     0},
	    {"-x too",
	     {"-x", "abc"},
	     {"OVIK_COLWIDTHS=:::::::20"},
	     "a\t\t\tb\t\t\tc\n",
	     "",
	     0},
	    {"too wide for two columns: one per line",
	     {"-C", "abc"},
	     {"OVIK_COLWIDTHS=:::::::40"},
	     "a\nb\nc\n",
	     "",
	     0},
	    {"one per line ignores it",
	     {"abc"},
	     {"OVIK_COLWIDTHS=:::::::20"},
	     "a\nb\nc\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// Values no column can use must not crash or hang. What width they end
// up as is the program's choice, so only the names and their order are
// compared, with the padding taken out.
TEST(Formats, ColumnMinimaOutOfRange)
{
	Tree t;
	t.mkdir("abc");
	t.file("abc/a");
	t.file("abc/b");
	t.file("abc/c");
	// The one serial number the -i runs are compared with.
	const unsigned long long ia = t.lstat("abc/a").st_ino;

	// Turns each run of blanks, tabs and newlines into one blank and drops those at either end:
	// "a\t\tb\n" becomes "a b".
	auto squeeze = [](const std::string &s) {
		std::string v;
		bool blank = false;
		for (char ch : s) {
			if (ch == ' ' || ch == '\t' || ch == '\n') {
				blank = true;
				continue;
			}
			// The blank is added when the next visible character arrives, so trailing padding
			// leaves nothing behind.
			if (blank && !v.empty())
				v += ' ';
			blank = false;
			v += ch;
		}
		return v;
	};
	// The values lie around the limits of signed and unsigned 32-bit and 64-bit numbers, in the
	// name field, in the first field and in all of them at once.
	const char *values[] = {
	    ":::::::99999999999999999999",
	    ":::::::-1",
	    ":::::::2147483648",
	    ":::::::4294967296",
	    ":::::::18446744073709551615",
	    "99999999999999999999",
	    "-1",
	    "4000000000",
	    "20:20:20:20:20:20:20:20",
	    "-1:-1:-1:-1:-1:-1:-1:-1:-1",
	};
	for (const char *v : values) {
		for (const char *opt : {"-C", "-x", "-i"}) {
			std::string label = std::string("ovik ") + opt +
					    " abc OVIK_COLWIDTHS=" + v;
			// Thirty runs: a hang should not cost the whole
			// minute each, yet a busy machine gets time enough.
			RunOptions o = t.opts();
			o.timeout = 30;
			RunResult r =
			    run({opt, "abc"},
				{std::string("OVIK_COLWIDTHS=") + v}, o);
			// A run that broke has no output worth comparing, so the loop goes on with the next
			// option.
			if (runbroken(label, r))
				continue;
			// For -i just the first entry is checked, as the numbers of b and c were not read; the
			// output is cut to the length of that text below.
			std::string want = std::string(opt) == "-i"
					       ? std::to_string(ia) + " a"
					       : "a b c";
			std::string got = squeeze(r.out);
			if (std::string(opt) == "-i")
				got = got.substr(0, want.size());
			// An accepted huge width could pad the output enormously, so the message shows its
			// first 300 bytes.
			EXPECT_EQ(want, got)
			    << label << ": " << visible(r.out.substr(0, 300));
			EXPECT_EQ("", r.err) << label;
			EXPECT_EQ(0, r.status) << label;
		}
	}
}

// One directory holds an entry of each kind that can be made without root, and the option cases
// then mark the same names in different ways.
TEST(Formats, TypeIndicators)
{
	Tree t;
	t.mkdir("ty");
	t.mkdir("ty/dir");
	t.mkdir("ty/odir", 0777);
	t.file("ty/exe", 0, 0755);
	// Execute permission for the owner alone is enough for the '*'.
	t.file("ty/ux", 0, 0100);
	t.file("ty/reg");
	// Link targets resolve from the directory of the link, so "reg" means ty/reg.
	t.symlink("reg", "ty/lnk");
	t.symlink("dir", "ty/dlnk");
	// The dangling link still has a type of its own for -F, but no target for -L to report.
	t.symlink("nowhere", "ty/dead");
	t.fifo("ty/fifo");
	t.socket("ty/sock");

	const std::string full =
	    "dead@\ndir/\ndlnk@\nexe*\nfifo|\nlnk@\nodir/\n"
	    "reg\nsock=\nux*\n";
	const std::string slash =
	    "dead\ndir/\ndlnk\nexe\nfifo\nlnk\nodir/\nreg\n"
	    "sock\nux\n";
	// Of -F and -p the later one wins. Under -L each link takes the mark of its target: dlnk
	// becomes a directory, lnk a plain file without a mark, and dead is expected to vanish without
	// an error. For -C the longest name is 4 characters plus 1 for the indicator, so cells are 8;
	// 48 columns hold six of them, and ten names make two rows of five.
	const Case cases[] = {
	    {"-F", {"-F", "ty"}, {}, full, "", 0},
	    {"-p", {"-p", "ty"}, {}, slash, "", 0},
	    {"-p then -F: full indicators",
	     {"-p", "-F", "ty"},
	     {},
	     full,
	     "",
	     0},
	    {"-F then -p: only the slash",
	     {"-F", "-p", "ty"},
	     {},
	     slash,
	     "",
	     0},
	    {"-F -L: the targets' types",
	     {"-F", "-L", "ty"},
	     {},
	     "dir/\ndlnk/\nexe*\nfifo|\nlnk\nodir/\nreg\nsock=\nux*\n",
	     "",
	     0},
	    {"-F -C",
	     {"-F", "-C", "ty"},
	     {"COLUMNS=48"},
	     "dead@\tdlnk@\tfifo|\todir/\tsock=\n"
	     "dir/\texe*\tlnk@\treg\tux*\n",
	     "",
	     0},
	    {"-F on operands",
	     {"-F", "ty/exe", "ty/fifo", "ty/dir"},
	     {},
	     "ty/exe*\nty/fifo|\n\nty/dir:\n",
	     "",
	     0},
	    {"-F -d on operands",
	     {"-F", "-d", "ty/dir", "ty/lnk", "ty/sock"},
	     {},
	     "ty/dir/\nty/lnk@\nty/sock=\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

TEST(Formats, DeviceIndicators)
{
	REQUIRE_ROOT("only the superuser can make device nodes");
	Tree t;
	t.mkdir("dev");
	// Even root can be refused device nodes, as in a user namespace, where Tree::device returns
	// false without a failure.
	DEVICE_OR_SKIP(t, "dev/cdev", S_IFCHR | 0644, makedev(1, 3));
	// Same device numbers as cdev, so the mode is the one difference that can explain the '*'.
	DEVICE_OR_SKIP(t, "dev/cdevx", S_IFCHR | 0755, makedev(1, 3));
	DEVICE_OR_SKIP(t, "dev/bdev", S_IFBLK | 0600, makedev(7, 0));

	check({"devices get '*' only when executable",
	       {"-F", "dev"},
	       {},
	       "bdev\ncdev\ncdevx*\n",
	       "",
	       0},
	      t.opts());
	// With -p the executable device loses its mark too, since that option marks directories alone.
	check({"-p: nothing", {"-p", "dev"}, {}, "bdev\ncdev\ncdevx\n", "", 0},
	      t.opts());
}
