// Options in command-line order, and what is derived from them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <string>

#include "core/settings.h"
#include "front/front.h"
#include "front/optiontable.h"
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

// The parser gets the option string and the long options built from the
// option table: the letters in order, -D with its argument, the long names
// alphabetical (getopt_long lists the candidates of an ambiguous
// abbreviation in this order).
TEST(OptionTable, ParserIsBuiltFromIt)
{
	EXPECT_STREQ("+@1ABCD:FGHILOPRSTUWXabcdefghiklmnopqrstuvwxy%,", optstring);

	const struct option want[] = {
	    {"color", optional_argument, nullptr, OPT_COLOR},
	    {"depth", required_argument, nullptr, OPT_DEPTH},
	    {"group-directories-first", no_argument, nullptr, OPT_GROUPDIRS},
	    {"help", no_argument, nullptr, OPT_HELP},
	    {"hyperlink", optional_argument, nullptr, OPT_HYPERLINK},
	    {"json", no_argument, nullptr, OPT_JSON},
	    {"tree", no_argument, nullptr, OPT_TREE},
	    {"version", no_argument, nullptr, OPT_VERSION},
	    {nullptr, 0, nullptr, 0},
	};
	for (size_t i = 0; i < std::size(want); i++) {
		SCOPED_TRACE(i);
		if (want[i].name == nullptr)
			EXPECT_EQ(nullptr, longopts[i].name);
		else
			ASSERT_STREQ(want[i].name, longopts[i].name);
		EXPECT_EQ(want[i].has_arg, longopts[i].has_arg);
		EXPECT_EQ(nullptr, longopts[i].flag);
		EXPECT_EQ(want[i].val, longopts[i].val);
	}

	// Every row is found by its code, and nothing else is.
	for (size_t i = 0; i < optioncount; i++)
		EXPECT_EQ(&optiontable[i], findoption(optiontable[i].code));
	const int none[] = {0,   '?', ':', 'j', 'Z', OPT_COLOR - 1,
			    OPT_TREE + 1, 255, 256, -1};
	for (int code : none)
		EXPECT_EQ(nullptr, findoption(code)) << code;
}

