// The column layouts and the comma stream measure each cell by what is
// written for it: escapes (-b, -B), '?' (-q), double-width characters,
// serial numbers, block counts and indicators, and no columns for colour.
// A measure short of what is printed pushes lines past COLUMNS.

#include "harness.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace
{

// Six names in this order in C and C.UTF-8: a backslash, a tab, a
// double-width character, two short names and three double quotes.
const char *const SIX[] = {"e\\f", "g\th", "i\xe4\xb8\xad", "jk", "l",
			   "m\"n\"o\"p"};

void
sixnames(Tree &t, const std::string &dir)
{
	t.mkdir(dir);
	for (const char *n : SIX)
		t.file(dir + "/" + n);
}

} // namespace

TEST(LayoutWidth, EscapesAndWideCharacters)
{
	Tree t;
	REQUIRE_NAMES(t, SIX[0], SIX[1], SIX[2], SIX[5]);
	sixnames(t, "n");

	const std::string kanji = "\xe4\xb8\xad";
	auto at = [](const char *locale, const char *cols) {
		return std::vector<std::string>{locale, cols};
	};
	const Case cases[] = {
	    // -B: the quotes make 16 columns, cells of 24; two do not fit.
	    {"-C -B at 24: one per line",
	     {"-C", "-B", "n"},
	     at("LC_ALL=C.UTF-8", "COLUMNS=24"),
	     "e\\134f\ng\\011h\ni" + kanji +
		 "\njk\nl\nm\\042n\\042o\\042p\n",
	     "",
	     0},
	    {"-C -B at 60: two columns of 24",
	     {"-C", "-B", "n"},
	     at("LC_ALL=C.UTF-8", "COLUMNS=60"),
	     "e\\134f\t\t\tjk\ng\\011h\t\t\tl\ni" + kanji +
		 "\t\t\tm\\042n\\042o\\042p\n",
	     "",
	     0},
	    // -b: 10 columns, cells of 16.
	    {"-x -b at 32",
	     {"-x", "-b", "n"},
	     at("LC_ALL=C.UTF-8", "COLUMNS=32"),
	     "e\\\\f\t\tg\\th\ni" + kanji +
		 "\t\tjk\nl\t\tm\\\"n\\\"o\\\"p\n",
	     "",
	     0},
	    // In C the double-width character is three bytes that do not
	    // decode: 13 columns under -b.
	    {"-C -b at 40 in C",
	     {"-C", "-b", "n"},
	     at("LC_ALL=C", "COLUMNS=40"),
	     "e\\\\f\t\tjk\ng\\th\t\tl\ni\\344\\270\\255\tm\\\"n\\\"o\\\"p\n",
	     "",
	     0},
	    // -q and raw names: 7 columns at most, cells of 8.
	    {"-C -q at 16",
	     {"-C", "-q", "n"},
	     at("LC_ALL=C.UTF-8", "COLUMNS=16"),
	     "e\\f\tjk\ng?h\tl\ni" + kanji + "\tm\"n\"o\"p\n",
	     "",
	     0},
	    {"-C raw at 16",
	     {"-C", "n"},
	     at("LC_ALL=C.UTF-8", "COLUMNS=16"),
	     "e\\f\tjk\ng\th\tl\ni" + kanji + "\tm\"n\"o\"p\n",
	     "",
	     0},
	    {"-C -q at 16 in C",
	     {"-C", "-q", "n"},
	     at("LC_ALL=C", "COLUMNS=16"),
	     "e\\f\tjk\ng?h\tl\ni???\tm\"n\"o\"p\n",
	     "",
	     0},
	    // The stream wraps before a name that would reach the width as
	    // written: the last one takes 16 columns, not its 7 bytes.
	    {"-m -B at 20",
	     {"-m", "-B", "n"},
	     at("LC_ALL=C.UTF-8", "COLUMNS=20"),
	     "e\\134f, g\\011h, \ni" + kanji +
		 ", jk, l, \nm\\042n\\042o\\042p\n",
	     "",
	     0},
	    {"-m -b at 14",
	     {"-m", "-b", "n"},
	     at("LC_ALL=C.UTF-8", "COLUMNS=14"),
	     "e\\\\f, g\\th, \ni" + kanji + ", jk, l, \nm\\\"n\\\"o\\\"p\n",
	     "",
	     0},
	    // A double-width character takes two columns, not three bytes.
	    {"-m -q at 16",
	     {"-m", "-q", "n"},
	     at("LC_ALL=C.UTF-8", "COLUMNS=16"),
	     "e\\f, g?h, i" + kanji + ", \njk, l, m\"n\"o\"p\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// The stream counts the serial number, the block count and the indicator
// of each cell, and no columns for colour: COLUMNS is set to the first two
// cells and their separator, so the second must start a new line.
TEST(LayoutWidth, StreamCountsTheWholeCell)
{
	Tree t;
	REQUIRE_NAMES(t, "a\"b\"c");
	t.mkdir("s");
	t.file("s/a\"b\"c", 0, 0755);
	t.mkdir("s/d");
	t.file("s/e");

	const char *names[] = {"a\"b\"c", "d", "e"};
	const char *shown[] = {"a\\\"b\\\"c", "d", "e"};
	const char *suffix[] = {"*", "/", ""};
	const int namecols[] = {7 + 1, 1 + 1, 0 + 1};
	struct stat sb[3];
	unsigned long long maxino = 0, maxblocks = 0;
	for (int i = 0; i < 3; i++) {
		sb[i] = t.lstat(std::string("s/") + names[i]);
		if ((unsigned long long)sb[i].st_ino > maxino)
			maxino = sb[i].st_ino;
		if ((unsigned long long)sb[i].st_blocks > maxblocks)
			maxblocks = sb[i].st_blocks;
	}
	const int iw = (int)std::to_string(maxino).size();
	const int bw = (int)std::to_string(maxblocks).size();
	std::string cells[3], colored[3];
	int widths[3];
	for (int i = 0; i < 3; i++) {
		char head[64];
		snprintf(head, sizeof head, "%*llu %*llu ", iw,
			 (unsigned long long)sb[i].st_ino, bw,
			 (unsigned long long)sb[i].st_blocks);
		cells[i] = head + std::string(shown[i]) + suffix[i];
		widths[i] = iw + 1 + bw + 1 + namecols[i];
		colored[i] = head;
	}
	// The default scheme without a terminal description: executables
	// red, directories blue; the indicator after the colour.
	colored[0] += "\033[;31m" + std::string(shown[0]) + "\033[m*";
	colored[1] += "\033[;34md\033[m/";
	colored[2] = cells[2];

	const std::string columns =
	    "COLUMNS=" + std::to_string(widths[0] + 2 + widths[1]);
	const std::vector<std::string> args = {"-m", "-b", "-i", "-s", "-F",
					       "s"};
	std::vector<std::string> color = args;
	color.insert(color.begin(), "--color=always");
	const Case cases[] = {
	    {"-m -b -i -s -F",
	     args,
	     {"LC_ALL=C.UTF-8", columns},
	     cells[0] + ", \n" + cells[1] + ", " + cells[2] + "\n",
	     "",
	     0},
	    {"the same in colour",
	     color,
	     {"LC_ALL=C.UTF-8", columns},
	     colored[0] + ", \n" + colored[1] + ", " + colored[2] + "\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// A stream whose names take no columns (control characters written raw)
// still ends its line.
TEST(LayoutWidth, StreamOfNamesWithoutColumns)
{
	Tree t;
	REQUIRE_NAMES(t, "\x1e", "\x1f");
	t.mkdir("one");
	t.file("one/\x1e");
	t.mkdir("two");
	t.file("two/\x1e");
	t.file("two/\x1f");

	const Case cases[] = {
	    {"one name", {"-m", "one"}, {}, "\x1e\n", "", 0},
	    {"two names", {"-m", "two"}, {}, "\x1e, \x1f\n", "", 0},
	    {"-q", {"-m", "-q", "one"}, {}, "?\n", "", 0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}
