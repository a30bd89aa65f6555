// Names with any byte: raw on a pipe, "?" with -q, C escapes with -b, octal
// with -B; multibyte characters, invalid sequences and display widths.

#include "harness.h"

#include <cstdio>

// Every byte but NUL and '/', in one name of 254 bytes.
static std::string
allbytes()
{
	std::string s;

	for (int b = 1; b < 256; b++)
		if (b != '/')
			s += (char)b;
	return s;
}

enum Render { RAW, QMARK, CESC, OCTAL };

// The expected rendering of that name in a locale where no byte above 127
// is a character on its own (C, and C.UTF-8 for this sequence): one rule
// per kind of byte.
static std::string
rendered(const std::string &name, Render how)
{
	static const char cletters[] = "a\ab\bf\fn\nr\rt\tv\v";
	std::string out;
	char buf[8];

	for (unsigned char b : name) {
		bool print = b >= 0x20 && b < 0x7f;
		if (how == RAW || (print && b != '"' && b != '\\') ||
		    (how == QMARK && print)) {
			out += (char)b;
			continue;
		}
		if (how == QMARK) {
			out += '?';
			continue;
		}
		if (how == CESC && (b == '"' || b == '\\')) {
			out += '\\';
			out += (char)b;
			continue;
		}
		const char *l = nullptr;
		for (int i = 0; how == CESC && cletters[i] != '\0'; i += 2)
			if ((unsigned char)cletters[i + 1] == b)
				l = &cletters[i];
		if (l != nullptr) {
			out += '\\';
			out += l[0];
		} else {
			snprintf(buf, sizeof buf, "\\%03o", b);
			out += buf;
		}
	}
	return out;
}

TEST(Names, EveryByte)
{
	Tree t;
	const std::string name = allbytes();
	REQUIRE_NAMES(t, name);
	t.mkdir("all");
	t.file("all/" + name);
	t.mkdir("tree");
	t.mkdir("tree/" + name);
	t.file("tree/" + name + "/f");

	// Spot checks of the rule table itself, so a slip there shows.
	EXPECT_EQ("a\\tb\\n\\\"\\\\\\001\\177\\377",
		  rendered("a\tb\n\"\\\001\177\377", CESC));
	EXPECT_EQ("a\\011b\\012\\042\\134\\001\\177\\377",
		  rendered("a\tb\n\"\\\001\177\377", OCTAL));
	EXPECT_EQ("a?b?\"\\???", rendered("a\tb\n\"\\\001\177\377", QMARK));

	// The same name as a directory, in its own header.
	for (Render how : {RAW, QMARK, CESC, OCTAL}) {
		static const char *const flag[] = {"-w", "-q", "-b", "-B"};
		const std::string r = rendered(name, how);
		check({"a header",
		       {"-R", flag[how], "tree"},
		       {},
		       r + "\n\ntree/" + r + ":\nf\n",
		       "",
		       0},
		      t.opts());
	}

	for (const char *loc : {"LC_ALL=C", "LC_ALL=C.UTF-8"}) {
		const Case cases[] = {
		    {"raw on a pipe", {"all"}, {loc}, name + "\n", "", 0},
		    {"-q",
		     {"-q", "all"},
		     {loc},
		     rendered(name, QMARK) + "\n",
		     "",
		     0},
		    {"-b",
		     {"-b", "all"},
		     {loc},
		     rendered(name, CESC) + "\n",
		     "",
		     0},
		    {"-B",
		     {"-B", "all"},
		     {loc},
		     rendered(name, OCTAL) + "\n",
		     "",
		     0},
		    {"-q then -w",
		     {"-q", "-w", "all"},
		     {loc},
		     name + "\n",
		     "",
		     0},
		    {"-q then -v",
		     {"-q", "-v", "all"},
		     {loc},
		     name + "\n",
		     "",
		     0},
		    {"-b then -v",
		     {"-b", "-v", "all"},
		     {loc},
		     rendered(name, CESC) + "\n",
		     "",
		     0},
		    {"-B then -w",
		     {"-B", "-w", "all"},
		     {loc},
		     name + "\n",
		     "",
		     0},
		};
		for (const Case &c : cases)
			check(c, t.opts());
	}
}

