// Name rendering: the bytes each renderer writes and the columns it reports,
// in a UTF-8 locale and in the C locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>

#include "capture.h"
#include "core/settings.h"
#include "output/name.h"

namespace
{

// Bytes written and columns returned by one renderer call.
struct Rendered {
	std::string bytes;
	int columns;
};

Rendered
render(int (*fn)(const char *), const char *name)
{
	Rendered r{"", -1};

	r.bytes = capturestdout([&] { r.columns = fn(name); });
	return r;
}

class NameTest : public ::testing::Test
{
      protected:
	std::string oldlocale;

	void SetUp() override
	{
		settings = Settings{};
		oldlocale = setlocale(LC_ALL, nullptr);
	}
	void TearDown() override
	{
		setlocale(LC_ALL, oldlocale.c_str());
		settings = Settings{};
	}
	void uselocale(const char *name)
	{
		ASSERT_NE(setlocale(LC_ALL, name), nullptr) << name;
	}
};

// One name through every renderer; the measure of the layouts must give
// each mode's columns and write nothing.
struct Case {
	const char *name;
	const char *raw;
	int rawcols;
	const char *qmark;
	int qmarkcols;
	const char *cesc;
	int cesccols;
	const char *octal;
	int octalcols;
};

// namewidth of name under the current settings; fails if it writes.
int
measured(const char *name)
{
	int w = -1;

	EXPECT_EQ("", capturestdout([&] { w = namewidth(name, strlen(name)); }))
	    << name;
	return w;
}

void
checkcases(const Case *cases, size_t count)
{
	for (size_t i = 0; i < count; i++) {
		const Case &c = cases[i];
		Rendered r;

		settings.c_escapes = settings.octal_escapes = 0;
		settings.qmark_nonprint = 0;
		r = render(rawname, c.name);
		EXPECT_EQ(c.raw, r.bytes) << "raw, case " << i;
		EXPECT_EQ(c.rawcols, r.columns) << "raw, case " << i;
		EXPECT_EQ(c.rawcols, measured(c.name)) << "raw, case " << i;
		settings.qmark_nonprint = 1;
		r = render(qmarkname, c.name);
		EXPECT_EQ(c.qmark, r.bytes) << "qmark, case " << i;
		EXPECT_EQ(c.qmarkcols, r.columns) << "qmark, case " << i;
		EXPECT_EQ(c.qmarkcols, measured(c.name)) << "qmark, case " << i;
		settings.qmark_nonprint = 0;
		settings.c_escapes = 1;
		r = render(escapename, c.name);
		EXPECT_EQ(c.cesc, r.bytes) << "C escapes, case " << i;
		EXPECT_EQ(c.cesccols, r.columns) << "C escapes, case " << i;
		EXPECT_EQ(c.cesccols, measured(c.name))
		    << "C escapes, case " << i;
		settings.c_escapes = 0;
		settings.octal_escapes = 1;
		r = render(escapename, c.name);
		EXPECT_EQ(c.octal, r.bytes) << "octal, case " << i;
		EXPECT_EQ(c.octalcols, r.columns) << "octal, case " << i;
		EXPECT_EQ(c.octalcols, measured(c.name)) << "octal, case " << i;
	}
}

TEST_F(NameTest, Utf8Locale)
{
	uselocale("C.UTF-8");
	const Case cases[] = {
	    // a, tab, b
	    {"a\tb", "a\tb", 2, "a?b", 3, "a\\tb", 4, "a\\011b", 6},
	    // a lone byte that is not UTF-8
	    {"\xff", "\xff", 1, "?", 1, "\\377", 4, "\\377", 4},
	    // U+4E2D, double width, three bytes
	    {"\xe4\xb8\xad", "\xe4\xb8\xad", 2, "\xe4\xb8\xad", 2,
	     "\xe4\xb8\xad", 2, "\xe4\xb8\xad", 2},
	    {"\"", "\"", 1, "\"", 1, "\\\"", 2, "\\042", 4},
	    {"\\", "\\", 1, "\\", 1, "\\\\", 2, "\\134", 4},
	    // U+2028, a three-byte non-printable character without a C
	    // escape
	    {"\xe2\x80\xa8", "\xe2\x80\xa8", 0, "?", 1, "\\342\\200\\250", 12,
	     "\\342\\200\\250", 12},
	    {"a\nb", "a\nb", 2, "a?b", 3, "a\\nb", 4, "a\\012b", 6},
	    {"", "", 0, "", 0, "", 0, "", 0},
	    {"plain name.txt", "plain name.txt", 14, "plain name.txt", 14,
	     "plain name.txt", 14, "plain name.txt", 14},
	    // DEL has no C escape
	    {"\x7f", "\x7f", 0, "?", 1, "\\177", 4, "\\177", 4},
	    // e and a combining acute accent: one column
	    {"e\xcc\x81", "e\xcc\x81", 1, "e\xcc\x81", 1, "e\xcc\x81", 1,
	     "e\xcc\x81", 1},
	    // every C escape of the table that is not printable
	    {"\a\b\f\n\r\t\v", "\a\b\f\n\r\t\v", 0, "???????", 7,
	     "\\a\\b\\f\\n\\r\\t\\v", 14, "\\007\\010\\014\\012\\015\\011\\013",
	     28},
	    // invalid bytes between characters keep the decoding going
	    {"x\xc3y\xc3\xa9z", "x\xc3y\xc3\xa9z", 5, "x?y\xc3\xa9z", 5,
	     "x\\303y\xc3\xa9z", 8, "x\\303y\xc3\xa9z", 8},
	};
	checkcases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(NameTest, CLocale)
{
	uselocale("C");
	const Case cases[] = {
	    {"a\tb", "a\tb", 2, "a?b", 3, "a\\tb", 4, "a\\011b", 6},
	    {"\xff", "\xff", 1, "?", 1, "\\377", 4, "\\377", 4},
	    // UTF-8 bytes are three invalid bytes here
	    {"\xe4\xb8\xad", "\xe4\xb8\xad", 3, "???", 3, "\\344\\270\\255", 12,
	     "\\344\\270\\255", 12},
	    {"a\"b", "a\"b", 3, "a\"b", 3, "a\\\"b", 4, "a\\042b", 6},
	    {"", "", 0, "", 0, "", 0, "", 0},
	};
	checkcases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(NameTest, EmitnamePrecedence)
{
	uselocale("C.UTF-8");
	const struct {
		int qmark, octal, cesc;
		const char *bytes;
		int columns;
	} cases[] = {
	    {0, 0, 0, "a\t\"b", 3},
	    {1, 0, 0, "a?\"b", 4},
	    {0, 1, 0, "a\\011\\042b", 10},
	    {0, 0, 1, "a\\t\\\"b", 6},
	    // the escapes win over the question marks
	    {1, 1, 0, "a\\011\\042b", 10},
	    {1, 0, 1, "a\\t\\\"b", 6},
	};
	for (const auto &c : cases) {
		settings.qmark_nonprint = c.qmark;
		settings.octal_escapes = c.octal;
		settings.c_escapes = c.cesc;
		Rendered r = render(emitname, "a\t\"b");
		EXPECT_EQ(c.bytes, r.bytes) << c.qmark << c.octal << c.cesc;
		EXPECT_EQ(c.columns, r.columns) << c.qmark << c.octal << c.cesc;
	}
}

} // namespace

namespace
{

// emitnamelen takes a shortcut for names of printable ASCII: it must write
// and count exactly what emitname does, whatever byte stands where in the
// eight-byte steps of its scan.
TEST_F(NameTest, KnownLengthWritesWhatEmitnameWrites)
{
	const unsigned char specials[] = {0x1f, 0x20, 0x7e, 0x7f, 0x80,
					  0xff, '"',  '\\', '\t', 0xc3};
	const struct {
		int qmark, octal, cesc;
	} modes[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

	for (const char *loc : {"C", "C.UTF-8"}) {
		uselocale(loc);
		for (const auto &m : modes) {
			settings.qmark_nonprint = m.qmark;
			settings.octal_escapes = m.octal;
			settings.c_escapes = m.cesc;
			std::string what = std::string(loc) + " q" +
					   std::to_string(m.qmark) + " b" +
					   std::to_string(m.octal) + " B" +
					   std::to_string(m.cesc);
			for (size_t len = 0; len <= 17; len++) {
				// Printable ASCII alone: as it is, a column a
				// byte.
				std::string plain(len, 'x');
				int cols = -1;
				std::string got = capturestdout([&] {
					cols = emitnamelen(plain.c_str(), len);
				});
				EXPECT_EQ(plain, got) << what << " " << len;
				EXPECT_EQ((int)len, cols) << what << " " << len;
				for (size_t at = 0; at < len; at++) {
					for (unsigned char b : specials) {
						std::string name = plain;
						name[at] = (char)b;
						Rendered want = render(
						    emitname, name.c_str());
						int n = -1;
						std::string out =
						    capturestdout([&] {
							    n = emitnamelen(
								name.c_str(),
								len);
						    });
						EXPECT_EQ(want.bytes, out)
						    << what << " byte " << (int)b
						    << " at " << at << " of "
						    << len;
						EXPECT_EQ(want.columns, n)
						    << what << " byte " << (int)b
						    << " at " << at << " of "
						    << len;
					}
				}
			}
		}
	}
}

// Names rendered into memory, for standard error and the owner and group
// columns, are the bytes emitname writes in the same style.
TEST_F(NameTest, RenderedTextIsWhatEmitnameWrites)
{
	const char *names[] = {
	    "plain", "", "a\tb", "\033]0;t\007\r", "\x9b\x9d", "q\"b\\s",
	    "\xc2\x9b\xc3\xa9", "\xe6\x97\xa5", "cut\xe6\x97",
	};
	const struct {
		const char *label;
		void (*set)(Settings &);
		NameStyle style;
	} styles[] = {
	    {"raw", [](Settings &) {}, NAME_RAW},
	    {"qmark", [](Settings &s) { s.qmark_nonprint = 1; }, NAME_QMARK},
	    {"octal", [](Settings &s) { s.octal_escapes = 1; }, NAME_ESCAPED},
	    {"c", [](Settings &s) { s.c_escapes = 1; }, NAME_ESCAPED},
	};
	for (const char *loc : {"C.UTF-8", "C"}) {
		uselocale(loc);
		for (const auto &st : styles) {
			settings = Settings{};
			st.set(settings);
			EXPECT_EQ(st.style, activestyle()) << st.label;
			NameText text{};
			for (const char *name : names) {
				Rendered want = render(emitname, name);
				rendertext(name, st.style, &text);
				EXPECT_EQ(want.bytes,
					  std::string(text.bytes, text.len))
				    << loc << " " << st.label << " " << name;
				EXPECT_EQ(text.len, strlen(text.bytes));
			}
			free(text.bytes);
		}
	}
}

// On a terminal standard error shows names as standard output would there:
// '?' unless -w or -v (raw) or -b or -B (escapes) came last; elsewhere the
// bytes stay. An owner name keeps one rendered copy.
TEST_F(NameTest, DiagnosticAndOwnerNames)
{
	uselocale("C.UTF-8");
	const char *name = "x\033[7m";
	const struct {
		int stderr_tty, raw_names, qmark, cesc;
		const char *shown;
	} cases[] = {
	    {0, 0, 0, 0, "x\033[7m"}, {0, 0, 1, 0, "x\033[7m"},
	    {0, 0, 0, 1, "x\033[7m"}, {1, 0, 0, 0, "x?[7m"},
	    {1, 0, 1, 0, "x?[7m"},     {1, 1, 0, 0, "x\033[7m"},
	    {1, 0, 0, 1, "x\\033[7m"}, {1, 1, 0, 1, "x\\033[7m"},
	};
	for (const auto &c : cases) {
		settings = Settings{};
		settings.stderr_tty = c.stderr_tty;
		settings.raw_names = c.raw_names;
		settings.qmark_nonprint = c.qmark;
		settings.c_escapes = c.cesc;
		EXPECT_STREQ(c.shown, diagname(name))
		    << c.stderr_tty << c.raw_names << c.qmark << c.cesc;
	}
	// A plain name is passed through as it is.
	settings = Settings{};
	settings.stderr_tty = 1;
	const char *plain = "plain";
	EXPECT_EQ(plain, diagname(plain));

	settings = Settings{};
	EXPECT_EQ(name, idname(name));
	settings.qmark_nonprint = 1;
	const char *shown = idname(name);
	EXPECT_STREQ("x?[7m", shown);
	EXPECT_EQ(shown, idname(name));
	EXPECT_EQ(plain, idname(plain));
	// Enough names to make the table grow: each keeps its copy, found by
	// its text.
	std::string many[100];
	const char *copies[100];
	for (int i = 0; i < 100; i++) {
		many[i] = "\a" + std::to_string(i);
		copies[i] = idname(many[i].c_str());
	}
	for (int i = 0; i < 100; i++) {
		EXPECT_EQ(copies[i], idname(many[i].c_str())) << i;
		EXPECT_EQ("?" + std::to_string(i), copies[i]) << i;
	}
	EXPECT_EQ(shown, idname(name));
	std::string same = name;
	EXPECT_EQ(shown, idname(same.c_str()));
}

} // namespace
