// JSON strings from any bytes, read back: the string must decode, by the
// rules of JSON, to what a standard UTF-8 decoder makes of the bytes (each
// fault one U+FFFD), carry no control character raw, and come with the
// bytes in hexadecimal exactly when they are not valid UTF-8.
#include "fuzz.h"

#include "output/jsonwrite.h"

namespace
{

void
utf8(std::string *out, uint32_t cp)
{
	if (cp < 0x80) {
		*out += char(cp);
	} else if (cp < 0x800) {
		*out += char(0xc0 | (cp >> 6));
		*out += char(0x80 | (cp & 0x3f));
	} else if (cp < 0x10000) {
		*out += char(0xe0 | (cp >> 12));
		*out += char(0x80 | ((cp >> 6) & 0x3f));
		*out += char(0x80 | (cp & 0x3f));
	} else {
		*out += char(0xf0 | (cp >> 18));
		*out += char(0x80 | ((cp >> 12) & 0x3f));
		*out += char(0x80 | ((cp >> 6) & 0x3f));
		*out += char(0x80 | (cp & 0x3f));
	}
}

// The decoder of the WHATWG Encoding Standard, replacement mode.
std::string
decoded(const std::string &in, bool *faults)
{
	std::string out;
	uint32_t cp = 0;
	int needed = 0, seen = 0;
	unsigned lower = 0x80, upper = 0xbf;

	*faults = false;
	for (size_t i = 0; i < in.size(); i++) {
		unsigned b = (unsigned char)in[i];

		if (needed == 0) {
			if (b <= 0x7f) {
				out += char(b);
			} else if (b >= 0xc2 && b <= 0xdf) {
				needed = 1;
				cp = b & 0x1f;
			} else if (b >= 0xe0 && b <= 0xef) {
				if (b == 0xe0)
					lower = 0xa0;
				if (b == 0xed)
					upper = 0x9f;
				needed = 2;
				cp = b & 0xf;
			} else if (b >= 0xf0 && b <= 0xf4) {
				if (b == 0xf0)
					lower = 0x90;
				if (b == 0xf4)
					upper = 0x8f;
				needed = 3;
				cp = b & 0x7;
			} else {
				utf8(&out, 0xfffd);
				*faults = true;
			}
			continue;
		}
		if (b < lower || b > upper) {
			cp = 0;
			needed = seen = 0;
			lower = 0x80;
			upper = 0xbf;
			utf8(&out, 0xfffd);
			*faults = true;
			i--;
			continue;
		}
		lower = 0x80;
		upper = 0xbf;
		cp = (cp << 6) | (b & 0x3f);
		if (++seen == needed) {
			utf8(&out, cp);
			cp = 0;
			needed = seen = 0;
		}
	}
	if (needed != 0) {
		utf8(&out, 0xfffd);
		*faults = true;
	}
	return out;
}

int
hexvalue(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	return -1;
}

// The JSON string starting at text[*i] (its opening quote), decoded.
std::string
jsonstring(const std::string &text, size_t *i)
{
	std::string out;

	FUZZ_CHECK(text[*i] == '"', "no string at %zu", *i);
	for (size_t j = *i + 1; j < text.size(); j++) {
		unsigned char c = (unsigned char)text[j];

		FUZZ_CHECK(c >= 0x20 && c != 0x7f, "raw control 0x%02x", c);
		if (c == '"') {
			*i = j + 1;
			return out;
		}
		if (c != '\\') {
			out += char(c);
			continue;
		}
		FUZZ_CHECK(j + 1 < text.size(), "a lone backslash");
		char e = text[++j];
		switch (e) {
		case '"':
		case '\\':
		case '/':
			out += e;
			break;
		case 'n':
			out += '\n';
			break;
		case 't':
			out += '\t';
			break;
		case 'r':
			out += '\r';
			break;
		case 'b':
			out += '\b';
			break;
		case 'f':
			out += '\f';
			break;
		case 'u': {
			FUZZ_CHECK(j + 4 < text.size(), "a cut \\u escape");
			uint32_t cp = 0;
			for (int k = 1; k <= 4; k++) {
				char h = text[j + k];
				int v = hexvalue(h >= 'A' && h <= 'F' ? char(h + 32) : h);
				FUZZ_CHECK(v >= 0, "a bad \\u escape");
				cp = cp * 16 + uint32_t(v);
			}
			j += 4;
			// Beyond U+FFFF: a high and a low surrogate, in turn.
			if (cp >= 0xd800 && cp <= 0xdbff) {
				FUZZ_CHECK(j + 6 < text.size() &&
					       text[j + 1] == '\\' &&
					       text[j + 2] == 'u',
					   "a lone high surrogate");
				uint32_t lo = 0;
				for (int k = 3; k <= 6; k++) {
					int v = hexvalue(text[j + k]);
					FUZZ_CHECK(v >= 0, "a bad \\u escape");
					lo = lo * 16 + uint32_t(v);
				}
				FUZZ_CHECK(lo >= 0xdc00 && lo <= 0xdfff,
					   "a high surrogate alone");
				cp = 0x10000 + ((cp - 0xd800) << 10) + (lo - 0xdc00);
				j += 6;
			}
			FUZZ_CHECK(cp < 0xd800 || cp > 0xdfff, "a surrogate escape");
			utf8(&out, cp);
			break;
		}
		default:
			FUZZ_CHECK(false, "unknown escape \\%c", e);
		}
	}
	FUZZ_CHECK(false, "an unterminated string");
	return out;
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// Small enough that everything stays in the gathering buffer.
	if (size > 1500)
		size = 1500;
	const std::string in(reinterpret_cast<const char *>(data), size);
	// One input in three as for a terminal that is not in UTF-8: the
	// same text, in ASCII.
	jsonascii = size % 3 == 1;
	const std::string text =
	    printed([&] { jsontext("k", in.data(), in.size(), true); });
	bool faults;
	const std::string want = decoded(in, &faults);

	FUZZ_CHECK(text.compare(0, 4, "\"k\":") == 0, "no key");
	size_t i = 4;
	std::string got = jsonstring(text, &i);
	FUZZ_CHECK(got == want, "decodes to something else");
	// What a terminal would act on is never raw: C1 controls and the
	// line separators are escaped too.
	for (size_t j = 0; j + 1 < text.size(); j++) {
		unsigned char a = (unsigned char)text[j], b = (unsigned char)text[j + 1];
		FUZZ_CHECK(!(a == 0xc2 && b >= 0x80 && b <= 0x9f), "a raw C1 control");
		FUZZ_CHECK(!(a == 0xe2 && b == 0x80 && j + 2 < text.size() &&
			     ((unsigned char)text[j + 2] == 0xa8 ||
			      (unsigned char)text[j + 2] == 0xa9)),
			   "a raw line separator");
	}
	if (jsonascii)
		for (char c : text)
			FUZZ_CHECK((unsigned char)c < 0x80,
				   "a byte beyond ASCII for a terminal in ASCII");
	if (!faults) {
		FUZZ_CHECK(i == text.size(), "a hex member for valid text");
		return 0;
	}
	FUZZ_CHECK(text.compare(i, 9, ",\"k_hex\":") == 0, "no hex member");
	i += 9;
	std::string hex = jsonstring(text, &i);
	FUZZ_CHECK(i == text.size(), "more after the hex member");
	FUZZ_CHECK(hex.size() == 2 * in.size(), "hex of another length");
	for (size_t j = 0; j < in.size(); j++) {
		int hi = hexvalue(hex[2 * j]), lo = hexvalue(hex[2 * j + 1]);
		FUZZ_CHECK(hi >= 0 && lo >= 0, "not lowercase hex");
		FUZZ_CHECK(char(hi * 16 + lo) == in[j], "hex byte %zu differs", j);
	}
	return 0;
}
