// The size and time fields of the long format and the month names, compared
// byte for byte, in the C locale and in locales built for the test.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ctime>
#include <string>

#include "capture.h"
#include "core/settings.h"
#include "longtest.h"
#include "output/longformat.h"

namespace
{

// Arbitrary reference: 2023-11-14 22:13:20 UTC, a Tuesday; TZ is UTC.
constexpr int64_t NOW = 1700000000;
constexpr int64_t WINDOW = 15724800;

class FieldsTest : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		settings = Settings{};
		usetimezone("UTC");
		ASSERT_LOCALE("C");
		resetfields();
	}
	void TearDown() override
	{
		switchlocale("C");
		resetfields();
		settings = Settings{};
	}
};

std::string
bytes(int width, int64_t n)
{
	return capturestdout([&] { printbytes(width, n); });
}

std::string
stamp(int64_t when, int64_t now = NOW)
{
	return capturestdout([&] { printstampat(when, now); });
}

struct BytesCase {
	int width;
	int64_t n;
	const char *want;
};

void
checkbytes(const BytesCase *cases, size_t count, const char *what)
{
	for (size_t i = 0; i < count; i++)
		EXPECT_EQ(cases[i].want, bytes(cases[i].width, cases[i].n))
		    << what << ": " << cases[i].n << " in " << cases[i].width;
}

TEST_F(FieldsTest, PlainSizes)
{
	const BytesCase cases[] = {
	    {5, 0, "    0 "},
	    {1, 1234, "1234 "},
	    {0, 7, "7 "},
	    {3, -1, " -1 "},
	    {19, INT64_MAX, "9223372036854775807 "},
	    {21, INT64_MIN, " -9223372036854775808 "},
	};
	checkbytes(cases, std::size(cases), "plain");
}

TEST_F(FieldsTest, HumanSizes)
{
	const BytesCase cases[] = {
	    {5, 0, "   0B "},
	    {5, 999, " 999B "},
	    {5, 1000, " 1.0K "},
	    {5, 1023, " 1.0K "},
	    {5, 1536, " 1.5K "},
	    {5, 10188, " 9.9K "},
	    {5, 10189, "  10K "},
	    {5, 1023487, " 999K "},
	    {5, 1023488, " 1.0M "},
	    {5, 1234567890, " 1.1G "},
	    {5, (int64_t)1 << 40, " 1.0T "},
	    {5, INT64_MAX, " 8.0E "},
	    // an attribute whose size could not be read
	    {5, -1, "  -1B "},
	    // the width of -h with the comma option
	    {6, 4096, "  4.0K "},
	};
	settings.human_sizes = 1;
	checkbytes(cases, std::size(cases), "-h");
	// -h wins over the comma option.
	settings.thousands = 1;
	checkbytes(cases, std::size(cases), "-h and -,");
}

TEST_F(FieldsTest, GroupedSizesInTheCLocale)
{
	// No grouping character: the plain form in the widened column.
	const BytesCase cases[] = {
	    {9, 1234567, "  1234567 "},
	    {1, 0, "0 "},
	    {25, INT64_MAX, "      9223372036854775807 "},
	};
	settings.thousands = 1;
	checkbytes(cases, std::size(cases), "C");
	EXPECT_EQ(7, groupedwidth(1234567));
}

TEST_F(FieldsTest, GroupedSizesInEnUS)
{
	ASSERT_LOCALE("en_US.UTF-8");
	const BytesCase cases[] = {
	    {9, 1234567, "1,234,567 "},
	    {9, 999, "      999 "},
	    {5, 1000, "1,000 "},
	    {3, -1, " -1 "},
	    {25, INT64_MAX, "9,223,372,036,854,775,807 "},
	};
	settings.thousands = 1;
	checkbytes(cases, std::size(cases), "en_US");
	EXPECT_EQ(9, groupedwidth(1234567));
	EXPECT_EQ(25, groupedwidth(INT64_MAX));
}

