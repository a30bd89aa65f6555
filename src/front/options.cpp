// The options, applied one at a time in command-line order, as the option
// table says: an option that overrides a rival clears it, so the later one
// wins.
#include <climits>
#include <cstring>
#include <err.h>

#include "core/settings.h"
#include "front/front.h"
#include "front/optiontable.h"
#include "output/name.h"
#include "platform/strtonum.h"

bool
requestvalue(const char *arg, Request *level)
{
	static const struct {
		const char *name;
		Request level;
	} table[] = {
		{"always", REQUEST_ALWAYS}, {"yes", REQUEST_ALWAYS},
		{"force", REQUEST_ALWAYS},  {"auto", REQUEST_AUTO},
		{"tty", REQUEST_AUTO},	    {"if-tty", REQUEST_AUTO},
		{"never", REQUEST_NEVER},   {"no", REQUEST_NEVER},
		{"none", REQUEST_NEVER},
	};

	if (arg == nullptr) {
		*level = REQUEST_ALWAYS;
		return true;
	}
	for (const auto &t : table) {
		if (strcmp(arg, t.name) == 0) {
			*level = t.level;
			return true;
		}
	}
	return false;
}

// The level a --color or --hyperlink value asks for; a value in no list
// ends the run.
static Request
requestarg(const OptionSpec &o, const char *arg)
{
	Request level;

	if (!requestvalue(arg, &level))
		errx(2, "unsupported --%s value '%s' (must be always, auto, or "
			"never)", o.name, diagname(arg));
	return level;
}

bool
depthvalue(const char *arg, int32_t *depth)
{
	const char *why = "invalid";
	// Digits only: no sign, no space, no empty value.
	long long n = arg[0] >= '0' && arg[0] <= '9'
			  ? strtonum(arg, 0, LLONG_MAX, &why)
			  : 0;

	// Any depth beyond what a walk can reach is as good as none.
	if (why != nullptr && strcmp(why, "too large") == 0)
		n = INT32_MAX;
	else if (why != nullptr)
		return false;
	*depth = n > INT32_MAX ? INT32_MAX : (int32_t)n;
	return true;
}

void
applyoption(int ch, const char *arg, int *walkopts)
{
	Settings &s = settings;
	const OptionSpec *o = findoption(ch);

	if (o == nullptr)
		usage();
	const OptionEffect &e = o->modal && s.unix2003 ? o->conformance
						       : o->effect;
	for (int Settings::*field : e.clears)
		if (field != nullptr)
			s.*field = 0;
	for (int Settings::*field : e.sets)
		if (field != nullptr)
			s.*field = 1;
	*walkopts = (*walkopts & ~e.walkremove) | e.walkadd;

	switch (o->kind) {
	case KIND_FLAGS:
		break;
	case KIND_FORMAT:
		s.time_format = arg;
		break;
	case KIND_AUTOCOLOR:
		s.color_request = REQUEST_AUTO;
		break;
	case KIND_COLOR:
		s.color_request = requestarg(*o, arg);
		// --color=auto, as in an alias, asks for the decision the
		// environment makes, and NO_COLOR is part of it; --color=always
		// and -G are requests of their own.
		s.color_option = s.color_request != REQUEST_AUTO;
		break;
	case KIND_HYPERLINK:
		s.hyperlink_request = requestarg(*o, arg);
		break;
	case KIND_DEPTH:
		if (!depthvalue(arg, &s.max_depth))
			errx(2,
			     "invalid --depth value '%s' (must be a whole "
			     "number, 0 or more)",
			     diagname(arg));
		break;
	case KIND_HELP:
	case KIND_VERSION:
		// The entry point answers these before any option is applied.
		usage();
	}
}
