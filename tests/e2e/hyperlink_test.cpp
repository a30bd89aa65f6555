// --hyperlink: when the names are linked, the URI of each (host, absolute
// path, percent-encoding) in every format, what stays outside the link
// (indicator, link target, headers, total line), colour and the escape
// modes inside it, and columns laid out exactly as without it.

#include "harness.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{

const std::string END = "\033]8;;\033\\";

// shown, linked to the absolute path.
std::string
linked(const std::string &path, const std::string &shown)
{
	return "\033]8;;file://" + urihost() + uriencode(path, true) + "\033\\" +
	       shown + END;
}

// The output without its OSC 8 sequences.
std::string
strip(const std::string &s)
{
	std::string out;
	size_t i = 0;

	while (i < s.size()) {
		size_t at = s.find("\033]8;", i);

		if (at == std::string::npos) {
			out += s.substr(i);
			break;
		}
		out += s.substr(i, at - i);
		size_t end = s.find("\033\\", at);
		if (end == std::string::npos)
			return out + "<unterminated link>";
		i = end + 2;
	}
	return out;
}

// A directory, a plain file, an executable and a symbolic link.
void
basic(Tree &t)
{
	t.mkdir("d");
	t.file("d/a");
	t.file("d/bb", 0, 0755);
	t.symlink("a", "d/ln");
	t.mkdir("d/sub");
	t.file("d/sub/x");
}

} // namespace

// always, auto and never and their other spellings, on a terminal and on a
// pipe; the last option wins; values that are none of them.
TEST(Hyperlink, WhenNamesAreLinked)
{
	Tree t;
	t.mkdir("d");
	t.file("d/f");
	const std::string R = realdir(t);
	ASSERT_FALSE(R.empty());
	const std::string on = linked(R + "/d/f", "f") + "\n", off = "f\n";

	const struct {
		const char *label;
		std::vector<std::string> args;
		std::string pty, pipe;
	} cases[] = {
	    {"no value", {"--hyperlink"}, on, on},
	    {"always", {"--hyperlink=always"}, on, on},
	    {"yes", {"--hyperlink=yes"}, on, on},
	    {"force", {"--hyperlink=force"}, on, on},
	    {"auto", {"--hyperlink=auto"}, on, off},
	    {"tty", {"--hyperlink=tty"}, on, off},
	    {"if-tty", {"--hyperlink=if-tty"}, on, off},
	    {"never", {"--hyperlink=never"}, off, off},
	    {"no", {"--hyperlink=no"}, off, off},
	    {"none", {"--hyperlink=none"}, off, off},
	    {"not asked for", {}, off, off},
	    {"never after always", {"--hyperlink", "--hyperlink=never"}, off, off},
	    {"always after never", {"--hyperlink=never", "--hyperlink"}, on, on},
	};
	for (const auto &c : cases) {
		std::vector<std::string> args = c.args;
		args.push_back("d");
		check({(std::string(c.label) + ", terminal").c_str(), args, {},
		       c.pty, "", 0},
		      t.terminal());
		check({(std::string(c.label) + ", pipe").c_str(), args, {},
		       c.pipe, "", 0},
		      t.opts());
	}

	// JSON carries the names its own way: no sequence in it, whatever
	// the option says and wherever the output goes.
	for (const RunOptions &o : {t.opts(), t.terminal()}) {
		RunResult r = run({"--hyperlink=always", "--json", "d"}, {}, o);
		if (runbroken("--json", r))
			continue;
		EXPECT_EQ(0, r.status);
		EXPECT_NE(std::string::npos, r.out.find('f')) << visible(r.out);
		EXPECT_EQ(std::string::npos, r.out.find("\033]8;"))
		    << visible(r.out);
	}

	const std::string bad = "ovik: unsupported --hyperlink value '";
	const std::string must = "' (must be always, auto, or never)\n";
	const Case errors[] = {
	    {"sometimes",
	     {"--hyperlink=sometimes", "d"},
	     {},
	     "",
	     bad + "sometimes" + must,
	     2},
	    {"empty value", {"--hyperlink=", "d"}, {}, "", bad + must, 2},
	    {"case matters", {"--hyperlink=Always", "d"}, {}, "",
	     bad + "Always" + must, 2},
	};
	for (const Case &c : errors) {
		check(c, t.opts());
		check(c, t.terminal());
	}
}

