// Options in command-line order, and what is derived from them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/settings.h"
#include "front/front.h"
#include "output/print.h"
#include "walk/walk.h"

// Feeds options one character at a time to applyoption, then checks the global settings and the
// walk flags they leave behind. Later tests add derivesettings, which must run after the options
// because it works from what they set, and readenvironment, which fills settings from environment
// variables. Table loops call SetUp by hand to clear settings between rows. That does not reset
// walkopts, so the tests that compare it assign FTS_PHYSICAL themselves.
class Options : public ::testing::Test {
protected:
	int walkopts = FTS_PHYSICAL;

	void SetUp() override { settings = Settings{}; }
	void TearDown() override { settings = Settings{}; }

	// Each option gets a null argument, so strings given here may hold only options that need
	// none. The cast keeps a character above 127 from arriving as a negative int.
	void apply(const std::string &chars)
	{
		for (char c : chars)
			applyoption((unsigned char)c, nullptr, &walkopts);
	}
};

TEST_F(Options, LaterOptionWins)
{
	// The layout options cancel each other, but x outlives some of them: "x1" keeps sort_across
	// set, while "xC" clears it. After m, x leaves the stream format on; after 1, it turns
	// single_column off.
	const struct {
		const char *options;
		int single, stream, longf, across;
	} cases[] = {
		{"mC", 0, 1, 0, 0},
		{"mx", 0, 1, 0, 1},
		{"m1", 1, 0, 0, 0},
		{"1m", 0, 1, 0, 0},
		{"x1", 1, 0, 0, 1},
		{"1x", 0, 0, 0, 1},
		{"xC", 0, 0, 0, 0},
		{"1C", 0, 0, 0, 0},
	};
	for (const auto &c : cases) {
		SetUp();
		apply(c.options);
		EXPECT_EQ(c.single, settings.single_column) << c.options;
		EXPECT_EQ(c.stream, settings.stream_format) << c.options;
		EXPECT_EQ(c.longf, settings.long_format) << c.options;
		EXPECT_EQ(c.across, settings.sort_across) << c.options;
	}
}

TEST_F(Options, EscapesAndIndicators)
{
	// p sets both type_suffix and slash_only, and F sets only the first and clears the second, so
	// "pF" ends as 1, 0 and "Fp" as 1, 1.
	const struct {
		const char *options;
		int q, b, c, typesuffix, slash;
	} cases[] = {
		{"bv", 0, 0, 1, 0, 0},
		{"bw", 0, 0, 0, 0, 0},
		{"Bq", 1, 0, 0, 0, 0},
		{"qb", 0, 0, 1, 0, 0},
		{"bB", 0, 1, 0, 0, 0},
		{"pF", 0, 0, 0, 1, 0},
		{"Fp", 0, 0, 0, 1, 1},
	};
	for (const auto &c : cases) {
		SetUp();
		apply(c.options);
		EXPECT_EQ(c.q, settings.qmark_nonprint) << c.options;
		EXPECT_EQ(c.b, settings.octal_escapes) << c.options;
		EXPECT_EQ(c.c, settings.c_escapes) << c.options;
		EXPECT_EQ(c.typesuffix, settings.type_suffix) << c.options;
		EXPECT_EQ(c.slash, settings.slash_only) << c.options;
	}
}

TEST_F(Options, SizesAndTimes)
{
	apply("kh");
	EXPECT_TRUE(settings.kilobytes && settings.human_sizes);
	SetUp();
	// k clears human_sizes, but h leaves kilobytes set, so the two orders differ in one field
	// only.
	apply("hk");
	EXPECT_TRUE(settings.kilobytes && !settings.human_sizes);
	SetUp();
	apply("uUc");
	EXPECT_TRUE(settings.use_ctime && !settings.use_atime && !settings.use_btime);
	SetUp();
	apply("tS");
	EXPECT_TRUE(settings.size_sort && !settings.time_sort);
	SetUp();
	// The pair is not symmetric: d clears recursive, whereas R leaves dirs_as_files alone.
	apply("dR");
	EXPECT_TRUE(settings.recursive && settings.dirs_as_files);
	SetUp();
	apply("Rd");
	EXPECT_TRUE(!settings.recursive && settings.dirs_as_files);
}

