// Human-readable sizes against the rule worked out in 128-bit arithmetic:
// the count as it is when it fits with its "B", else the first unit at
// which one rounded decimal below 10 or a rounded whole number fits.
#include "fuzz.h"

#include "platform/humanize.h"

namespace
{

using wide = unsigned __int128;

std::string
decimal(wide v)
{
	std::string s;
	do {
		s.insert(s.begin(), char('0' + int(v % 10)));
		v /= 10;
	} while (v != 0);
	return s;
}

// The text for number in len - 1 characters, "" when nothing fits.
std::string
reference(int64_t number, size_t len, bool thousand, bool decimals)
{
	const std::string sign = number < 0 ? "-" : "";
	const wide magnitude =
	    number < 0 ? wide(-(__int128)number) : wide(number);
	const size_t room = len - 1;
	const wide base = thousand ? 1000 : 1024;
	wide divisor = 1;

	std::string text = sign + decimal(magnitude) + "B";
	if (text.size() <= room)
		return text;
	for (const char *unit = "KMGTPE"; *unit != '\0'; unit++) {
		divisor *= base;
		// Rounded to nearest, halves up.
		const wide tenths = (magnitude * 10 + divisor / 2) / divisor;
		if (decimals && tenths < 100) {
			text = sign + decimal(tenths / 10) + "." +
			       decimal(tenths % 10) + *unit;
			if (text.size() <= room)
				return text;
		}
		text = sign +
		       decimal((2 * magnitude + divisor) / (2 * divisor)) +
		       *unit;
		if (text.size() <= room)
			return text;
	}
	return "";
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const unsigned selector = (unsigned)fuzztake(&data, &size, 1);
	int64_t number = (int64_t)fuzztake(&data, &size, 8);
	// Small shifts reach every unit and every edge between them.
	if (selector & 0x80)
		number >>= (selector & 0x3f);
	// The long format's call most of the time; other lengths and units
	// now and then.
	size_t len = 5;
	int flags = HN_DECIMAL | HN_NOSPACE | HN_B;
	if ((selector & 0x40) != 0) {
		len = 2 + (selector & 7);
		if (selector & 8)
			flags |= HN_DIVISOR_1000;
		if (selector & 0x10)
			flags &= ~HN_DECIMAL;
	}
	char buf[16];
	memset(buf, 'z', sizeof(buf));
	const int n =
	    humanize_number(buf, len, number, "", HN_AUTOSCALE, flags);
	const std::string want =
	    reference(number, len, flags & HN_DIVISOR_1000, flags & HN_DECIMAL);

	FUZZ_CHECK(memchr(buf, '\0', len) != nullptr, "no terminator in %zu",
		   len);
	const std::string got(buf);
	FUZZ_CHECK(got == want && n == (want.empty() ? -1 : (int)want.size()),
		   "%lld in %zu flags %#x: [%s] %d, want [%s]",
		   (long long)number, len, flags, got.c_str(), n, want.c_str());
	FUZZ_CHECK(buf[len] == 'z', "wrote past %zu bytes", len);
	return 0;
}