TEST(Names, NewlinesQuotesAndHeaders)
{
	Tree t;
	t.mkdir("nl");
	t.file("nl/a\nb");
	t.mkdir("q");
	t.file("q/q\"b\\s");
	t.mkdir("x");
	t.mkdir("x/t\tdir");
	t.file("x/t\tdir/f");

	const Case cases[] = {
	    {"a newline, raw", {"nl"}, {}, "a\nb\n", "", 0},
	    {"a newline, -q", {"-q", "nl"}, {}, "a?b\n", "", 0},
	    {"a newline, -b", {"-b", "nl"}, {}, "a\\nb\n", "", 0},
	    {"a newline, -B", {"-B", "nl"}, {}, "a\\012b\n", "", 0},
	    {"quote and backslash, raw", {"q"}, {}, "q\"b\\s\n", "", 0},
	    {"quote and backslash, -q", {"-q", "q"}, {}, "q\"b\\s\n", "", 0},
	    {"quote and backslash, -b",
	     {"-b", "q"},
	     {},
	     "q\\\"b\\\\s\n",
	     "",
	     0},
	    {"quote and backslash, -B",
	     {"-B", "q"},
	     {},
	     "q\\042b\\134s\n",
	     "",
	     0},
	    {"headers are rendered too, raw",
	     {"-R", "x"},
	     {},
	     "t\tdir\n\nx/t\tdir:\nf\n",
	     "",
	     0},
	    {"headers with -q",
	     {"-R", "-q", "x"},
	     {},
	     "t?dir\n\nx/t?dir:\nf\n",
	     "",
	     0},
	    {"headers with -b",
	     {"-R", "-b", "x"},
	     {},
	     "t\\tdir\n\nx/t\\tdir:\nf\n",
	     "",
	     0},
	    {"operand headers with -B",
	     {"-B", "x/t\tdir", "nl"},
	     {},
	     "nl:\na\\012b\n\nx/t\\011dir:\nf\n",
	     "",
	     0},
	    {"file operands are rendered",
	     {"-b", "nl/a\nb", "q/q\"b\\s"},
	     {},
	     "nl/a\\nb\nq/q\\\"b\\\\s\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

TEST(Names, Multibyte)
{
	Tree t;
	REQUIRE_NAMES(t, "a\xff", "x\xe6\x97");
	t.mkdir("u");
	t.file("u/a\xff"
	       "b");		  // an invalid byte
	t.file("u/x\xe6\x97");	  // a character cut short
	t.file("u/\xc2\x85");	  // U+0085, a control character
	t.file("u/\xc3\xa9");	  // U+00E9, printable
	t.file("u/\xe6\xbc\xa2"); // U+6F22, printable, two columns

	const std::vector<std::string> utf8 = {"LC_ALL=C.UTF-8"};
	const std::string raw = "a\xff"
				"b\nx\xe6\x97\n\xc2\x85\n\xc3\xa9\n"
				"\xe6\xbc\xa2\n";
	const Case cases[] = {
	    {"raw in C.UTF-8", {"u"}, utf8, raw, "", 0},
	    {"raw in C", {"u"}, {}, raw, "", 0},
	    // The character cut short meets the NUL within the six bytes
	    // offered: each of its bytes is invalid on its own.
	    {"-q in C.UTF-8: one ? per invalid byte or control character",
	     {"-q", "u"},
	     utf8,
	     "a?b\nx??\n?\n\xc3\xa9\n\xe6\xbc\xa2\n",
	     "",
	     0},
	    {"-b in C.UTF-8",
	     {"-b", "u"},
	     utf8,
	     "a\\377b\nx\\346\\227\n\\302\\205\n\xc3\xa9\n\xe6\xbc\xa2\n",
	     "",
	     0},
	    {"-B in C.UTF-8",
	     {"-B", "u"},
	     utf8,
	     "a\\377b\nx\\346\\227\n\\302\\205\n\xc3\xa9\n\xe6\xbc\xa2\n",
	     "",
	     0},
	    {"-q in C: every byte above 127 is one ?",
	     {"-q", "u"},
	     {},
	     "a?b\nx??\n??\n??\n???\n",
	     "",
	     0},
	    {"-b in C",
	     {"-b", "u"},
	     {},
	     "a\\377b\nx\\346\\227\n\\302\\205\n\\303\\251\n"
	     "\\346\\274\\242\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// Column widths count bytes, or the columns written where those are more
// (with -b), while the position on the line and the comma stream's wrapping
// count display columns.
TEST(Names, WidthsInColumns)
{
	Tree t;
	REQUIRE_NAMES(t, "\xff\xfe");
	t.mkdir("w");
	t.file("w/aa");
	t.file("w/\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2"); // 9 bytes, 6 columns
	t.file("w/\xef\xbd\x9a"); // U+FF5A, 3 bytes, 2 columns
	t.file("w/\xff\xfe");	  // invalid, 2 bytes

	const std::vector<std::string> utf8 = {"LC_ALL=C.UTF-8"};
	const std::string kanji = "\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2";
	const Case cases[] = {
	    {"-C: cells of 16 from 9 bytes",
	     {"-C", "w"},
	     utf8,
	     "aa\t\t" + kanji + "\t\t\xef\xbd\x9a\t\t\xff\xfe\n",
	     "",
	     0},
	    {"-C -q",
	     {"-C", "-q", "w"},
	     utf8,
	     "aa\t\t" + kanji + "\t\t\xef\xbd\x9a\t\t??\n",
	     "",
	     0},
	    {"-C -b",
	     {"-C", "-b", "w"},
	     utf8,
	     "aa\t\t" + kanji + "\t\t\xef\xbd\x9a\t\t\\377\\376\n",
	     "",
	     0},
	    {"-x",
	     {"-x", "w"},
	     utf8,
	     "aa\t\t" + kanji + "\t\t\xef\xbd\x9a\t\t\xff\xfe\n",
	     "",
	     0},
	    {"-m wraps on columns",
	     {"-m", "w"},
	     {"LC_ALL=C.UTF-8", "COLUMNS=14"},
	     "aa, " + kanji + ", \n\xef\xbd\x9a, \xff\xfe\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}
