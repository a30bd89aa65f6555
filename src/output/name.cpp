// Name rendering: raw, with '?' for what the terminal cannot show, or with
// octal and C escapes. Each renderer decodes the name one character at a
// time in the locale's encoding, past runs of printable ASCII, and writes
// through the printers' output (out.h).
#include "output/name.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <langinfo.h>

#include "core/settings.h"
#include "output/out.h"
#include "platform/alloc.h"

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

// Columns of a printable character. A negative width would move the layout
// backwards, so a character the locale cannot measure takes one column.
static int
charwidth(wchar_t wc)
{
	int w = wcwidth(wc);

	return w < 0 ? 1 : w;
}

// Where a renderer writes: the printers' output, or a text in memory for
// names that go elsewhere (standard error, the owner and group columns).
// The renderers are written once, for either.
struct StdoutSink {
	void put(const void *bytes, size_t n) { outbytes(bytes, n); }
	void put(char c) { outchar(c); }
};

// Measuring is rendering with the bytes thrown away, so a batch's widths
// are what the printers will write, in every mode.
struct CountSink {
	void put(const void *, size_t) {}
	void put(char) {}
};

struct TextSink {
	NameText *text;

	void put(const void *bytes, size_t n)
	{
		NameText *t = text;

		if (t->len + n + 1 > t->size) {
			size_t size = t->size > 0 ? t->size : 64;

			while (size < t->len + n + 1)
				size *= 2;
			t->bytes =
			    static_cast<char *>(xrealloc(t->bytes, size));
			t->size = size;
		}
		memcpy(t->bytes + t->len, bytes, n);
		t->len += n;
		t->bytes[t->len] = '\0';
	}
	void put(char c) { put(&c, 1); }
};

template <class Sink>
static void
putoctal(Sink &out, unsigned char b)
{
	char octal[4] = {'\\', (char)('0' + (b >> 6)),
			 (char)('0' + ((b >> 3) & 7)), (char)('0' + (b & 7))};

	out.put(octal, 4);
}

// One step of decoding a name: a run of printable ASCII that needs no
// decoding, one character, an invalid byte, the incomplete rest, or the end.
enum Step { STEP_END, STEP_PLAIN, STEP_CHAR, STEP_INVALID, STEP_INCOMPLETE };

struct Decoder {
	const unsigned char *s;
	bool fast;   // printable ASCII stands for itself in this locale
	bool quotes; // plain runs stop at the double quote and the backslash
	mbstate_t state;
};

static Decoder
decoder(const char *name, bool quotes)
{
	Decoder d{};

	d.s = (const unsigned char *)name;
	d.fast = asciiinvariant();
	d.quotes = quotes;
	return d;
}

static inline bool
plainbyte(unsigned char c, bool quotes)
{
	return c >= 0x20 && c <= 0x7e && !(quotes && (c == '"' || c == '\\'));
}

// Decodes the next piece of the name into *start and *len (for
// STEP_INCOMPLETE everything up to the NUL) and, for STEP_CHAR,
// *wc. An invalid byte restarts the conversion state.
static inline Step
nextstep(Decoder *d, const unsigned char **start, size_t *len, wchar_t *wc)
{
	const unsigned char *s = d->s;
	Step step = STEP_CHAR;
	size_t n;

	if (*s == '\0')
		return STEP_END;
	if (d->fast && plainbyte(*s, d->quotes)) {
		n = 1;
		while (plainbyte(s[n], d->quotes))
			n++;
		step = STEP_PLAIN;
	} else {
		n = mbrtowc(wc, (const char *)s, CHARLIMIT, &d->state);
		if (n == 0)
			return STEP_END;
		if (n == BADSEQ) {
			memset(&d->state, 0, sizeof(d->state));
			n = 1;
			step = STEP_INVALID;
		} else if (n == SHORTSEQ) {
			n = strlen((const char *)s);
			step = STEP_INCOMPLETE;
		}
	}
	*start = s;
	*len = n;
	d->s += n;
	return step;
}

// Bytes of the leading run of printable ASCII (0x20 to 0x7e) of s; the NUL
// ends it too.
static inline size_t
plainrun(const char *s)
{
	size_t n = 0;

	while ((unsigned char)(s[n] - 0x20) < 0x5f)
		n++;
	return n;
}

// Writes the leading printable ASCII of *name where it stands for itself,
// in one piece, and moves *name past it; returns its columns. Most names
// are nothing else.
template <class Sink>
static inline int
plainprefix(Sink &out, const char **name)
{
	if (!asciiinvariant())
		return 0;
	size_t n = plainrun(*name);

	out.put(*name, n);
	*name += n;
	return (int)n;
}

// True when all len bytes of s are printable ASCII, eight at a time: a byte
// is outside 0x20-0x7e when its high bit is set, when taking 0x20 from it
// borrows, or when adding 1 sets its high bit (0x7f). A borrow or carry that
// crosses into the next byte only comes from a byte that is outside already.
static bool
allplain(const char *s, size_t len)
{
	const uint64_t ones = 0x0101010101010101ULL;
	const uint64_t highs = 0x8080808080808080ULL;
	uint64_t bad = 0;
	size_t i = 0;

	for (; i + 8 <= len; i += 8) {
		uint64_t w;

		memcpy(&w, s + i, 8);
		bad |= (w | (w - 0x20 * ones) | (w + ones)) & highs;
	}
	for (; i < len; i++)
		bad |= (uint64_t)((unsigned char)(s[i] - 0x20) >= 0x5f);
	return bad == 0;
}

