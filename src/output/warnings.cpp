// Warnings that set the exit status and go on.
#include "output/warnings.h"

#include <cstring>
#include <err.h>

#include "core/settings.h"
#include "output/name.h"
#include "output/out.h"
#include "platform/users.h"

void
warnlookups(void)
{
	uint32_t id;
	int error;

	if (takelookupfailure(true, &id, &error)) {
		outbeforemessage();
		warnx("user database: uid %u: %s", id, strerror(error));
		settings.exit_status = 1;
	}
	if (takelookupfailure(false, &id, &error)) {
		outbeforemessage();
		warnx("group database: gid %u: %s", id, strerror(error));
		settings.exit_status = 1;
	}
}

void
warnentry(const char *name, int error)
{
	warnentrytext(name, strerror(error));
}

void
warnentrytext(const char *name, const char *text)
{
	outbeforemessage();
	warnx("%s: %s", diagname(name), text);
	settings.exit_status = 1;
}
