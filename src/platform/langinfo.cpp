// The day-month order, which glibc offers only inside its date format.
#include "platform/langinfo.h"

#include <cstring>
#include <langinfo.h>

const char *
dmorderof(const char *format)
{
	for (const char *p = format; *p != '\0'; p++) {
		if (*p != '%')
			continue;
		p++;
		// glibc's flags and field width, then the E and O modifiers.
		while (*p != '\0' && strchr("_-0^#", *p) != nullptr)
			p++;
		while (*p >= '0' && *p <= '9')
			p++;
		if (*p == 'E' || *p == 'O')
			p++;
		switch (*p) {
		case '\0':
			return "md";
		case 'd':
		case 'e':
			return "dm";
		case 'm':
		case 'b':
		case 'B':
		case 'h':
		// %D is %m/%d/%y and %F is %Y-%m-%d: the month first.
		case 'D':
		case 'F':
			return "md";
		default:
			// Anything else, "%%" included, is skipped whole.
			break;
		}
	}
	return "md";
}

const char *
d_md_order(void)
{
	// Asked afresh each time, so that it follows the current LC_TIME; the
	// format is a few characters long.
	const char *format = nl_langinfo(D_FMT);

	return format != nullptr ? dmorderof(format) : "md";
}
