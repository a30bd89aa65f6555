// Colour set-up: the terminal description's capabilities, or the fixed ANSI
// sequences when colour is forced and there is no description.
#include "color/color.h"
#include "color/sequence.h"
#include "core/settings.h"
#include "platform/termcap.h"

const char *cap_fg;
const char *cap_bg;
const char *cap_normal;
const char *cap_bold;
const char *cap_defcolor;

// tgetstr copies into the caller's area without knowing its size, and a
// description (TERMINFO is the user's) may hold strings of any length.
// Given no area, ncurses hands out its own copy, which lives until exit.
static const char *
capability(const char *id)
{
	char *noarea = nullptr;

	return term_getstr(id, &noarea);
}

// Loads TERM's description; true when it could be loaded at all. Without
// the terminal library there is no description to load.
static bool
loadcapabilities(void)
{
	static char entry[1024];
	const char *term = settings.term;

	if (term == nullptr || !termcap_load() || term_getent(entry, term) != 1)
		return false;
	cap_fg = capability("AF");
	cap_bg = capability("AB");
	cap_normal = capability("me");
	cap_bold = capability("md");
	cap_defcolor = capability("op");
	if (cap_defcolor == nullptr)
		cap_defcolor = capability("oc");
	return true;
}

void
setupcolor(void)
{
	Settings &s = settings;

	if (loadcapabilities()) {
		if (cap_fg != nullptr && cap_bg != nullptr &&
		    cap_defcolor != nullptr)
			s.color_on = 1;
	} else if (s.color_request == REQUEST_ALWAYS) {
		s.color_on = 1;
		s.ansi_fallback = 1;
	}
	if (!s.color_on)
		return;
	// The handler writes the end sequence, so it must be ready first.
	buildstopsequence();
	installresethandlers();
	loadpalette(s.color_scheme);
}
