// Human-readable byte counts, in integer arithmetic so that counts near the
// 64-bit limits round as exactly as small ones.
#include "platform/humanize.h"

#include <cstdio>
#include <cstring>

// Unit letters by scale; scale 0 is the plain count.
static const char units[] = " KMGTPE";
constexpr int MAXSCALE = 6;

// Writes the text of magnitude at one scale into out (room for outsize
// bytes) and returns its length, or -1 when it needs more than room
// characters.
static int
format(char *out, size_t outsize, bool negative, uint64_t magnitude, int scale,
       const char *suffix, int flags, size_t room)
{
	const char *sign = negative ? "-" : "";
	char unit[2] = {0, 0};
	int n;

	if (scale > 0)
		unit[0] = units[scale];
	else if ((flags & HN_B) != 0)
		unit[0] = 'B';
	// A count with nothing after it has no space after it either.
	const char *sep =
	    (flags & HN_NOSPACE) != 0 || (unit[0] == '\0' && suffix[0] == '\0')
		? ""
		: " ";

	if (scale == 0) {
		n = snprintf(out, outsize, "%s%llu%s%s%s", sign,
			     (unsigned long long)magnitude, sep, unit, suffix);
		return n >= 0 && size_t(n) <= room ? n : -1;
	}

	uint64_t divisor = 1;
	uint64_t base = (flags & HN_DIVISOR_1000) != 0 ? 1000 : 1024;
	for (int i = 0; i < scale; i++)
		divisor *= base;

	// Quotient and remainder first: magnitude * 10 would overflow near
	// the top of the range, remainder * 10 + divisor / 2 cannot.
	uint64_t q = magnitude / divisor, r = magnitude % divisor;

	if ((flags & HN_DECIMAL) != 0) {
		uint64_t tenths = q * 10 + (r * 10 + divisor / 2) / divisor;

		if (tenths < 100) {
			n = snprintf(out, outsize, "%s%d.%d%s%s%s", sign,
				     int(tenths / 10), int(tenths % 10), sep,
				     unit, suffix);
			if (n >= 0 && size_t(n) <= room)
				return n;
		}
	}
	uint64_t whole = q + (r >= divisor - r ? 1 : 0);
	n = snprintf(out, outsize, "%s%llu%s%s%s", sign,
		     (unsigned long long)whole, sep, unit, suffix);
	return n >= 0 && size_t(n) <= room ? n : -1;
}

int
humanize_number(char *buf, size_t len, int64_t number, const char *suffix,
		int scale, int flags)
{
	// Longest text: sign, 20 digits, space, unit, then the suffix.
	char text[64];

	if (buf == nullptr || len == 0)
		return -1;
	if (suffix == nullptr)
		suffix = "";
	buf[0] = '\0';
	if (strlen(suffix) > sizeof(text) - 32)
		return -1;

	bool negative = number < 0;
	// Unsigned negation, so that the most negative count has a magnitude.
	uint64_t magnitude = negative ? 0 - uint64_t(number) : uint64_t(number);
	size_t room = len - 1;
	int n;

	if ((scale & (HN_AUTOSCALE | HN_GETSCALE)) != 0) {
		for (int s = 0; s <= MAXSCALE; s++) {
			n = format(text, sizeof(text), negative, magnitude, s,
				   suffix, flags, room);
			if (n < 0)
				continue;
			if ((scale & HN_GETSCALE) != 0)
				return s;
			memcpy(buf, text, size_t(n) + 1);
			return n;
		}
		return -1;
	}
	if (scale < 0 || scale > MAXSCALE)
		return -1;
	n = format(text, sizeof(text), negative, magnitude, scale, suffix,
		   flags, room);
	if (n < 0)
		return -1;
	memcpy(buf, text, size_t(n) + 1);
	return n;
}