// The short formats and the operands: the URI is the entry's absolute path,
// "." segments and repeated slashes left out, ".." kept; headers and the
// total line are not linked, the indicator follows the link.
TEST(Hyperlink, ShortFormatsAndOperands)
{
	Tree t;
	basic(t);
	const std::string R = realdir(t);
	ASSERT_FALSE(R.empty());
	auto L = [&](const std::string &name) {
		return linked(R + "/d/" + name, name);
	};
	const std::string X = linked(R + "/d/sub/x", "x");
	const std::string H = "--hyperlink";

	const Case cases[] = {
	    {"-1", {H, "-1", "d"}, {},
	     L("a") + "\n" + L("bb") + "\n" + L("ln") + "\n" + L("sub") + "\n",
	     "", 0},
	    {"-1F: the indicator outside", {H, "-1F", "d"}, {},
	     L("a") + "\n" + L("bb") + "*\n" + L("ln") + "@\n" + L("sub") +
		 "/\n",
	     "", 0},
	    {"-1p", {H, "-1p", "d"}, {},
	     L("a") + "\n" + L("bb") + "\n" + L("ln") + "\n" + L("sub") + "/\n",
	     "", 0},
	    {"-C", {H, "-C", "d"}, {},
	     L("a") + "\t" + L("bb") + "\t" + L("ln") + "\t" + L("sub") + "\n",
	     "", 0},
	    {"-x", {H, "-x", "d"}, {},
	     L("a") + "\t" + L("bb") + "\t" + L("ln") + "\t" + L("sub") + "\n",
	     "", 0},
	    {"-m", {H, "-m", "d"}, {},
	     L("a") + ", " + L("bb") + ", " + L("ln") + ", " + L("sub") + "\n",
	     "", 0},
	    {"-mF", {H, "-mF", "d"}, {},
	     L("a") + ", " + L("bb") + "*, " + L("ln") + "@, " + L("sub") +
		 "/\n",
	     "", 0},
	    {"-R: headers not linked, children below their directory",
	     {H, "-1R", "d"}, {},
	     L("a") + "\n" + L("bb") + "\n" + L("ln") + "\n" + L("sub") +
		 "\n\nd/sub:\n" + X + "\n",
	     "", 0},
	    {"-a: dot is the directory, dot-dot kept",
	     {H, "-1a", "d/sub"}, {},
	     linked(R + "/d/sub", ".") + "\n" + linked(R + "/d/sub/..", "..") +
		 "\n" + X + "\n",
	     "", 0},
	    {"no operand", {H, "-1", "-d"}, {}, linked(R, ".") + "\n", "", 0},
	    {"-d .", {H, "-d", "."}, {}, linked(R, ".") + "\n", "", 0},
	    {"-d d/.//sub/", {H, "-d", "d/.//sub/"}, {},
	     linked(R + "/d/sub", "d/.//sub/") + "\n", "", 0},
	    {"-d d/sub/../sub", {H, "-d", "d/sub/../sub"}, {},
	     linked(R + "/d/sub/../sub", "d/sub/../sub") + "\n", "", 0},
	    {"-d /", {H, "-d", "/"}, {}, linked("/", "/") + "\n", "", 0},
	    {"-d an absolute operand", {H, "-d", R + "/d/a"}, {},
	     linked(R + "/d/a", R + "/d/a") + "\n", "", 0},
	    {"./d", {H, "-1", "./d"}, {},
	     L("a") + "\n" + L("bb") + "\n" + L("ln") + "\n" + L("sub") + "\n",
	     "", 0},
	    {"d/sub/../sub", {H, "-1", "d/sub/../sub"}, {},
	     linked(R + "/d/sub/../sub/x", "x") + "\n", "", 0},
	    {"d//sub/.", {H, "-1", "d//sub/."}, {}, X + "\n", "", 0},
	    {"an absolute directory", {H, "-1", R + "/d/sub"}, {}, X + "\n", "",
	     0},
	    {"a file operand and a directory", {H, "-1", "d/sub", "d/a"}, {},
	     linked(R + "/d/a", "d/a") + "\n\nd/sub:\n" + X + "\n", "", 0},
	    {"-1s: the total line not linked", {H, "-1s", "d/sub"}, {},
	     "total 0\n0 " + X + "\n", "", 0},
	};
	for (const Case &c : cases) {
		check(c, t.terminal());
		check(c, t.opts());
	}
}

