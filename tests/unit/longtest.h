// Helpers of the long-format unit tests: locales built with localedef, the
// time zone, and temporary directories on the file systems of the attribute
// tests (attrfs.h).
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "attrfs.h"

// The directory (for LOCPATH) holding en_US.utf8 and fr_FR.utf8, built once
// per process and removed at exit; "" when localedef failed.
inline const std::string &
builtlocales()
{
	static std::string dir;
	static bool tried;

	if (tried)
		return dir;
	tried = true;
	char tmpl[] = "/tmp/ovik-unit-locale-XXXXXX";
	if (mkdtemp(tmpl) == nullptr)
		return dir;
	std::string d = tmpl;
	for (const char *name : {"en_US", "fr_FR"}) {
		std::string target = d + "/" + name + ".utf8";
		pid_t pid = fork();

		if (pid == 0) {
			int fd = open("/dev/null", O_WRONLY);
			dup2(fd, 1);
			dup2(fd, 2);
			execlp("localedef", "localedef", "-i", name, "-f",
			       "UTF-8", target.c_str(), (char *)nullptr);
			_exit(127);
		}
		int st = 0;
		struct stat sb;
		if (pid < 0 || waitpid(pid, &st, 0) < 0 || !WIFEXITED(st) ||
		    WEXITSTATUS(st) != 0 ||
		    stat((target + "/LC_TIME").c_str(), &sb) != 0) {
			std::string error = removetree(d);
			if (!error.empty())
				fprintf(stderr, "%s\n", error.c_str());
			return dir;
		}
	}
	dir = d;
	// No test is running at exit to take a failure.
	atexit([] {
		std::string error = removetree(builtlocales());
		if (!error.empty())
			fprintf(stderr, "%s\n", error.c_str());
	});
	return dir;
}

// Switches the whole locale to name ("C", "C.UTF-8", or en_US.UTF-8 and
// fr_FR.UTF-8 from builtlocales); false when it cannot.
inline bool
switchlocale(const char *name)
{
	std::string n = name;

	if (n.rfind("en_US", 0) == 0 || n.rfind("fr_FR", 0) == 0) {
		if (builtlocales().empty())
			return false;
		setenv("LOCPATH", builtlocales().c_str(), 1);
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
}
