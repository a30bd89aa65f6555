// The colour and hyperlink decisions of start-up.
#include <unistd.h>

#include "color/color.h"
#include "core/settings.h"
#include "front/front.h"

// Automatic colour: asked for (CLICOLOR or -G, or a non-empty COLORTERM)
// and going to a terminal, or forced there by CLICOLOR_FORCE.
static bool
autocolor(void)
{
	const Settings &s = settings;

	if (!s.clicolor && !s.colorterm)
		return false;
	return outputisterminal() || s.clicolor_force;
}

void
decidecolor(void)
{
	Settings &s = settings;
	bool wanted;

	if (s.color_request == REQUEST_ALWAYS)
		wanted = true;
	else if (s.color_request == REQUEST_AUTO)
		wanted = autocolor();
	else
		wanted = false;
	// NO_COLOR turns down the colour the environment decides on, with
	// --color=auto too; -G, --color and --color=always on the command
	// line are explicit requests and still hold.
	if (!s.color_option && s.no_color)
		wanted = false;
	if (!wanted)
		return;
	setupcolor();
	if (s.color_on)
		s.pad_with_spaces = 1;
}

void
decidehyperlink(void)
{
	Settings &s = settings;

	// JSON carries paths of its own; terminal sequences have no place in
	// it.
	if (s.json_output)
		s.hyperlink_on = 0;
	else if (s.hyperlink_request == REQUEST_ALWAYS)
		s.hyperlink_on = 1;
	else if (s.hyperlink_request == REQUEST_AUTO)
		s.hyperlink_on = outputisterminal();
	else
		s.hyperlink_on = 0;
}
