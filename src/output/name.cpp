// Name rendering: raw, with '?' for what the terminal cannot show, or with
// octal and C escapes. Each renderer decodes the name one character at a
// time in the locale's encoding and writes through the buffered stdout.
#include "output/name.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <langinfo.h>

#include "front/settings.h"

// The most bytes offered to mbrtowc for one character.
static constexpr size_t CHARLIMIT = 6;

// What mbrtowc returns for an invalid and for an incomplete sequence.
static constexpr size_t BADSEQ = (size_t)-1;
static constexpr size_t SHORTSEQ = (size_t)-2;

static const struct {
	wchar_t ch;
	char letter;
} cescapes[] = {
    {L'\\', '\\'}, {L'"', '"'},	 {L'\a', 'a'}, {L'\b', 'b'}, {L'\f', 'f'},
    {L'\n', 'n'},  {L'\r', 'r'}, {L'\t', 't'}, {L'\v', 'v'},
};

// True when the printable ASCII bytes 0x20-0x7e stand for themselves, one
// column each, so runs of them can skip mbrtowc. Decided at the first name,
// which comes after start-up has set the locale.
static bool
asciiinvariant()
{
	static int known = -1;

	if (known < 0) {
		const char *codeset = nl_langinfo(CODESET);
		const char *ctype = setlocale(LC_CTYPE, nullptr);

		known = strcmp(codeset, "UTF-8") == 0 ||
			(ctype != nullptr && (strcmp(ctype, "C") == 0 ||
					      strcmp(ctype, "POSIX") == 0));
	}
	return known != 0;
}

// Length of the run of printable ASCII bytes at s, at most limit.
static size_t
asciirun(const unsigned char *s, size_t limit)
{
	const unsigned char *p = s;

	while ((size_t)(p - s) < limit && *p >= 0x20 && *p <= 0x7e)
		p++;
	return (size_t)(p - s);
}

// Columns of a printable character. A negative width would move the layout
// backwards, so a character the locale cannot measure takes one column.
static int
charwidth(wchar_t wc)
{
	int w = wcwidth(wc);

	return w < 0 ? 1 : w;
}

static void
putoctal(unsigned char b)
{
	putchar_unlocked('\\');
	putchar_unlocked('0' + (b >> 6));
	putchar_unlocked('0' + ((b >> 3) & 7));
	putchar_unlocked('0' + (b & 7));
}

int
emitname(const char *name)
{
	if (settings.octal_escapes || settings.c_escapes)
		return escapename(name);
	if (settings.qmark_nonprint)
		return qmarkname(name);
	return rawname(name);
}

int
rawname(const char *name)
{
	const unsigned char *s = (const unsigned char *)name;
	bool fast = asciiinvariant();
	mbstate_t state{};
	int count = 0;

	while (*s != '\0') {
		size_t run, n;
		wchar_t wc;

		if (fast && (run = asciirun(s, SIZE_MAX)) != 0) {
			fwrite_unlocked(s, 1, run, stdout);
			count += (int)run;
			s += run;
			continue;
		}
		n = mbrtowc(&wc, (const char *)s, CHARLIMIT, &state);
		if (n == 0)
			break;
		if (n == BADSEQ) {
			putchar_unlocked(*s);
			count++;
			s++;
			memset(&state, 0, sizeof(state));
			continue;
		}
		if (n == SHORTSEQ) {
			run = strlen((const char *)s);
			fwrite_unlocked(s, 1, run, stdout);
			return count + (int)run;
		}
		fwrite_unlocked(s, 1, n, stdout);
		// Non-printable characters go out unchanged and take no column.
		if (iswprint((wint_t)wc))
			count += charwidth(wc);
		s += n;
	}
	return count;
}