TEST_F(Options, ConformanceModeVariants)
{
	// No reset between these three steps: long_format has to stay off as g, o and n accumulate.
	settings.unix2003 = 0;
	apply("g");
	EXPECT_FALSE(settings.long_format || settings.omit_owner);
	apply("o");
	EXPECT_TRUE(settings.show_flags && !settings.long_format);
	apply("n");
	EXPECT_TRUE(settings.numeric_ids && !settings.long_format);

	SetUp();
	settings.unix2003 = 1;
	// Set by hand so that the check below proves g turns it off.
	settings.single_column = 1;
	apply("g");
	EXPECT_TRUE(settings.long_format && settings.omit_owner && !settings.single_column);
	SetUp();
	settings.unix2003 = 1;
	apply("o");
	EXPECT_TRUE(settings.long_format && settings.omit_group && !settings.show_flags);
	SetUp();
	settings.unix2003 = 1;
	apply("n");
	EXPECT_TRUE(settings.long_format && settings.numeric_ids);
}

TEST_F(Options, WalkOptions)
{
	// Outside conformance mode H only adds FTS_COMFOLLOW, so L and H combine in either order. In
	// conformance mode the last one wins: "LH" goes back to FTS_PHYSICAL, and "HL" drops
	// FTS_COMFOLLOWDIR. P clears the follow flags and sets no_follow, which a later H takes back.
	const struct {
		int unix2003;
		const char *options;
		int walkopts;
		int nofollow;
	} cases[] = {
		{0, "H", FTS_PHYSICAL | FTS_COMFOLLOW, 0},
		{0, "LH", FTS_LOGICAL | FTS_COMFOLLOW, 0},
		{0, "HL", FTS_LOGICAL | FTS_COMFOLLOW, 0},
		{1, "H", FTS_PHYSICAL | FTS_COMFOLLOWDIR, 0},
		{1, "LH", FTS_PHYSICAL | FTS_COMFOLLOWDIR, 0},
		{1, "HL", FTS_LOGICAL, 0},
		{0, "LP", FTS_PHYSICAL, 1},
		{1, "HP", FTS_PHYSICAL, 1},
		{0, "PH", FTS_PHYSICAL | FTS_COMFOLLOW, 0},
		{0, "aX", FTS_PHYSICAL | FTS_SEEDOT | FTS_XDEV, 0},
		{0, "f", FTS_PHYSICAL | FTS_SEEDOT, 0},
	};
	for (const auto &c : cases) {
		SetUp();
		walkopts = FTS_PHYSICAL;
		settings.unix2003 = c.unix2003;
		apply(c.options);
		EXPECT_EQ(c.walkopts, walkopts) << c.options << " unix2003=" << c.unix2003;
		EXPECT_EQ(c.nofollow, settings.no_follow) << c.options;
	}
}

TEST_F(Options, DerivedWalkOptions)
{
	// nostat holds only where neither the output nor the order needs a file's status; comfollow
	// tells whether links named as operands are followed.
	const struct {
		const char *options;
		bool nostat, comfollow;
	} cases[] = {
		{"", true, true},
		{"1", true, true},
		{"F", false, false},
		{"p", false, true},
		{"i", false, false},
		{"s", false, true},
		{"t", false, true},
		{"S", false, true},
		{"d", true, false},
		{"P", true, false},
		{"R", true, true},
		{"L", false, true},	// following links needs every status
		{"LR", false, true},
	};
	unsetenv("BLOCKSIZE");
	for (const auto &c : cases) {
		SetUp();
		walkopts = FTS_PHYSICAL;
		settings.no_auto_hidden = 1;
		apply(c.options);
		derivesettings(&walkopts);
		// Masked, because walkopts also carries FTS_PHYSICAL or FTS_LOGICAL and whatever else the
		// options added.
		EXPECT_EQ(c.nostat, (walkopts & FTS_NOSTAT) != 0) << c.options;
		EXPECT_EQ(c.comfollow, (walkopts & FTS_COMFOLLOW) != 0) << c.options;
	}
}

