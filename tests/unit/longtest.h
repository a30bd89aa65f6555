// Helpers of the long-format unit tests: switching to a locale built with
// localedef (locales.h), the time zone, and temporary directories on the
// file systems of the attribute tests (attrfs.h).
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>

#include "attrfs.h"
#include "locales.h"
#include "platform/localtime.h"

// Switches the whole locale to name ("C", "C.UTF-8", or en_US.UTF-8 and
// fr_FR.UTF-8 from testlocale); false when it cannot.
inline bool
switchlocale(const char *name)
{
	std::string n = name;

	if (n.rfind("en_US", 0) == 0 || n.rfind("fr_FR", 0) == 0) {
		std::string dir = testlocale(n.substr(0, 5).c_str());

		if (dir.empty())
			return false;
		setenv("LOCPATH", dir.c_str(), 1);
	} else {
		// With LOCPATH set the C library looks nowhere else.
		unsetenv("LOCPATH");
	}
	return setlocale(LC_ALL, name) != nullptr;
}

#define ASSERT_LOCALE(name)                                                    \
	ASSERT_TRUE(switchlocale(name))                                        \
	    << "cannot use " << (name)                                         \
	    << "; localedef needs the locale sources of Debian's `locales` "   \
	       "package"

// The time zone for the rest of the process.
inline void
usetimezone(const char *tz)
{
	setenv("TZ", tz, 1);
	tzset();
	localtime_forget();
}
