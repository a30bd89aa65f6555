// The colour scheme: OVIKCOLORS, two letters per class, foreground then
// background.
#include <cstdio>
#include <cstring>
#include <err.h>

#include "color/color.h"
#include "color/sequence.h"

PaletteEntry palette[class_count];

const char defaultcolors[] = "exfxcxdxbxegedabagacadah";

// One letter of a pair: a colour number, or -1 to leave the colour alone.
static int
colornumber(char c, PaletteEntry *pe, bool *digitseen)
{
	char shown[8];

	if (c >= '0' && c <= '7') {
		if (!*digitseen) {
			warnx("OVIKCOLORS should use characters a-h instead of "
			      "0-9 (see the manual page)");
			*digitseen = true;
		}
		return c - '0';
	}
	if (c >= 'a' && c <= 'h')
		return c - 'a';
	if (c >= 'A' && c <= 'H') {
		pe->boldface = 1;
		return c - 'A';
	}
	if (c == 'x' || c == 'X')
		return -1;
	// A control byte or a piece of a multibyte character would go to the
	// terminal raw; such bytes are shown as octal escapes, as -B does.
	if (c >= ' ' && c <= '~')
		snprintf(shown, sizeof(shown), "%c", c);
	else
		snprintf(shown, sizeof(shown), "\\%03o", (unsigned char)c);
	warnx("invalid character '%s' in OVIKCOLORS env var", shown);
	return -1;
}

void
loadpalette(const char *value)
{
	const char *text = value != nullptr ? value : "";
	size_t len = strlen(text);
	bool digitseen = false;

	for (int i = 0; i < class_count; i++) {
		PaletteEntry *pe = &palette[i];
		size_t at = 2 * (size_t)i;
		// An odd-length value ends in half a pair: its background is
		// the terminating NUL, which is invalid.
		const char *pair = len > at ? text + at : defaultcolors + at;

		pe->boldface = 0;
		pe->fore = colornumber(pair[0], pe, &digitseen);
		pe->back = colornumber(pair[1], pe, &digitseen);
	}
	buildstartsequences();
}