TEST_F(Options, BlockUnitsComparatorPrinter)
{
	setenv("BLOCKSIZE", "1k", 1);
	apply("s");
	derivesettings(&walkopts);
	// Units are 512-byte blocks: 1k is 1024 bytes, hence 2.
	EXPECT_EQ(2, settings.block_units);
	SetUp();
	setenv("BLOCKSIZE", "1000", 1);
	apply("i");
	derivesettings(&walkopts);
	EXPECT_EQ(1, settings.block_units);
	SetUp();
	// Not shown: the unit is still one block, never 0.
	apply("k");
	derivesettings(&walkopts);
	EXPECT_EQ(1, settings.block_units);
	SetUp();
	// BLOCKSIZE is still 1000 here, so the 2 shows that k overrides the environment.
	apply("ks");
	derivesettings(&walkopts);
	EXPECT_EQ(2, settings.block_units);
	unsetenv("BLOCKSIZE");

	// u, U and c choose which time is used but do not sort by it without t, so "u" stays byname
	// and "cr" is only bynamerev.
	const struct {
		const char *options;
		Comparator sortfn;
	} cases[] = {
		{"", byname}, {"r", bynamerev}, {"t", bymtime}, {"tr", bymtimerev},
		{"tu", byatime}, {"tur", byatimerev}, {"tU", bybtime},
		{"tUr", bybtimerev}, {"tc", byctime}, {"tcr", byctimerev},
		{"S", bysize}, {"Sr", bysizerev}, {"u", byname}, {"cr", bynamerev},
		{"f", byname},
	};
	for (const auto &c : cases) {
		SetUp();
		apply(c.options);
		derivesettings(&walkopts);
		EXPECT_EQ(c.sortfn, settings.sortfn) << c.options;
	}

	SetUp();
	apply("m");
	derivesettings(&walkopts);
	EXPECT_EQ(printcommas, settings.printfn);
	SetUp();
	apply("C");
	derivesettings(&walkopts);
	EXPECT_EQ(printcol, settings.printfn);
	SetUp();
	apply("1");
	derivesettings(&walkopts);
	EXPECT_EQ(printscol, settings.printfn);
}

// The environment is read once into settings, and -G asks for colour
// without writing it: what a child process or a later read would see stays
// as the user set it.
TEST_F(Options, EnvironmentReadIntoSettingsNeverWritten)
{
	const char *names[] = {"CLICOLOR", "CLICOLOR_FORCE", "COLORTERM",
			       "NO_COLOR", "OVIKCOLORS", "OVIK_COLWIDTHS",
			       "OVIK_SAMESORT"};
	// Start from a known state, whatever the shell running the tests has exported.
	for (const char *n : names)
		unsetenv(n);

	readenvironment();
	EXPECT_EQ(0, settings.clicolor);
	EXPECT_EQ(0, settings.color_request);
	EXPECT_EQ(nullptr, settings.color_scheme);
	EXPECT_EQ(0u, settings.column_minima.value[MIN_INODE]);
	apply("G");
	EXPECT_EQ(1, settings.clicolor);
	EXPECT_EQ(nullptr, getenv("CLICOLOR"));

	SetUp();
	// CLICOLOR, CLICOLOR_FORCE and OVIK_SAMESORT count by being present, even when empty.
	setenv("CLICOLOR", "", 1);
	setenv("CLICOLOR_FORCE", "", 1);
	setenv("COLORTERM", "", 1); // empty: does not count
	setenv("NO_COLOR", "1", 1);
	setenv("OVIKCOLORS", "exfx", 1);
	setenv("OVIK_COLWIDTHS", "3::::::::", 1);
	setenv("OVIK_SAMESORT", "", 1);
	readenvironment();
	// Removed before the checks, so a failed ASSERT cannot leave them set for later tests.
	for (const char *n : names)
		unsetenv(n);
	EXPECT_EQ(1, settings.clicolor);
	EXPECT_EQ(1, settings.color_request);
	EXPECT_EQ(1, settings.clicolor_force);
	EXPECT_EQ(0, settings.colorterm);
	EXPECT_EQ(1, settings.no_color);
	EXPECT_EQ(1, settings.same_sort);
	ASSERT_NE(nullptr, settings.color_scheme);
	EXPECT_STREQ("exfx", settings.color_scheme);
	// A minimum width of 3 is stored as the largest number of three digits, 999.
	EXPECT_EQ(999u, settings.column_minima.value[MIN_INODE]);
}
