// Options applied in command-line order, operands, the colour option, the
// conformance switch and the options that select the long format.

#include "longfixture.h"

// Three names, 16 columns: cells of 8, two columns, two rows, so down and
// across orders differ.
TEST(Options, LayoutLaterWins)
{
	Tree t;
	t.file("aa");
	t.file("bb");
	t.file("cc");

	const std::vector<std::string> w16 = {"COLUMNS=16"};
	// Filled down, aa and bb take the first column and cc heads the second; filled across, aa and
	// bb share the first row. The tab carries the line from column 2 to column 8, where the second
	// cell starts.
	const std::string down = "aa\tcc\nbb\n", across = "aa\tbb\ncc\n";
	// The stream form takes 10 columns, so at a width of 16 it stays on one line and wrapping
	// plays no part in these cases.
	const std::string single = "aa\nbb\ncc\n", stream = "aa, bb, cc\n";
	// Made a moment ago by this (root) run: the recent time form.
	std::string longlist = t.total({"aa", "bb", "cc"});
	// The names are appended in sorted order because the whole output is compared as one string.
	// Each time is read back from the file instead of the clock, so a minute that turns between
	// making the files and building the text does no harm.
	for (const char *n : {"aa", "bb", "cc"})
		longlist += "-rw-r--r--  1 root  root  0 " +
			    utc("%b %e %R", t.lstat(n).st_mtime) + " " + n +
			    "\n";
	// Pairs are tried in both orders because the rule is not symmetric. -C replaces an earlier -1
	// or -l but leaves an earlier -m in force, while -1 and -l do replace -m. The -x then -C case
	// must give the order down, so -C has to undo the across order as well as ask for columns.
	const Case cases[] = {
	    {"a pipe means one per line", {}, w16, single, "", 0},
	    {"-C columns down", {"-C"}, w16, down, "", 0},
	    {"-x columns across", {"-x"}, w16, across, "", 0},
	    {"-C then -x", {"-C", "-x"}, w16, across, "", 0},
	    {"-x then -C clears across", {"-x", "-C"}, w16, down, "", 0},
	    {"-C then -1", {"-C", "-1"}, w16, single, "", 0},
	    {"-1 then -C", {"-1", "-C"}, w16, down, "", 0},
	    {"-x then -1", {"-x", "-1"}, w16, single, "", 0},
	    {"-m stream", {"-m"}, w16, stream, "", 0},
	    {"-m then -C keeps the stream", {"-m", "-C"}, w16, stream, "", 0},
	    {"-m then -x keeps the stream", {"-m", "-x"}, w16, stream, "", 0},
	    {"-m then -1", {"-m", "-1"}, w16, single, "", 0},
	    {"-1 then -m", {"-1", "-m"}, w16, stream, "", 0},
	    {"-C then -m", {"-C", "-m"}, w16, stream, "", 0},
	    {"-x then -m", {"-x", "-m"}, w16, stream, "", 0},
	    {"-l then -m", {"-l", "-m"}, w16, stream, "", 0},
	    {"-l then -1", {"-l", "-1"}, w16, single, "", 0},
	    {"-l then -C", {"-l", "-C"}, w16, down, "", 0},
	    {"-l then -x", {"-l", "-x"}, w16, across, "", 0},
	    {"bundled -xC", {"-xC"}, w16, down, "", 0},
	    {"-m then -l", {"-m", "-l"}, w16, longlist, "", 0},
	    {"-1 then -l", {"-1", "-l"}, w16, longlist, "", 0},
	    {"-C then -l", {"-C", "-l"}, w16, longlist, "", 0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// -q, -b and -B replace one another, the later winning. -w goes back to raw output after any of
// the three, but -v does so only after -q: a choice of -b or -B survives it.
TEST(Options, EscapesLaterWins)
{
	Tree t;
	// A tab tells all four renderings apart. It has a letter escape, so -b gives \t where -B gives
	// \011; a byte such as \001, which has no letter, would look the same under both.
	t.file("a\tb");

	const std::string raw = "a\tb\n", qmark = "a?b\n";
	const std::string cesc = "a\\tb\n", octal = "a\\011b\n";
	const Case cases[] = {
	    {"raw on a pipe", {}, {}, raw, "", 0},
	    {"-q", {"-q"}, {}, qmark, "", 0},
	    {"-b", {"-b"}, {}, cesc, "", 0},
	    {"-B", {"-B"}, {}, octal, "", 0},
	    {"-b then -v keeps C escapes", {"-b", "-v"}, {}, cesc, "", 0},
	    {"-B then -v keeps octal", {"-B", "-v"}, {}, octal, "", 0},
	    {"-b then -w prints raw", {"-b", "-w"}, {}, raw, "", 0},
	    {"-B then -w prints raw", {"-B", "-w"}, {}, raw, "", 0},
	    {"-B then -q", {"-B", "-q"}, {}, qmark, "", 0},
	    {"-b then -q", {"-b", "-q"}, {}, qmark, "", 0},
	    {"-q then -b", {"-q", "-b"}, {}, cesc, "", 0},
	    {"-q then -B", {"-q", "-B"}, {}, octal, "", 0},
	    {"-b then -B", {"-b", "-B"}, {}, octal, "", 0},
	    {"-B then -b", {"-B", "-b"}, {}, cesc, "", 0},
	    {"-q then -v", {"-q", "-v"}, {}, raw, "", 0},
	    {"-q then -w", {"-q", "-w"}, {}, raw, "", 0},
	    {"-w then -q", {"-w", "-q"}, {}, qmark, "", 0},
	    {"-v then -q", {"-v", "-q"}, {}, qmark, "", 0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// These two options do not follow the later-wins rule of the layout options: -d holds whether it
// comes before or after -R, apart or bundled, and nothing is descended into.
TEST(Options, DirectoriesAsFilesAndRecursion)
{
	Tree t;
	t.mkdir("d");
	t.file("d/f");
	t.mkdir("d/s");
	t.file("d/s/g");

	// With a single operand, -R prints no header for d itself; the first header is that of d/s,
	// after a blank line. Under -d the directory is listed as a name and its entries are not
	// shown, so -a has no hidden names to add and the output stays a single dot.
	const Case cases[] = {
	    {"-R alone descends", {"-R", "d"}, {}, "f\ns\n\nd/s:\ng\n", "", 0},
	    {"-d then -R lists the operand",
	     {"-d", "-R", "d"},
	     {},
	     "d\n",
	     "",
	     0},
	    {"-R then -d lists the operand",
	     {"-R", "-d", "d"},
	     {},
	     "d\n",
	     "",
	     0},
	    {"bundled -dR", {"-dR", "d"}, {}, "d\n", "", 0},
	    {"bundled -Rd", {"-Rd", "d"}, {}, "d\n", "", 0},
	    {"-d without operands is dot", {"-d"}, {}, ".\n", "", 0},
	    {"-d -a is still dot alone", {"-d", "-a"}, {}, ".\n", "", 0},
	    {"-d on a file and a directory",
	     {"-d", "d", "d/f"},
	     {},
	     "d\nd/f\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// Every letter of the option string is accepted; these change nothing in a
// short listing of one file on a pipe (-G only asks for colour when it is
// possible, and a pipe without CLICOLOR_FORCE is not).
TEST(Options, EveryLetterIsAccepted)
{
	Tree t;
	t.file("f");

	// -i, -s, -f and the long-format letters print more: see their tests.
	for (const char *opt :
	     {"-@", "-A", "-C", "-G", "-H", "-I", "-L", "-O", "-P", "-R",
	      "-S", "-T", "-U", "-W", "-X", "-a", "-c", "-e", "-h", "-k",
	      "-p", "-r", "-t", "-u", "-v", "-w", "-x", "-y", "-%", "-,",
	      "-1", "-B", "-b", "-q", "-F", "-d", "-m"})
		check({"accepted", {opt, "f"}, {}, "f\n", "", 0}, t.opts());
	// The bundle holds g and o, which select the long format in conformance mode, so OVIK_LEGACY
	// is set here. D is left out because it takes an argument and would swallow the letters behind
	// it. The 1 comes last so that it settles the layout after x.
	check({"all of them at once",
	       {"-@AGHILOPRSTUWXaceghkoprtuvwxy%,1", "f"},
	       {"OVIK_LEGACY=1"},
	       "f\n",
	       "",
	       0},
	      t.opts());
}

TEST(Options, OperandsEndOptions)
{
	Tree t;
	// These files bear the names of options on purpose. An argument taken as an operand is then
	// found and listed under its own name, while one taken as an option would change the listing
	// instead.
	t.file("-l");
	t.file("--");
	t.file("-");
	t.file("f");

	// Operands are printed in sorted order, not in the order given: "f", "-l" yields -l before f,
	// and "-" sorts before "--" and "-l". No file is called -x, so the error message naming it
	// shows that it was read as an operand; f is still listed and the status is 1. Had -D not
	// consumed the argument after it, %s would be reported as a missing file in the same way.
	const Case cases[] = {
	    {"an option after an operand is an operand",
	     {"f", "-l"},
	     {},
	     "-l\nf\n",
	     "",
	     0},
	    {"-- ends the options", {"--", "-l"}, {}, "-l\n", "", 0},
	    {"options, then --, then operands",
	     {"-1", "--", "-l", "f"},
	     {},
	     "-l\nf\n",
	     "",
	     0},
	    {"-- after an operand is an operand",
	     {"f", "--"},
	     {},
	     "--\nf\n",
	     "",
	     0},
	    {"-- alone lists dot", {"--"}, {}, "-\n--\n-l\nf\n", "", 0},
	    {"no operands lists dot", {}, {}, "-\n--\n-l\nf\n", "", 0},
	    {"- alone is an operand", {"-"}, {}, "-\n", "", 0},
	    {"- then an option: both operands",
	     {"-", "-l"},
	     {},
	     "-\n-l\n",
	     "",
	     0},
	    {"a missing option-like operand after an operand",
	     {"f", "-x"},
	     {},
	     "f\n",
	     "ovik: -x: No such file or directory\n",
	     1},
	    {"-D takes the next argument", {"-D", "%s", "f"}, {}, "f\n", "", 0},
	    {"-D attached argument", {"-D%s", "f"}, {}, "f\n", "", 0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// -f: the kernel's order, "." and ".." where it puts them, hidden names
// whoever runs it, and the sort options do nothing.
TEST(Options, UnsortedIsTheKernelOrder)
{
	Tree t;
	t.mkdir("one");
	t.file("one/f", 3);
	t.file("one/.h");
	t.file("one/a", 1);
	t.mkdir("two");
	t.mkdir("two/sub");
	t.file("two/sub/x");
	t.file("two/y");

	// The expected text is taken from the tree at run time, since the order in which a kernel
	// returns entries depends on the file system and cannot be written down here. Read it only
	// after the last file has been made: a later change to the directory could alter that order.
	const std::string one = t.entries("one");
	// -R enters the subdirectory, never "." or "..".
	const std::string two =
	    t.entries("two") + "\ntwo/sub:\n" + t.entries("two/sub");
	// -r stands on both sides of -f, so neither order of the two may reverse the listing.
	const Case cases[] = {
	    {"-f", {"-f", "one"}, {}, one, "", 0},
	    {"-f -r", {"-f", "-r", "one"}, {}, one, "", 0},
	    {"-f -t", {"-f", "-t", "one"}, {}, one, "", 0},
	    {"-f -S", {"-f", "-S", "one"}, {}, one, "", 0},
	    {"-r -f", {"-r", "-f", "one"}, {}, one, "", 0},
	    {"-f -I", {"-f", "-I", "one"}, {}, one, "", 0},
	    {"-f -R", {"-f", "-R", "two"}, {}, two, "", 0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
	// The directory holds .h, and the expected text is the one used above, so an ordinary user
	// must see the hidden name as well.
	check({"-f unprivileged", {"-f", "one"}, {}, one, "", 0},
	      t.unprivileged());
}

// -g, -o and -n follow the conformance switch, which is on unless
// OVIK_LEGACY is present and POSIXLY_CORRECT is not.
TEST(Options, ConformanceSwitch)
{
	Tree t;
	t.file("f");

	// The value does not matter, only that the variable is present: the case with an empty
	// OVIK_LEGACY below expects the same result.
	const std::vector<std::string> legacy = {"OVIK_LEGACY=1"};
	// Made a moment ago by this (root) run: the recent time form.
	const std::string when = utc("%b %e %R", t.lstat("f").st_mtime);
	const std::string full = "-rw-r--r--  1 root  root  0 " + when + " f\n";
	// Owner and group are both root: without either the line is the same.
	const std::string onename = "-rw-r--r--  1 root  0 " + when + " f\n";
	// The first two zeros are root's user and group ids, shown in place of the names; the third is
	// the size of the empty file.
	const std::string numeric = "-rw-r--r--  1 0  0  0 " + when + " f\n";
	// The total line heads the listing of a directory. The case that names f as an operand
	// therefore expects the bare line without it.
	const std::string sum = t.total({"f"});
	// The same option is run with and without the switch, and the total line shows whether the
	// long format was chosen: -g gives sum and onename by default, but just "f" with OVIK_LEGACY
	// set. Adding POSIXLY_CORRECT brings the long line back. -l is not affected by the switch.
	const Case cases[] = {
	    {"-l", {"-l"}, {}, sum + full, "", 0},
	    {"-l on a file", {"-l", "f"}, {}, full, "", 0},
	    {"-g selects the long format", {"-g"}, {}, sum + onename, "", 0},
	    {"-o selects the long format", {"-o"}, {}, sum + onename, "", 0},
	    {"-n selects the long format", {"-n"}, {}, sum + numeric, "", 0},
	    {"-l outside conformance mode", {"-l"}, legacy, sum + full, "", 0},
	    {"-g then -1: the long format is cleared",
	     {"-g", "-1"},
	     {},
	     "f\n",
	     "",
	     0},
	    {"-n then -C", {"-n", "-C"}, {}, "f\n", "", 0},
	    {"-g does nothing outside conformance mode",
	     {"-g"},
	     legacy,
	     "f\n",
	     "",
	     0},
	    {"-n does not select the long format outside it",
	     {"-n"},
	     legacy,
	     "f\n",
	     "",
	     0},
	    {"-o is -O outside it", {"-o"}, legacy, "f\n", "", 0},
	    {"OVIK_LEGACY empty still counts",
	     {"-g"},
	     {"OVIK_LEGACY="},
	     "f\n",
	     "",
	     0},
	    {"POSIXLY_CORRECT keeps conformance mode",
	     {"-g"},
	     {"OVIK_LEGACY=1", "POSIXLY_CORRECT=1"},
	     sum + onename,
	     "",
	     0},
	    {"POSIXLY_CORRECT alone",
	     {"-n"},
	     {"POSIXLY_CORRECT="},
	     sum + numeric,
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// --color: the value must be attached; abbreviations are accepted. Colour
// forced without TERM uses fixed ANSI sequences; a plain file gets none.
TEST(Options, ColorOption)
{
	Tree t;
	t.mkdir("cdir");
	t.mkdir("cdir/sub");
	t.file("cdir/plain");
	// This directory is named like a colour value. If "--color always" took the second word as its
	// value, no operand would be left and the current directory would be listed, showing always
	// and cdir instead of p.
	t.mkdir("always");
	t.file("always/p");

	const std::string plain = "plain\nsub\n";
	// The reset comes before the newline, so the colour covers the name alone. The unsorted look
	// of the two forms matters: the fixed one ends with a bare reset, the terminal's own first
	// restores the default colours with 39;49.
	const std::string ansi = "plain\n\033[;34msub\033[m\n";
	// The termcap "me" of xterm-256color: ncurses leaves the character
	// set switch of its terminfo sgr0 out.
	const std::string xterm = "plain\n\033[34msub\033[39;49m\033[0m\n";
	// The message spells out --color even when the option was abbreviated to --col. It goes to
	// standard error with status 2, and nothing is listed.
	const std::string bad =
	    "ovik: unsupported --color value 'bad' (must be always, auto, "
	    "or never)\n";
	// Forced colour asks the terminal type: vt100 and dumb give plain text, while a missing or
	// unknown TERM falls back to the fixed sequences. Automatic colour on a pipe needs three
	// things together: CLICOLOR_FORCE, a TERM, and either CLICOLOR or a non-empty COLORTERM. The
	// cases that lack one of them expect plain text. Between -G and --color the later wins, so
	// --color=never after -G stays plain even with the force set.
	const Case cases[] = {
	    {"--color=never", {"--color=never", "cdir"}, {}, plain, "", 0},
	    {"--color=no", {"--color=no", "cdir"}, {}, plain, "", 0},
	    {"--color=none", {"--color=none", "cdir"}, {}, plain, "", 0},
	    {"--col=never (abbreviation)",
	     {"--col=never", "cdir"},
	     {},
	     plain,
	     "",
	     0},
	    {"--color=auto on a pipe",
	     {"--color=auto", "cdir"},
	     {},
	     plain,
	     "",
	     0},
	    {"--color=tty on a pipe",
	     {"--color=tty", "cdir"},
	     {},
	     plain,
	     "",
	     0},
	    {"--color=if-tty on a pipe",
	     {"--color=if-tty", "cdir"},
	     {},
	     plain,
	     "",
	     0},
	    {"CLICOLOR on a pipe", {"cdir"}, {"CLICOLOR=1"}, plain, "", 0},
	    {"--color=always", {"--color=always", "cdir"}, {}, ansi, "", 0},
	    {"--color=yes", {"--color=yes", "cdir"}, {}, ansi, "", 0},
	    {"--color=force", {"--color=force", "cdir"}, {}, ansi, "", 0},
	    {"--color alone means always",
	     {"--color", "cdir"},
	     {},
	     ansi,
	     "",
	     0},
	    {"--colo=always (abbreviation)",
	     {"--colo=always", "cdir"},
	     {},
	     ansi,
	     "",
	     0},
	    {"--color then always: always is an operand",
	     {"--color", "always"},
	     {},
	     "p\n",
	     "",
	     0},
	    {"--color=never after --color=always",
	     {"--color=always", "--color=never", "cdir"},
	     {},
	     plain,
	     "",
	     0},
	    {"--color=bad", {"--color=bad", "cdir"}, {}, "", bad, 2},
	    {"--col=bad", {"--col=bad"}, {}, "", bad, 2},
	    {"--color= (empty value)",
	     {"--color=", "cdir"},
	     {},
	     "",
	     "ovik: unsupported --color value '' (must be always, auto, "
	     "or never)\n",
	     2},
	    {"--color=ALWAYS is case-sensitive",
	     {"--color=ALWAYS"},
	     {},
	     "",
	     "ovik: unsupported --color value 'ALWAYS' (must be always, "
	     "auto, or never)\n",
	     2},
	    {"-G then --color=never",
	     {"-G", "--color=never", "cdir"},
	     {"CLICOLOR_FORCE=1", "TERM=xterm-256color"},
	     plain,
	     "",
	     0},
	    // -G sets CLICOLOR, so automatic colour then needs only the
	    // force; the sequences come from the terminal description.
	    {"--color=never then -G",
	     {"--color=never", "-G", "cdir"},
	     {"CLICOLOR_FORCE=1", "TERM=xterm-256color"},
	     xterm,
	     "",
	     0},
	    {"auto with CLICOLOR_FORCE and COLORTERM",
	     {"--color=auto", "cdir"},
	     {"CLICOLOR_FORCE=1", "COLORTERM=truecolor", "TERM=xterm-256color"},
	     xterm,
	     "",
	     0},
	    {"always on a terminal type without colours",
	     {"--color=always", "cdir"},
	     {"TERM=vt100"},
	     plain,
	     "",
	     0},
	    {"always with TERM=dumb",
	     {"--color=always", "cdir"},
	     {"TERM=dumb"},
	     plain,
	     "",
	     0},
	    {"always with an unknown TERM: ANSI",
	     {"--color=always", "cdir"},
	     {"TERM=no-such-terminal-type"},
	     ansi,
	     "",
	     0},
	    {"auto without TERM stays plain",
	     {"--color=auto", "cdir"},
	     {"CLICOLOR_FORCE=1", "CLICOLOR=1"},
	     plain,
	     "",
	     0},
	    {"auto needs CLICOLOR or a non-empty COLORTERM",
	     {"--color=auto", "cdir"},
	     {"CLICOLOR_FORCE=1", "COLORTERM=", "TERM=xterm-256color"},
	     plain,
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

TEST(Options, HelpAndVersion)
{
	Tree t;
	RunResult r = run({"--help"}, {}, t.opts());

	if (!runbroken("ovik --help", r)) {
		EXPECT_EQ(0, r.status);
		EXPECT_EQ("", r.err);
		EXPECT_EQ(0u, r.out.rfind(USAGE, 0))
		    << "--help must start with the usage line; got:\n"
		    << visible(r.out);
		// Automatic colour needs a variable set: the --color entry
		// says which.
		size_t at = r.out.find("\n  --color[=when]  ");
		size_t end = r.out.find("\n  -", at + 1);
		std::string entry = at == std::string::npos
					? ""
					: r.out.substr(at + 1, end - at);
		EXPECT_TRUE(entry.find("CLICOLOR") != std::string::npos &&
			    entry.find("COLORTERM") != std::string::npos)
		    << "--color's entry does not name CLICOLOR and COLORTERM: "
		    << visible(entry);
		// For an 80-column terminal.
		size_t start = 0, nl;
		while ((nl = r.out.find('\n', start)) != std::string::npos) {
			EXPECT_LE(nl - start, 79u)
			    << visible(r.out.substr(start, nl - start));
			start = nl + 1;
		}
	}

	r = run({"--version"}, {}, t.opts());
	if (!runbroken("ovik --version", r)) {
		EXPECT_EQ(0, r.status);
		EXPECT_EQ("", r.err);
		bool shaped = r.out.rfind("ovik ", 0) == 0 &&
			      r.out.size() > 6 && r.out[5] >= '0' &&
			      r.out[5] <= '9' && r.out.back() == '\n' &&
			      r.out.find('\n') == r.out.size() - 1;
		EXPECT_TRUE(shaped)
		    << "expected one line \"ovik VERSION\"; got: "
		    << visible(r.out);
	}
}

// --depth: digits alone, leading zeros and numbers beyond any walk
// included, the value attached or in the next argument; anything else ends
// the run before a line is written. d is two levels deep, so 0 and 1 stop
// inside it and 7 does not: each accepted value shows what it was read as.
TEST(Options, DepthValues)
{
	Tree t;
	t.mkdir("d");
	t.mkdir("d/s");
	t.mkdir("d/s/t");
	t.file("d/s/t/f");

	const std::string level0 = "s\n";
	const std::string level1 = level0 + "\nd/s:\nt\n";
	const std::string all = level1 + "\nd/s/t:\nf\n";
	auto refused = [](const std::string &value) {
		return "ovik: invalid --depth value '" + value +
		       "' (must be a whole number, 0 or more)\n";
	};
	const Case cases[] = {
	    {"0: the operand's own entries",
	     {"-R", "--depth=0", "d"},
	     {},
	     level0,
	     "",
	     0},
	    {"1", {"-R", "--depth=1", "d"}, {}, level1, "", 0},
	    {"the value in the next argument",
	     {"-R", "--depth", "1", "d"},
	     {},
	     level1,
	     "",
	     0},
	    {"007: leading zeros", {"-R", "--depth=007", "d"}, {}, all, "", 0},
	    {"beyond any walk: no limit",
	     {"-R", "--depth=99999999999999999999999", "d"},
	     {},
	     all,
	     "",
	     0},
	    {"the later --depth wins",
	     {"-R", "--depth=0", "--depth=1", "d"},
	     {},
	     level1,
	     "",
	     0},
	    {"empty", {"-R", "--depth=", "d"}, {}, "", refused(""), 2},
	    {"a minus sign",
	     {"-R", "--depth=-1", "d"},
	     {},
	     "",
	     refused("-1"),
	     2},
	    {"a plus sign",
	     {"-R", "--depth=+1", "d"},
	     {},
	     "",
	     refused("+1"),
	     2},
	    {"a leading space",
	     {"-R", "--depth= 1", "d"},
	     {},
	     "",
	     refused(" 1"),
	     2},
	    {"a trailing letter",
	     {"-R", "--depth=1x", "d"},
	     {},
	     "",
	     refused("1x"),
	     2},
	    {"a letter", {"-R", "--depth=x", "d"}, {}, "", refused("x"), 2},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// A tree has nothing to add to JSON objects, which name their directories:
// the two refuse each other whichever comes first.
TEST(Options, TreeRefusesJson)
{
	Tree t;
	t.mkdir("d");
	t.file("d/f");

	const std::string conflict =
	    "ovik: --tree cannot be combined with --json\n";
	const Case cases[] = {
	    {"--tree then --json",
	     {"--tree", "--json", "d"},
	     {},
	     "",
	     conflict,
	     2},
	    {"--json then --tree",
	     {"--json", "--tree", "d"},
	     {},
	     "",
	     conflict,
	     2},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}
