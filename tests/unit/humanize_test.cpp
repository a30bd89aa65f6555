// Human-readable byte counts: the reference points of the long format's -h
// column, then the other flags and scales.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/humanize.h"

namespace
{

struct HumanCase {
	int64_t number;
	const char *text;
};

// What printbytes passes: five bytes, automatic scale, "".
constexpr int LONGFLAGS = HN_DECIMAL | HN_NOSPACE | HN_B;

void
checklong(const HumanCase *cases, size_t n)
{
	for (size_t i = 0; i < n; i++) {
		char buf[5];

		memset(buf, '#', sizeof(buf));
		int len = humanize_number(buf, sizeof(buf), cases[i].number, "",
					  HN_AUTOSCALE, LONGFLAGS);
		EXPECT_EQ(std::string(cases[i].text), std::string(buf))
		    << cases[i].number;
		EXPECT_EQ(int(strlen(cases[i].text)), len) << cases[i].number;
	}
}

} // namespace

TEST(humanize_number, LongFormatReferencePoints)
{
	const HumanCase cases[] = {
	    {0, "0B"},
	    {1, "1B"},
	    {999, "999B"},
	    {1000, "1.0K"},
	    {1023, "1.0K"},
	    {1024, "1.0K"},
	    {1536, "1.5K"},
	    {1587, "1.5K"}, // 1.5498 K
	    {1588, "1.6K"}, // 1.5508 K
	    {10188, "9.9K"},
	    {10189, "10K"},
	    {10240, "10K"},
	    {1023487, "999K"},
	    {1023488, "1.0M"},
	    {1047552, "1.0M"}, // 1023 K has four digits
	    {1048576, "1.0M"},
	    {int64_t(1) << 30, "1.0G"},
	    {int64_t(1) << 40, "1.0T"},
	    {int64_t(1) << 50, "1.0P"},
	    {int64_t(1) << 60, "1.0E"},
	    {(int64_t(1) << 60) + (int64_t(1) << 59), "1.5E"},
	    {INT64_MAX, "8.0E"},
	};

	checklong(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(humanize_number, LongFormatNegativeCounts)
{
	// The sign is one of the four characters.
	const HumanCase cases[] = {
	    {-1, "-1B"},
	    {-99, "-99B"},
	    {-999, "-1K"},
	    {-1000, "-1K"},
	    {-1536, "-2K"},
	    {-10240, "-10K"},
	    {-99 * 1024, "-99K"},
	    // Too small for its unit once the sign takes a place.
	    {-100 * 1024, "-0M"},
	    {-(int64_t(1) << 30), "-1G"},
	    {INT64_MIN, "-8E"},
	};

	checklong(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(humanize_number, OtherFlagsAndScales)
{
	const struct {
		size_t len;
		int64_t number;
		const char *suffix;
		int scale;
		int flags;
		int result;
		const char *text;
	} cases[] = {
	    // No decimal: the rounded whole number.
	    {5, 1536, "", HN_AUTOSCALE, HN_NOSPACE | HN_B, 2, "2K"},
	    {5, 1023487, "", HN_AUTOSCALE, HN_NOSPACE | HN_B, 4, "999K"},
	    // A space before the unit, none after a bare count, which
	    // therefore has room for one more digit.
	    {7, 999, "", HN_AUTOSCALE, HN_DECIMAL | HN_B, 5, "999 B"},
	    {5, 999, "", HN_AUTOSCALE, HN_DECIMAL, 3, "999"},
	    {5, 1000, "", HN_AUTOSCALE, HN_DECIMAL, 4, "1000"},
	    // The space counts: "1.5 K" needs six bytes.
	    {6, 1536, "", HN_AUTOSCALE, HN_DECIMAL | HN_B, 5, "1.5 K"},
	    {5, 1536, "", HN_AUTOSCALE, HN_DECIMAL | HN_B, 3, "2 K"},
	    {5, 1000, "", HN_AUTOSCALE, HN_DECIMAL | HN_B, 3, "1 K"},
	    // A suffix follows the unit.
	    {6, 15360, "B", HN_AUTOSCALE, HN_NOSPACE, 4, "15KB"},
	    {9, 10188, "B/s", HN_AUTOSCALE, HN_DECIMAL, 8, "9.9 KB/s"},
	    // Units of 1000.
	    {5, 999, "", HN_AUTOSCALE, LONGFLAGS | HN_DIVISOR_1000, 4, "999B"},
	    {5, 1000, "", HN_AUTOSCALE, LONGFLAGS | HN_DIVISOR_1000, 4, "1.0K"},
	    {5, 1500, "", HN_AUTOSCALE, LONGFLAGS | HN_DIVISOR_1000, 4, "1.5K"},
	    {5, 999499, "", HN_AUTOSCALE, LONGFLAGS | HN_DIVISOR_1000, 4,
	     "999K"},
	    {5, 999500, "", HN_AUTOSCALE, LONGFLAGS | HN_DIVISOR_1000, 4,
	     "1.0M"},
	    {5, INT64_MAX, "", HN_AUTOSCALE, LONGFLAGS | HN_DIVISOR_1000, 4,
	     "9.2E"},
	    // A fixed scale.
	    {8, 1048576, "", 1, HN_NOSPACE, 5, "1024K"},
	    {8, 512, "", 1, HN_NOSPACE, 2, "1K"},
	    {8, 511, "", 1, HN_NOSPACE, 2, "0K"},
	    {8, 1536, "", 1, HN_DECIMAL | HN_NOSPACE, 4, "1.5K"},
	    {8, 1536, "", 0, HN_NOSPACE | HN_B, 5, "1536B"},
	    {5, 1048576, "", 1, HN_NOSPACE, -1, ""},
	    {5, 1, "", 7, HN_NOSPACE, -1, ""},
	    // The scale that would be chosen.
	    {5, 999, "", HN_GETSCALE, LONGFLAGS, 0, ""},
	    {5, 1023488, "", HN_GETSCALE, LONGFLAGS, 2, ""},
	    {5, INT64_MAX, "", HN_GETSCALE | HN_AUTOSCALE, LONGFLAGS, 6, ""},
	    // Too little room at every scale.
	    {1, 0, "", HN_AUTOSCALE, LONGFLAGS, -1, ""},
	    {2, 5000, "", HN_AUTOSCALE, LONGFLAGS, -1, ""},
	    {3, 5000, "", HN_AUTOSCALE, LONGFLAGS, 2, "5K"},
	};

	for (const auto &c : cases) {
		char buf[16];

		memset(buf, 0, sizeof(buf));
		int r = humanize_number(buf, c.len, c.number, c.suffix, c.scale,
					c.flags);
		EXPECT_EQ(c.result, r) << c.len << " " << c.number << " "
				       << c.scale << " " << c.flags;
		EXPECT_EQ(std::string(c.text), std::string(buf))
		    << c.len << " " << c.number << " " << c.scale << " "
		    << c.flags;
	}
}

TEST(humanize_number, RefusesNoBuffer)
{
	char buf[5] = "xxx";

	EXPECT_EQ(-1, humanize_number(nullptr, 5, 1, "", HN_AUTOSCALE, 0));
	EXPECT_EQ(-1, humanize_number(buf, 0, 1, "", HN_AUTOSCALE, 0));
	EXPECT_STREQ("xxx", buf);
}