// The long format: the name linked, the link target and the total line not;
// the line is otherwise the one printed without links.
TEST(Hyperlink, LongFormat)
{
	Tree t;
	basic(t);
	const std::string R = realdir(t);
	ASSERT_FALSE(R.empty());

	for (const std::vector<std::string> &args :
	     std::vector<std::vector<std::string>>{
		 {"-l", "d"}, {"-lF", "d"}, {"-li", "d"}, {"-lR", "d"}}) {
		RunResult plain = run(args, {}, t.opts());
		if (runbroken("without links", plain))
			continue;
		ASSERT_EQ(0, plain.status);
		// Each name ends its line, or comes before " -> ".
		std::string want, line;
		std::string dir = R + "/d/";
		for (size_t i = 0; i < plain.out.size(); i++) {
			if (plain.out[i] != '\n') {
				line += plain.out[i];
				continue;
			}
			if (line.size() > 1 && line.back() == ':')
				dir = R + "/" + line.substr(0, line.size() - 1) +
				      "/";
			for (const char *name : {"ln@ -> a", "ln -> a", "a", "bb*",
						 "bb", "sub/", "sub", "x"}) {
				std::string n = name;
				if (line.size() <= n.size() ||
				    line.compare(line.size() - n.size() - 1,
						 std::string::npos, " " + n) != 0)
					continue;
				size_t len = n.find_first_of("*@/ ");
				std::string base = n.substr(0, len);
				line = line.substr(0, line.size() - n.size()) +
				       linked(dir + base, base) +
				       (len == std::string::npos ? ""
								 : n.substr(len));
				break;
			}
			want += line + "\n";
			line.clear();
		}
		ASSERT_NE(want, plain.out);
		std::vector<std::string> linkargs = args;
		linkargs.insert(linkargs.begin(), "--hyperlink=always");
		checkresult(visible(args[0]), run(linkargs, {}, t.opts()), want,
			    "", 0);
	}
}

// Colour: the link opens before the colour and closes after its end; the
// indicator after both.
TEST(Hyperlink, Colour)
{
	Tree t;
	basic(t);
	const std::string R = realdir(t);
	ASSERT_FALSE(R.empty());
	const std::string XTERM_END = "\033[39;49m\033[0m";
	auto L = [&](const std::string &name, const std::string &shown) {
		return linked(R + "/d/" + name, shown);
	};

	const Case cases[] = {
	    {"-1F",
	     {"--color=always", "--hyperlink", "-1F", "d"},
	     {"TERM=xterm-256color"},
	     L("a", "a") + "\n" + L("bb", "\033[31mbb" + XTERM_END) + "*\n" +
		 L("ln", "\033[35mln" + XTERM_END) + "@\n" +
		 L("sub", "\033[34msub" + XTERM_END) + "/\n",
	     "", 0},
	    {"-C: padded with spaces as without links",
	     {"--color=always", "--hyperlink", "-C", "d"},
	     {"TERM=xterm-256color"},
	     L("a", "a") + "   " + L("bb", "\033[31mbb" + XTERM_END) + "  " +
		 L("ln", "\033[35mln" + XTERM_END) + "  " +
		 L("sub", "\033[34msub" + XTERM_END) + "\n",
	     "", 0},
	};
	for (const Case &c : cases)
		check(c, t.terminal());
}

