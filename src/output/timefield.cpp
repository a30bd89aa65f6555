// The time field of the long format and the month names it needs. What
// can be learnt once per run (the clock, the day-month order, the month
// widths and the formats with the month written in) is learnt at the first
// field that needs it.
#include "output/longformat.h"
#include "output/name.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <langinfo.h>

#include "core/settings.h"
#include "output/out.h"
#include "platform/langinfo.h"
#include "platform/largebuffer.h"
#include "platform/localtime.h"

// 182 days: the age up to which a time shows the time of day.
static constexpr int64_t recent_window = 182 * 86400;

// The built-in forms, each for month first and day first.
enum { FORM_USER, FORM_FULL, FORM_RECENT, FORM_YEAR, NFORMS };
static const char *const builtin[NFORMS][2] = {
    {nullptr, nullptr},
    {"%b %e %T %Y", "%e %b %T %Y"},
    {"%b %e %R", "%e %b %R"},
    {"%b %e  %Y", "%e %b  %Y"},
};

static constexpr size_t FORMATSIZE = 1024;
static constexpr size_t TIMESIZE = 80;

static int day_first = -1;
static int64_t current_time;
// 0: not measured; -1: some name could not be measured; else the widest.
static int64_t month_width;
static int64_t month_pad[12];

// A form's format with the month name written in, one per month, built at
// the first line that needs it and kept one after another, so that a short
// listing writes one page of them; source says which format they were made
// from, so a changed format is never served from a stale copy.
static struct {
	const char *source;
	signed char state[12]; // 0 not built, 1 built, -1 does not fit
	uint16_t at[12];       // where a built month's text begins
	size_t used;
	char text[12 * FORMATSIZE];
} rewritten[NFORMS] LARGEBUFFER;
static_assert(12 * FORMATSIZE <= UINT16_MAX, "a text's place fits at");

void
resetfields(void)
{
	day_first = -1;
	current_time = 0;
	localtime_forget();
	month_width = 0;
	memset(month_pad, 0, sizeof(month_pad));
	for (auto &r : rewritten) {
		r.source = nullptr;
		memset(r.state, 0, sizeof(r.state));
		r.used = 0;
	}
}

const char *
monthname(unsigned month)
{
	if (month > 11)
		abort();
	return nl_langinfo((nl_item)(ABMON_1 + (int)month));
}

// Display columns of text, or -1 when a character is invalid or has no
// width.
static int64_t
textwidth(const char *text)
{
	mbstate_t state;
	size_t left = strlen(text);
	int64_t width = 0;

	memset(&state, 0, sizeof(state));
	while (left > 0) {
		wchar_t wc;
		size_t n = mbrtowc(&wc, text, left < 6 ? left : 6, &state);

		if (n == (size_t)-1 || n == (size_t)-2)
			return -1;
		if (n == 0)
			break;
		int w = wcwidth(wc);
		if (w < 0)
			return -1;
		width += w;
		text += n;
		left -= n;
	}
	return width;
}

static void
measuremonths(void)
{
	int64_t widths[12];

	for (unsigned m = 0; m < 12; m++) {
		widths[m] = textwidth(monthname(m));
		if (widths[m] < 0) {
			month_width = -1;
			return;
		}
		if (widths[m] > month_width)
			month_width = widths[m];
	}
	for (unsigned m = 0; m < 12; m++)
		month_pad[m] = month_width - widths[m];
}

// Where the first month conversion (%b or %h) of format starts, or null;
// *convlen is its length. Read as strftime reads it: after '%' come flags,
// a width, one E or O, and then the conversion character, which ends the
// conversion whatever it is. So "%%b" and "%-%b" are a percent sign and a
// "b", and a flagged "%^b" is a month all the same.
static const char *
findmonth(const char *format, size_t *convlen)
{
	for (const char *s = format; *s != '\0'; s++) {
		if (*s != '%')
			continue;
		const char *c = s + 1;

		while (*c == '_' || *c == '-' || *c == '0' || *c == '^' ||
		       *c == '#')
			c++;
		while (*c >= '0' && *c <= '9')
			c++;
		if (*c == 'E' || *c == 'O')
			c++;
		if (*c == 'b' || *c == 'h') {
			*convlen = (size_t)(c + 1 - s);
			return s;
		}
		if (*c == '\0')
			break;
		s = c;
	}
	return nullptr;
}