TEST_F(FieldsTest, GroupedSizesInFrFRAlignByColumns)
{
	ASSERT_LOCALE("fr_FR.UTF-8");
	// The separator U+202F is three bytes and one column: padding by
	// bytes would push the column out of line.
	const std::string sep = "\xe2\x80\xaf";
	const struct {
		int width;
		int64_t n;
		std::string want;
	} cases[] = {
	    {9, 1234567, "1" + sep + "234" + sep + "567 "},
	    {11, 1234567, "  1" + sep + "234" + sep + "567 "},
	    {9, 999, "      999 "},
	    {9, 1000, "    1" + sep + "000 "},
	    {25, INT64_MAX,
	     "9" + sep + "223" + sep + "372" + sep + "036" + sep + "854" + sep +
		 "775" + sep + "807 "},
	};
	settings.thousands = 1;
	for (const auto &c : cases)
		EXPECT_EQ(c.want, bytes(c.width, c.n)) << c.n;
	EXPECT_EQ(9, groupedwidth(1234567));
	EXPECT_EQ(5, groupedwidth(1000));
}

TEST_F(FieldsTest, RecentOrYearAtTheEdgesOfTheWindow)
{
	const struct {
		int64_t when;
		int unix2003;
		const char *want;
	} cases[] = {
	    {NOW - WINDOW, 0, "May 16  2023 "},
	    {NOW - WINDOW, 1, "May 16  2023 "},
	    {NOW - WINDOW + 1, 0, "May 16 22:13 "},
	    {NOW - WINDOW + 1, 1, "May 16 22:13 "},
	    {NOW, 0, "Nov 14 22:13 "},
	    {NOW, 1, "Nov 14 22:13 "},
	    // the future: recent for 182 days, except in conformance mode
	    {NOW + 1, 0, "Nov 14 22:13 "},
	    {NOW + 1, 1, "Nov 14  2023 "},
	    {NOW + WINDOW - 1, 0, "May 14 22:13 "},
	    {NOW + WINDOW - 1, 1, "May 14  2024 "},
	    {NOW + WINDOW, 0, "May 14  2024 "},
	    {NOW + WINDOW, 1, "May 14  2024 "},
	};
	for (const auto &c : cases) {
		settings.unix2003 = c.unix2003;
		EXPECT_EQ(c.want, stamp(c.when))
		    << c.when - NOW << " unix2003 " << c.unix2003;
	}
}

TEST_F(FieldsTest, TimesFarFromNow)
{
	const struct {
		int64_t when;
		const char *want;
	} cases[] = {
	    {0, "Jan  1  1970 "},
	    {-1, "Dec 31  1969 "},
	    {-62135596800, "Jan  1  1 "},
	    {253402300799, "Dec 31  9999 "},
	    {253402300800, "Jan  1  10000 "},
	    // beyond what the C library can break down: the placeholder
	    {INT64_MAX, "?? ??  ?? "},
	    {INT64_MIN, "?? ??  ?? "},
	};
	for (int unix2003 : {0, 1}) {
		settings.unix2003 = unix2003;
		for (const auto &c : cases)
			EXPECT_EQ(c.want, stamp(c.when))
			    << c.when << " unix2003 " << unix2003;
	}
}

TEST_F(FieldsTest, FullAndUserFormats)
{
	const struct {
		int full;
		const char *format;
		int64_t when;
		const char *want;
	} cases[] = {
	    {1, nullptr, NOW, "Nov 14 22:13:20 2023 "},
	    {1, nullptr, 0, "Jan  1 00:00:00 1970 "},
	    {1, nullptr, INT64_MAX, "?? ?? ?? ?? "},
	    // -D wins over -T and is used whatever the age
	    {1, "%Y-%m-%d", NOW, "2023-11-14 "},
	    {0, "%Y-%m-%d %H:%M", 0, "1970-01-01 00:00 "},
	    {0, "%Y-%m-%d", INT64_MAX, "???????? "},
	    {0, "", NOW, " "},
	    {0, "", INT64_MAX, " "},
	    // only the first %b is written in; "%%b" is no month at all
	    {0, "%b|%b", NOW, "Nov|Nov "},
	    {0, "%%b %b", NOW, "%b Nov "},
	    {0, "100%", NOW, "100% "},
	    // every conversion of the built-in forms, one and two digits
	    {0, "%e|%H|%M|%S|%R|%T|%Y|%%", NOW - 9 * 86400 - 22 * 3600 + 7,
	     " 5|00|13|27|00:13|00:13:27|2023|% "},
	    {0, "%e|%H|%M|%S|%R|%T|%Y|%%", NOW + 86400 + 3600 + 46 * 60 + 39,
	     "15|23|59|59|23:59|23:59:59|2023|% "},
	    // others, and flags, beside them
	    {0, "%e %a %-e %_H %y %j", NOW - 9 * 86400, " 5 Sun 5 22 23 309 "},
	    // 80 characters do not fit: an empty field and its space
	    {0, "%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y", NOW, " "},
	    {0, "%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%%", NOW, " "},
	    // 79 do
	    {0, "%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y202", NOW,
	     "20232023202320232023202320232023202320232023202320232023"
	     "20232023202320232023202 "},
	};
	for (const auto &c : cases) {
		settings.full_time = c.full;
		settings.time_format = c.format;
		EXPECT_EQ(c.want, stamp(c.when))
		    << (c.format ? c.format : "(none)") << " " << c.when;
	}
}

