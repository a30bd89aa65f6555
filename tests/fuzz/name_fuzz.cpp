// Name rendering in one locale (OVIK_FUZZ_LOCALE): raw names come out as
// they went in; '?' names hold nothing the terminal would act on; escaped
// names (-b and -B) decode back to the bytes of the name, whatever the
// locale's characters look like (in GBK the second byte of a character can
// be a backslash). Every renderer's column count must be what its output
// takes and what the layouts' measure says, and the shortcut for plain
// names must print what the full path prints.
#include "fuzz.h"

#include <clocale>
#include <cwchar>
#include <cwctype>

#include "core/settings.h"
#include "output/name.h"

namespace
{

enum Mode { RAW, QMARK, OCTAL, CESC };

int
columns(wchar_t wc)
{
	int w = wcwidth(wc);
	return w < 0 ? 1 : w;
}

std::string
render(Mode mode, const std::string &name, int *count, bool withlen)
{
	settings.qmark_nonprint = mode == QMARK;
	settings.octal_escapes = mode == OCTAL;
	settings.c_escapes = mode == CESC;
	return printed([&] {
		*count = withlen ? emitnamelen(name.c_str(), name.size())
				 : emitname(name.c_str());
	});
}

// One character of rendered text at s: its length, and *wc. Rendered text
// is always valid in the locale.
size_t
nextchar(const std::string &text, size_t at, wchar_t *wc)
{
	mbstate_t state;

	memset(&state, 0, sizeof(state));
	size_t n = mbrtowc(wc, text.data() + at, text.size() - at, &state);
	FUZZ_CHECK(n != (size_t)-1 && n != (size_t)-2 && n != 0,
		   "rendered text does not decode at byte %zu", at);
	return n;
}

const char *const cletters = "\\\\\"\"a\ab\bf\fn\nr\rt\tv\v";

// The bytes an escaped rendering stands for, and in *cols the columns it
// takes.
std::string
unescape(const std::string &text, bool cesc, int *cols)
{
	std::string out;
	wchar_t wc;

	*cols = 0;
	for (size_t at = 0; at < text.size();) {
		size_t n = nextchar(text, at, &wc);

		FUZZ_CHECK(iswprint((wint_t)wc),
			   "unprintable %#x in an escaped name", (unsigned)wc);
		if (wc != L'\\') {
			FUZZ_CHECK(wc != L'"', "a bare double quote");
			out.append(text, at, n);
			*cols += columns(wc);
			at += n;
			continue;
		}
		FUZZ_CHECK(at + 1 < text.size(), "a backslash at the end");
		char c = text[at + 1];
		if (c >= '0' && c <= '3') {
			FUZZ_CHECK(at + 3 < text.size(),
				   "a short octal escape");
			int v = 0;
			for (int i = 1; i <= 3; i++) {
				char d = text[at + i];
				FUZZ_CHECK(d >= '0' && d <= '7',
					   "octal digit %#x", d);
				v = v * 8 + (d - '0');
			}
			out += (char)v;
			*cols += 4;
			at += 4;
			continue;
		}
		const char *l = nullptr;
		for (const char *p = cletters; *p != '\0'; p += 2)
			if (p[0] == c)
				l = p;
		FUZZ_CHECK(cesc && l != nullptr, "escape \\%c", c);
		out += l[1];
		*cols += 2;
		at += 2;
	}
	return out;
}

} // namespace

extern "C" int
LLVMFuzzerInitialize(int *, char ***)
{
#ifdef OVIK_FUZZ_LOCPATH
	setenv("LOCPATH", OVIK_FUZZ_LOCPATH, 1);
#endif
	if (setlocale(LC_ALL, OVIK_FUZZ_LOCALE) == nullptr) {
		fprintf(stderr, "cannot use the locale %s\n", OVIK_FUZZ_LOCALE);
		exit(1);
	}
	return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size > 2048)
		return 0;
	const std::string name = fuzztext(data, size);
	std::string texts[4];
	int counts[4];

	settings = Settings{};
	for (Mode mode : {RAW, QMARK, OCTAL, CESC}) {
		int whole = 0, bylen = 0;

		texts[mode] = render(mode, name, &whole, false);
		FUZZ_CHECK(render(mode, name, &bylen, true) == texts[mode] &&
			       bylen == whole,
			   "mode %d: the plain-name path differs", mode);
		// What the layouts measure is what the printer writes.
		int measure = -1;
		FUZZ_CHECK(printed([&] {
				   measure =
				       namewidth(name.c_str(), name.size());
			   }).empty() &&
			       measure == whole,
			   "mode %d: measured %d, wrote %d", mode, measure,
			   whole);
		counts[mode] = whole;
	}

	FUZZ_CHECK(texts[RAW] == name, "raw rendering changed the name");

	// '?' for everything the terminal would not show as a character.
	int cols = 0;
	wchar_t wc;
	for (size_t at = 0; at < texts[QMARK].size();) {
		at += nextchar(texts[QMARK], at, &wc);
		FUZZ_CHECK(iswprint((wint_t)wc), "unprintable %#x with -q",
			   (unsigned)wc);
		cols += columns(wc);
	}
	FUZZ_CHECK(cols == counts[QMARK], "-q counted %d, took %d",
		   counts[QMARK], cols);

	for (Mode mode : {OCTAL, CESC}) {
		std::string back = unescape(texts[mode], mode == CESC, &cols);
		FUZZ_CHECK(back == name, "mode %d does not decode to the name",
			   mode);
		FUZZ_CHECK(cols == counts[mode], "mode %d counted %d, took %d",
			   mode, counts[mode], cols);
	}

	return 0;
}
