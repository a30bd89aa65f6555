// BLOCKSIZE: the block size and the warnings of getbsize against the rule,
// computed in 128-bit arithmetic where a count cannot overflow.
#include "fuzz.h"

#include "platform/conform.h"

namespace
{

using wide = __int128;

constexpr wide MINBLOCK = 512, MAXBLOCK = wide(1) << 30;
// Far above the maximum; counts are held there once they pass it.
constexpr wide HUGE = wide(1) << 64;

bool
space(char c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

// The size BLOCKSIZE asks for, or false when it does not follow the rule:
// white space, a sign, a decimal count and a unit letter, each optional, but
// a count or a unit there must be; a unit without a count, or with 0, is one
// of that unit.
bool
asked(const char *p, wide *size)
{
	bool negative = false;
	wide count = 0, unit = 1;
	int digits = 0;

	while (space(*p))
		p++;
	if (*p == '+' || *p == '-')
		negative = *p++ == '-';
	for (; *p >= '0' && *p <= '9'; p++, digits++) {
		count = count * 10 + (*p - '0');
		if (count > HUGE)
			count = HUGE;
	}
	switch (*p) {
	case 'k':
	case 'K':
		unit = 1024;
		p++;
		break;
	case 'm':
	case 'M':
		unit = wide(1) << 20;
		p++;
		break;
	case 'g':
	case 'G':
		unit = wide(1) << 30;
		p++;
		break;
	}
	if (*p != '\0' || (digits == 0 && unit == 1))
		return false;
	if (unit != 1 && count == 0)
		count = 1;
	*size = (negative ? -count : count) * unit;
	return true;
}

// BLOCKSIZE=text in the environment, from a buffer that only grows.
void
setblocksize(const std::string &text)
{
	static char *entry;
	static size_t cap;
	const char prefix[] = "BLOCKSIZE=";
	size_t need = sizeof(prefix) + text.size();

	if (need > cap) {
		size_t size = need > 2 * cap ? need : 2 * cap;
		char *grown = static_cast<char *>(malloc(size));
		if (grown == nullptr)
			abort();
		memcpy(grown, prefix, sizeof(prefix) - 1);
		memcpy(grown + sizeof(prefix) - 1, text.c_str(), text.size() + 1);
		putenv(grown);
		free(entry);
		entry = grown;
		cap = size;
		return;
	}
	memcpy(entry + sizeof(prefix) - 1, text.c_str(), text.size() + 1);
	putenv(entry);
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const std::string text = fuzztext(data, size);
	long blocksize = 0;
	int headerlen = 0;
	char *header = nullptr;

	// An odd-sized input leaves the variable unset. The C library keeps
	// every value setenv was ever given, so a long run would look like a
	// leak of the code under test: the variable is one buffer of this
	// target's, handed over with putenv and reused.
	if (size % 2 == 0)
		setblocksize(text);
	else
		unsetenv("BLOCKSIZE");
	const std::string warnings =
	    warned([&] { header = getbsize(&headerlen, &blocksize); });

	wide want = 512, v = 0;
	std::string wanted;
	if (size % 2 != 0 || text.empty()) {
		want = 512;
	} else if (!asked(text.c_str(), &v)) {
		wanted = warning(text + ": unknown blocksize");
	} else if (v < MINBLOCK) {
		wanted = warning("minimum blocksize is 512");
	} else if (v > MAXBLOCK) {
		wanted = warning("maximum blocksize is 1G");
		want = MAXBLOCK;
	} else {
		want = v;
	}
	FUZZ_CHECK(wide(blocksize) == want, "%ld, want %lld", blocksize,
		   (long long)want);
	FUZZ_CHECK(warnings == wanted, "warned [%s], want [%s]",
		   warnings.c_str(), wanted.c_str());
	const std::string wantheader =
	    std::to_string((long long)want) + "-blocks";
	FUZZ_CHECK(header != nullptr && header == wantheader &&
		       headerlen == (int)wantheader.size(),
		   "header [%s] %d", header ? header : "(null)", headerlen);
	return 0;
}
