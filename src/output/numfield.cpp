// The number fields of the long format: counts in decimal, and sizes as
// plain, grouped or human-readable bytes, each right-aligned in its column.
#include "output/longformat.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "core/settings.h"
#include "output/out.h"
#include "platform/humanize.h"

// Right-aligns the len bytes of text, cols columns wide, in width columns;
// returns the columns written.
static int
printright(int width, const char *text, size_t len, int64_t cols)
{
	int64_t pad = (int64_t)width > cols ? (int64_t)width - cols : 0;

	if (pad > 0)
		outfill(' ', (size_t)pad);
	outbytes(text, len);
	outchar(' ');
	return (int)(pad + cols + 1);
}

int
printudecimal(int width, uint64_t n)
{
	char buf[24];
	char *p = decimalbefore(buf + sizeof(buf), n);
	size_t len = (size_t)(buf + sizeof(buf) - p);

	return printright(width, p, len, (int64_t)len);
}

int
udecimalcolumns(int width, uint64_t n)
{
	char buf[24];
	int64_t len = buf + sizeof(buf) - decimalbefore(buf + sizeof(buf), n);

	return (int)((int64_t)width > len ? (int64_t)width : len) + 1;
}

void
printdecimal(int width, int64_t n)
{
	char buf[24];
	char *p = signeddecimalbefore(buf + sizeof(buf), n);
	size_t len = (size_t)(buf + sizeof(buf) - p);
	printright(width, p, len, (int64_t)len);
}

// Columns of a grouped number: printf pads by bytes, but a separator such
// as U+202F takes three bytes and one column.
static int64_t
groupedcolumns(const char *text, size_t len)
{
	size_t i = 0;

	while (i < len && (unsigned char)text[i] < 0x80)
		i++;
	if (i == len)
		return (int64_t)len;
	mbstate_t state;
	int64_t cols = (int64_t)i;

	memset(&state, 0, sizeof(state));
	while (i < len) {
		wchar_t wc;
		size_t n = mbrtowc(&wc, text + i, len - i, &state);

		if (n == (size_t)-1 || n == (size_t)-2) {
			memset(&state, 0, sizeof(state));
			cols++;
			i++;
			continue;
		}
		if (n == 0)
			break;
		int w = wcwidth(wc);
		cols += w < 0 ? 1 : w;
		i += n;
	}
	return cols;
}

static size_t
grouped(char *buf, size_t size, int64_t bytes)
{
	// The apostrophe flag is POSIX, not ISO C++: the compiler does not
	// know it, the C library does.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
	int n = snprintf(buf, size, "%'lld", (long long)bytes);
#pragma GCC diagnostic pop

	if (n < 0)
		n = 0;
	return (size_t)n < size ? (size_t)n : size - 1;
}

int
groupedwidth(int64_t bytes)
{
	char buf[128];
	size_t len = grouped(buf, sizeof(buf), bytes);

	return (int)groupedcolumns(buf, len);
}

void
printbytes(int width, int64_t bytes)
{
	if (settings.human_sizes) {
		char buf[5];

		if (humanize_number(buf, sizeof(buf), bytes, "", HN_AUTOSCALE,
				    HN_DECIMAL | HN_NOSPACE | HN_B) < 0)
			buf[0] = '\0';
		size_t len = strlen(buf);
		printright(width, buf, len, (int64_t)len);
	} else if (settings.thousands) {
		char buf[128];
		size_t len = grouped(buf, sizeof(buf), bytes);

		printright(width, buf, len, groupedcolumns(buf, len));
	} else {
		printdecimal(width, bytes);
	}
}
