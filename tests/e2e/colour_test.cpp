// Colour: when it is on, the bytes around each kind of name for the
// default scheme and for OVIKCOLORS, real and made-up terminal
// descriptions, spaces between columns, and the reset when the listing is
// interrupted.

#include "harness.h"

#include <sys/resource.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace
{

// The end of a colour: the ANSI fallback's, and xterm's (and
// xterm-256color's) "op" then "me".
const std::string ANSI_END = "\033[m";
const std::string XTERM_END = "\033[39;49m\033[0m";

// Gives the bytes expected around a name in the fixed form. params is what stands between ESC[ and
// m, so it brings its own leading semicolon when there is no bold: ";34" and "sub" give ESC[;34m,
// sub, ESC[m. With empty params the name still has ESC[m on both sides.
std::string
ansi(const std::string &params, const std::string &name)
{
	return "\033[" + params + "m" + name + ANSI_END;
}

// Here start is one or more complete sequences, one per attribute, so bold blue is ESC[1m followed
// by ESC[34m. An empty start still puts XTERM_END after the name; a name with no colour at all
// must not go through this function.
std::string
xterm(const std::string &start, const std::string &name)
{
	return start + name + XTERM_END;
}

// When colour is on, and which sequences: one directory and one plain
// file, listed one per line.
TEST(Colour, WhenColourIsOn)
{
	Tree t;
	t.mkdir("d");
	t.mkdir("d/sub");
	t.file("d/plain");

	// The three outcomes the table chooses from: no colour, the terminal description's sequences,
	// and the fixed ones. "plain" stays bare in each, since an ordinary file has no colour of its
	// own.
	const std::string P = "plain\nsub\n";
	const std::string X = "plain\n" + xterm("\033[34m", "sub") + "\n";
	const std::string A = "plain\n" + ansi(";34", "sub") + "\n";
	const std::string XT = "TERM=xterm-256color";
	const std::vector<std::string> d = {"-1", "d"};
	// Puts the options before "-1" and "d" and keeps their order, which matters where two options
	// disagree: in the last rows, -G and --color=never give different results depending on which
	// comes last.
	auto with = [&](std::vector<std::string> args) {
		args.insert(args.end(), d.begin(), d.end());
		return args;
	};
	// pty picks the kind of standard output; the Case holds the label, arguments, environment,
	// expected output, expected standard error and exit status, in that order.
	const struct {
		bool pty;
		Case c;
	} cases[] = {
	    // on a terminal
	    {true, {"nothing asks for colour", d, {XT}, P, "", 0}},
	    {true, {"CLICOLOR", d, {XT, "CLICOLOR=1"}, X, "", 0}},
	    {true, {"CLICOLOR empty", d, {XT, "CLICOLOR="}, X, "", 0}},
	    {true,
	     {"CLICOLOR, TERM=xterm",
	      d,
	      {"TERM=xterm", "CLICOLOR=1"},
	      X,
	      "",
	      0}},
	    {true,
	     {"COLORTERM alone asks for nothing",
	      d,
	      {XT, "COLORTERM=truecolor"},
	      P,
	      "",
	      0}},
	    {true, {"-G", with({"-G"}), {XT}, X, "", 0}},
	    {true,
	     {"--color=auto with COLORTERM",
	      with({"--color=auto"}),
	      {XT, "COLORTERM=truecolor"},
	      X,
	      "",
	      0}},
	    {true,
	     {"--color=auto with COLORTERM empty",
	      with({"--color=auto"}),
	      {XT, "COLORTERM="},
	      P,
	      "",
	      0}},
	    {true,
	     {"--color=auto with CLICOLOR",
	      with({"--color=auto"}),
	      {XT, "CLICOLOR=1"},
	      X,
	      "",
	      0}},
	    {true,
	     {"--color=tty",
	      with({"--color=tty"}),
	      {XT, "CLICOLOR=1"},
	      X,
	      "",
	      0}},
	    {true,
	     {"--color=if-tty",
	      with({"--color=if-tty"}),
	      {XT, "CLICOLOR=1"},
	      X,
	      "",
	      0}},
	    {true,
	     {"--color=auto alone", with({"--color=auto"}), {XT}, P, "", 0}},
	    {true,
	     {"--color=never",
	      with({"--color=never"}),
	      {XT, "CLICOLOR=1"},
	      P,
	      "",
	      0}},
	    {true,
	     {"--color=no",
	      with({"--color=no"}),
	      {XT, "CLICOLOR=1"},
	      P,
	      "",
	      0}},
	    {true,
	     {"--color=none",
	      with({"--color=none"}),
	      {XT, "CLICOLOR=1"},
	      P,
	      "",
	      0}},
	    // automatic colour needs a description with colours
	    {true, {"CLICOLOR, TERM unset", d, {"CLICOLOR=1"}, P, "", 0}},
	    {true,
	     {"CLICOLOR, TERM=vt100",
	      d,
	      {"TERM=vt100", "CLICOLOR=1"},
	      P,
	      "",
	      0}},
	    {true,
	     {"CLICOLOR, TERM=dumb", d, {"TERM=dumb", "CLICOLOR=1"}, P, "", 0}},
	    {true,
	     {"CLICOLOR, unknown TERM",
	      d,
	      {"TERM=no-such-terminal", "CLICOLOR=1"},
	      P,
	      "",
	      0}},
	    // forced: the fixed sequences only when there is no description
	    {true,
	     {"always, TERM=vt100",
	      with({"--color=always"}),
	      {"TERM=vt100"},
	      P,
	      "",
	      0}},
	    {true,
	     {"always, TERM=dumb",
	      with({"--color=always"}),
	      {"TERM=dumb"},
	      P,
	      "",
	      0}},
	    {true,
	     {"always, TERM unset", with({"--color=always"}), {}, A, "", 0}},
	    {true,
	     {"always, TERM empty",
	      with({"--color=always"}),
	      {"TERM="},
	      A,
	      "",
	      0}},
	    {true,
	     {"always, unknown TERM",
	      with({"--color=always"}),
	      {"TERM=no-such-terminal"},
	      A,
	      "",
	      0}},
	    // on a pipe
	    {false, {"pipe: CLICOLOR", d, {XT, "CLICOLOR=1"}, P, "", 0}},
	    {false,
	     {"pipe: CLICOLOR and CLICOLOR_FORCE empty",
	      d,
	      {XT, "CLICOLOR=1", "CLICOLOR_FORCE="},
	      X,
	      "",
	      0}},
	    {false,
	     {"pipe: CLICOLOR_FORCE alone",
	      d,
	      {XT, "CLICOLOR_FORCE=1"},
	      P,
	      "",
	      0}},
	    {false, {"pipe: -G", with({"-G"}), {XT}, P, "", 0}},
	    {false,
	     {"pipe: -G and CLICOLOR_FORCE",
	      with({"-G"}),
	      {XT, "CLICOLOR_FORCE=1"},
	      X,
	      "",
	      0}},
	    {false,
	     {"pipe: --color=auto, COLORTERM and CLICOLOR_FORCE",
	      with({"--color=auto"}),
	      {XT, "COLORTERM=24bit", "CLICOLOR_FORCE=1"},
	      X,
	      "",
	      0}},
	    {false,
	     {"pipe: --color=always",
	      with({"--color=always"}),
	      {XT},
	      X,
	      "",
	      0}},
	    {false,
	     {"pipe: --color=yes", with({"--color=yes"}), {XT}, X, "", 0}},
	    {false,
	     {"pipe: --color=force", with({"--color=force"}), {XT}, X, "", 0}},
	    {false, {"pipe: --color", with({"--color"}), {XT}, X, "", 0}},
	    {false,
	     {"pipe: --color=always, TERM unset",
	      with({"--color=always"}),
	      {},
	      A,
	      "",
	      0}},
	    // NO_COLOR turns down what the environment asks for, not the
	    // command line
	    {true,
	     {"NO_COLOR empty", d, {XT, "CLICOLOR=1", "NO_COLOR="}, X, "", 0}},
	    {true,
	     {"NO_COLOR with CLICOLOR",
	      d,
	      {XT, "CLICOLOR=1", "NO_COLOR=1"},
	      P,
	      "",
	      0}},
	    {false,
	     {"pipe: NO_COLOR with CLICOLOR and CLICOLOR_FORCE",
	      d,
	      {XT, "CLICOLOR=1", "CLICOLOR_FORCE=1", "NO_COLOR=1"},
	      P,
	      "",
	      0}},
	    {true,
	     {"NO_COLOR with -G", with({"-G"}), {XT, "NO_COLOR=1"}, X, "", 0}},
	    {true,
	     {"NO_COLOR with CLICOLOR and -G",
	      with({"-G"}),
	      {XT, "CLICOLOR=1", "NO_COLOR=yes"},
	      X,
	      "",
	      0}},
	    {false,
	     {"pipe: NO_COLOR with --color=always",
	      with({"--color=always"}),
	      {XT, "NO_COLOR=1"},
	      X,
	      "",
	      0}},
	    {false,
	     {"pipe: NO_COLOR with --color=always, TERM unset",
	      with({"--color=always"}),
	      {"NO_COLOR=1"},
	      A,
	      "",
	      0}},
	    {true,
	     {"NO_COLOR with --color=auto and CLICOLOR",
	      with({"--color=auto"}),
	      {XT, "CLICOLOR=1", "NO_COLOR=1"},
	      P,
	      "",
	      0}},
	    {true,
	     {"NO_COLOR with -G then --color=never",
	      with({"-G", "--color=never"}),
	      {XT, "NO_COLOR=1"},
	      P,
	      "",
	      0}},
	    {true,
	     {"NO_COLOR with --color=never then -G",
	      with({"--color=never", "-G"}),
	      {XT, "NO_COLOR=1"},
	      X,
	      "",
	      0}},
	};
	for (const auto &c : cases)
		check(c.c, c.pty ? t.terminal() : t.opts());
}

// NO_COLOR against each way of asking for colour. --color=auto and its
// synonyms ask for the decision the environment makes, so NO_COLOR wins
// there even when COLORTERM, which most terminal emulators set, asks for
// colour; --color, --color=always and -G are explicit and still colour.
// The terminal library is loaded when a terminal description is to be read
// for colour, and only then: the dynamic loader's own report of the
// libraries it looks for (LD_DEBUG=libs) names it in those runs alone.
TEST(Colour, TerminalLibraryOnlyForColour)
{
	Tree t;
	t.mkdir("d");
	t.mkdir("d/sub");
	t.file("d/plain");

	auto loadsterminal = [](const std::string &err) {
		const std::string key = "find library=";
		size_t at = 0;
		while ((at = err.find(key, at)) != std::string::npos) {
			at += key.size();
			size_t end = err.find_first_of(" \n;", at);
			std::string lib = err.substr(at, end - at);
			if (lib.find("tinfo") != std::string::npos ||
			    lib.find("ncurses") != std::string::npos)
				return true;
			at = end;
		}
		return false;
	};
	const std::string X = "plain\n" + xterm("\033[34m", "sub") + "\n";
	const std::string A = "plain\n" + ansi(";34", "sub") + "\n";
	const struct {
		const char *label;
		std::vector<std::string> args, env;
		bool pty;
		std::string out;
		bool loads;
	} cases[] = {
	    {"-1 on a pipe", {"-1", "d"}, {"TERM=xterm-256color"}, false,
	     "plain\nsub\n", false},
	    {"-1 on a terminal without colour", {"-1", "d"},
	     {"TERM=xterm-256color"}, true, "plain\nsub\n", false},
	    {"--color=always without TERM: fixed sequences",
	     {"--color=always", "-1", "d"}, {"TERM"}, false, A, false},
	    {"--color=always with TERM", {"--color=always", "-1", "d"},
	     {"TERM=xterm-256color"}, false, X, true},
	};
	for (const auto &c : cases) {
		RunOptions opt = t.opts();
		opt.pty = c.pty;
		std::vector<std::string> env = c.env;
		env.push_back("LD_DEBUG=libs");
		RunResult r = run(c.args, env, opt);
		if (runbroken(c.label, r))
			continue;
		EXPECT_EQ(c.out, r.out) << c.label;
		EXPECT_EQ(0, r.status) << c.label;
		// On a terminal stderr is the terminal too: the report is in
		// one of the two.
		EXPECT_EQ(c.loads, loadsterminal(r.err + r.out)) << c.label;
	}
}

// NO_COLOR against each way of asking for colour. --color=auto and its
// synonyms ask for the decision the environment makes, so NO_COLOR wins
// there even when COLORTERM, which most terminal emulators set, asks for
// colour; --color, --color=always and -G are explicit and still colour.
TEST(Colour, NoColorPrecedence)
{
	Tree t;
	t.mkdir("d");
	t.mkdir("d/sub");
	t.file("d/plain");

	const std::string P = "plain\nsub\n";
	const std::string X = "plain\n" + xterm("\033[34m", "sub") + "\n";
	// COLORTERM is in each row's environment, so even a bare --color=auto would colour here, and a
	// plain result can be put down to NO_COLOR.
	const std::vector<std::string> asks = {"TERM=xterm-256color",
					       "COLORTERM=truecolor"};
	// The last colour option decides: -G then --color=auto is plain under NO_COLOR, while
	// --color=auto then -G is coloured.
	const struct {
		const char *label;
		std::vector<std::string> options;
		std::vector<std::string> env; // besides TERM and COLORTERM
		bool coloured;
	} rows[] = {
	    {"--color=auto", {"--color=auto"}, {}, false},
	    {"--color=tty", {"--color=tty"}, {}, false},
	    {"--color=if-tty", {"--color=if-tty"}, {}, false},
	    {"--color=auto and CLICOLOR", {"--color=auto"}, {"CLICOLOR=1"}, false},
	    {"CLICOLOR alone", {}, {"CLICOLOR="}, false},
	    {"-G then --color=auto", {"-G", "--color=auto"}, {}, false},
	    {"--color=never", {"--color=never"}, {}, false},
	    {"--color", {"--color"}, {}, true},
	    {"--color=always", {"--color=always"}, {}, true},
	    {"--color=yes", {"--color=yes"}, {}, true},
	    {"--color=force", {"--color=force"}, {}, true},
	    {"-G", {"-G"}, {}, true},
	    {"--color=auto then -G", {"--color=auto", "-G"}, {}, true},
	    {"--color=auto then --color=always",
	     {"--color=auto", "--color=always"},
	     {},
	     true},
	};
	for (const auto &r : rows) {
		std::vector<std::string> args = r.options;
		args.insert(args.end(), {"-1", "d"});
		std::vector<std::string> env = asks;
		env.insert(env.end(), r.env.begin(), r.env.end());
		// This has to be the last entry added, because the second run gets its environment by
		// popping it off again.
		env.push_back("NO_COLOR=1");
		check({r.label, args, env, r.coloured ? X : P, "", 0},
		      t.terminal());
		// Without NO_COLOR every row but --color=never colours.
		env.pop_back();
		// The size test comes first because the "CLICOLOR alone" row has no options, and
		// options[0] would not exist there.
		bool never = r.options.size() == 1 &&
			     r.options[0] == "--color=never";
		// The temporary string behind c_str() lasts until the end of this full expression, so the
		// label is valid during the check and no longer.
		check({(std::string(r.label) + ", no NO_COLOR").c_str(), args,
		       env, never ? P : X, "", 0},
		      t.terminal());
	}
	// On a pipe, with CLICOLOR_FORCE: the same precedence.
	check({"pipe: --color=auto, CLICOLOR_FORCE and NO_COLOR",
	       {"--color=auto", "-1", "d"},
	       {asks[0], asks[1], "CLICOLOR_FORCE=1", "NO_COLOR=1"},
	       P,
	       "",
	       0},
	      t.opts());
}

// Every class of the default scheme, through the fixed sequences and
// through xterm-256color's capabilities.
TEST(Colour, DefaultSchemeClasses)
{
	Tree t;
	t.mkdir("k");
	t.mkdir("k/dir");
	// Writing by others is what sets this directory apart: 0777 gives ;30;43, and the sticky bit
	// added to it, 01777, gives ;30;42.
	t.mkdir("k/dir_open", 0777);
	t.mkdir("k/dir_sticky", 01777);
	// Sticky without write permission for others is no class of its own: 01755 is coloured like
	// "dir", ;34.
	t.mkdir("k/dir_stickyonly", 01755);
	t.file("k/exec", 0, 0755);
	t.fifo("k/fifo");
	t.symlink("plain", "k/link");
	t.file("k/plain");
	t.file("k/setgid", 0, 02755);
	t.file("k/setuid", 0, 04755);
	// With both bits set, setuid wins: the expected colour is that of "setuid", not of "setgid".
	t.file("k/setuidgid", 0, 06755);
	t.socket("k/sock");
	// Setuid without any execute bit counts as an ordinary file, so it gets neither a colour nor
	// the "*" of -F.
	t.file("k/suid_noexec", 0, 04644);

	// Name, its indicator under -F, and the start of its colour in
	// each form; no start: no colour at all.
	const struct {
		// ansi and xterm are null together. The loop below tests ansi alone before it uses either,
		// so a row with just one of them null would break it.
		const char *name, *suffix, *ansi, *xterm;
	} rows[] = {
	    {"dir", "/", ";34", "\033[34m"},
	    {"dir_open", "/", ";30;43", "\033[30m\033[43m"},
	    {"dir_sticky", "/", ";30;42", "\033[30m\033[42m"},
	    {"dir_stickyonly", "/", ";34", "\033[34m"},
	    {"exec", "*", ";31", "\033[31m"},
	    {"fifo", "|", ";33", "\033[33m"},
	    {"link", "@", ";35", "\033[35m"},
	    {"plain", "", nullptr, nullptr},
	    {"setgid", "*", ";30;46", "\033[30m\033[46m"},
	    {"setuid", "*", ";30;41", "\033[30m\033[41m"},
	    {"setuidgid", "*", ";30;41", "\033[30m\033[41m"},
	    {"sock", "=", ";32", "\033[32m"},
	    {"suid_noexec", "", nullptr, nullptr},
	};
	// The expected listings are joined in row order, so the rows must stay in the order ovik sorts
	// the names; a new file needs its row in the right place.
	std::string a, x, af;
	for (const auto &r : rows) {
		if (r.ansi == nullptr) {
			a += std::string(r.name) + "\n";
			x += std::string(r.name) + "\n";
			af += std::string(r.name) + r.suffix + "\n";
			continue;
		}
		a += ansi(r.ansi, r.name) + "\n";
		x += xterm(r.xterm, r.name) + "\n";
		// The indicator follows the end sequence and so stays uncoloured: "dir" becomes ESC[;34m,
		// dir, ESC[m, then the slash.
		af += ansi(r.ansi, r.name) + r.suffix + "\n";
	}
	// Operands are coloured too: /dev/null is a character device.
	const std::string null = ansi(";34;43", "/dev/null") + "\n\nk:\n";
	const Case pipecases[] = {
	    {"ANSI", {"--color=always", "k"}, {}, a, "", 0},
	    {"ANSI, -F: the indicator after the colour",
	     {"--color=always", "-F", "k"},
	     {},
	     af,
	     "",
	     0},
	    {"xterm-256color",
	     {"--color=always", "k"},
	     {"TERM=xterm-256color"},
	     x,
	     "",
	     0},
	    {"ANSI, an operand",
	     {"--color=always", "/dev/null", "k"},
	     {},
	     null + a,
	     "",
	     0},
	    {"xterm-256color, an operand",
	     {"--color=always", "/dev/null", "k"},
	     {"TERM=xterm-256color"},
	     xterm("\033[34m\033[43m", "/dev/null") + "\n\nk:\n" + x,
	     "",
	     0},
	};
	for (const Case &c : pipecases)
		check(c, t.opts());
	// The pipe cases get one name per line without asking; on a terminal the names would go into
	// columns, hence -1.
	check({"terminal, CLICOLOR",
	       {"-1", "k"},
	       {"TERM=xterm-256color", "CLICOLOR=1"},
	       x,
	       "",
	       0},
	      t.terminal());
}

// Devices take their class whatever their permission bits say.
TEST(Colour, Devices)
{
	REQUIRE_ROOT("only the superuser can make device nodes");
	Tree t;
	t.mkdir("v");
	DEVICE_OR_SKIP(t, "v/blk", S_IFBLK | 0660, makedev(7, 200));
	DEVICE_OR_SKIP(t, "v/chr", S_IFCHR | 0666, makedev(1, 3));
	// On a regular file these bits would mean the setuid colour, ;30;41. The expected ;34;43 shows
	// that the file type is looked at before the permission bits.
	DEVICE_OR_SKIP(t, "v/chr_exec", S_IFCHR | 04755, makedev(1, 3));

	check({"devices, ANSI",
	       {"--color=always", "v"},
	       {},
	       ansi(";34;46", "blk") + "\n" + ansi(";34;43", "chr") + "\n" +
		   ansi(";34;43", "chr_exec") + "\n",
	       "",
	       0},
	      t.opts());
	check({"devices, xterm-256color",
	       {"--color=always", "v"},
	       {"TERM=xterm-256color"},
	       xterm("\033[34m\033[46m", "blk") + "\n" +
		   xterm("\033[34m\033[43m", "chr") + "\n" +
		   xterm("\033[34m\033[43m", "chr_exec") + "\n",
	       "",
	       0},
	      t.opts());
}

// OVIKCOLORS: bold, "x", digits, bad characters and odd lengths, through
// both forms. The warnings go to standard error once colour is on and leave
// the exit status alone.
TEST(Colour, Schemes)
{
	Tree t;
	t.mkdir("s");
	t.mkdir("s/dir");
	t.file("s/exec", 0, 0755);
	t.symlink("exec", "s/link");
	t.file("s/setuid", 0, 04755);

	const std::string digits =
	    "ovik: OVIKCOLORS should use characters a-h instead of 0-9 (see "
	    "the manual page)\n";
	// c is the character as the message shows it, not always as it stands in the variable: for the
	// end of the string the caller passes a backslash and three zeros.
	auto invalid = [](const std::string &c) {
		return "ovik: invalid character '" + c +
		       "' in OVIKCOLORS env var\n";
	};
	// The start of each name's colour (dir, exec, link, setuid) in the
	// ANSI form (the parameters) and xterm's.
	struct Starts {
		// OVIKCOLORS is read in pairs, foreground then background, by position: the first pair is
		// for directories, the second for links, the fifth for executables and the eighth for
		// setuid files. Pairs that are not given keep their defaults.
		const char *dir, *exec, *link, *setuid;
	};
	const Starts ad = {";34", ";31", ";35", ";30;41"};
	const Starts xd = {"\033[34m", "\033[31m", "\033[35m",
			   "\033[30m\033[41m"};
	// Letters a to h stand for 0 to 7, added to 30 or 40, and a capital means bold. In "aBxx" a is
	// 30 and B is 41 with bold, so directories start with 1;30;41; xx takes the link's colours
	// away, and the other two keep theirs. In "exf" the second pair is f and the string's end: the
	// end is reported and counts as no background, which leaves the link at its default ;35.
	const struct {
		const char *label;
		std::vector<std::string> env;
		// An empty start is not the same as no colour: the class has lost both its colours, but
		// the name is still wrapped in sequences.
		Starts a, x;
		// Invalid characters are reported one by one as they are met, the digits once per run and
		// after them: "z?c1" gives z, ?, then the advice about digits.
		std::string err;
	} cases[] = {
	    {"unset", {}, ad, xd, ""},
	    {"empty", {"OVIKCOLORS="}, ad, xd, ""},
	    {"the default written out, and more",
	     {"OVIKCOLORS=exfxcxdxbxegedabagacadah!!"},
	     ad,
	     xd,
	     ""},
	    {"bold directories",
	     {"OVIKCOLORS=Exfx"},
	     {"1;34", ";31", ";35", ";30;41"},
	     {"\033[1m\033[34m", "\033[31m", "\033[35m", "\033[30m\033[41m"},
	     ""},
	    {"bold from the background letter",
	     {"OVIKCOLORS=aBxx"},
	     {"1;30;41", ";31", "", ";30;41"},
	     {"\033[1m\033[30m\033[41m", "\033[31m", "", "\033[30m\033[41m"},
	     ""},
	    {"x leaves both colours alone",
	     {"OVIKCOLORS=xxxX"},
	     {"", ";31", "", ";30;41"},
	     {"", "\033[31m", "", "\033[30m\033[41m"},
	     ""},
	    {"executables bold white on white",
	     {"OVIKCOLORS=exfxcxdxHh"},
	     {";34", "1;37;47", ";35", ";30;41"},
	     {"\033[34m", "\033[1m\033[37m\033[47m", "\033[35m",
	      "\033[30m\033[41m"},
	     ""},
	    {"digits",
	     {"OVIKCOLORS=40"},
	     {";34;40", ";31", ";35", ";30;41"},
	     {"\033[34m\033[40m", "\033[31m", "\033[35m", "\033[30m\033[41m"},
	     digits},
	    {"digits: one warning",
	     {"OVIKCOLORS=4012"},
	     {";34;40", ";31", ";31;42", ";30;41"},
	     {"\033[34m\033[40m", "\033[31m", "\033[31m\033[42m",
	      "\033[30m\033[41m"},
	     digits},
	    {"8 is not a colour",
	     {"OVIKCOLORS=8x"},
	     {"", ";31", ";35", ";30;41"},
	     {"", "\033[31m", "\033[35m", "\033[30m\033[41m"},
	     invalid("8")},
	    {"odd length", {"OVIKCOLORS=exf"}, ad, xd, invalid("\\000")},
	    {"bad characters and a digit",
	     {"OVIKCOLORS=z?c1"},
	     {"", ";31", ";32;41", ";30;41"},
	     {"", "\033[31m", "\033[32m\033[41m", "\033[30m\033[41m"},
	     invalid("z") + invalid("?") + digits},
	};
	for (const auto &c : cases) {
		// wrap is either ansi or xterm, so one list of names serves both forms. The names stand in
		// sorted order, as ovik prints them.
		auto listing = [](const Starts &s, auto wrap) {
			return wrap(s.dir, "dir") + "\n" +
			       wrap(s.exec, "exec") + "\n" +
			       wrap(s.link, "link") + "\n" +
			       wrap(s.setuid, "setuid") + "\n";
		};
		// The case's own environment has no TERM, which brings out the fixed sequences; adding
		// TERM to a copy turns the same scheme into xterm's.
		std::vector<std::string> xenv = c.env;
		xenv.push_back("TERM=xterm-256color");
		check({c.label,
		       {"--color=always", "s"},
		       c.env,
		       listing(c.a, ansi),
		       c.err,
		       0},
		      t.opts());
		check({c.label,
		       {"--color=always", "s"},
		       xenv,
		       listing(c.x, xterm),
		       c.err,
		       0},
		      t.opts());
	}
	// The scheme is read only when colour is on.
	check({"no colour, no warning",
	       {"s"},
	       {"OVIKCOLORS=8x"},
	       "dir\nexec\nlink\nsetuid\n",
	       "",
	       0},
	      t.opts());
}

// With colour on, the columns are filled with spaces; the sequences take
// no columns.
TEST(Colour, ColumnsWithSpaces)
{
	Tree t;
	t.mkdir("c");
	t.mkdir("c/a");
	t.mkdir("c/bb");
	t.mkdir("c/ccc");
	t.file("c/dddd");

	const std::string A = xterm("\033[34m", "a");
	const std::string B = xterm("\033[34m", "bb");
	const std::string C = xterm("\033[34m", "ccc");
	const std::vector<std::string> on = {"TERM=xterm-256color",
					     "CLICOLOR=1"};
	// COLUMNS=12 takes precedence over the width of 40 given to the terminal below. Cells of 5
	// columns then fit twice, so the four names need two rows.
	const std::vector<std::string> narrow = {"TERM=xterm-256color",
						 "CLICOLOR=1", "COLUMNS=12"};
	// A cell is the longest name plus one: 4 + 1 = 5, so "a" is followed by 4 spaces, "bb" by 3
	// and "ccc" by 2. Counting the bytes of the sequences as width would upset these numbers. With
	// -F the cell is 6, one of which the slash uses, so the runs of spaces stay the same. The last
	// name in a row has nothing after it.
	const Case cases[] = {
	    {"one row",
	     {"c"},
	     on,
	     A + "    " + B + "   " + C + "  dddd\n",
	     "",
	     0},
	    {"-F widens the cells by one",
	     {"-F", "c"},
	     on,
	     A + "/    " + B + "/   " + C + "/  dddd\n",
	     "",
	     0},
	    {"down, then across",
	     {"c"},
	     narrow,
	     A + "    " + C + "\n" + B + "   dddd\n",
	     "",
	     0},
	    {"-x: across, then down",
	     {"-x", "c"},
	     narrow,
	     A + "    " + B + "\n" + C + "  dddd\n",
	     "",
	     0},
	    {"-m",
	     {"-m", "c"},
	     on,
	     A + ", " + B + ", " + C + ", dddd\n",
	     "",
	     0},
	    {"no colour on vt100: tabs",
	     {"c"},
	     {"TERM=vt100", "CLICOLOR=1"},
	     "a\tbb\tccc\tdddd\n",
	     "",
	     0},
	};
	// At 40 columns the four names fit in one row in either style: with spaces they need 4 cells
	// of 5, with tabs 4 cells of 8, or 32 columns.
	for (const Case &c : cases)
		check(c, t.terminal(40));
}

// Builds terminal descriptions from source into dir with tic; empty on
// success, else what went wrong.
std::string
compileterminfo(const Tree &t, const std::string &source)
{
	const std::string src = t.path("terminfo.src");
	// The unnamed stream is destroyed at the end of this statement, which flushes and closes the
	// file before tic reads it.
	std::ofstream(src) << source;
	// With -o the compiled entries go into the test's own directory and leave the user's and the
	// system's databases alone. The paths are in single quotes, so they must not contain one.
	std::string cmd = "tic -x -o '" + t.path("terminfo") + "' '" + src +
			  "' >/dev/null 2>&1";
	// This is the raw wait status: an exit code of 1 appears as 256, and the shell's 127 for a
	// command it cannot find as 32512.
	int st = system(cmd.c_str());
	if (st != 0)
		return "tic failed (status " + std::to_string(st) +
		       "); it comes with Debian's ncurses-bin package";
	return "";
}

// Descriptions that lack one capability or another, or hold a long one:
// what they have is written, what they lack is not.
TEST(Colour, MadeUpTerminals)
{
	Tree t;
	t.mkdir("d");
	t.mkdir("d/sub");
	t.file("d/plain");
	t.mkdir("terminfo");

	// The same capability is built twice, as tic's source spells it, with \E for escape, and as
	// the bytes ovik has to write. Its length is 2 + 600 * 2 + 6 = 1208 bytes, the figure given in
	// the description.
	std::string longop = "\\E[";
	std::string longopbytes = "\033[";
	for (int i = 0; i < 600; i++) {
		longop += "0;";
		longopbytes += "0;";
	}
	longop += "39;49m";
	longopbytes += "39;49m";
	// Without the compiled entries the cases below would test other things than their labels say,
	// so a failure ends the test here. None of the entries gives a number of colours; what counts
	// is which of the strings are there.
	ASSERT_EQ("", compileterminfo(
			  t, "ovik-oc|colours, oc instead of op,\n"
			     "\tsetaf=\\E[3%p1%dm, setab=\\E[4%p1%dm, "
			     "oc=\\E]104\\007, sgr0=\\E[0m, bold=\\E[1m,\n"
			     "ovik-noab|a foreground but no background,\n"
			     "\tsetaf=\\E[3%p1%dm, op=\\E[39;49m, "
			     "sgr0=\\E[0m,\n"
			     "ovik-nodefault|no default colours,\n"
			     "\tsetaf=\\E[3%p1%dm, setab=\\E[4%p1%dm, "
			     "sgr0=\\E[0m,\n"
			     "ovik-bare|colours without bold or sgr0,\n"
			     "\tsetaf=\\E[3%p1%dm, setab=\\E[4%p1%dm, "
			     "op=\\E[39;49m,\n"
			     "ovik-long|a default-colour string of 1208 "
			     "bytes,\n"
			     "\tsetaf=\\E[3%p1%dm, setab=\\E[4%p1%dm, op=" +
				 longop + ", sgr0=\\E[0m,\n"));
	// ncurses looks in this directory first. The invented ovik- names keep a system entry from
	// being found in place of one that is meant to be absent.
	const std::string ti = "TERMINFO=" + t.path("terminfo");
	const std::vector<std::string> always = {"--color=always", "d"};
	// "Eb" traced through ovik-oc: bold gives ESC[1m, foreground 4 ESC[34m and background 1
	// ESC[41m; after the name come oc and sgr0. For ovik-bare the bold start and the sgr0 end
	// simply drop out, and op alone ends the colour.
	const Case cases[] = {
	    {"oc when there is no op",
	     always,
	     {ti, "TERM=ovik-oc"},
	     "plain\n\033[34msub\033]104\a\033[0m\n",
	     "",
	     0},
	    {"bold and sgr0 through oc's terminal",
	     always,
	     {ti, "TERM=ovik-oc", "OVIKCOLORS=Eb"},
	     "plain\n\033[1m\033[34m\033[41msub\033]104\a\033[0m\n",
	     "",
	     0},
	    {"no AB: no colour, even forced",
	     always,
	     {ti, "TERM=ovik-noab"},
	     "plain\nsub\n",
	     "",
	     0},
	    {"neither op nor oc: no colour",
	     always,
	     {ti, "TERM=ovik-nodefault"},
	     "plain\nsub\n",
	     "",
	     0},
	    {"no bold, no sgr0: nothing for them",
	     always,
	     {ti, "TERM=ovik-bare", "OVIKCOLORS=Ex"},
	     "plain\n\033[34msub\033[39;49m\n",
	     "",
	     0},
	    {"a long capability is written whole",
	     always,
	     {ti, "TERM=ovik-long"},
	     "plain\n\033[34msub" + longopbytes + "\033[0m\n",
	     "",
	     0},
	    {"not in the database: ANSI",
	     always,
	     {ti, "TERM=ovik-missing"},
	     "plain\n" + ansi(";34", "sub") + "\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// What an interrupted run left: everything read from its standard output
// (and error) and how it ended.
struct Interrupted {
	std::string out;
	// After a completed run just one of these two has changed: status on a normal exit, signal on
	// death by a signal.
	int status = -1;
	int signal = 0;
	// Empty when the run went as planned. Look at it first, since the other members mean little
	// otherwise.
	std::string failure;
};

// The state letter of /proc/PID/stat, or 0.
char
procstate(pid_t pid)
{
	char path[64], buf[512];
	snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return 0;
	// One byte is kept back for the terminator that strrchr needs. The state stands near the start
	// of the line, so a cut-off tail does no harm.
	ssize_t n = read(fd, buf, sizeof buf - 1);
	close(fd);
	if (n <= 0)
		return 0;
	buf[n] = '\0';
	// The command name stands in parentheses and may itself hold spaces or a closing one, so the
	// search is for the last: "12 (ovik) S 1" gives S.
	const char *paren = strrchr(buf, ')');
	return paren != nullptr && paren[1] == ' ' ? paren[2] : 0;
}

// Runs ovik with standard output (and error) on a pseudo-terminal or a
// pipe, reads until output has begun, then stops reading until ovik is
// blocked writing, sends sig, and reads everything that follows. With
// `ignored` the signal is ignored when ovik starts.
Interrupted
interruptrun(const Tree &t, const std::vector<std::string> &args,
	     std::vector<std::string> env, bool pty, int sig, bool ignored)
{
	Interrupted r;
	// The child changes to the tree before execve, so a relative path here would be looked up from
	// there.
	const char *bin = getenv("OVIK_BINARY");
	if (bin == nullptr || *bin == '\0') {
		r.failure = "OVIK_BINARY is not set";
		return r;
	}
	// The child gets exactly this list as its environment, so the tester's own TERM or colour
	// variables cannot change the result; just the sanitizers' options are passed on.
	env.insert(env.begin(), {"TZ=UTC", "LC_ALL=C"});
	for (const char *name :
	     {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
		if (getenv(name) != nullptr)
			env.push_back(std::string(name) + "=" + getenv(name));
	std::vector<std::string> argvs = {"ovik"};
	argvs.insert(argvs.end(), args.begin(), args.end());
	// These arrays point into the strings of argvs and env, so both vectors must be complete by
	// now: a later push_back could move the strings. Doing it before the fork also spares the
	// child any allocation.
	std::vector<char *> argv, envp;
	for (std::string &a : argvs)
		argv.push_back(a.data());
	argv.push_back(nullptr);
	for (std::string &e : env)
		envp.push_back(e.data());
	envp.push_back(nullptr);

	int fd = -1, p[2] = {-1, -1};
	pid_t pid;
	if (pty) {
		struct winsize ws = {24, 80, 0, 0};
		// The child's standard input, output and error become the terminal's slave side, and fd is
		// the master the parent reads.
		pid = forkpty(&fd, nullptr, nullptr, &ws);
	} else {
		// Close-on-exec keeps the original pipe ends out of ovik; the copies that dup2 makes do
		// not inherit the flag.
		if (pipe2(p, O_CLOEXEC) != 0) {
			r.failure = std::string("pipe: ") + strerror(errno);
			return r;
		}
		pid = fork();
		fd = p[0];
	}
	if (pid < 0) {
		r.failure = std::string("fork: ") + strerror(errno);
		return r;
	}
	if (pid == 0) {
		struct termios tio;
		struct rlimit nocore = {0, 0};
		if (pty && tcgetattr(1, &tio) == 0) {
			// With output processing on, the terminal would turn each newline into a carriage
			// return and a newline, and the output would no longer match the expected listing byte
			// for byte.
			tio.c_oflag &= ~OPOST;
			tcsetattr(1, TCSANOW, &tio);
		}
		if (!pty && (dup2(p[1], 1) < 0 || dup2(1, 2) < 0))
			_exit(127);
		// The default action of SIGQUIT dumps core; the limit of zero avoids writing a core file
		// for a death the test wants.
		setrlimit(RLIMIT_CORE, &nocore);
		// An ignored signal stays ignored across execve, which is how ovik finds it so at its
		// start.
		if (ignored)
			signal(sig, SIG_IGN);
		if (chdir(t.dir.c_str()) != 0)
			_exit(127);
		execve(bin, argv.data(), envp.data());
		// _exit leaves without running the test program's exit handlers or flushing its buffered
		// output a second time.
		_exit(127);
	}
	// While the parent held a write end, read would never report the end of the output.
	if (!pty)
		close(p[1]);

	char buf[65536];
	bool reading = true;
	// One deadline covers waiting for output, waiting for the block and reading the rest; it does
	// not start again for each.
	time_t deadline = time(nullptr) + 120;
	// Waits at most wait milliseconds and does at most one read. A timeout changes nothing, so the
	// callers loop and check the deadline themselves; reading turns false once the output has
	// ended.
	auto readsome = [&](int wait) {
		struct pollfd pf = {fd, POLLIN, 0};
		if (poll(&pf, 1, wait) <= 0)
			return;
		ssize_t n = read(fd, buf, sizeof buf);
		if (n > 0)
			r.out.append(buf, (size_t)n);
		else if (n == 0 || errno != EINTR)
			reading =
			    false; // EOF, or EIO once the pty's slave is gone
	};
	// The first output shows that ovik has got past its start and into the listing; before that, a
	// sleeping state could mean something else.
	while (reading && r.out.empty() && time(nullptr) < deadline)
		readsome(1000);
	// Not reading any more, so ovik fills what lies between and then
	// waits in write(2); that is the moment to interrupt it.
	char state;
	// S is a sleeping process. Z is one that has ended but is not yet waited for, which is why its
	// /proc entry still exists and can be told apart from a slow one.
	while ((state = procstate(pid)) != 'S' && state != 'Z' &&
	       time(nullptr) < deadline)
		usleep(2000);
	if (state != 'S')
		r.failure = state == 'Z'
				? "ovik finished before it could be "
				  "interrupted: the listing is too short"
				: "ovik never blocked writing";
	// When the wait has failed there is nothing left to test, and SIGKILL makes sure that the read
	// loop and waitpid below come to an end.
	kill(pid, r.failure.empty() ? sig : SIGKILL);
	// Reading must go on before waiting for the process: the pipe or terminal is full, and ovik
	// needs room in it to write the reset.
	while (reading && time(nullptr) < deadline)
		readsome(1000);
	int st = 0;
	// Still reading here means that the deadline has passed; without the kill, waitpid could wait
	// for ever.
	if (reading)
		kill(pid, SIGKILL);
	while (waitpid(pid, &st, 0) < 0 && errno == EINTR)
		;
	close(fd);
	if (WIFEXITED(st))
		r.status = WEXITSTATUS(st);
	else if (WIFSIGNALED(st))
		r.signal = WTERMSIG(st);
	if (reading && r.failure.empty())
		r.failure = "no end of output after the time limit";
	return r;
}

// An interrupted coloured listing ends the colour it may have started, on
// the terminal and on a pipe, and the process dies of the signal; the
// bytes before the reset are exactly the start of the listing.
TEST(Colour, InterruptResetsTheTerminal)
{
	const int count = 50000;
	Tree t;
	t.mkdir("big");
	for (int i = 0; i < count; i++) {
		char name[32];
		snprintf(name, sizeof name, "big/e%05d", i);
		t.symlink("x", name);
	}

	std::string xfull, afull;
	for (int i = 0; i < count; i++) {
		char name[32];
		snprintf(name, sizeof name, "e%05d", i);
		xfull += xterm("\033[35m", name) + "\n";
		afull += ansi(";35", name) + "\n";
	}
	const struct {
		const char *label;
		bool pty;
		std::vector<std::string> args, env;
		int sig;
		bool ignored;
		const std::string &full;
		const std::string &reset;
	} cases[] = {
	    {"SIGINT on a terminal",
	     true,
	     {"-1", "big"},
	     {"TERM=xterm-256color", "CLICOLOR=1"},
	     SIGINT,
	     false,
	     xfull,
	     XTERM_END},
	    {"SIGQUIT on a terminal",
	     true,
	     {"-1", "big"},
	     {"TERM=xterm-256color", "CLICOLOR=1"},
	     SIGQUIT,
	     false,
	     xfull,
	     XTERM_END},
	    {"SIGINT on a pipe, ANSI",
	     false,
	     {"--color=always", "big"},
	     {},
	     SIGINT,
	     false,
	     afull,
	     ANSI_END},
	};
	RETURN_IF_SKIPPED();
	for (const auto &c : cases) {
		Interrupted r =
		    interruptrun(t, c.args, c.env, c.pty, c.sig, c.ignored);
		ASSERT_EQ("", r.failure) << c.label;
		EXPECT_EQ(c.sig, r.signal)
		    << c.label << ": exit status " << r.status << ", signal "
		    << r.signal;
		ASSERT_GE(r.out.size(), c.reset.size()) << c.label;
		size_t body = r.out.size() - c.reset.size();
		EXPECT_EQ(visible(c.reset), visible(r.out.substr(body)))
		    << c.label << ": the last bytes";
		EXPECT_LT(body, c.full.size())
		    << c.label << ": the listing was not cut short";
		EXPECT_TRUE(c.full.compare(0, body, r.out, 0, body) == 0)
		    << c.label << ": not the start of the listing; the last "
		    << "bytes before the reset: "
		    << visible(r.out.substr(body > 200 ? body - 200 : 0,
					    body > 200 ? 200 : body));
	}

	// A signal ignored by whoever started ovik stays ignored: the
	// listing goes on to its end.
	Interrupted r = interruptrun(t, {"-1", "big"},
				     {"TERM=xterm-256color", "CLICOLOR=1"},
				     true, SIGINT, true);
	ASSERT_EQ("", r.failure);
	EXPECT_EQ(0, r.signal);
	EXPECT_EQ(0, r.status);
	EXPECT_TRUE(r.out == xfull) << "ignored SIGINT: " << r.out.size()
				    << " bytes, expected " << xfull.size();
}

} // namespace