// The pad after a month conversion with flags, a width or a modifier: what
// strftime writes for it differs from the bare name (upper case, padded to
// a width, another set of names), so its own widths over the twelve months
// decide. 0 when one of them cannot be measured.
static int64_t
conversionpad(const char *conv, size_t convlen, unsigned month)
{
	char conversion[FORMATSIZE], text[TIMESIZE];
	int64_t widths[12], widest = 0;
	struct tm tm;

	if (convlen >= sizeof(conversion))
		return 0;
	memcpy(conversion, conv, convlen);
	conversion[convlen] = '\0';
	memset(&tm, 0, sizeof(tm));
	tm.tm_mday = 1;
	tm.tm_year = 100;
	for (int m = 0; m < 12; m++) {
		tm.tm_mon = m;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
		if (strftime(text, sizeof(text), conversion, &tm) == 0)
			text[0] = '\0';
#pragma GCC diagnostic pop
		widths[m] = textwidth(text);
		if (widths[m] < 0)
			return 0;
		if (widths[m] > widest)
			widest = widths[m];
	}
	return widest - widths[month];
}

// format with its first month conversion (convlen bytes at at) followed by
// the spaces that line it up, or false when that does not fit. A bare %b or
// %h becomes the month's name, with a '%' in it kept literal; any other
// stays for strftime.
static bool
writemonth(char *out, const char *format, const char *at, size_t convlen,
	   unsigned month)
{
	bool bare = convlen == 2;
	const char *name = bare ? monthname(month) : at;
	const char *nameend = bare ? name + strlen(name) : at + convlen;
	int64_t pad = month_width <= 0 ? 0
		      : bare	       ? month_pad[month]
				       : conversionpad(at, convlen, month);
	size_t n = (size_t)(at - format);

	if (n >= FORMATSIZE)
		return false;
	memcpy(out, format, n);
	for (; name < nameend; name++) {
		if (n + 2 >= FORMATSIZE)
			return false;
		if (bare && *name == '%')
			out[n++] = '%';
		out[n++] = *name;
	}
	for (; pad > 0; pad--) {
		if (n + 1 >= FORMATSIZE)
			return false;
		out[n++] = ' ';
	}
	size_t rest = strlen(at + convlen);
	if (n + rest >= FORMATSIZE)
		return false;
	memcpy(out + n, at + convlen, rest + 1);
	return true;
}

// The format to hand to strftime for this form and month.
static const char *
monthformat(int form, const char *format, unsigned month)
{
	auto &r = rewritten[form];

	// Nearly every line is served from what an earlier one built.
	if (r.source == format && r.state[month] > 0)
		return r.text + r.at[month];
	size_t convlen = 0;
	const char *at = findmonth(format, &convlen);

	if (at == nullptr)
		return format;
	if (month_width == 0)
		measuremonths();
	// Names that all measure nothing need no padding.
	if (month_width == 0)
		return format;
	if (r.source != format) {
		r.source = format;
		memset(r.state, 0, sizeof(r.state));
		r.used = 0;
	}
	if (r.state[month] == 0) {
		// A month's text takes at most FORMATSIZE bytes: after eleven
		// there is room for the twelfth.
		char *out = r.text + r.used;

		r.state[month] =
		    writemonth(out, format, at, convlen, month) ? 1 : -1;
		if (r.state[month] > 0) {
			r.at[month] = uint16_t(r.used);
			r.used += strlen(out) + 1;
		}
	}
	// A format too long to rewrite keeps its month unpadded.
	return r.state[month] > 0 ? r.text + r.at[month] : format;
}

// The placeholder for a time the C library cannot convert: the format with
// every character but a space shown as '?'.
static void
printplaceholder(const char *format)
{
	char text[TIMESIZE];
	size_t n = 0;

	for (; format[n] != '\0' && n < TIMESIZE - 1; n++)
		text[n] = format[n] == ' ' ? ' ' : '?';
	text[n] = ' ';
	outbytes(text, n + 1);
}

static inline char *
twodigits(char *out, int n)
{
	out[0] = (char)('0' + n / 10);
	out[1] = (char)('0' + n % 10);
	return out + 2;
}