// Where every month name has one width, padding adds nothing: a -D format
// must then print exactly what strftime prints for it, so only real %b and
// %h conversions (flags, widths and E or O included) may be touched.
TEST_F(FieldsTest, UserFormatsReadAsStrftimeReadsThem)
{
	const char *const formats[] = {
	    "%b", "%h", "%-b", "%^b", "%#b", "%_b", "%0b", "%^#h", "%10b",
	    "%-10b", "%010b", "%_12h", "%Ob", "%Oh", "%Eb", "%EOb", "%OEb",
	    "%%b", "%-%b", "[%-%b]", "%5%b", "%E%b", "%%%b", "%%%%b", "%%h",
	    "%-%-%b", "%", "%b%", "%E", "%O", "%-", "%10", "%^", "%%",
	    "%b %-%b %b", "%-%h|%h", "%+b", "%B %b", "%bb", "%e %b %R",
	};
	const char *const locales[] = {"C", "C.UTF-8", "en_US.UTF-8"};

	for (const char *locale : locales) {
		ASSERT_LOCALE(locale);
		for (int month = 0; month < 12; month++) {
			struct tm tm = {};
			tm.tm_year = 123;
			tm.tm_mon = month;
			tm.tm_mday = 9;
			tm.tm_hour = 8;
			tm.tm_min = 7;
			const int64_t when = (int64_t)timegm(&tm);

			for (const char *format : formats) {
				char want[80];
				resetfields();
				// The reference is the C library's reading of
				// the user's format, which cannot be a literal.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
				if (strftime(want, sizeof(want), format, &tm) == 0)
					want[0] = '\0';
#pragma GCC diagnostic pop
				settings.time_format = format;
				EXPECT_EQ(std::string(want) + " ", stamp(when))
				    << locale << " month " << month << " "
				    << format;
			}
		}
	}
}

TEST_F(FieldsTest, DayFirstAndMonthPaddingInFrFR)
{
	ASSERT_LOCALE("fr_FR.UTF-8");
	// Month names of 3 to 5 columns ("mai", "nov.", "janv."): each is
	// followed by the spaces it lacks, before what followed %b.
	const struct {
		int full;
		const char *format;
		int64_t when;
		const char *want;
	} cases[] = {
	    {0, nullptr, NOW, "14 nov.  22:13 "},
	    {0, nullptr, NOW - WINDOW + 1, "16 mai   22:13 "},
	    {0, nullptr, NOW - WINDOW, "16 mai    2023 "},
	    {0, nullptr, 1578000000, " 2 janv.  2020 "},
	    {1, nullptr, 1578000000, " 2 janv. 21:20:00 2020 "},
	    {1, nullptr, NOW - WINDOW, "16 mai   22:13:20 2023 "},
	    {0, "%b|%b", NOW - WINDOW, "mai  |mai "},
	    {0, "[%b]", 1578000000, "[janv.] "},
	    // %h is %b; flags and modifiers keep the pad after what
	    // strftime writes for them
	    {0, "[%h]", NOW - WINDOW, "[mai  ] "},
	    {0, "[%-b]", NOW - WINDOW, "[mai  ] "},
	    {0, "[%^b]", NOW - WINDOW, "[MAI  ] "},
	    {0, "[%Ob]", NOW - WINDOW, "[mai  ] "},
	    // strftime pads a width by bytes: "févr." is six of them and
	    // five columns, so it lacks one column
	    {0, "[%10b]", NOW - WINDOW, "[       mai] "},
	    {0, "[%10b]", 1581000000, "[    f\xc3\xa9vr. ] "},
	    // no month conversion: nothing is padded
	    {0, "[%-%b]", NOW - WINDOW, "[%b] "},
	    {0, "[%%b %b]", NOW - WINDOW, "[%b mai  ] "},
	    {0, "[%Eb]", NOW - WINDOW, "[%Eb] "},
	    {0, nullptr, INT64_MAX, "?? ??  ?? "},
	};
	for (const auto &c : cases) {
		settings.full_time = c.full;
		settings.time_format = c.format;
		EXPECT_EQ(c.want, stamp(c.when))
		    << (c.format ? c.format : "(none)") << " " << c.when;
	}
}

