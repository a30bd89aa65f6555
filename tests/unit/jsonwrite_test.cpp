// The JSON pieces: strings from any bytes, with the readable form and the
// exact bytes; times as nanoseconds, exact where 64 bits do not suffice.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "capture.h"
#include "output/jsonwrite.h"

namespace
{

std::string
text(const std::string &bytes)
{
	return capturestdout(
	    [&] { jsontext("k", bytes.data(), bytes.size(), true); });
}

std::string
when(int64_t sec, long nsec)
{
	struct timespec t;

	t.tv_sec = sec;
	t.tv_nsec = nsec;
	return capturestdout([&] { jsontime(",\"t\":", t); });
}

} // namespace

TEST(JsonWrite, Strings)
{
	const struct {
		std::string in, out;
	} cases[] = {
	    {"", "\"k\":\"\""},
	    {"plain name.txt", "\"k\":\"plain name.txt\""},
	    {"q\"b\\", "\"k\":\"q\\\"b\\\\\""},
	    {"\n\t\r\b\f\x01\x1f\x7f", "\"k\":\"\\n\\t\\r\\u0008\\u000c\\u0001\\u001f\\u007f\""},
	    // Valid UTF-8 stays, but for the C1 controls and the separators.
	    {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"k\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
	    {"\xc2\x80\xc2\x9f\xc2\xa0", "\"k\":\"\\u0080\\u009f\xc2\xa0\""},
	    {"\xe2\x80\xa8\xe2\x80\xa9", "\"k\":\"\\u2028\\u2029\""},
	    // Each byte outside a valid sequence is one U+FFFD, and so is
	    // each start of a sequence that is cut off.
	    {"a\xff" "b", "\"k\":\"a\xef\xbf\xbd" "b\",\"k_hex\":\"61ff62\""},
	    {"\xc3", "\"k\":\"\xef\xbf\xbd\",\"k_hex\":\"c3\""},
	    {"\xc0\xaf", "\"k\":\"\xef\xbf\xbd\xef\xbf\xbd\",\"k_hex\":\"c0af\""},
	    {"\xed\xa0\x80", "\"k\":\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\",\"k_hex\":\"eda080\""},
	    {"\xf4\x90\x80\x80", "\"k\":\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\",\"k_hex\":\"f4908080\""},
	    {"\xe2\x82" "x", "\"k\":\"\xef\xbf\xbdx\",\"k_hex\":\"e28278\""},
	    {"\xe2\x82\xe2\x82\xac", "\"k\":\"\xef\xbf\xbd\xe2\x82\xac\",\"k_hex\":\"e282e282ac\""},
	    {"\xf0\x9f\x98", "\"k\":\"\xef\xbf\xbd\",\"k_hex\":\"f09f98\""},
	};
	for (const auto &c : cases)
		EXPECT_EQ(text(c.in), c.out) << c.in;
	// For a terminal that is not in a UTF-8 locale: the same text in
	// ASCII, every character beyond it escaped, beyond U+FFFF as a pair.
	const struct {
		std::string in, out;
	} ascii[] = {
	    {"plain", "\"k\":\"plain\""},
	    {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf",
	     "\"k\":\"\\u00e9\\u20ac\\ud83d\\ude00\\udbff\\udfff\""},
	    {"\xc2\x85\xc2\xa0\xe2\x80\xa8", "\"k\":\"\\u0085\\u00a0\\u2028\""},
	    {"a\xff" "b", "\"k\":\"a\\ufffdb\",\"k_hex\":\"61ff62\""},
	};
	jsonascii = true;
	for (const auto &c : ascii)
		EXPECT_EQ(text(c.in), c.out) << c.in;
	jsonascii = false;
	// The name is given with its length: a NUL inside is a byte too.
	EXPECT_EQ(text(std::string("a\0b", 3)), "\"k\":\"a\\u0000b\"");
}

TEST(JsonWrite, Paths)
{
	auto path = [](const char *dir, const char *name) {
		return capturestdout([&] {
			jsonpath("p", dir, strlen(dir), name, strlen(name),
				 true);
		});
	};
	EXPECT_EQ(path("d", "f"), "\"p\":\"d/f\"");
	EXPECT_EQ(path("/", "f"), "\"p\":\"/f\"");
	EXPECT_EQ(path("d/", "f"), "\"p\":\"d/f\"");
	EXPECT_EQ(path("\xff", "f"),
		  "\"p\":\"\xef\xbf\xbd/f\",\"p_hex\":\"ff2f66\"");
	EXPECT_EQ(path("d", "\xc3"),
		  "\"p\":\"d/\xef\xbf\xbd\",\"p_hex\":\"642fc3\"");
}

TEST(JsonWrite, Times)
{
	const struct {
		int64_t sec;
		long nsec;
		const char *out;
	} cases[] = {
	    {0, 0, "0"},
	    {0, 1, "1"},
	    {1, 0, "1000000000"},
	    {1, 5, "1000000005"},
	    {1798196870, 672797019, "1798196870672797019"},
	    {-1, 0, "-1000000000"},
	    // One nanosecond before the epoch.
	    {-1, 999999999, "-1"},
	    {-2, 500000000, "-1500000000"},
	    // Past 2^63 nanoseconds, either way.
	    {32503680000, 999999999, "32503680000999999999"},
	    {INT64_MAX, 999999999, "9223372036854775807999999999"},
	    {INT64_MIN, 0, "-9223372036854775808000000000"},
	    {INT64_MIN, 1, "-9223372036854775807999999999"},
	    // Either side of where 64 bits of nanoseconds end.
	    {18446744072, 999999999, "18446744072999999999"},
	    {18446744073, 0, "18446744073000000000"},
	    {18446744073, 709551615, "18446744073709551615"},
	    {18446744073, 709551616, "18446744073709551616"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(when(c.sec, c.nsec), std::string(",\"t\":") + c.out)
		    << c.sec << " s " << c.nsec << " ns";
}

TEST(JsonWrite, Numbers)
{
	const struct {
		int64_t n;
		const char *out;
	} signedcases[] = {
	    {0, "0"}, {-1, "-1"}, {9, "9"}, {10, "10"}, {99, "99"},
	    {100, "100"}, {-1000, "-1000"}, {1234567, "1234567"},
	    {INT64_MIN, "-9223372036854775808"},
	    {INT64_MAX, "9223372036854775807"},
	};
	for (const auto &c : signedcases)
		EXPECT_EQ(capturestdout([&] { jsonsigned("\"n\":", c.n); }),
			  std::string("\"n\":") + c.out);
	EXPECT_EQ(capturestdout([] { jsonunsigned(",\"n\":", UINT64_MAX); }),
		  ",\"n\":18446744073709551615");
}
