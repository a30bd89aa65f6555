// The start-up queries of the platform layer: block size, numbers,
// conformance mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "capture.h"
#include "platform/conform.h"
#include "platform/strtonum.h"

TEST(getbsize, ParsesAndClamps)
{
	const struct {
		const char *value;	// null: unset
		long size;
		const char *warning;
	} cases[] = {
		{nullptr, 512, ""},
		{"", 512, ""},
		{"512", 512, ""},
		{"1000", 1000, ""},
		{"  1024", 1024, ""},
		{"+2048", 2048, ""},
		{"k", 1024, ""},
		{"K", 1024, ""},
		{"0k", 1024, ""},
		{"4k", 4096, ""},
		{"2m", 2 * 1024 * 1024, ""},
		{"1G", 1024L * 1024 * 1024, ""},
		{"g", 1024L * 1024 * 1024, ""},
		{"abc", 512, "unit_test: abc: unknown blocksize\n"},
		{"1.5k", 512, "unit_test: 1.5k: unknown blocksize\n"},
		{"1kb", 512, "unit_test: 1kb: unknown blocksize\n"},
		{"1 k", 512, "unit_test: 1 k: unknown blocksize\n"},
		{"512 ", 512, "unit_test: 512 : unknown blocksize\n"},
		{"-", 512, "unit_test: -: unknown blocksize\n"},
		{"0", 512, "unit_test: minimum blocksize is 512\n"},
		{"100", 512, "unit_test: minimum blocksize is 512\n"},
		{"-1", 512, "unit_test: minimum blocksize is 512\n"},
		{"-5k", 512, "unit_test: minimum blocksize is 512\n"},
		{"-99999999999999999999999", 512, "unit_test: minimum blocksize is 512\n"},
		{"2G", 1024L * 1024 * 1024, "unit_test: maximum blocksize is 1G\n"},
		{"1073741825", 1024L * 1024 * 1024, "unit_test: maximum blocksize is 1G\n"},
		{"99999999999999999999999", 1024L * 1024 * 1024, "unit_test: maximum blocksize is 1G\n"},
		{"99999999999999999k", 1024L * 1024 * 1024, "unit_test: maximum blocksize is 1G\n"},
	};

	program_invocation_short_name = (char *)"unit_test";
	for (const auto &c : cases) {
		if (c.value == nullptr)
			unsetenv("BLOCKSIZE");
		else
			setenv("BLOCKSIZE", c.value, 1);
		long size = 0;
		int len = -1;
		const char *header = nullptr;
		std::string warning = capturestderr(
		    [&] { header = getbsize(&len, &size); });
		EXPECT_EQ(c.size, size) << (c.value ? c.value : "(unset)");
		EXPECT_EQ(c.warning, warning) << (c.value ? c.value : "(unset)");
		// The header names the size the value came to.
		std::string want = std::to_string(c.size) + "-blocks";
		EXPECT_EQ(want, header) << (c.value ? c.value : "(unset)");
		EXPECT_EQ(int(want.size()), len);
	}
	unsetenv("BLOCKSIZE");
}

TEST(strtonum, RangeAndErrors)
{
	// Failing rows expect the value 0, so only the error tells them from a parsed "0". The last
	// row has min above max, which makes even a plain "5" invalid.
	const struct {
		const char *text;
		long long min, max, value;
		const char *error;
	} cases[] = {
		{"0", 0, 10, 0, nullptr},
		{"10", 0, 10, 10, nullptr},
		{" 7", 0, 10, 7, nullptr},
		{"11", 0, 10, 0, "too large"},
		{"-1", 0, 10, 0, "too small"},
		{"", 0, 10, 0, "invalid"},
		{"7x", 0, 10, 0, "invalid"},
		{"x", 0, 10, 0, "invalid"},
		{"99999999999999999999", 0, 2147483647, 0, "too large"},
		{"-99999999999999999999", 0, 2147483647, 0, "too small"},
		{"2147483647", 0, 2147483647, 2147483647, nullptr},
		{"5", 10, 0, 0, "invalid"},
	};

	for (const auto &c : cases) {
		// Starts non-null, so the success rows prove that the call itself resets it to null.
		const char *error = "unset";
		long long value = strtonum(c.text, c.min, c.max, &error);
		EXPECT_EQ(c.value, value) << c.text;
		if (c.error == nullptr)
			EXPECT_EQ(nullptr, error) << c.text;
		else
			EXPECT_STREQ(c.error, error) << c.text;
	}
}

TEST(compat_mode, OnUnlessLegacyWithoutPosixlyCorrect)
{
	// Either variable may be inherited from the caller's environment, and the first check needs
	// both absent.
	unsetenv("OVIK_LEGACY");
	unsetenv("POSIXLY_CORRECT");
	EXPECT_TRUE(compat_mode("bin/ovik", "Unix2003"));
	// An empty value still counts as set.
	setenv("OVIK_LEGACY", "", 1);
	EXPECT_FALSE(compat_mode("bin/ovik", "Unix2003"));
	// With both set, POSIXLY_CORRECT wins.
	setenv("POSIXLY_CORRECT", "1", 1);
	EXPECT_TRUE(compat_mode("bin/ovik", "Unix2003"));
	unsetenv("OVIK_LEGACY");
	unsetenv("POSIXLY_CORRECT");
}
