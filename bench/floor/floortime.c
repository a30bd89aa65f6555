/* Local time through a cache of each UTC day's offset: the day's first and
 * last second are asked of localtime_r, and where both carry the same
 * offset, zone name and daylight flag, every time of the day is that offset
 * from UTC (tzdata has no day whose changes cancel out). Other days, and
 * times outside 1900 to 9999, go to localtime_r. Only the fields the
 * listing prints are filled. */
#define _GNU_SOURCE
#include "floor.h"

#include <string.h>

#define DAY INT64_C(86400)
#define SLOTS 2048
#define FIRST INT64_C(-2208988800)
#define LAST INT64_C(253402300799)

/* A UTC day spans at most two local days: their dates are made once. */
struct dayslot {
	int filled; /* zero in a slot never used: no page touched before */
	int64_t day;
	int64_t offset;
	int64_t firstlocal;
	int uniform;
	int year[2], mon[2], mday[2];
};

static struct dayslot slots[SLOTS];
static int ready;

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

static int64_t
floordiv(int64_t a, int64_t b)
{
	return a >= 0 ? a / b : (a - (b - 1)) / b;
}

/* The date of local day number days, into slot i of s. */
static void
dateof(int64_t days, struct dayslot *s, int i)
{
	int64_t z = days + 719468;
	int64_t era = (z >= 0 ? z : z - 146096) / 146097;
	int64_t doe = z - era * 146097;
	int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
	int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
	int64_t mp = (5 * doy + 2) / 153;
	int64_t m = mp < 10 ? mp + 3 : mp - 9;

	s->mday[i] = (int)(doy - (153 * mp + 2) / 5 + 1);
	s->mon[i] = (int)(m - 1);
	s->year[i] = (int)(yoe + era * 400 + (m <= 2) - 1900);
}

static int64_t
answeroffset(int64_t t, const struct tm *tm)
{
	int64_t days = daysfromcivil((int64_t)tm->tm_year + 1900,
				     tm->tm_mon + 1, tm->tm_mday);

	return days * DAY + tm->tm_hour * 3600 + tm->tm_min * 60 +
	       tm->tm_sec - t;
}

static void
learnday(struct dayslot *s, int64_t day)
{
	struct tm a, b;
	time_t start = (time_t)(day * DAY), end = (time_t)(day * DAY + DAY - 1);

	s->filled = 1;
	s->day = day;
	s->uniform = 0;
	if (localtime_r(&start, &a) == NULL || localtime_r(&end, &b) == NULL)
		return;
	if (a.tm_sec == 60 || b.tm_sec == 60 || a.tm_gmtoff != b.tm_gmtoff ||
	    a.tm_isdst != b.tm_isdst ||
	    (a.tm_zone != b.tm_zone &&
	     (a.tm_zone == NULL || b.tm_zone == NULL ||
	      strcmp(a.tm_zone, b.tm_zone) != 0)))
		return;
	s->offset = answeroffset(start, &a);
	if (answeroffset(end, &b) != s->offset)
		return;
	s->firstlocal = floordiv(start + s->offset, DAY);
	dateof(s->firstlocal, s, 0);
	dateof(s->firstlocal + 1, s, 1);
	s->uniform = 1;
}

int
localtimeof(int64_t t, struct tm *tm)
{
	if (!ready) {
		tzset();
		ready = 1;
	}
	if (t >= FIRST && t <= LAST) {
		int64_t day = floordiv(t, DAY);
		struct dayslot *s = &slots[(uint64_t)day % SLOTS];

		if (!s->filled || s->day != day)
			learnday(s, day);
		if (s->uniform) {
			int64_t local = t + s->offset;
			int64_t localday = floordiv(local, DAY);
			int secs = (int)(local - localday * DAY);
			int i = localday != s->firstlocal;

			tm->tm_sec = secs % 60;
			tm->tm_min = secs / 60 % 60;
			tm->tm_hour = secs / 3600;
			tm->tm_mday = s->mday[i];
			tm->tm_mon = s->mon[i];
			tm->tm_year = s->year[i];
			return 1;
		}
	}
	time_t tt = (time_t)t;
	return localtime_r(&tt, tm) != NULL;
}
