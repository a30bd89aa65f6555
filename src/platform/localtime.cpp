// glibc's localtime_r searches the zone's transitions and then splits the
// seconds into a date on every call. Here each UTC day is asked of it at its
// first and last second; where both answers carry the same offset (and the
// same zone name and daylight flag), every time of that day is that offset
// away from UTC, and its date comes from plain arithmetic. A day whose ends
// differ (a transition, a leap second in a right/ zone) always goes to
// localtime_r. Two changes within one UTC day that cancel out would pass
// the check; tzdata has none (every zone's transitions from 1800 to 2200,
// as zdump lists them).
#include "platform/localtime.h"
#include "platform/largebuffer.h"

#include <cstring>

static constexpr int64_t DAY = 86400;
// The days remembered, by day number modulo the table's size: the times of
// one listing seldom span more than a few years.
static constexpr size_t SLOTS = 2048;
static_assert(SLOTS < 65536, "a record's number fits the index");
// Outside years 1900 to 9999 everything goes to localtime_r.
static constexpr int64_t FIRST = -2208988800;  // 1900-01-01 UTC
static constexpr int64_t LAST = 253402300799;  // 9999-12-31 23:59:59 UTC

// The date fields of one local day.
struct LocalDate {
	int year, mon, mday, yday, wday;
};

struct DaySlot {
	int64_t day;	// UTC day number
	int64_t offset; // local minus UTC seconds over the whole day
	int64_t firstlocal; // the local day number of the day's first second
	long gmtoff;
	const char *zone;
	int isdst;
	bool uniform; // false: the day has a change in it
	// A UTC day spans at most two local days (offsets are under a day).
	LocalDate dates[2];
};

// Each home (a day number modulo SLOTS) holds one day at a time, its record
// taken from records in the order days are first asked for: a short
// listing writes the index's page and one page of records, not a page for
// each of its days. 0 is no record; else the record's number plus one.
LARGEBUFFER static uint16_t home[SLOTS];
LARGEBUFFER static DaySlot records[SLOTS];
static size_t recordsused;
static bool ready;

void
localtime_forget(void)
{
	ready = false;
}

static void
prepare(void)
{
	tzset();
	// What was learnt under another zone is forgotten.
	if (recordsused != 0) {
		memset(home, 0, sizeof(home));
		recordsused = 0;
	}
	ready = true;
}

// The record of day's home: the day's own when it holds it, else one to
// learn it into (the home's, which the new day takes over, or a new one).
static DaySlot *
slotfor(int64_t day, bool *known)
{
	uint16_t *h = &home[(uint64_t)day % SLOTS];

	if (*h != 0) {
		DaySlot *slot = &records[*h - 1];
		*known = slot->day == day;
		return slot;
	}
	// At most one record a home: the records never run out.
	*h = uint16_t(++recordsused);
	*known = false;
	return &records[recordsused - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
static int64_t
daysfromcivil(int64_t y, int64_t m, int64_t d)
{
	y -= m <= 2;
	int64_t era = (y >= 0 ? y : y - 399) / 400;
	int64_t yoe = y - era * 400;
	int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
	int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;

	return era * 146097 + doe - 719468;
}

static bool
isleap(int64_t y)
{
	return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

static int64_t
floordiv(int64_t a, int64_t b)
{
	return a >= 0 ? a / b : (a - (b - 1)) / b;
}

// The date of a local day number, as if in UTC.
static LocalDate
dateof(int64_t days)
{
	int64_t z = days + 719468;
	int64_t era = (z >= 0 ? z : z - 146096) / 146097;
	int64_t doe = z - era * 146097;
	int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
	int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
	int64_t mp = (5 * doy + 2) / 153;
	int64_t d = doy - (153 * mp + 2) / 5 + 1;
	int64_t m = mp < 10 ? mp + 3 : mp - 9;
	int64_t y = yoe + era * 400 + (m <= 2);
	static const int before[12] = {0,   31,  59,  90,  120, 151,
				       181, 212, 243, 273, 304, 334};

	LocalDate date;

	date.mday = (int)d;
	date.mon = (int)(m - 1);
	date.year = (int)(y - 1900);
	date.yday = before[m - 1] + (int)d - 1 + (m > 2 && isleap(y));
	// 1970-01-01 was a Thursday.
	int64_t wday = (days + 4) % 7;
	date.wday = (int)(wday < 0 ? wday + 7 : wday);
	return date;
}

// Local minus UTC seconds of one answer of localtime_r, from its fields
// rather than tm_gmtoff: in a zone that counts leap seconds the two differ.
static int64_t
answeroffset(int64_t t, const struct tm *tm)
{
	int64_t days = daysfromcivil((int64_t)tm->tm_year + 1900,
				     tm->tm_mon + 1, tm->tm_mday);
	int64_t local = days * DAY + tm->tm_hour * 3600 + tm->tm_min * 60 +
			tm->tm_sec;

	return local - t;
}

static bool
sameanswer(const struct tm *a, const struct tm *b)
{
	if (a->tm_gmtoff != b->tm_gmtoff || a->tm_isdst != b->tm_isdst)
		return false;
	if (a->tm_zone == b->tm_zone)
		return true;
	return a->tm_zone != nullptr && b->tm_zone != nullptr &&
	       strcmp(a->tm_zone, b->tm_zone) == 0;
}

static void
learnday(DaySlot *slot, int64_t day)
{
	struct tm first, last;
	time_t start = (time_t)(day * DAY), end = (time_t)(day * DAY + DAY - 1);

	slot->day = day;
	slot->uniform = false;
	if (localtime_r(&start, &first) == nullptr ||
	    localtime_r(&end, &last) == nullptr)
		return;
	// A leap second shows as second 60; a day holding one is not uniform.
	if (first.tm_sec == 60 || last.tm_sec == 60 || !sameanswer(&first, &last))
		return;
	int64_t offset = answeroffset(start, &first);
	if (answeroffset(end, &last) != offset)
		return;
	slot->offset = offset;
	slot->firstlocal = floordiv(start + offset, DAY);
	slot->dates[0] = dateof(slot->firstlocal);
	slot->dates[1] = dateof(slot->firstlocal + 1);
	slot->gmtoff = first.tm_gmtoff;
	slot->zone = first.tm_zone;
	slot->isdst = first.tm_isdst;
	slot->uniform = true;
}

bool
localtime_of(int64_t t, struct tm *tm)
{
	if (!ready)
		prepare();
	if (t >= FIRST && t <= LAST) {
		int64_t day = floordiv(t, DAY);
		bool known;
		DaySlot *slot = slotfor(day, &known);

		if (!known)
			learnday(slot, day);
		if (slot->uniform) {
			int64_t local = t + slot->offset;
			int64_t localday = floordiv(local, DAY);
			int secs = (int)(local - localday * DAY);
			const LocalDate &date =
			    slot->dates[localday != slot->firstlocal];

			tm->tm_sec = secs % 60;
			tm->tm_min = secs / 60 % 60;
			tm->tm_hour = secs / 3600;
			tm->tm_mday = date.mday;
			tm->tm_mon = date.mon;
			tm->tm_year = date.year;
			tm->tm_yday = date.yday;
			tm->tm_wday = date.wday;
			tm->tm_isdst = slot->isdst;
			tm->tm_gmtoff = slot->gmtoff;
			tm->tm_zone = slot->zone;
			return true;
		}
	}
	time_t tt = (time_t)t;
	return localtime_r(&tt, tm) != nullptr;
}