template <class Sink>
static int
renderraw(Sink &out, const char *name)
{
	int count = plainprefix(out, &name);
	if (*name == '\0')
		return count;
	Decoder d = decoder(name, false);
	const unsigned char *p = nullptr;
	size_t n = 0;
	wchar_t wc = 0;

	for (;;) {
		Step step = nextstep(&d, &p, &n, &wc);

		if (step == STEP_END)
			return count;
		out.put(p, n);
		// Non-printable characters go out unchanged and take no
		// column; what does not decode takes one column a byte.
		if (step == STEP_CHAR)
			count += iswprint((wint_t)wc) ? charwidth(wc) : 0;
		else
			count += (int)n;
		if (step == STEP_INCOMPLETE)
			return count;
	}
}

template <class Sink>
static int
renderqmark(Sink &out, const char *name)
{
	int count = plainprefix(out, &name);
	if (*name == '\0')
		return count;
	Decoder d = decoder(name, false);
	const unsigned char *p = nullptr;
	size_t n = 0;
	wchar_t wc = 0;

	for (;;) {
		switch (nextstep(&d, &p, &n, &wc)) {
		case STEP_END:
			return count;
		case STEP_PLAIN:
			out.put(p, n);
			count += (int)n;
			break;
		case STEP_CHAR:
			if (iswprint((wint_t)wc)) {
				out.put(p, n);
				count += charwidth(wc);
				break;
			}
			[[fallthrough]];
		case STEP_INVALID:
			// One '?' for a whole character, however many bytes.
			out.put('?');
			count++;
			break;
		case STEP_INCOMPLETE:
			out.put('?');
			return count + 1;
		}
	}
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
template <class Sink>
static int
renderescaped(Sink &out, const char *name)
{
	Decoder d = decoder(name, true);
	const unsigned char *p = nullptr;
	size_t n = 0;
	wchar_t wc = 0;
	int count = 0;
	char letter;

	for (;;) {
		switch (nextstep(&d, &p, &n, &wc)) {
		case STEP_END:
			return count;
		case STEP_PLAIN:
			out.put(p, n);
			count += (int)n;
			break;
		case STEP_CHAR:
			if (iswprint((wint_t)wc) && wc != L'"' && wc != L'\\') {
				out.put(p, n);
				count += charwidth(wc);
				break;
			}
			if (settings.c_escapes && (letter = cescape(wc)) != 0) {
				out.put('\\');
				out.put(letter);
				count += 2;
				break;
			}
			[[fallthrough]];
		case STEP_INVALID:
		case STEP_INCOMPLETE:
			for (size_t i = 0; i < n; i++)
				putoctal(out, p[i]);
			count += 4 * (int)n;
			break;
		}
	}
}

// The renderer the options choose.
template <class Sink>
static int
renderactive(Sink &out, const char *name)
{
	if (settings.octal_escapes || settings.c_escapes)
		return renderescaped(out, name);
	if (settings.qmark_nonprint)
		return renderqmark(out, name);
	return renderraw(out, name);
}

// renderactive for a name of len bytes. The escapes write quotes and
// backslashes otherwise; the other renderers write printable ASCII as it
// is, one column a byte, which is most names.
template <class Sink>
static inline int
renderlen(Sink &out, const char *name, size_t len)
{
	if (!settings.octal_escapes && !settings.c_escapes &&
	    asciiinvariant() && allplain(name, len)) {
		out.put(name, len);
		return len > (size_t)INT32_MAX ? INT32_MAX : (int)len;
	}
	return renderactive(out, name);
}

int
emitname(const char *name)
{
	StdoutSink out;

	return renderactive(out, name);
}

int
emitnamelen(const char *name, size_t len)
{
	StdoutSink out;

	return renderlen(out, name, len);
}

int
namewidth(const char *name, size_t len)
{
	CountSink out;

	return renderlen(out, name, len);
}

// In UTF-8 a character of two columns has three or four bytes, any other
// at most one column; in C every byte is one character or one invalid
// byte. '?' stands for at least one byte. Only the escapes write more.
bool
namewidthatmostlen(void)
{
	return !settings.octal_escapes && !settings.c_escapes &&
	       asciiinvariant();
}

void
putname(const char *name, size_t len)
{
	if (!settings.octal_escapes && !settings.c_escapes &&
	    !settings.qmark_nonprint)
		outbytes(name, len);
	else
		(void)emitnamelen(name, len);
}

int
rawname(const char *name)
{
	StdoutSink out;

	return renderraw(out, name);
}

int
qmarkname(const char *name)
{
	StdoutSink out;

	return renderqmark(out, name);
}

int
escapename(const char *name)
{
	StdoutSink out;

	return renderescaped(out, name);
}

void
rendertext(const char *name, NameStyle style, NameText *text)
{
	TextSink out{text};

	text->len = 0;
	out.put("", 0);
	switch (style) {
	case NAME_RAW:
		renderraw(out, name);
		break;
	case NAME_QMARK:
		renderqmark(out, name);
		break;
	case NAME_ESCAPED:
		renderescaped(out, name);
		break;
	}
}

bool
plaintext(const char *text)
{
	return asciiinvariant() && text[plainrun(text)] == '\0';
}
