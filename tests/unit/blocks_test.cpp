// Block counts as shown: the display unit's rounding at the edges of the
// counts, and when the printers open a listing with its total line.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>
#include <sys/stat.h>

#include "capture.h"
#include "core/settings.h"
#include "entrychain.h"
#include "output/blocks.h"
#include "output/longformat.h"
#include "output/print.h"

namespace
{

class BlocksTest : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		settings = Settings{};
		ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
	}
	void TearDown() override
	{
		setlocale(LC_ALL, "C");
		settings = Settings{};
	}
};

TEST_F(BlocksTest, DisplayUnitsRoundUp)
{
	const uint64_t giga = 1024 * 1024 * 1024 / 512;
	const struct {
		uint64_t count;
		int64_t units;
		uint64_t shown;
	} cases[] = {
	    {0, 1, 0},
	    {7, 1, 7},
	    {0, 2, 0},
	    {1, 2, 1},
	    {4, 2, 2},
	    {5, 2, 3},
	    // BLOCKSIZE=1G, the largest unit
	    {1, giga, 1},
	    {giga, giga, 1},
	    {giga + 1, giga, 2},
	    // no overflow where adding the unit first would wrap
	    {UINT64_MAX, 1, UINT64_MAX},
	    {UINT64_MAX, 2, (uint64_t)1 << 63},
	    {UINT64_MAX - 1, 2, UINT64_MAX / 2},
	    {UINT64_MAX, giga, UINT64_MAX / giga + 1},
	};
	for (const auto &c : cases) {
		settings.block_units = c.units;
		EXPECT_EQ(c.shown, displayblocks(c.count))
		    << c.count << " / " << c.units;
	}
}

TEST_F(BlocksTest, FreshSettingsHaveAUnit)
{
	// Code run before or without the derive step divides by it too.
	EXPECT_EQ(1, Settings{}.block_units);
}

// The chains a printer is handed, as the walk hands them.
enum Chain { EMPTY_DIRECTORY, DIRECTORY, HIDDEN_ONLY, OPERANDS };

struct Listing : EntryChain {
	ListingInfo info{};

	explicit Listing(Chain kind)
	    : EntryChain(kind == EMPTY_DIRECTORY ? 0 : 2)
	{
		for (size_t i = 0; i < ents.size(); i++) {
			FTSENT &e = entry(i, i == 0 ? ".a" : ".b",
					  kind == OPERANDS ? 0 : 1);

			stats[i].st_mode = S_IFREG | 0644;
			stats[i].st_blocks = 3;
			e.fts_info = FTS_F;
			if (kind == HIDDEN_ONLY) {
				marknotshown(&e);
				continue;
			}
			info.entries++;
			info.block_total += 3;
		}
		info.first_entry = first();
		info.name_width = 2;
		info.block_width = 1;
	}
};

TEST_F(BlocksTest, WhenTheTotalLineIsPrinted)
{
	const struct {
		Chain chain;
		int blocks, long_format, unix2003;
		bool single, columns; // what each form shows
	} cases[] = {
	    // neither -s nor -l: never
	    {DIRECTORY, 0, 0, 1, false, false},
	    {EMPTY_DIRECTORY, 0, 0, 1, false, false},
	    // the operands: never
	    {OPERANDS, 1, 0, 1, false, false},
	    {OPERANDS, 0, 1, 1, false, false},
	    {OPERANDS, 1, 1, 0, false, false},
	    // a directory: always in the columns and the long format, in the
	    // single column only in the Unix2003 mode and with a chain
	    {DIRECTORY, 1, 0, 1, true, true},
	    {DIRECTORY, 1, 0, 0, false, true},
	    {DIRECTORY, 0, 1, 1, true, true},
	    {DIRECTORY, 0, 1, 0, false, true},
	    {HIDDEN_ONLY, 1, 0, 1, true, true},
	    {HIDDEN_ONLY, 1, 0, 0, false, true},
	    {EMPTY_DIRECTORY, 1, 0, 1, false, true},
	    {EMPTY_DIRECTORY, 0, 1, 1, false, true},
	    {EMPTY_DIRECTORY, 1, 1, 0, false, true},
	};
	for (const auto &c : cases) {
		Listing l(c.chain);
		std::string what = "chain " + std::to_string(c.chain) +
				   " blocks " + std::to_string(c.blocks) +
				   " long " + std::to_string(c.long_format) +
				   " unix2003 " + std::to_string(c.unix2003);

		settings.show_blocks = c.blocks;
		settings.long_format = c.long_format;
		settings.unix2003 = c.unix2003;
		settings.block_units = 2;
		settings.screen_width = 80;
		EXPECT_EQ(c.single, totalshown(l.first(), TOTAL_SINGLE_COLUMN))
		    << what;
		EXPECT_EQ(c.columns,
			  totalshown(l.first(), TOTAL_COLUMNS_OR_LONG))
		    << what;

		// The printers open with it exactly then: 6 blocks in units
		// of 2 where entries are shown.
		std::string total =
		    l.info.entries > 0 ? "total 3\n" : "total 0\n";
		auto opens = [&](void (*printer)(const ListingInfo *)) {
			std::string out =
			    capturestdout([&] { printer(&l.info); });
			return out.compare(0, total.size(), total) == 0;
		};
		EXPECT_EQ(c.single, opens(printscol)) << what;
		EXPECT_EQ(c.columns, opens(printcol)) << what;
		EXPECT_EQ(c.columns, opens(printdetail)) << what;
		EXPECT_FALSE(opens(printcommas)) << what;
		// Columns too narrow for two fall back to the single column,
		// total line and all.
		settings.screen_width = 1;
		EXPECT_EQ(c.single, opens(printcol)) << what;
	}
}

} // namespace
