// The day-month order: from date formats, and from real locales built for
// the test.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/langinfo.h"
#include "tempdir.h"

TEST(dmorderof, FirstDayOrMonthConversionDecides)
{
	const struct {
		const char *format;
		const char *order;
	} cases[] = {
	    {"%m/%d/%y", "md"},	    // C, en_US
	    {"%d.%m.%Y", "dm"},	    // de_DE
	    {"%d/%m/%Y", "dm"},	    // fr_FR
	    {"%Y年%m月%d日", "md"}, // ja_JP
	    {"%Y-%m-%d", "md"},
	    {"%e %b %Y", "dm"},
	    {"%b %e %Y", "md"},
	    {"%B %d", "md"},
	    {"%h %d", "md"},
	    {"%d %h", "dm"},
	    {"%A %e. %B", "dm"},
	    // glibc's flags, widths and modifiers.
	    {"%-d.%-m.%Y", "dm"},
	    {"%_m/%_d", "md"},
	    {"%02d/%02m", "dm"},
	    {"%Od/%Om", "dm"},
	    {"%Ey %Om %Od", "md"},
	    {"%^b %e", "md"},
	    // A literal percent sign is no conversion.
	    {"%%d %m %d", "md"},
	    {"%%m %d", "dm"},
	    // Composite conversions that put the month first.
	    {"%D", "md"},
	    {"%F", "md"},
	    // Nothing to go by.
	    {"", "md"},
	    {"%Y", "md"},
	    {"%", "md"},
	    {"%-", "md"},
	    {"day", "md"},
	};

	for (const auto &c : cases)
		EXPECT_STREQ(c.order, dmorderof(c.format)) << c.format;
}

namespace
{

// Builds each locale into dir with localedef; false when one cannot be built.
bool
buildlocales(const std::string &dir, const char *const *names, size_t n)
{
	for (size_t i = 0; i < n; i++) {
		std::string target = dir + "/" + names[i] + ".utf8";
		pid_t pid = fork();

		if (pid == 0) {
			// Its chatter would only clutter the test's output.
			if (freopen("/dev/null", "w", stdout) == nullptr ||
			    freopen("/dev/null", "w", stderr) == nullptr)
				_exit(126);
			execlp("localedef", "localedef", "-i", names[i], "-f",
			       "UTF-8", target.c_str(), (char *)nullptr);
			_exit(127);
		}
		int st = 0;
		if (pid < 0 || waitpid(pid, &st, 0) != pid || !WIFEXITED(st))
			return false;
		struct stat sb;
		if (stat((target + "/LC_TIME").c_str(), &sb) != 0)
			return false;
	}
	return true;
}

} // namespace

TEST(d_md_order, FollowsTheCurrentTimeLocale)
{
	const char *const names[] = {"de_DE", "ja_JP"};
	TempDir tmp;

	ASSERT_GE(tmp.fd, 0) << strerror(tmp.error);
	const std::string &dir = tmp.dir;
	bool built = buildlocales(dir, names, 2);
	const char *oldpath = getenv("LOCPATH");
	std::string saved = oldpath != nullptr ? oldpath : "";
	setenv("LOCPATH", dir.c_str(), 1);

	const struct {
		const char *locale;
		const char *order;
	} cases[] = {
	    {"C", "md"},	   {"de_DE.UTF-8", "dm"}, {"C", "md"},
	    {"ja_JP.UTF-8", "md"}, {"de_DE.UTF-8", "dm"}, {"POSIX", "md"},
	};
	if (built) {
		for (const auto &c : cases) {
			ASSERT_NE(nullptr, setlocale(LC_TIME, c.locale))
			    << c.locale;
			EXPECT_STREQ(c.order, d_md_order()) << c.locale;
		}
	}
	setlocale(LC_TIME, "C");
	if (oldpath != nullptr)
		setenv("LOCPATH", saved.c_str(), 1);
	else
		unsetenv("LOCPATH");
	ASSERT_TRUE(built) << "cannot build the test locales with localedef; "
			      "the locale sources come with Debian's locales "
			      "package (apt-get install locales)";
}
