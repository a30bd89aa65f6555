// The time field against strftime: in the C locale every month name has
// three letters, so the month padding adds nothing and the field must be
// exactly strftime's text of the format (the user's -D, or the built-in
// form the age selects) and one space.
#include "fuzz.h"

#include <clocale>
#include <ctime>

#include "core/settings.h"
#include "output/longformat.h"

namespace
{

// Arbitrary reference: 2023-11-14 22:13:20 UTC.
constexpr int64_t NOW = 1700000000;
constexpr int64_t WINDOW = 182 * 86400;

std::string
reference(const char *format, int64_t when)
{
	struct tm tm;
	time_t t = (time_t)when;
	char text[80];

	if (localtime_r(&t, &tm) == nullptr) {
		std::string shown;
		for (const char *f = format; *f != '\0' && shown.size() < 79;
		     f++)
			shown += *f == ' ' ? ' ' : '?';
		return shown + " ";
	}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
	if (strftime(text, sizeof(text), format, &tm) == 0)
		text[0] = '\0';
#pragma GCC diagnostic pop
	return std::string(text) + " ";
}

} // namespace

extern "C" int
LLVMFuzzerInitialize(int *, char ***)
{
	setenv("TZ", "UTC", 1);
	tzset();
	setlocale(LC_ALL, "C");
	return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const unsigned selector = (unsigned)fuzztake(&data, &size, 1);
	int64_t when = (int64_t)fuzztake(&data, &size, 8);
	// Mostly times near now, where the forms change; sometimes any.
	if ((selector & 0x30) != 0x30)
		when = NOW + (int32_t)when % (2 * WINDOW + 10);
	const std::string format = fuzztext(data, size);

	settings = Settings{};
	resetfields();
	settings.unix2003 = selector & 1;
	settings.full_time = (selector >> 1) & 1;
	const bool own = (selector & 4) != 0;
	if (own)
		settings.time_format = format.c_str();

	const char *want;
	if (own)
		want = format.c_str();
	else if (settings.full_time)
		want = "%b %e %T %Y";
	else if (when > NOW - WINDOW &&
		 when < (settings.unix2003 ? NOW + 1 : NOW + WINDOW))
		want = "%b %e %R";
	else
		want = "%b %e  %Y";
	// Twice: the second line comes from what the first one learnt.
	for (int i = 0; i < 2; i++) {
		const std::string got =
		    printed([&] { printstampat(when, NOW); });
		const std::string ref = reference(want, when);
		FUZZ_CHECK(got == ref, "format [%s] at %lld: [%s], want [%s]",
			   want, (long long)when, got.c_str(), ref.c_str());
	}
	return 0;
}