// strftime for the conversions of the built-in forms (%e, %H, %M, %S, %R,
// %T, %Y for the years 1000 to 9999, and %%), which print the same digits in
// every locale; a glibc strftime costs more than the rest of a long line.
// Returns the length of the text in out (size bytes), 0 with an empty text
// where strftime would fail for want of room, or -1 for any other
// conversion, which is strftime's to do.
static int
quickstamp(char *out, size_t size, const char *format, const struct tm *tm)
{
	char piece[16];
	size_t len = 0;

	for (const char *f = format; *f != '\0'; f++) {
		char *end = piece;

		if (*f != '%') {
			// strftime fails when the text and its NUL do not fit.
			if (len + 1 >= size) {
				out[0] = '\0';
				return 0;
			}
			out[len++] = *f;
			continue;
		}
		switch (*++f) {
		case '%':
			*end++ = '%';
			break;
		case 'e':
			if (tm->tm_mday < 1 || tm->tm_mday > 31)
				return -1;
			if (tm->tm_mday < 10) {
				*end++ = ' ';
				*end++ = (char)('0' + tm->tm_mday);
			} else {
				end = twodigits(end, tm->tm_mday);
			}
			break;
		case 'H':
		case 'M':
		case 'S':
		case 'R':
		case 'T':
			if (tm->tm_hour < 0 || tm->tm_hour > 23 ||
			    tm->tm_min < 0 || tm->tm_min > 59 ||
			    tm->tm_sec < 0 || tm->tm_sec > 60)
				return -1;
			if (*f == 'H' || *f == 'R' || *f == 'T')
				end = twodigits(end, tm->tm_hour);
			if (*f == 'R' || *f == 'T')
				*end++ = ':';
			if (*f == 'M' || *f == 'R' || *f == 'T')
				end = twodigits(end, tm->tm_min);
			if (*f == 'T')
				*end++ = ':';
			if (*f == 'S' || *f == 'T')
				end = twodigits(end, tm->tm_sec);
			break;
		case 'Y': {
			int64_t year = (int64_t)tm->tm_year + 1900;

			if (year < 1000 || year > 9999)
				return -1;
			end = twodigits(end, (int)(year / 100));
			end = twodigits(end, (int)(year % 100));
			break;
		}
		default:
			return -1;
		}
		size_t n = (size_t)(end - piece);
		if (len + n >= size) {
			out[0] = '\0';
			return 0;
		}
		for (size_t i = 0; i < n; i++)
			out[len + i] = piece[i];
		len += n;
	}
	out[len] = '\0';
	return (int)len;
}

void
printstampat(int64_t when, int64_t now)
{
	const char *format;
	int form;
	struct tm tm;
	char text[TIMESIZE];

	if (day_first < 0)
		day_first = d_md_order()[0] == 'd';
	if (settings.time_format != nullptr) {
		form = FORM_USER;
		format = settings.time_format;
	} else {
		int64_t limit =
		    settings.unix2003 ? now + 1 : now + recent_window;

		if (settings.full_time)
			form = FORM_FULL;
		else if (when > now - recent_window && when < limit)
			form = FORM_RECENT;
		else
			form = FORM_YEAR;
		format = builtin[form][day_first];
	}
	if (!localtime_of(when, &tm)) {
		printplaceholder(format);
		return;
	}
	format = monthformat(form, format, (unsigned)tm.tm_mon);
	// A text that does not fit is left empty; the field keeps its space.
	// The format is the user's own with -D, so it cannot be a literal.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
	if (quickstamp(text, sizeof(text), format, &tm) < 0 &&
	    strftime(text, sizeof(text), format, &tm) == 0)
		text[0] = '\0';
#pragma GCC diagnostic pop
	size_t len = strlen(text);

	// The text of a -D format is the user's, and what it holds reaches a
	// terminal as a name there would.
	if (form == FORM_USER && activestyle() != NAME_RAW && !plaintext(text)) {
		if (activestyle() == NAME_QMARK)
			qmarkname(text);
		else
			escapename(text);
		outchar(' ');
		return;
	}
	text[len] = ' ';
	outbytes(text, len + 1);
}

void
printstamp(int64_t when)
{
	// Every line of the run is judged against the same instant. It is
	// read from the precise clock: time() gives the seconds of the last
	// clock tick, and a file written just now may carry a stamp up to a
	// tick later than that, which would put it in the future.
	if (current_time == 0) {
		struct timespec now;

		clock_gettime(CLOCK_REALTIME, &now);
		current_time = (int64_t)now.tv_sec;
	}
	printstampat(when, current_time);
}
