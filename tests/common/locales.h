// Locales built for the tests with localedef, without root, shared by the
// unit and the end-to-end suites: the machine has the locale sources
// (Debian's locales package), not necessarily the compiled locales.
#pragma once

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tempdir.h"

// The directory (for LOCPATH) holding the locale built from the sources of
// input in charmap (for instance "fr_FR", "UTF-8"), built once per process;
// every such locale shares the directory, which uid 65534 can read and
// which is removed at exit. "" when the locale cannot be built.
inline std::string
testlocale(const char *input, const char *charmap = "UTF-8")
{
	static TempDir *home;
	static std::vector<std::pair<std::string, bool>> tried;
	// The directory name the C library looks for: "UTF-8" is "utf8".
	std::string name = std::string(input) + ".";

	for (const char *c = charmap; *c != '\0'; c++)
		if (*c != '-')
			name += (char)tolower((unsigned char)*c);
	for (const auto &t : tried)
		if (t.first == name)
			return t.second ? home->dir : "";
	if (home == nullptr) {
		home = new TempDir(tmpdir(), "ovik-locale");
		// No test is running at exit to take a failure.
		atexit([] { delete home; });
		if (!home->dir.empty() && chmod(home->dir.c_str(), 0755) != 0)
			home->error = errno;
	}
	std::string target = home->at(name);
	pid_t pid = home->dir.empty() || home->error != 0 ? -1 : fork();

	if (pid == 0) {
		// Its chatter would only clutter the test's output.
		int fd = open("/dev/null", O_WRONLY);
		dup2(fd, 1);
		dup2(fd, 2);
		execlp("localedef", "localedef", "-i", input, "-f", charmap,
		       target.c_str(), (char *)nullptr);
		_exit(127);
	}
	int st = 0;
	struct stat sb;
	bool ok = pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st) &&
		  WEXITSTATUS(st) == 0 &&
		  stat((target + "/LC_CTYPE").c_str(), &sb) == 0 &&
		  stat((target + "/LC_TIME").c_str(), &sb) == 0;
	tried.push_back({name, ok});
	return ok ? home->dir : "";
}
