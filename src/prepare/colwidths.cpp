// OVIK_COLWIDTHS: up to nine numbers separated by ':', each the narrowest
// width the user wants for one column. Malformed text is never reported;
// what was read before the first unfitting character stays in force.
#include "prepare/listing.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// Limits: a digit count of 20 or more (and any number given with a minus
// sign, which strtoul turns into a huge count) means the largest value of
// the column's type: UINT64_MAX for the unsigned columns, INT64_MAX from 19
// digits up for the signed size. Character counts stop at 1024 columns,
// which every printer can still lay out.
static constexpr uint64_t MAXCHARS = 1024;
static constexpr uint64_t UNSIGNEDDIGITS = 20;
static constexpr uint64_t SIGNEDDIGITS = 19;

// 10^n - 1 for n below 20.
static const uint64_t ninesof[UNSIGNEDDIGITS] = {
    0ULL,
    9ULL,
    99ULL,
    999ULL,
    9999ULL,
    99999ULL,
    999999ULL,
    9999999ULL,
    99999999ULL,
    999999999ULL,
    9999999999ULL,
    99999999999ULL,
    999999999999ULL,
    9999999999999ULL,
    99999999999999ULL,
    999999999999999ULL,
    9999999999999999ULL,
    99999999999999999ULL,
    999999999999999999ULL,
    9999999999999999999ULL,
};

static uint64_t
unsignedmax(uint64_t digits)
{
	return digits >= UNSIGNEDDIGITS ? UINT64_MAX : ninesof[digits];
}

static uint64_t
signedmax(uint64_t digits)
{
	return digits >= SIGNEDDIGITS ? (uint64_t)INT64_MAX : ninesof[digits];
}

static uint64_t
charcount(uint64_t n)
{
	return n > MAXCHARS ? MAXCHARS : n;
}

// The starting maximum that position i's number stands for.
static uint64_t
startingmax(int i, uint64_t n)
{
	switch (i) {
	case MIN_INODE:
	case MIN_BLOCKS:
	case MIN_LINKS:
		return unsignedmax(n);
	case MIN_SIZE:
		return signedmax(n);
	case MIN_OWNER:
	case MIN_GROUP:
	case MIN_FLAGS:
	case MIN_NAME:
		return charcount(n);
	default:
		return n;
	}
}

void
parsecolwidths(const char *text, ColumnMinima *minima)
{
	const char *p = text;

	memset(minima, 0, sizeof(*minima));
	if (p == nullptr)
		return;
	for (int i = 0; i < 9; i++) {
		char *end;
		unsigned long n;

		// An empty field leaves its column alone.
		if (*p == ':') {
			p++;
			continue;
		}
		if (*p == '\0')
			return;
		n = strtoul(p, &end, 10);
		// Without digits strtoul leaves end at p and yields 0.
		minima->value[i] = startingmax(i, n);
		p = end;
		while (isspace((unsigned char)*p))
			p++;
		if (*p != ':')
			return;
		p++;
	}
}
