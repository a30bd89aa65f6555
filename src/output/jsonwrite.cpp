// JSON strings and numbers for the JSON Lines listing. A name is mostly
// printable ASCII, which goes out in one piece; everything else is decoded
// as UTF-8 byte by byte.
#include "output/jsonwrite.h"

#include <cstring>

static const char hexdigits[] = "0123456789abcdef";

// Bytes that go out as they are: printable ASCII but the quote and the
// backslash.
static inline bool
plainbyte(unsigned char c)
{
	return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
}

static void
escapebyte(unsigned char c)
{
	char u[6] = {'\\', 'u', '0', '0', hexdigits[c >> 4], hexdigits[c & 15]};

	switch (c) {
	case '"':
		JSONLIT("\\\"");
		return;
	case '\\':
		JSONLIT("\\\\");
		return;
	case '\n':
		JSONLIT("\\n");
		return;
	case '\t':
		JSONLIT("\\t");
		return;
	case '\r':
		JSONLIT("\\r");
		return;
	default:
		outbytes(u, sizeof(u));
	}
}

bool jsonascii;

// One UTF-16 code unit as \uXXXX.
static void
escapeunit(unsigned u)
{
	char b[6] = {'\\',
		     'u',
		     hexdigits[(u >> 12) & 15],
		     hexdigits[(u >> 8) & 15],
		     hexdigits[(u >> 4) & 15],
		     hexdigits[u & 15]};

	outbytes(b, sizeof(b));
}

// The character of a valid sequence of len bytes at s, in ASCII escapes.
static void
escapesequence(const unsigned char *s, size_t len)
{
	uint32_t cp = len == 2 ? s[0] & 0x1fu
		      : len == 3 ? s[0] & 0x0fu
				 : s[0] & 0x07u;

	for (size_t k = 1; k < len; k++)
		cp = cp << 6 | (s[k] & 0x3fu);
	if (cp >= 0x10000) {
		cp -= 0x10000;
		escapeunit(0xd800 + (cp >> 10));
		escapeunit(0xdc00 + (cp & 0x3ff));
	} else {
		escapeunit(cp);
	}
}

// Length of the valid UTF-8 sequence at s (at most n bytes), or 0 with
// *bad the length of the longest start of one there (at least 1): that many
// bytes stand for one U+FFFD, as the usual decoders replace them.
static size_t
sequencelength(const unsigned char *s, size_t n, size_t *bad)
{
	unsigned char c = s[0];
	size_t len, k;
	unsigned char lo = 0x80, hi = 0xbf;

	*bad = 1;
	if (c >= 0xc2 && c <= 0xdf) {
		len = 2;
	} else if (c >= 0xe0 && c <= 0xef) {
		len = 3;
		// No overlong forms, no surrogates.
		if (c == 0xe0)
			lo = 0xa0;
		else if (c == 0xed)
			hi = 0x9f;
	} else if (c >= 0xf0 && c <= 0xf4) {
		len = 4;
		// No overlong forms, nothing above U+10FFFF.
		if (c == 0xf0)
			lo = 0x90;
		else if (c == 0xf4)
			hi = 0x8f;
	} else {
		return 0;
	}
	if (n < 2 || s[1] < lo || s[1] > hi)
		return 0;
	for (k = 2; k < len && k < n; k++)
		if (s[k] < 0x80 || s[k] > 0xbf)
			break;
	if (k == len)
		return len;
	*bad = k;
	return 0;
}

bool
jsonchars(const char *text, size_t len)
{
	const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
	bool valid = true;
	size_t i = 0;

	while (i < len) {
		size_t run = i;

		while (run < len && plainbyte(s[run]))
			run++;
		if (run > i) {
			outbytes(s + i, run - i);
			i = run;
			continue;
		}
		if (s[i] < 0x80) {
			escapebyte(s[i]);
			i++;
			continue;
		}
		size_t bad, seq = sequencelength(s + i, len - i, &bad);

		if (seq == 0) {
			if (jsonascii)
				JSONLIT("\\ufffd");
			else
				JSONLIT("\xef\xbf\xbd");
			valid = false;
			i += bad;
		} else if (seq == 2 && s[i] == 0xc2 && s[i + 1] < 0xa0) {
			// The C1 controls, escaped so that the text
			// cannot steer a terminal it is shown on.
			escapebyte(s[i + 1]);
			i += 2;
		} else if (seq == 3 && s[i] == 0xe2 && s[i + 1] == 0x80 &&
			   (s[i + 2] == 0xa8 || s[i + 2] == 0xa9)) {
			// The line and paragraph separators, escaped since
			// some readers of lines end a line at them.
			if (s[i + 2] == 0xa8)
				JSONLIT("\\u2028");
			else
				JSONLIT("\\u2029");
			i += 3;
		} else {
			if (jsonascii)
				escapesequence(s + i, seq);
			else
				outbytes(s + i, seq);
			i += seq;
		}
	}
	return valid;
}

