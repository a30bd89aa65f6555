// The colour scheme of OVIKCOLORS: every class's colours and boldness, and
// every warning, against a model of the two-letters-per-class rule.
#include "fuzz.h"

#include "color/color.h"

namespace
{

struct Letter {
	int colour;
	bool bold, digit, invalid;
};

Letter
readletter(char c)
{
	if (c >= '0' && c <= '7')
		return {c - '0', false, true, false};
	if (c >= 'a' && c <= 'h')
		return {c - 'a', false, false, false};
	if (c >= 'A' && c <= 'H')
		return {c - 'A', true, false, false};
	if (c == 'x' || c == 'X')
		return {-1, false, false, false};
	return {-1, false, false, true};
}

std::string
shown(char c)
{
	char buf[8];

	if (c >= ' ' && c <= '~')
		snprintf(buf, sizeof(buf), "%c", c);
	else
		snprintf(buf, sizeof(buf), "\\%03o", (unsigned char)c);
	return buf;
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const std::string value = fuzztext(data, size);
	const std::string warnings = warned(
	    [&] { loadpalette(size % 2 == 0 ? value.c_str() : nullptr); });
	const std::string text = size % 2 == 0 ? value : "";
	std::string want;
	bool digitwarned = false;

	for (int i = 0; i < class_count; i++) {
		const size_t at = 2 * (size_t)i;
		// Beyond the value its terminating NUL, then the default.
		const char *pair =
		    text.size() > at ? text.c_str() + at : defaultcolors + at;
		Letter fore = readletter(pair[0]), back = readletter(pair[1]);

		for (const Letter *l : {&fore, &back}) {
			if (l->digit && !digitwarned) {
				want += warning("OVIKCOLORS should use "
						"characters a-h instead of 0-9 "
						"(see the manual page)");
				digitwarned = true;
			}
			if (l->invalid)
				want += warning(
				    "invalid character '" +
				    shown(l == &fore ? pair[0] : pair[1]) +
				    "' in OVIKCOLORS env var");
		}
		const PaletteEntry &pe = palette[i];
		FUZZ_CHECK(pe.fore == fore.colour && pe.back == back.colour &&
			       pe.boldface == (fore.bold || back.bold),
			   "class %d: %d %d %d", i, pe.fore, pe.back,
			   pe.boldface);
	}
	FUZZ_CHECK(warnings == want, "warnings [%s], want [%s]",
		   warnings.c_str(), want.c_str());
	// Whatever the value holds, the warnings reach a terminal as text.
	for (unsigned char c : warnings)
		FUZZ_CHECK(c == '\n' || (c >= ' ' && c <= '~'), "byte %#x", c);
	return 0;
}
