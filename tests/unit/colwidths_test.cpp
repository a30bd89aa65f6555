// OVIK_COLWIDTHS: the text turned into the nine starting maxima.
#include <gtest/gtest.h>

#include <cstdint>

#include "prepare/listing.h"

namespace
{

const uint64_t U = UINT64_MAX;
const uint64_t S = (uint64_t)INT64_MAX;

struct Case {
	const char *text;
	uint64_t value[9];
};

const Case cases[] = {
    {nullptr, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"4", {9999, 0, 0, 0, 0, 0, 0, 0, 0}},
    {":::::::20", {0, 0, 0, 0, 0, 0, 0, 20, 0}},
    {"::5", {0, 0, 99999, 0, 0, 0, 0, 0, 0}},
    // no digits at the letter: position 2 is 0 and the 7 is never read
    {" 2 :x:7", {99, 0, 0, 0, 0, 0, 0, 0, 0}},
    // the ninth is read and has no column; the tenth is not read
    {"1:2:3:4:5:6:7:8:9:10", {9, 99, 999, 4, 5, 6, 9999999, 8, 9}},
    {"3 : 4", {999, 9999, 0, 0, 0, 0, 0, 0, 0}},
    {"3x:4", {999, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"3:", {999, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"+2::0", {99, 0, 0, 0, 0, 0, 0, 0, 0}},
    {" :1", {0, 9, 0, 0, 0, 0, 0, 0, 0}},
    // the largest digit counts that still fit, and the first that do not
    {"19:19:19::::18",
     {9999999999999999999ULL, 9999999999999999999ULL, 9999999999999999999ULL, 0,
      0, 0, 999999999999999999ULL, 0, 0}},
    {"20:20:20::::19", {U, U, U, 0, 0, 0, S, 0, 0}},
    {"1234567890123456789012345:99:::::1234567890123456789012345",
     {U, U, 0, 0, 0, 0, S, 0, 0}},
    {"-1:-20:-3::::-1", {U, U, U, 0, 0, 0, S, 0, 0}},
    // character counts stop at 1024
    {":::1023:1024:1025::5000", {0, 0, 0, 1023, 1024, 1024, 0, 1024, 0}},
    {":::-1:-1:-1::-1", {0, 0, 0, 1024, 1024, 1024, 0, 1024, 0}},
    {":::99999999999999999999999:::::", {0, 0, 0, 1024, 0, 0, 0, 0, 0}},
};

TEST(ParseColwidths, Table)
{
	for (const Case &c : cases) {
		ColumnMinima m;

		// Filled with garbage first: the parser must set every slot.
		for (uint64_t &v : m.value)
			v = 12345;
		parsecolwidths(c.text, &m);
		for (int i = 0; i < 9; i++)
			EXPECT_EQ(c.value[i], m.value[i])
			    << (c.text ? c.text : "(null)") << ", position "
			    << i + 1;
	}
}

} // namespace