// What each option sets and clears, every other flag left as it was: from
// a record of zeros only the flags it sets change, from a record of ones
// only those it clears.
TEST_F(Options, EachOptionSetsAndClearsItsFields)
{
	const struct {
		const char *name;
		int Settings::*field;
	} fields[] = {
#define FIELD(f) {#f, &Settings::f}
	    FIELD(single_column), FIELD(long_format), FIELD(stream_format),
	    FIELD(sort_across), FIELD(qmark_nonprint), FIELD(octal_escapes),
	    FIELD(c_escapes), FIELD(raw_names), FIELD(show_inode),
	    FIELD(show_blocks), FIELD(show_flags), FIELD(show_acl),
	    FIELD(show_xattrs), FIELD(numeric_ids), FIELD(omit_owner),
	    FIELD(omit_group), FIELD(human_sizes), FIELD(thousands),
	    FIELD(kilobytes), FIELD(full_time), FIELD(use_atime),
	    FIELD(use_btime), FIELD(use_ctime), FIELD(type_suffix),
	    FIELD(slash_only), FIELD(show_hidden), FIELD(no_auto_hidden),
	    FIELD(recursive), FIELD(dirs_as_files), FIELD(no_follow),
	    FIELD(whiteouts), FIELD(dataless), FIELD(unsorted),
	    FIELD(group_dirs), FIELD(time_sort), FIELD(size_sort),
	    FIELD(reverse), FIELD(same_sort), FIELD(color_option),
	    FIELD(clicolor), FIELD(json_output), FIELD(tree_view),
#undef FIELD
	};
	const struct {
		int option;
		int unix2003;
		const char *sets, *clears;
	} cases[] = {
	    {'@', 0, "show_xattrs", ""},
	    {'1', 0, "single_column", "long_format stream_format"},
	    {'A', 0, "show_hidden", ""},
	    {'B', 0, "octal_escapes", "qmark_nonprint c_escapes raw_names"},
	    {'C', 0, "", "single_column long_format sort_across"},
	    {'D', 0, "", ""},
	    {'F', 0, "type_suffix", "slash_only"},
	    {'G', 0, "color_option clicolor", ""},
	    {'H', 0, "", "no_follow"},
	    {'H', 1, "", "no_follow"},
	    {'I', 0, "no_auto_hidden", ""},
	    {'L', 0, "", "no_follow"},
	    {'L', 1, "", "no_follow"},
	    {'O', 0, "show_flags", ""},
	    {'P', 0, "no_follow", ""},
	    {'R', 0, "recursive", ""},
	    {'S', 0, "size_sort", "time_sort"},
	    {'T', 0, "full_time", ""},
	    {'U', 0, "use_btime", "use_atime use_ctime"},
	    {'W', 0, "whiteouts", ""},
	    {'X', 0, "", ""},
	    {'a', 0, "show_hidden", ""},
	    {'b', 0, "c_escapes", "qmark_nonprint octal_escapes raw_names"},
	    {'c', 0, "use_ctime", "use_atime use_btime"},
	    {'d', 0, "dirs_as_files", "recursive"},
	    {'e', 0, "show_acl", ""},
	    {'f', 0, "unsorted show_hidden", ""},
	    {'g', 0, "", ""},
	    {'g', 1, "omit_owner long_format", "single_column stream_format"},
	    {'h', 0, "human_sizes", ""},
	    {'i', 0, "show_inode", ""},
	    {'k', 0, "kilobytes", "human_sizes"},
	    {'l', 0, "long_format", "single_column stream_format"},
	    {'m', 0, "stream_format", "single_column long_format"},
	    {'n', 0, "numeric_ids", ""},
	    {'n', 1, "numeric_ids long_format", "single_column stream_format"},
	    {'o', 0, "show_flags", ""},
	    {'o', 1, "omit_group long_format", "single_column stream_format"},
	    {'p', 0, "type_suffix slash_only", ""},
	    {'q', 0, "qmark_nonprint", "octal_escapes c_escapes raw_names"},
	    {'r', 0, "reverse", ""},
	    {'s', 0, "show_blocks", ""},
	    {'t', 0, "time_sort", "size_sort"},
	    {'u', 0, "use_atime", "use_ctime use_btime"},
	    {'v', 0, "raw_names", "qmark_nonprint"},
	    {'w', 0, "raw_names", "qmark_nonprint octal_escapes c_escapes"},
	    {'x', 0, "sort_across", "long_format single_column"},
	    {'y', 0, "same_sort", ""},
	    {'%', 0, "dataless", ""},
	    {',', 0, "thousands", ""},
	    {OPT_COLOR, 0, "color_option", ""},
	    {OPT_GROUPDIRS, 0, "group_dirs", ""},
	    {OPT_HYPERLINK, 0, "", ""},
	    {OPT_JSON, 0, "json_output", ""},
	    {OPT_DEPTH, 0, "", ""},
	    {OPT_TREE, 0, "tree_view", ""},
	};
	auto named = [](const char *list, const char *name) {
		std::string words = std::string(" ") + list + " ";
		return words.find(std::string(" ") + name + " ") !=
		       std::string::npos;
	};
	std::string seen;
	for (const auto &c : cases) {
		const char *arg = c.option == 'D' ? "%F" : nullptr;
		if (c.option == OPT_DEPTH)
			arg = "3";
		for (int start : {0, 1}) {
			SetUp();
			for (const auto &f : fields)
				settings.*f.field = start;
			settings.unix2003 = c.unix2003;
			walkopts = FTS_PHYSICAL;
			applyoption(c.option, arg, &walkopts);
			for (const auto &f : fields) {
				int want = start;
				if (start == 0 && named(c.sets, f.name))
					want = 1;
				if (start == 1 && named(c.clears, f.name))
					want = 0;
				EXPECT_EQ(want, settings.*f.field)
				    << "option " << c.option << " (unix2003 "
				    << c.unix2003 << ") from " << start << ": "
				    << f.name;
			}
		}
		seen += (char)c.option;
	}
	// Every option of the table has its case.
	for (size_t i = 0; i < optioncount; i++) {
		const OptionSpec &o = optiontable[i];
		if (o.kind != KIND_HELP && o.kind != KIND_VERSION) {
			EXPECT_NE(std::string::npos, seen.find((char)o.code))
			    << "no case for option " << o.code;
		}
	}
}

// The values of --color and --hyperlink; anything else is refused, the
// run then ends.
TEST(OptionTable, RequestValues)
{
	const struct {
		const char *value;
		bool valid;
		Request level;
	} cases[] = {
	    {nullptr, true, REQUEST_ALWAYS}, {"always", true, REQUEST_ALWAYS},
	    {"yes", true, REQUEST_ALWAYS},   {"force", true, REQUEST_ALWAYS},
	    {"auto", true, REQUEST_AUTO},    {"tty", true, REQUEST_AUTO},
	    {"if-tty", true, REQUEST_AUTO},  {"never", true, REQUEST_NEVER},
	    {"no", true, REQUEST_NEVER},     {"none", true, REQUEST_NEVER},
	    {"", false, REQUEST_NEVER},      {"Always", false, REQUEST_NEVER},
	    {"auto ", false, REQUEST_NEVER}, {"al", false, REQUEST_NEVER},
	};
	for (const auto &c : cases) {
		Request level = REQUEST_NEVER;
		const char *shown = c.value != nullptr ? c.value : "(none)";
		EXPECT_EQ(c.valid, requestvalue(c.value, &level)) << shown;
		if (c.valid) {
			EXPECT_EQ(c.level, level) << shown;
		}
	}

	Settings saved = settings;
	int walkopts = FTS_PHYSICAL;
	applyoption(OPT_COLOR, "auto", &walkopts);
	EXPECT_EQ(REQUEST_AUTO, settings.color_request);
	EXPECT_EQ(0, settings.color_option);
	applyoption('G', nullptr, &walkopts);
	EXPECT_EQ(REQUEST_AUTO, settings.color_request);
	applyoption(OPT_COLOR, nullptr, &walkopts);
	EXPECT_EQ(REQUEST_ALWAYS, settings.color_request);
	applyoption(OPT_HYPERLINK, "tty", &walkopts);
	EXPECT_EQ(REQUEST_AUTO, settings.hyperlink_request);
	EXPECT_EQ(REQUEST_ALWAYS, settings.color_request);
	settings = saved;
}
