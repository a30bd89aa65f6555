// The day-month order: from date formats, and from real locales built for
// the test.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "locales.h"
#include "platform/langinfo.h"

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

TEST(d_md_order, FollowsTheCurrentTimeLocale)
{
	// testlocale builds every locale into one directory.
	const std::string dir = testlocale("de_DE");
	bool built = !dir.empty() && testlocale("ja_JP") == dir;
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