void
jsonhex(const char *bytes, size_t len)
{
	char buf[256];
	size_t n = 0;

	for (size_t i = 0; i < len; i++) {
		unsigned char c = (unsigned char)bytes[i];

		buf[n++] = hexdigits[c >> 4];
		buf[n++] = hexdigits[c & 15];
		if (n == sizeof(buf)) {
			outbytes(buf, n);
			n = 0;
		}
	}
	outbytes(buf, n);
}

// ,"key" and the colon; the key is plain ASCII.
static void
jsonkey(const char *key, bool first)
{
	if (!first)
		outchar(',');
	outchar('"');
	outbytes(key, strlen(key));
	JSONLIT("\":");
}

static void
hexmember(const char *key, const char *a, size_t alen, const char *b,
	  size_t blen, bool slash)
{
	outchar(',');
	outchar('"');
	outbytes(key, strlen(key));
	JSONLIT("_hex\":\"");
	jsonhex(a, alen);
	if (slash)
		JSONLIT("2f");
	jsonhex(b, blen);
	outchar('"');
}

void
jsontext(const char *key, const char *text, size_t len, bool first)
{
	jsonkey(key, first);
	outchar('"');
	bool valid = jsonchars(text, len);
	outchar('"');
	if (!valid)
		hexmember(key, text, len, nullptr, 0, false);
}

void
jsonpath(const char *key, const char *dir, size_t dirlen, const char *name,
	 size_t len, bool first)
{
	bool slash = dirlen > 0 && dir[dirlen - 1] != '/';

	jsonkey(key, first);
	outchar('"');
	// The "/" between them is ASCII, so no sequence spans the two and
	// each is valid on its own or not at all.
	bool valid = jsonchars(dir, dirlen);
	if (slash)
		outchar('/');
	valid = jsonchars(name, len) && valid;
	outchar('"');
	if (!valid)
		hexmember(key, dir, dirlen, name, len, slash);
}

void
jsondecimal(uint64_t n)
{
	char buf[20], *end = buf + sizeof(buf);
	char *digits = decimalbefore(end, n);

	outbytes(digits, (size_t)(end - digits));
}

void
jsonsigneddecimal(int64_t n)
{
	char buf[21], *end = buf + sizeof(buf);
	char *digits = signeddecimalbefore(end, n);

	outbytes(digits, (size_t)(end - digits));
}

void
jsonnanoseconds(const struct timespec &t)
{
	// high * 10^9 + low with 0 <= low < 10^9, and a sign: seconds past
	// 2^63 / 10^9 do not fit in 64 bits of nanoseconds.
	int64_t sec = t.tv_sec;
	uint64_t nsec = (uint64_t)t.tv_nsec % 1000000000u;
	bool negative = sec < 0;
	uint64_t high, low;

	if (!negative) {
		high = (uint64_t)sec;
		low = nsec;
	} else if (nsec == 0) {
		high = 0 - (uint64_t)sec;
		low = 0;
	} else {
		// -(m + 1) s + n ns = -(m s + (10^9 - n) ns)
		high = 0 - (uint64_t)(sec + 1);
		low = 1000000000u - nsec;
	}
	char buf[32], *end = buf + sizeof(buf), *digits;

	// Within 64 bits, as every time of this era is: one number.
	if (high < 18446744073u) {
		uint64_t whole = high * 1000000000u + low;

		digits = decimalbefore(end, whole);
	} else {
		char *lowstart = decimalbefore(end, low);

		while (lowstart > end - 9)
			*--lowstart = '0';
		digits = decimalbefore(lowstart, high);
	}
	if (negative && (high != 0 || low != 0))
		*--digits = '-';
	outbytes(digits, (size_t)(end - digits));
}