TEST_F(FieldsTest, FormatsTooLongToPadKeepTheirMonthUnpadded)
{
	ASSERT_LOCALE("fr_FR.UTF-8");
	// "%p" is empty in French. Written in, "mai" and its two spaces
	// make 1022 bytes of the first format and 1026 of the second, more
	// than the 1023 a rewritten format may have.
	std::string fits = "%b|", over = "%b|";
	for (int i = 0; i < 508; i++)
		fits += "%p";
	for (int i = 0; i < 510; i++)
		over += "%p";
	settings.time_format = fits.c_str();
	EXPECT_EQ("mai  | ", stamp(NOW - WINDOW));
	settings.time_format = over.c_str();
	EXPECT_EQ("mai| ", stamp(NOW - WINDOW));
}

TEST_F(FieldsTest, MonthNamesThatCannotBeMeasuredAreNotPadded)
{
	ASSERT_LOCALE("fr_FR.UTF-8");
	// French names read as ASCII: "f\xc3\xa9vr." has no width there.
	ASSERT_NE(nullptr, setlocale(LC_CTYPE, "C"));
	EXPECT_EQ("16 mai  2023 ", stamp(NOW - WINDOW));
	EXPECT_EQ("14 nov. 22:13 ", stamp(NOW));
}

TEST_F(FieldsTest, EnUSIsMonthFirst)
{
	ASSERT_LOCALE("en_US.UTF-8");
	EXPECT_EQ("Nov 14 22:13 ", stamp(NOW));
	EXPECT_EQ("May 16  2023 ", stamp(NOW - WINDOW));
}

TEST_F(FieldsTest, MonthNames)
{
	const char *c[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
			   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
	for (unsigned m = 0; m < 12; m++)
		EXPECT_STREQ(c[m], monthname(m)) << m;

	ASSERT_LOCALE("fr_FR.UTF-8");
	const char *fr[] = {"janv.",
			    "f\xc3\xa9vr.",
			    "mars",
			    "avril",
			    "mai",
			    "juin",
			    "juil.",
			    "ao\xc3\xbbt",
			    "sept.",
			    "oct.",
			    "nov.",
			    // split, or the escape would take in the "c"
			    ("d\xc3\xa9"
			     "c.")};
	for (unsigned m = 0; m < 12; m++)
		EXPECT_STREQ(fr[m], monthname(m)) << m;
}

TEST_F(FieldsTest, MonthOutOfRangeAborts)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_DEATH(monthname(12), "");
	EXPECT_DEATH(monthname(UINT_MAX), "");
}

TEST_F(FieldsTest, DecimalColumns)
{
	EXPECT_EQ("  42 ", capturestdout([] { printudecimal(4, 42); }));
	EXPECT_EQ("18446744073709551615 ",
		  capturestdout([] { printudecimal(3, UINT64_MAX); }));
	EXPECT_EQ("0 ", capturestdout([] { printudecimal(0, 0); }));
	EXPECT_EQ("  -5 ", capturestdout([] { printdecimal(4, -5); }));
}

} // namespace
