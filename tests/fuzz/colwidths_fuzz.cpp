// OVIK_COLWIDTHS: the nine minima against a model that reads each number as
// strtoul does, in 128-bit arithmetic, so that a count too large for 64 bits
// is caught by the model and not by the code under test.
#include "fuzz.h"

#include <climits>

#include "prepare/listing.h"

namespace
{

using wide = unsigned __int128;

bool
space(char c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

// strtoul's reading of p, base 10: its result and where it stopped.
unsigned long
readnumber(const char *p, const char **end)
{
	const char *s = p;
	bool negative = false;
	wide n = 0;

	*end = p;
	while (space(*s))
		s++;
	if (*s == '+' || *s == '-')
		negative = *s++ == '-';
	if (*s < '0' || *s > '9')
		return 0;
	for (; *s >= '0' && *s <= '9'; s++)
		if (n <= wide(ULONG_MAX))
			n = n * 10 + wide(*s - '0');
	*end = s;
	if (n > wide(ULONG_MAX))
		return ULONG_MAX;
	// A minus sign negates in the unsigned type.
	return negative ? (unsigned long)(0 - (unsigned long)n)
			: (unsigned long)n;
}

uint64_t
nines(uint64_t digits, uint64_t limit)
{
	wide v = 1;

	for (uint64_t i = 0; i < digits && v <= wide(limit) + 1; i++)
		v *= 10;
	return v - 1 > wide(limit) ? limit : uint64_t(v - 1);
}

uint64_t
startingmax(int i, uint64_t n)
{
	switch (i) {
	case MIN_INODE:
	case MIN_BLOCKS:
	case MIN_LINKS:
		return nines(n, UINT64_MAX);
	case MIN_SIZE:
		return nines(n, INT64_MAX);
	case MIN_OWNER:
	case MIN_GROUP:
	case MIN_FLAGS:
	case MIN_NAME:
		return n > 1024 ? 1024 : n;
	default:
		return n;
	}
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const std::string text = fuzztext(data, size);
	ColumnMinima got, want = {};

	memset(&got, 0xa5, sizeof(got));
	parsecolwidths(size == 0 ? nullptr : text.c_str(), &got);
	const char *p = text.c_str();
	for (int i = 0; i < 9 && size > 0; i++) {
		if (*p == ':') {
			p++;
			continue;
		}
		if (*p == '\0')
			break;
		const char *end;
		want.value[i] = startingmax(i, readnumber(p, &end));
		p = end;
		while (space(*p))
			p++;
		if (*p != ':')
			break;
		p++;
	}
	for (int i = 0; i < 9; i++)
		FUZZ_CHECK(got.value[i] == want.value[i],
			   "position %d: %llu, want %llu", i,
			   (unsigned long long)got.value[i],
			   (unsigned long long)want.value[i]);
	return 0;
}
