// Standard output on a pseudo-terminal: the width comes from the window
// (or COLUMNS), columns are the default, non-printable characters are "?".

#include "harness.h"

#include <cstdio>

// Runs the listing program on a pseudo-terminal and compares its output byte for byte with
// expected text. Each test builds a Tree, fills a table of cases (label, arguments, environment,
// standard output, standard error, status) and passes each one to check with the result of
// t.terminal at a chosen width. The thirty-name tests share nname for file names, and grid works
// out the tabbed columns independently of the program. The files must exist before the first case
// runs.
static std::string
nname(int i)
{
	char buf[16];

	snprintf(buf, sizeof buf, "n%02d", i);
	return buf;
}

// Thirty names of three characters: cells of 8, filled down first.
static std::string
grid(int width)
{
	// The width must be at least 8, or ncols is 0 and the division fails. Rows round up: 40 gives
	// 5 columns and 6 rows, 80 gives 10 and 3, 120 gives 15 and 2.
	int ncols = width / 8, nrows = (30 + ncols - 1) / ncols;
	std::string s;

	for (int r = 0; r < nrows; r++) {
		// Stepping by nrows moves one column right, so row 0 at width 40 is 0, 6, 12, 18, 24. The
		// last name of a row gets no tab.
		for (int i = r; i < 30; i += nrows)
			s += nname(i) + (i + nrows < 30 ? "\t" : "");
		s += "\n";
	}
	return s;
}

TEST(Terminal, WidthFromTheWindow)
{
	Tree t;
	t.mkdir("n");
	for (int i = 0; i < 30; i++)
		t.file("n/" + nname(i));

	std::string single;
	for (int i = 0; i < 30; i++)
		single += nname(i) + "\n";
	// Checks the helper itself against a hand-written first row, since most expectations below are
	// built from it.
	ASSERT_EQ("n00\tn06\tn12\tn18\tn24\n", grid(40).substr(0, 20));

	const std::vector<std::string> xterm = {"TERM=xterm-256color"};
	// Each case carries its own window width, so a COLUMNS value that differs from it shows which
	// of the two was used. In the -m case seven names with their separators fill 35 columns, and
	// an eighth would reach 40.
	struct {
		unsigned short cols;
		Case c;
	} cases[] = {
	    {40, {"40 columns", {"n"}, xterm, grid(40), "", 0}},
	    {120, {"120 columns", {"n"}, xterm, grid(120), "", 0}},
	    {40, {"TERM unset", {"n"}, {}, grid(40), "", 0}},
	    {40, {"TERM=dumb", {"n"}, {"TERM=dumb"}, grid(40), "", 0}},
	    {40, {"TERM=vt100", {"n"}, {"TERM=vt100"}, grid(40), "", 0}},
	    {40,
	     {"COLUMNS overrides the window",
	      {"n"},
	      {"TERM=xterm-256color", "COLUMNS=120"},
	      grid(120),
	      "",
	      0}},
	    {120,
	     {"COLUMNS narrower than the window",
	      {"n"},
	      {"COLUMNS=40"},
	      grid(40),
	      "",
	      0}},
	    {40,
	     {"COLUMNS empty: the window",
	      {"n"},
	      {"COLUMNS="},
	      grid(40),
	      "",
	      0}},
	    {40,
	     {"COLUMNS not a number: 80, not the window",
	      {"n"},
	      {"COLUMNS=abc"},
	      grid(80),
	      "",
	      0}},
	    {40,
	     {"COLUMNS 0: one per line", {"n"}, {"COLUMNS=0"}, single, "", 0}},
	    {0, {"a window of 0 columns: 80", {"n"}, {}, grid(80), "", 0}},
	    {40, {"-1 on a terminal", {"-1", "n"}, {}, single, "", 0}},
	    {40,
	     {"-x on a terminal",
	      {"-x", "n"},
	      {},
	      "n00\tn01\tn02\tn03\tn04\nn05\tn06\tn07\tn08\tn09\n"
	      "n10\tn11\tn12\tn13\tn14\nn15\tn16\tn17\tn18\tn19\n"
	      "n20\tn21\tn22\tn23\tn24\nn25\tn26\tn27\tn28\tn29\n",
	      "",
	      0}},
	    {40,
	     {"-m wraps at the window",
	      {"-m", "n"},
	      {},
	      "n00, n01, n02, n03, n04, n05, n06, \n"
	      "n07, n08, n09, n10, n11, n12, n13, \n"
	      "n14, n15, n16, n17, n18, n19, n20, \n"
	      "n21, n22, n23, n24, n25, n26, n27, \n"
	      "n28, n29\n",
	      "",
	      0}},
	};
	for (const auto &c : cases)
		check(c.c, t.terminal(c.cols));
}

