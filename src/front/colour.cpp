// The colour decision of start-up.
#include "front/front.h"
#include "front/settings.h"

void
decidecolor(void)
{
	// Colour stays off until the terminal set-up exists: -G, --color and
	// CLICOLOR are recorded (and --color values checked) but every listing
	// is plain, with tabs between columns.
}