int
qmarkname(const char *name)
{
	const unsigned char *s = (const unsigned char *)name;
	bool fast = asciiinvariant();
	mbstate_t state{};
	int count = 0;

	while (*s != '\0') {
		size_t run, n;
		wchar_t wc;

		if (fast && (run = asciirun(s, SIZE_MAX)) != 0) {
			fwrite_unlocked(s, 1, run, stdout);
			count += (int)run;
			s += run;
			continue;
		}
		n = mbrtowc(&wc, (const char *)s, CHARLIMIT, &state);
		if (n == 0)
			break;
		if (n == BADSEQ) {
			putchar_unlocked('?');
			count++;
			s++;
			memset(&state, 0, sizeof(state));
			continue;
		}
		if (n == SHORTSEQ) {
			putchar_unlocked('?');
			return count + 1;
		}
		if (iswprint((wint_t)wc)) {
			fwrite_unlocked(s, 1, n, stdout);
			count += charwidth(wc);
		} else {
			putchar_unlocked('?');
			count++;
		}
		s += n;
	}
	return count;
}

// The letter of the C escape for wc, or 0 when it has none.
static char
cescape(wchar_t wc)
{
	if (wc < 0 || wc >= 256)
		return 0;
	for (const auto &e : cescapes)
		if (e.ch == wc)
			return e.letter;
	return 0;
}

// Printable ASCII other than the double quote and the backslash, which
// escapename must escape.
static size_t
plainrun(const unsigned char *s)
{
	const unsigned char *p = s;

	while (*p >= 0x20 && *p <= 0x7e && *p != '"' && *p != '\\')
		p++;
	return (size_t)(p - s);
}

int
escapename(const char *name)
{
	const unsigned char *s = (const unsigned char *)name;
	bool fast = asciiinvariant();
	mbstate_t state{};
	int count = 0;

	while (*s != '\0') {
		size_t run, n;
		wchar_t wc;
		char letter;

		if (fast && (run = plainrun(s)) != 0) {
			fwrite_unlocked(s, 1, run, stdout);
			count += (int)run;
			s += run;
			continue;
		}
		n = mbrtowc(&wc, (const char *)s, CHARLIMIT, &state);
		if (n == 0)
			break;
		if (n == BADSEQ) {
			putoctal(*s);
			count += 4;
			s++;
			memset(&state, 0, sizeof(state));
			continue;
		}
		if (n == SHORTSEQ) {
			for (; *s != '\0'; s++) {
				putoctal(*s);
				count += 4;
			}
			return count;
		}
		if (iswprint((wint_t)wc) && wc != L'"' && wc != L'\\') {
			fwrite_unlocked(s, 1, n, stdout);
			count += charwidth(wc);
		} else if (settings.c_escapes && (letter = cescape(wc)) != 0) {
			putchar_unlocked('\\');
			putchar_unlocked(letter);
			count += 2;
		} else {
			for (size_t i = 0; i < n; i++)
				putoctal(s[i]);
			count += 4 * (int)n;
		}
		s += n;
	}
	return count;
}

unsigned
escapedwidth(const char *name, int length)
{
	const unsigned char *s = (const unsigned char *)name;
	bool fast = asciiinvariant();
	mbstate_t state{};
	size_t left = length > 0 ? (size_t)length : 0;
	unsigned width = 0;

	while (left > 0 && *s != '\0') {
		size_t run, n;
		wchar_t wc;

		if (fast && (run = asciirun(s, left)) != 0) {
			width += (unsigned)run;
			s += run;
			left -= run;
			continue;
		}
		n = mbrtowc(&wc, (const char *)s, left, &state);
		if (n == 0)
			break;
		if (n == BADSEQ) {
			width += 4;
			s++;
			left--;
			memset(&state, 0, sizeof(state));
			continue;
		}
		if (n == SHORTSEQ)
			return width + 4 * (unsigned)left;
		// An estimate: one column for any printable character.
		width += iswprint((wint_t)wc) ? 1 : 4 * (unsigned)n;
		s += n;
		left -= n;
	}
	return width;
}