TEST(Terminal, RecursionInColumns)
{
	Tree t;
	t.mkdir("r");
	t.file("r/a");
	t.mkdir("r/sub");
	t.file("r/sub/x");
	// The tab is part of the name. It must come out as "?", so that the only real tabs in the
	// output are column separators.
	t.file("r/sub/y\tz");

	const Case cases[] = {
	    {"-R: columns under each header",
	     {"-R", "r"},
	     {},
	     "a\tsub\n\nr/sub:\nx\ty?z\n",
	     "",
	     0},
	    {"-R -F",
	     {"-R", "-F", "r"},
	     {},
	     "a\tsub/\n\nr/sub:\nx\ty?z\n",
	     "",
	     0},
	    {"-R -m",
	     {"-R", "-m", "r"},
	     {},
	     "a, sub\n\nr/sub:\nx, y?z\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.terminal(40));
}

TEST(Terminal, NonPrintable)
{
	Tree t;
	REQUIRE_NAMES(t, "\xff");
	t.mkdir("np");
	t.file("np/a\tb");
	t.mkdir("u");
	t.file("u/\xff"
	       "x");
	// Three bytes that form one character in UTF-8: printed whole under utf8, but as three
	// question marks in the C locale.
	t.file("u/\xe6\xbc\xa2");

	const std::vector<std::string> utf8 = {"LC_ALL=C.UTF-8"};
	const Case cases[] = {
	    {"? on a terminal", {"np"}, {}, "a?b\n", "", 0},
	    {"-w: raw on a terminal", {"-w", "np"}, {}, "a\tb\n", "", 0},
	    {"-v: raw on a terminal", {"-v", "np"}, {}, "a\tb\n", "", 0},
	    {"-b on a terminal", {"-b", "np"}, {}, "a\\tb\n", "", 0},
	    {"-B then -q", {"-B", "-q", "np"}, {}, "a?b\n", "", 0},
	    {"-w then -q", {"-w", "-q", "np"}, {}, "a?b\n", "", 0},
	    {"invalid UTF-8 and a wide character",
	     {"u"},
	     utf8,
	     "\xe6\xbc\xa2\t?x\n",
	     "",
	     0},
	    {"-w: invalid UTF-8 raw",
	     {"-w", "u"},
	     utf8,
	     "\xe6\xbc\xa2\t\xff"
	     "x\n",
	     "",
	     0},
	    {"in C every byte above 127 is ?",
	     {"-1", "u"},
	     {},
	     "???\n?x\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.terminal(80));
}

// Colour on the terminal pads the columns with spaces; plain files get no
// colour sequence, so only the padding shows.
TEST(Terminal, ColourPadsWithSpaces)
{
	Tree t;
	t.mkdir("n");
	for (int i = 0; i < 30; i++)
		t.file("n/" + nname(i));

	// Three characters and one space make cells of 4, so 40 columns hold ten names in three rows,
	// where tabs allow only five.
	const std::string spaces = "n00 n03 n06 n09 n12 n15 n18 n21 n24 n27\n"
				   "n01 n04 n07 n10 n13 n16 n19 n22 n25 n28\n"
				   "n02 n05 n08 n11 n14 n17 n20 n23 n26 n29\n";
	const Case cases[] = {
	    {"CLICOLOR with a colour terminal",
	     {"n"},
	     {"CLICOLOR=1", "TERM=xterm-256color"},
	     spaces,
	     "",
	     0},
	    {"CLICOLOR on a terminal without colours",
	     {"n"},
	     {"CLICOLOR=1", "TERM=vt100"},
	     grid(40),
	     "",
	     0},
	    {"CLICOLOR without TERM", {"n"}, {"CLICOLOR=1"}, grid(40), "", 0},
	    {"--color=never",
	     {"--color=never", "n"},
	     {"CLICOLOR=1", "TERM=xterm-256color"},
	     grid(40),
	     "",
	     0},
	    {"--color=auto needs CLICOLOR or COLORTERM",
	     {"--color=auto", "n"},
	     {"TERM=xterm-256color"},
	     grid(40),
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.terminal(40));
}