// Names that need encoding, in every escape mode: the URI from the raw
// bytes, the name between as the mode renders it.
TEST(Hyperlink, EscapeModes)
{
	Tree t;
	REQUIRE_NAMES(t, "x\xff", "e\033n\nl");
	t.mkdir("n");
	for (const char *name :
	     {"a b", "p%#?", "e\xc3\xa9", "x\xff", "e\033n\nl", "q&=+",
	      "@[`{:", "u-_.~"})
		t.file(std::string("n/") + name);
	const std::string R = realdir(t);
	ASSERT_FALSE(R.empty());

	// In byte order (C.UTF-8): the raw name and how -q, -b, -B show it.
	struct Name {
		std::string raw, q, b, B;
	};
	const Name names[] = {
	    {"@[`{:", "@[`{:", "@[`{:", "@[`{:"},
	    {"a b", "a b", "a b", "a b"},
	    {"e\033n\nl", "e?n?l", "e\\033n\\nl", "e\\033n\\012l"},
	    {"e\xc3\xa9", "e\xc3\xa9", "e\xc3\xa9", "e\xc3\xa9"},
	    {"p%#?", "p%#?", "p%#?", "p%#?"},
	    {"q&=+", "q&=+", "q&=+", "q&=+"},
	    {"u-_.~", "u-_.~", "u-_.~", "u-_.~"},
	    {"x\xff", "x?", "x\\377", "x\\377"},
	};
	auto listing = [&](std::string Name::*shown) {
		std::string s;
		for (const Name &n : names)
			s += linked(R + "/n/" + n.raw, n.*shown) + "\n";
		return s;
	};
	// The characters next to the unreserved ranges are encoded.
	ASSERT_EQ("%20%25%23%3F%1B%0A%C3%A9%FF%26%3D%2B%40%5B%60%7B%3Au-_.~",
		  uriencode(" %#?\033\n\xc3\xa9\xff&=+@[`{:u-_.~", true));

	const std::vector<std::string> utf8 = {"LC_ALL=C.UTF-8"};
	const std::string H = "--hyperlink";
	const struct {
		bool pty;
		Case c;
	} cases[] = {
	    {true, {"terminal: ?", {H, "-1", "n"}, utf8, listing(&Name::q),
		    "", 0}},
	    {false, {"-q", {H, "-1q", "n"}, utf8, listing(&Name::q), "", 0}},
	    {true, {"-b", {H, "-1b", "n"}, utf8, listing(&Name::b), "", 0}},
	    {false, {"-B", {H, "-1B", "n"}, utf8, listing(&Name::B), "", 0}},
	    {true, {"-w", {H, "-1w", "n"}, utf8, listing(&Name::raw), "", 0}},
	    {true, {"-v", {H, "-1v", "n"}, utf8, listing(&Name::raw), "", 0}},
	    {false, {"pipe: raw", {H, "-1", "n"}, utf8, listing(&Name::raw),
		     "", 0}},
	};
	for (const auto &c : cases)
		check(c.c, c.pty ? t.terminal() : t.opts());
}

// The sequences take no columns: with them taken out, every layout is the
// one printed without the option.
TEST(Hyperlink, ColumnsAsWithout)
{
	Tree t;
	REQUIRE_NAMES(t, "tab\there", "\xff\xfe");
	t.mkdir("c");
	const char *names[] = {"a",	  "bb",	      "ccc",	"a long name",
			       "tab\there", "\xff\xfe", "\\back", "quo\"te",
			       "%25",	  "x#y?z",    "dir"};
	for (const char *name : names)
		t.file(std::string("c/") + name, 100);
	for (int i = 0; i < 24; i++)
		t.file("c/n" + std::to_string(i * 37));
	t.chmod("c/bb", 0755);
	t.mkdir("c/sub");

	const std::vector<std::vector<std::string>> layouts = {
	    {"-C"},  {"-x"},  {"-m"},	 {"-Cs"},  {"-Ci"},	{"-CF"},
	    {"-xF"}, {"-mF"}, {"-mis"}, {"-Cb"},  {"-CB"},	{"-Cw"},
	    {"-xq"}, {"-mb"}, {"-Cis"}, {"-CFb"}, {"-1"},	{"-ls"},
	    {"-C", "--color=always"}, {"-x", "--color=always", "-F"},
	    {"-m", "--color=always"},
	};
	for (unsigned short cols : {40, 80, 133}) {
		for (const auto &layout : layouts) {
			std::vector<std::string> args = layout;
			args.push_back("c");
			const std::string label =
			    std::to_string(cols) + " columns " + arglabel(layout);
			const std::vector<std::string> env = {
			    "TERM=xterm-256color", "LC_ALL=C.UTF-8"};
			RunResult plain = run(args, env, t.terminal(cols));
			args.insert(args.begin(), "--hyperlink=auto");
			RunResult with = run(args, env, t.terminal(cols));
			if (runbroken(label, plain) || runbroken(label, with))
				continue;
			EXPECT_NE(plain.out, with.out) << label;
			EXPECT_EQ(visible(plain.out), visible(strip(with.out)))
			    << label;
			EXPECT_EQ(plain.status, with.status) << label;
		}
	}
}
