// The cached local time against localtime_r itself, field by field, over
// zones with daylight saving, odd offsets, negative DST, leap seconds and
// POSIX rules, at transitions and at times spread over the years.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/localtime.h"

namespace
{

void
settz(const char *tz)
{
	setenv("TZ", tz, 1);
	tzset();
	localtime_forget();
}

std::string
describe(const struct tm &tm)
{
	char buf[160];

	snprintf(buf, sizeof(buf), "%d-%02d-%02d %02d:%02d:%02d wday %d yday %d "
		 "dst %d gmtoff %ld zone %s", tm.tm_year + 1900, tm.tm_mon + 1,
		 tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_wday,
		 tm.tm_yday, tm.tm_isdst, tm.tm_gmtoff,
		 tm.tm_zone != nullptr ? tm.tm_zone : "(null)");
	return buf;
}

// Every time of times, twice (the second time from the cache), against
// localtime_r; the number of mismatches, each reported.
int
mismatches(const char *tz, const std::vector<int64_t> &times)
{
	int bad = 0;

	settz(tz);
	for (int round = 0; round < 2; round++)
		for (int64_t t : times) {
			struct tm want, got;
			time_t tt = (time_t)t;

			memset(&want, 0, sizeof(want));
			memset(&got, 0x5a, sizeof(got));
			bool wantok = localtime_r(&tt, &want) != nullptr;
			bool gotok = localtime_of(t, &got);
			if (wantok != gotok) {
				ADD_FAILURE() << tz << " " << t << ": success differs";
				bad++;
			} else if (wantok && describe(want) != describe(got)) {
				ADD_FAILURE() << tz << " " << t << ": want "
					      << describe(want) << ", got "
					      << describe(got);
				bad++;
			}
			if (bad > 10)
				return bad;
		}
	return bad;
}

// Every half hour of years in which many zones changed their rules (so
// every transition of those years, none being shorter than an hour), and
// times spread over 1890 to 2100 and beyond the cache's ends.
std::vector<int64_t>
sampletimes(void)
{
	std::vector<int64_t> times;
	uint64_t x = 0x9e3779b97f4a7c15u;

	for (int64_t year : {1916, 1970, 1996, 2011, 2024, 2038})
		for (int64_t t = (year - 1970) * 31556952;
		     t < (year - 1969) * 31556952; t += 1800 + (t % 7))
			times.push_back(t);
	for (int i = 0; i < 30000; i++) {
		x ^= x << 13;
		x ^= x >> 7;
		x ^= x << 17;
		// 1890 to 2100, with the seconds around each midnight favoured.
		int64_t t = -2524521600 + (int64_t)(x % 6627000000u);
		if (i % 4 == 0)
			t = t - t % 86400 + (int64_t)(x >> 40) % 3 - 1;
		times.push_back(t);
	}
	for (int64_t t : {INT64_C(-2208988801), INT64_C(-2208988800),
			  INT64_C(0), INT64_C(-1), INT64_C(253402300799),
			  INT64_C(253402300800), INT64_C(-62135596800),
			  INT64_C(1) << 40})
		times.push_back(t);
	return times;
}

bool
zoneinstalled(const char *name)
{
	struct stat st;
	std::string path = std::string("/usr/share/zoneinfo/") + name;

	return stat(path.c_str(), &st) == 0;
}

TEST(LocalTime, SameAsLocaltimeInEveryZone)
{
	static const char *const zones[] = {
	    "UTC",		  "Europe/Paris",	 "America/New_York",
	    "Australia/Lord_Howe", "Asia/Kolkata",	 "Pacific/Chatham",
	    "America/St_Johns",	  "Europe/Dublin",	 "Africa/Casablanca",
	    "Pacific/Apia",	  "America/Sao_Paulo",	 "Antarctica/Troll",
	    "Asia/Gaza",	  "Europe/Moscow",	 "Pacific/Kiritimati",
	};
	std::vector<int64_t> times = sampletimes();
	const char *saved = getenv("TZ");
	std::string restore = saved != nullptr ? saved : "";
	int skipped = 0;

	for (const char *zone : zones) {
		if (!zoneinstalled(zone)) {
			skipped++;
			continue;
		}
		EXPECT_EQ(mismatches(zone, times), 0) << zone;
	}
	// POSIX rules, no file: the rule's own transitions, a half-hour
	// offset, and a name glibc does not know (UTC under that name).
	for (const char *rule : {"EST5EDT,M3.2.0,M11.1.0", "<+0330>-3:30",
				 "NZST-12NZDT,M9.5.0,M4.1.0/3", "Nowhere/Zone"})
		EXPECT_EQ(mismatches(rule, times), 0) << rule;
	if (saved != nullptr)
		settz(restore.c_str());
	else {
		unsetenv("TZ");
		tzset();
		localtime_forget();
	}
	if (skipped == (int)(sizeof(zones) / sizeof(zones[0])))
		GTEST_SKIP() << "no time zone files in /usr/share/zoneinfo (tzdata)";
}

// In a zone that counts leap seconds the day of a leap second has second
// 60, and its seconds are not an offset away from UTC: the cache must not
// answer for it.
TEST(LocalTime, LeapSecondZones)
{
	if (!zoneinstalled("right/UTC"))
		GTEST_SKIP() << "no right/ zones installed (tzdata-legacy)";
	std::vector<int64_t> times = sampletimes();
	// Around the leap seconds at the ends of 2016 and 2008 and mid-2012.
	for (int64_t leap : {INT64_C(1483228800), INT64_C(1230768000),
			     INT64_C(1341100800)})
		for (int64_t d = -90000; d <= 90000; d += 1 + (d % 3 == 0))
			times.push_back(leap + d);
	EXPECT_EQ(mismatches("right/UTC", times), 0);
	if (zoneinstalled("right/Europe/Paris")) {
		EXPECT_EQ(mismatches("right/Europe/Paris", times), 0);
	}
	unsetenv("TZ");
	tzset();
	localtime_forget();
}

} // namespace
