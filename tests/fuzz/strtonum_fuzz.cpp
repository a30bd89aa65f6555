// strtonum: value and error text for any text and any bounds, against a
// reading of the decimal number in 128-bit arithmetic.
#include "fuzz.h"

#include <cerrno>

#include "platform/strtonum.h"

namespace
{

using wide = __int128;

constexpr wide HUGE = wide(1) << 100;

bool
space(char c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

// The number text holds (white space, a sign, decimal digits and nothing
// after them), held at HUGE in magnitude; false when there is none.
bool
number(const char *p, wide *value)
{
	bool negative = false;
	wide n = 0;

	while (space(*p))
		p++;
	if (*p == '+' || *p == '-')
		negative = *p++ == '-';
	if (*p < '0' || *p > '9')
		return false;
	for (; *p >= '0' && *p <= '9'; p++) {
		n = n * 10 + (*p - '0');
		if (n > HUGE)
			n = HUGE;
	}
	if (*p != '\0')
		return false;
	*value = negative ? -n : n;
	return true;
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// Bounds from the first bytes, often small so that both limits are
	// met; the rest is the text.
	const uint8_t selector = (uint8_t)fuzztake(&data, &size, 1);
	long long minval = (long long)fuzztake(&data, &size, 8);
	long long maxval = (long long)fuzztake(&data, &size, 8);
	if (selector & 1)
		minval = (int8_t)minval;
	if (selector & 2)
		maxval = (int16_t)maxval;
	const std::string text = fuzztext(data, size);
	const char *errstr = "unset";

	errno = 12345;
	long long got = strtonum(text.c_str(), minval, maxval, &errstr);
	const int goterrno = errno;

	wide v = 0;
	const char *want = nullptr;
	int wanterrno = 12345;
	if (minval > maxval || !number(text.c_str(), &v)) {
		want = "invalid";
		wanterrno = EINVAL;
	} else if (v < minval) {
		want = "too small";
		wanterrno = ERANGE;
	} else if (v > maxval) {
		want = "too large";
		wanterrno = ERANGE;
	}
	if (want == nullptr) {
		FUZZ_CHECK(errstr == nullptr && wide(got) == v &&
			       goterrno == wanterrno,
			   "[%s] in [%lld, %lld]: %lld %s errno %d",
			   text.c_str(), minval, maxval, got,
			   errstr ? errstr : "(null)", goterrno);
	} else {
		FUZZ_CHECK(errstr != nullptr && strcmp(errstr, want) == 0 &&
			       got == 0 && goterrno == wanterrno,
			   "[%s] in [%lld, %lld]: %lld %s errno %d, want %s",
			   text.c_str(), minval, maxval, got,
			   errstr ? errstr : "(null)", goterrno, want);
	}
	return 0;
}
