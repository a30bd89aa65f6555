// The short-format printers on hand-built batches: layout, fill, the total
// line, the stream format and the cell contents.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "capture.h"
#include "color/color.h"
#include "color/sequence.h"
#include "core/settings.h"
#include "dbnames.h"
#include "entrychain.h"
#include "longtest.h"
#include "output/longformat.h"
#include "output/print.h"
#include "prepare/detail.h"

namespace
{

// One entry of a hand-built batch; hidden entries carry the not-shown mark.
struct EntryRow {
	const char *name;
	uint32_t mode = S_IFREG | 0644;
	uint64_t ino = 0;
	// Counted in 512-byte blocks; the printers divide by block_units when they show it.
	int64_t blocks = 0;
	bool hidden = false;
};

// A batch of entries chained like the walker's, with its ListingInfo. The
// widths are set by each test, as the preparation would have.
struct Batch : EntryChain {
	// Only the count, block total, name width and first entry are filled in below. The other
	// widths stay 0, which prints numbers without padding, until a test sets them.
	ListingInfo info{};

	Batch(const std::vector<EntryRow> &rows, short level = 1)
	    : EntryChain(rows.size())
	{
		size_t i = 0;

		for (const EntryRow &r : rows) {
			FTSENT &e = entry(i, r.name, level);
			FileStatus &st = stats[i];

			st.st_mode = r.mode;
			st.st_ino = r.ino;
			st.st_blocks = r.blocks;
			e.fts_info = S_ISDIR(r.mode) ? FTS_D : FTS_F;
			if (r.hidden) {
				marknotshown(&e);
			} else {
				info.entries++;
				info.block_total += (uint64_t)r.blocks;
				if ((int32_t)e.fts_namelen > info.name_width)
					info.name_width =
					    (int32_t)e.fts_namelen;
			}
			i++;
		}
		info.first_entry = first();
	}
};

std::string
run(void (*printer)(const ListingInfo *), const Batch &b)
{
	return capturestdout([&] { printer(&b.info); });
}

class PrintTest : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		settings = Settings{};
		// One unit per block, so counts print as stored unless a test chooses other units.
		settings.block_units = 1;
		ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
	}
	void TearDown() override
	{
		setlocale(LC_ALL, "C");
		settings = Settings{};
	}
};

// Five names in four columns need two rows. Going down, "a" and "b" fill the first column and "e"
// stands alone in the third; going across, the first row takes four names and "e" is left over. No
// fill follows the last name of a row.
TEST_F(PrintTest, ColumnsDownAndAcross)
{
	Batch b({{"a"}, {"b"}, {"c"}, {"d"}, {"e"}});

	// Tabs: cellwidth 8, so 32 columns hold four cells.
	settings.screen_width = 32;
	EXPECT_EQ("a\tc\te\nb\td\n", run(printcol, b));
	settings.sort_across = 1;
	EXPECT_EQ("a\tb\tc\td\ne\n", run(printcol, b));
}

TEST_F(PrintTest, ColumnsFillWithSpacesOrTabs)
{
	Batch b({{"a"}, {"bb"}, {"ccc"}, {"dddd"}, {"e"}});

	// Spaces: cellwidth is the widest name plus one.
	settings.pad_with_spaces = 1;
	settings.screen_width = 20;
	// The widest name has 4 columns, so the cells are 5 wide and four fit in 20. Five names again
	// make two rows, filled downwards.
	EXPECT_EQ("a    ccc  e\nbb   dddd\n", run(printcol, b));
	settings.sort_across = 1;
	EXPECT_EQ("a    bb   ccc  dddd\ne\n", run(printcol, b));

	// Tabs: a name of 9 columns takes two tab stops, cellwidth 16.
	Batch wide({{"123456789"}, {"x"}, {"y"}});
	settings.pad_with_spaces = 0;
	settings.sort_across = 0;
	settings.screen_width = 80;
	// One tab takes the nine-column name to column 16, but "x" needs two tabs to cross its own
	// cell of 16.
	EXPECT_EQ("123456789\tx\t\ty\n", run(printcol, wide));
	// Names up to 7 wide: cellwidth 8, ten to a row of 80.
	Batch many({{"1"},
		    {"2"},
		    {"3"},
		    {"4"},
		    {"5"},
		    {"6"},
		    {"7"},
		    {"8"},
		    {"9"},
		    {"10"},
		    {"1234567"}});
	settings.sort_across = 1;
	EXPECT_EQ("1\t2\t3\t4\t5\t6\t7\t8\t9\t10\n1234567\n",
		  run(printcol, many));
}

TEST_F(PrintTest, ColumnsFallBackToOnePerLine)
{
	// Each name has 12 columns; the block count and its space bring the cell to 14, which tabs
	// round up to 16.
	Batch b({{"abcdefghijkl"}, {"mnopqrstuvwx"}}, 1);

	// cellwidth 16: two columns need 32.
	settings.screen_width = 20;
	settings.show_blocks = 1;
	b.info.block_width = 1;
	// The rows gave no blocks, so the status record and the total are both set by hand and have to
	// agree.
	b.stats[0].st_blocks = 2;
	b.info.block_total = 2;
	// printscol's rules for the total line: none outside conformance mode.
	EXPECT_EQ("2 abcdefghijkl\n0 mnopqrstuvwx\n", run(printcol, b));
	settings.unix2003 = 1;
	EXPECT_EQ("total 2\n2 abcdefghijkl\n0 mnopqrstuvwx\n",
		  run(printcol, b));
	// Now two cells of 16 fit. The first is 14 columns wide, and one tab reaches the next cell.
	settings.screen_width = 40;
	EXPECT_EQ("total 2\n2 abcdefghijkl\t0 mnopqrstuvwx\n",
		  run(printcol, b));
}

// The columns come from the batch's measured name width alone: the printer
// adds no fill of its own, so a cell wider than its column (a name width
// that does not hold the name) only pushes its neighbour, and the cells
// after it keep to the grid.
TEST_F(PrintTest, ColumnsTrustTheMeasuredWidth)
{
	settings.octal_escapes = 1;
	Batch b({{"a\\"}, {"b"}, {"c"}, {"d"}});

	settings.pad_with_spaces = 1;
	settings.screen_width = 12;
	EXPECT_EQ("a\\134bc  d\n", run(printcol, b));
	b.info.name_width = 5;
	EXPECT_EQ("a\\134 c\nb     d\n", run(printcol, b));
}

TEST_F(PrintTest, ColumnsWithHugeScreenWidth)
{
	Batch b({{"a"}, {"b"}, {"c"}});

	// A name width of 1024 plus one rounds up to cells of 1032. From column 1 that takes 129 tabs,
	// and so does every later cell, because each starts on a tab stop.
	b.info.name_width = 1024;
	// The largest int allows about two million columns for three names, so the column arithmetic
	// must not overflow and the layout must be limited by the number of entries.
	settings.screen_width = 2147483647;
	std::string tabs((1032 - 1 + 7) / 8, '\t');
	EXPECT_EQ("a" + tabs + "b" + tabs + "c\n", run(printcol, b));
	settings.sort_across = 1;
	EXPECT_EQ("a" + tabs + "b" + tabs + "c\n", run(printcol, b));
}

// Two cells fit in 16 columns, and the three shown names make two rows. Counting the hidden ones
// would shift names to other cells or leave gaps, and they must not leave a stray comma either.
TEST_F(PrintTest, ColumnsSkipHiddenEntries)
{
	Batch b({{".x", S_IFREG, 0, 0, true},
		 {"a"},
		 {".y", S_IFREG, 0, 0, true},
		 {"b"},
		 {"c"}});

	settings.screen_width = 16;
	EXPECT_EQ("a\tc\nb\n", run(printcol, b));
	EXPECT_EQ("a\nb\nc\n", run(printscol, b));
	EXPECT_EQ("a, b, c\n", run(printcommas, b));
}

// Marked entries anywhere in the chain (first, last, at the top of a
// column, several in a row) leave the columns as the shown entries alone
// give them, down and across, with tabs and with spaces.
TEST_F(PrintTest, ColumnsOfTheShownEntriesOnly)
{
	const char *names[] = {"a", "bb", "c", "dddd", "e", "ff", "g",
			       "h", "ii", "j", "kkk", "l", "m"};
	std::mt19937 rnd(7);

	for (size_t n = 0; n <= std::size(names); n++) {
		for (int mix = 0; mix < 6; mix++) {
			std::vector<EntryRow> shown, all;
			for (size_t k = 0; k <= n; k++) {
				while (rnd() % 3 == 0)
					all.push_back({".hidden",
						       S_IFREG | 0644, 0, 0,
						       true});
				if (k < n) {
					shown.push_back({names[k]});
					all.push_back({names[k]});
				}
			}
			Batch plain(shown), marked(all);
			for (int config = 0; config < 12; config++) {
				settings.sort_across = config & 1;
				settings.pad_with_spaces = (config >> 1) & 1;
				settings.screen_width = 16 + 12 * (config >> 2);
				EXPECT_EQ(run(printcol, plain),
					  run(printcol, marked))
				    << n << " entries, mix " << mix
				    << ", config " << config;
			}
		}
	}
}

// printcol writes the total for a directory whenever blocks or the long format are on. printscol
// also requires unix2003, and printcommas writes none. At level 0 the entries are operands and
// there is no total.
TEST_F(PrintTest, TotalLine)
{
	// 7 blocks of 512 bytes shown in units of 2: 4.
	const struct {
		void (*printer)(const ListingInfo *);
		// A function pointer says nothing in a failure message, so the name travels with it.
		const char *printername;
		int unix2003, show_blocks, long_format;
		short level;
		const char *out;
	} cases[] = {
	    {printscol, "printscol", 0, 1, 0, 1, "3 a\n1 b\n"},
	    {printscol, "printscol", 1, 1, 0, 1, "total 4\n3 a\n1 b\n"},
	    {printscol, "printscol", 1, 1, 0, 0, "3 a\n1 b\n"},
	    {printscol, "printscol", 1, 0, 1, 1, "total 4\na\nb\n"},
	    {printscol, "printscol", 1, 0, 0, 1, "a\nb\n"},
	    {printcol, "printcol", 0, 1, 0, 1, "total 4\n3 a\t1 b\n"},
	    {printcol, "printcol", 1, 1, 0, 1, "total 4\n3 a\t1 b\n"},
	    {printcol, "printcol", 0, 1, 0, 0, "3 a\t1 b\n"},
	    {printcol, "printcol", 0, 0, 1, 1, "total 4\na\tb\n"},
	    {printcol, "printcol", 0, 0, 0, 1, "a\tb\n"},
	    {printcommas, "printcommas", 1, 1, 0, 1, "3 a, 1 b\n"},
	};
	for (const auto &c : cases) {
		// The total is 5 + 2 = 7 blocks, rounded up to 4 units; the entries are rounded on their
		// own to 3 and 1.
		Batch b({{"a", S_IFREG, 0, 5}, {"b", S_IFREG, 0, 2}}, c.level);

		b.info.block_width = 1;
		settings.block_units = 2;
		settings.unix2003 = c.unix2003;
		settings.show_blocks = c.show_blocks;
		settings.long_format = c.long_format;
		EXPECT_EQ(c.out, run(c.printer, b))
		    << c.printername << " unix2003 " << c.unix2003 << " blocks "
		    << c.show_blocks << " long " << c.long_format << " level "
		    << c.level;
	}
}

// An empty directory still gets its "total 0" from printcol, while printscol and printcommas write
// nothing for a batch without entries, whatever unix2003 says.
TEST_F(PrintTest, EmptyDirectoryWithBlocks)
{
	Batch none({}, 1);
	Batch dots({{".a", S_IFREG, 0, 8, true}}, 1);

	dots.info.block_total = 0;
	settings.show_blocks = 1;
	for (int unix2003 = 0; unix2003 <= 1; unix2003++) {
		settings.unix2003 = unix2003;
		EXPECT_EQ("total 0\n", run(printcol, none)) << unix2003;
		EXPECT_EQ("", run(printscol, none)) << unix2003;
		EXPECT_EQ("", run(printcommas, none)) << unix2003;
		EXPECT_EQ("total 0\n", run(printcol, dots)) << unix2003;
	}
	settings.unix2003 = 1;
	// Unlike the batch without entries, a chain of hidden entries does get a total line from
	// printscol in conformance mode.
	EXPECT_EQ("total 0\n", run(printscol, dots));
}

TEST_F(PrintTest, Commas)
{
	const struct {
		int width;
		std::initializer_list<EntryRow> rows;
		const char *out;
	} cases[] = {
	    {80, {{"aaa"}, {"bbb"}, {"ccc"}}, "aaa, bbb, ccc\n"},
	    // 5 + 3 + 2 reaches 10: wrap, the wrapped line keeps its ", "
	    {10, {{"aaa"}, {"bbb"}, {"ccc"}}, "aaa, \nbbb, ccc\n"},
	    // a name that reaches the width on an empty line is written
	    // there: no empty line before it
	    {0, {{"aaa"}, {"bbb"}, {"ccc"}}, "aaa, \nbbb, \nccc\n"},
	    // the first name with its separator reaches the width
	    {5, {{"abc"}, {"d"}}, "abc, \nd\n"},
	    {3, {{"abc"}}, "abc\n"},
	    {4, {{"abc"}}, "abc\n"},
	    // the last shown name gets no separator, even before hidden ones
	    {80,
	     {{"a"},
	      {"b"},
	      {".c", S_IFREG, 0, 0, true},
	      {".d", S_IFDIR, 0, 0, true}},
	     "a, b\n"},
	    {80, {{".c", S_IFREG, 0, 0, true}}, ""},
	    {2147483647, {{"a"}, {"b"}}, "a, b\n"},
	};
	for (const auto &c : cases) {
		Batch b(c.rows);

		settings.screen_width = c.width;
		EXPECT_EQ(c.out, run(printcommas, b)) << c.width;
	}
}

// The file type decides first and the execute bits afterwards: an executable socket gets "=", but
// a character device with an execute bit gets "*". Any one of the three execute bits is enough.
// With slash_only directories keep their mark and everything else loses it.
TEST_F(PrintTest, SuffixTable)
{
	const struct {
		uint32_t mode;
		const char *full;
		const char *slash;
	} cases[] = {
	    {S_IFDIR | 0755, "/", "/"}, {S_IFDIR, "/", "/"},
	    {S_IFREG | 0755, "*", ""},	{S_IFREG | 0001, "*", ""},
	    {S_IFREG | 0010, "*", ""},	{S_IFREG | 0644, "", ""},
	    {S_IFLNK | 0777, "@", ""},	{S_IFLNK, "@", ""},
	    {S_IFSOCK | 0755, "=", ""}, {S_IFIFO | 0755, "|", ""},
	    {S_IFWHT, "%", ""},		{S_IFCHR | 0111, "*", ""},
	    {S_IFBLK | 0644, "", ""},
	};
	for (const auto &c : cases) {
		// Starts at an impossible count, so a result that was never assigned cannot pass for a
		// real one.
		int n = -1;

		settings.slash_only = 0;
		EXPECT_EQ(c.full,
			  capturestdout([&] { n = printsuffix(c.mode); }))
		    << std::oct << c.mode;
		EXPECT_EQ((int)strlen(c.full), n) << std::oct << c.mode;
		settings.slash_only = 1;
		EXPECT_EQ(c.slash,
			  capturestdout([&] { n = printsuffix(c.mode); }))
		    << std::oct << c.mode;
		EXPECT_EQ((int)strlen(c.slash), n) << std::oct << c.mode;
	}
}

// A cell is the inode, the blocks, the name and the suffix, with one space after each number.
// Numbers are right-aligned in the given width and printed in full when it is 0. The return value
// is the number of columns written, on which the column printer bases its fill.
TEST_F(PrintTest, CellContents)
{
	const struct {
		int inode, blocks, suffix;
		int64_t units;
		int inode_width, block_width;
		const char *out;
	} cases[] = {
	    {0, 0, 0, 1, 0, 0, "run"},
	    {1, 0, 0, 1, 5, 0, "   42 run"},
	    {1, 0, 0, 1, 0, 0, "42 run"},
	    // 5 blocks of 512 bytes in units of 2 round up to 3
	    {0, 1, 0, 2, 0, 3, "  3 run"},
	    {0, 1, 0, 1, 0, 1, "5 run"},
	    {0, 1, 0, 4, 0, 2, " 2 run"},
	    {1, 1, 1, 2, 3, 2, " 42  3 run*"},
	};
	for (const auto &c : cases) {
		Batch b({{"run", S_IFREG | 0755, 42, 5}});
		int n = -1;

		settings.show_inode = c.inode;
		settings.show_blocks = c.blocks;
		settings.type_suffix = c.suffix;
		settings.block_units = c.units;
		std::string out = capturestdout([&] {
			n = printcell(&b.ents[0], c.inode_width, c.block_width);
		});
		EXPECT_EQ(c.out, out);
		EXPECT_EQ((int)strlen(c.out), n) << c.out;
	}
}

TEST_F(PrintTest, CellColumnsCountDisplayWidth)
{
	// U+4E2D is three bytes and two columns.
	Batch b({{"\xe4\xb8\xad", S_IFDIR | 0755, 7, 1}});
	int n = -1;

	settings.show_inode = 1;
	settings.type_suffix = 1;
	std::string out =
	    capturestdout([&] { n = printcell(&b.ents[0], 2, 0); });
	EXPECT_EQ(" 7 \xe4\xb8\xad/", out);
	// 2 for the padded inode, 1 for the space, 2 for the wide character and 1 for the slash make 6
	// columns, although 7 bytes were written. Counting bytes would leave the next cell one column
	// short.
	EXPECT_EQ(6, n);
}

TEST_F(PrintTest, ColumnsWithNumbersAndSuffix)
{
	Batch b({{"a", S_IFDIR | 0755, 1, 2},
		 {"bb", S_IFREG, 22, 4},
		 {"c", S_IFIFO, 333, 0}});

	// w = 2 + (3 + 1) + (1 + 1) + 1 = 9: with spaces the cells are 10.
	settings.show_inode = 1;
	settings.show_blocks = 1;
	settings.type_suffix = 1;
	settings.pad_with_spaces = 1;
	settings.screen_width = 30;
	b.info.inode_width = 3;
	b.info.block_width = 1;
	// Each of the first two cells prints 8 columns, so two spaces of fill follow; the third blank
	// before 22 is the padding of the inode. Three cells of 10 fit the 30 columns exactly.
	EXPECT_EQ("total 6\n  1 2 a/   22 4 bb  333 0 c|\n", run(printcol, b));
}

// One entry of a long-format batch, with the detail the preparation would
// have hung on it. The times are fixed and old: the year form.
struct LongRow {
	const char *name;
	uint32_t mode = S_IFREG | 0644;
	int64_t size = 0;
	uint32_t nlink = 1;
	uint64_t rdev = 0;
	// Stands right after the mode string: '+' or '@' for an entry with an ACL or attributes, a
	// space for none.
	char marker = ' ';
	const char *owner = "root";
	const char *group = "wheel";
	bool hidden = false;
	uint64_t ino = 0;
	int64_t blocks = 0;
	const char *flags = "-";
};

struct LongBatch : EntryChain {
	ListingInfo info{};
	std::vector<EntryDetail> details;
	FTSENT dir{};
	std::string dirpath;

	// Entries at level 1 are children of dirpath, reached through its
	// descriptor; at level 0 they are operands named by their text.
	LongBatch(std::initializer_list<LongRow> rows, short level = 1,
		  const std::string &path = "/nonexistent")
	    : EntryChain(rows.size()), details(rows.size()), dirpath(path)
	{
		size_t i = 0;

		dir.fts_path = dirpath.data();
		dir.fts_dirfd = open(dirpath.c_str(), O_RDONLY | O_DIRECTORY);
		for (const LongRow &r : rows) {
			FTSENT &e = entry(i, r.name, level);
			FileStatus &st = stats[i];
			EntryDetail &d = details[i];

			e.fts_accpath = e.fts_name;
			e.fts_parent = &dir;
			if (r.hidden)
				marknotshown(&e);
			e.fts_pointer = &d;
			st.st_mode = r.mode;
			st.st_size = r.size;
			st.st_nlink = r.nlink;
			st.st_rdev = r.rdev;
			st.st_ino = r.ino;
			st.st_blocks = r.blocks;
			st.st_mtim.tv_sec = 1000000000;
			st.st_atim.tv_sec = 1100000000;
			st.st_ctim.tv_sec = 1200000000;
			st.st_birthtim.tv_sec = 0;
			memset(&d, 0, sizeof(d));
			d.owner_text = r.owner;
			d.group_text = r.group;
			d.flags_text = r.flags;
			d.marker = r.marker;
			if (!r.hidden) {
				info.entries++;
				info.block_total += (uint64_t)r.blocks;
			}
			i++;
		}
		info.first_entry = first();
		info.links_width = 1;
		info.owner_width = 4;
		info.group_width = 5;
		info.size_width = 5;
	}
	~LongBatch()
	{
		if (dir.fts_dirfd >= 0)
			close(dir.fts_dirfd);
	}
};

std::string
runlong(const LongBatch &b)
{
	return capturestdout([&] { printdetail(&b.info); });
}

class LongPrintTest : public PrintTest
{
      protected:
	void SetUp() override
	{
		// Must come first: it replaces all the settings and would undo long_format if it ran
		// later.
		PrintTest::SetUp();
		settings.long_format = 1;
		// Dates print in local time, so the expected days hold only with a fixed zone.
		usetimezone("UTC");
		resetfields();
	}
	void TearDown() override
	{
		resetfields();
		PrintTest::TearDown();
	}
};

// Devices show their number in place of a size, in hexadecimal, with a plain 0 for number zero.
// The hidden entry leaves no line behind.
TEST_F(LongPrintTest, Lines)
{
	LongBatch b({{"file", S_IFREG | 0644, 12},
		     {"dir", S_IFDIR | 0755, 4096, 2, 0, '+'},
		     {"hidden", S_IFREG, 0, 1, 0, ' ', "root", "wheel", true},
		     {"null", S_IFCHR | 0666, 0, 1, 0x103},
		     {"zero", S_IFBLK | 0660, 0, 1, 0, '@'},
		     // makedev(0x12345, 0x6789a): beyond 32 bits
		     {"big", S_IFCHR | 0600, 0, 1, 0x1234500006789a45ULL},
		     {"fifo", S_IFIFO | 0600, 0, 1, 0, ' ', "nobody", "ops"}});

	b.info.owner_width = 6;
	// "0x" and sixteen digits, the width of the largest device number; the plain sizes are
	// right-aligned to the same edge.
	b.info.size_width = 18;
	EXPECT_EQ("total 0\n"
		  "-rw-r--r--  1 root    wheel                  12 Sep  9  2001 "
		  "file\n"
		  "drwxr-xr-x+ 2 root    wheel                4096 Sep  9  2001 "
		  "dir\n"
		  "crw-rw-rw-  1 root    wheel               0x103 Sep  9  2001 "
		  "null\n"
		  "brw-rw----@ 1 root    wheel                   0 Sep  9  2001 "
		  "zero\n"
		  "crw-------  1 root    wheel  0x1234500006789a45 Sep  9  2001 "
		  "big\n"
		  "prw-------  1 nobody  ops                     0 Sep  9  2001 "
		  "fifo\n",
		  runlong(b));
}

// The two entries have 1 and 2 blocks. In units of 4 the sum of 3 rounds up to 1, whereas rounding
// each entry by itself would give 2.
TEST_F(LongPrintTest, TotalLine)
{
	const struct {
		short level;
		int64_t units;
		const char *out;
	} cases[] = {
	    {1, 1, "total 3\n"},
	    // rounded up once over the whole sum, not per entry
	    {1, 2, "total 2\n"},
	    {1, 4, "total 1\n"},
	    // the operands have none
	    {0, 1, ""},
	};
	for (const auto &c : cases) {
		LongBatch b({{"a", S_IFREG, 0, 1, 0, ' ', "root", "wheel",
			      false, 0, 1},
			     {"b", S_IFREG, 0, 1, 0, ' ', "root", "wheel",
			      false, 0, 2}},
			    c.level);

		settings.block_units = c.units;
		std::string out = runlong(b);
		EXPECT_EQ(c.out, out.substr(0, strlen(c.out)))
		    << c.level << " " << c.units;
		// An empty expected prefix matches any output, so this check is what proves that operands
		// get no total; for a directory it must stand at the very start.
		EXPECT_EQ(out.find("total"), c.level ? 0 : std::string::npos);
	}
	LongBatch none({});
	// An empty directory in the long format is a null chain, and it still gets its total line.
	none.info.first_entry = nullptr;
	EXPECT_EQ("total 0\n", runlong(none));
	// A first entry that is not shown is passed over, total and all.
	LongBatch dots({{".a", S_IFREG, 0, 1, 0, ' ', "root", "wheel", true}});
	EXPECT_EQ("total 0\n", runlong(dots));
}

// Owner and group are left-aligned in their widths and followed by two spaces. With both omitted,
// six blanks separate the link count from 12: one after the count, two more, and three of padding
// from the size width of 5.
TEST_F(LongPrintTest, OwnerAndGroupColumns)
{
	const struct {
		int omit_owner, omit_group;
		const char *out;
	} cases[] = {
	    {0, 0, "-rw-r--r--  1 root  wheel     12 Sep  9  2001 f\n"},
	    {0, 1, "-rw-r--r--  1 root     12 Sep  9  2001 f\n"},
	    // the group takes the owner's place, padded to its own width
	    {1, 0, "-rw-r--r--  1 wheel     12 Sep  9  2001 f\n"},
	    {1, 1, "-rw-r--r--  1      12 Sep  9  2001 f\n"},
	};
	// Texts wider than their columns keep the two spaces after them.
	LongBatch wide({{"f", S_IFREG | 0644, 12, 1, 0, ' ', "someone",
			 "somegroup"}},
		       0);
	EXPECT_EQ("-rw-r--r--  1 someone  somegroup     12 Sep  9  2001 f\n",
		  runlong(wide));
	for (const auto &c : cases) {
		LongBatch b({{"f", S_IFREG | 0644, 12}}, 0);

		settings.omit_owner = c.omit_owner;
		settings.omit_group = c.omit_group;
		EXPECT_EQ(c.out, runlong(b))
		    << c.omit_owner << " " << c.omit_group;
	}
}

// The switches in settings decide which columns appear; a width that is set for a column that is
// off has no effect. The flags text has 11 characters in a column of 12, then one space and the
// size follow.
TEST_F(LongPrintTest, NumbersFlagsAndTimes)
{
	const struct {
		int inode, blocks, flags;
		int64_t units;
		int atime, btime, ctime;
		const char *out;
	} cases[] = {
	    {1, 0, 0, 1, 0, 0, 0,
	     "   42 -rw-r--r--  3 root  wheel     12 Sep  9  2001 f\n"},
	    // 5 blocks in units of 2: 3
	    {0, 1, 0, 2, 0, 0, 0,
	     "  3 -rw-r--r--  3 root  wheel     12 Sep  9  2001 f\n"},
	    {1, 1, 0, 1, 0, 0, 0,
	     "   42   5 -rw-r--r--  3 root  wheel     12 Sep  9  2001 f\n"},
	    {0, 0, 1, 1, 0, 0, 0,
	     "-rw-r--r--  3 root  wheel  schg,nodump     12 Sep  9  2001 f\n"},
	    {0, 0, 0, 1, 1, 0, 0,
	     "-rw-r--r--  3 root  wheel     12 Nov  9  2004 f\n"},
	    // the birth time of a file system without one is the epoch
	    {0, 0, 0, 1, 0, 1, 0,
	     "-rw-r--r--  3 root  wheel     12 Jan  1  1970 f\n"},
	    {0, 0, 0, 1, 0, 0, 1,
	     "-rw-r--r--  3 root  wheel     12 Jan 10  2008 f\n"},
	};
	for (const auto &c : cases) {
		LongBatch b({{"f", S_IFREG | 0644, 12, 3, 0, ' ', "root",
			      "wheel", false, 42, 5, "schg,nodump"}},
			    0);

		b.info.inode_width = 5;
		b.info.block_width = 3;
		b.info.flags_width = 12;
		settings.show_inode = c.inode;
		settings.show_blocks = c.blocks;
		settings.show_flags = c.flags;
		settings.block_units = c.units;
		// All three are assigned in every case, so the choice of one round does not carry over to
		// the next. With none of them set the modification time is shown.
		settings.use_atime = c.atime;
		settings.use_btime = c.btime;
		settings.use_ctime = c.ctime;
		EXPECT_EQ(c.out, runlong(b)) << c.out;
	}
}

// Targets are read relative to the directory's descriptor, since the entries carry bare names. A
// target of 1024 bytes is shown whole and one of 1500 is cut to its first 1024. Escapes apply to
// targets as well as names.
TEST_F(LongPrintTest, LinkTargets)
{
	TempDir tmp;
	ASSERT_FALSE(tmp.dir.empty());
	std::string t1024(1024, 'x'), t1500(1500, 'y');
	ASSERT_EQ(0, symlink("target", (tmp / "l").c_str()));
	ASSERT_EQ(0, symlink(t1024.c_str(), (tmp / "long").c_str()));
	ASSERT_EQ(0, symlink(t1500.c_str(), (tmp / "longer").c_str()));
	ASSERT_EQ(0, symlink("a\tb", (tmp / "tab").c_str()));
	LongBatch b({{"l", S_IFLNK | 0777, 6},
		     {"long", S_IFLNK | 0777, 1024},
		     {"longer", S_IFLNK | 0777, 1500},
		     {"tab", S_IFLNK | 0777, 3},
		     // removed after its directory was read
		     {"gone", S_IFLNK | 0777, 3},
		     {"f", S_IFREG | 0755, 0}},
		    1, tmp.dir);
	std::string err, out;

	settings.type_suffix = 1;
	settings.c_escapes = 1;
	// The captures are nested so that the warning and the listing come from the same run but are
	// compared separately.
	err = capturestderr([&] { out = runlong(b); });
	EXPECT_EQ("total 0\n"
		  "lrwxrwxrwx  1 root  wheel      6 Sep  9  2001 l@ -> target\n"
		  "lrwxrwxrwx  1 root  wheel   1024 Sep  9  2001 long@ -> " +
		      t1024 +
		      "\n"
		      "lrwxrwxrwx  1 root  wheel   1500 Sep  9  2001 longer@ "
		      "-> " +
		      t1500.substr(0, 1024) +
		      "\n"
		      "lrwxrwxrwx  1 root  wheel      3 Sep  9  2001 tab@ -> "
		      "a\\tb\n"
		      "lrwxrwxrwx  1 root  wheel      3 Sep  9  2001 gone@\n"
		      "-rwxr-xr-x  1 root  wheel      0 Sep  9  2001 f*\n",
		  out);
	// The unreadable link is reported with its full path and keeps its own line, merely without an
	// arrow; the entries after it still print.
	EXPECT_EQ("\novik: " + tmp.dir + "/gone: No such file or directory\n",
		  err);
}

TEST_F(LongPrintTest, OperandLinksAreReadByTheirText)
{
	TempDir tmp;
	ASSERT_FALSE(tmp.dir.empty());
	ASSERT_EQ(0, symlink("there", (tmp / "l").c_str()));
	// The rows hold only pointers, so the path texts need variables that outlive the construction
	// of the batch.
	std::string l = tmp / "l", gone = tmp / "gone";
	LongBatch b({{l.c_str(), S_IFLNK | 0777, 5},
		     {gone.c_str(), S_IFLNK | 0777, 5}},
		    0);
	std::string err, out;

	err = capturestderr([&] { out = runlong(b); });
	EXPECT_EQ("lrwxrwxrwx  1 root  wheel      5 Sep  9  2001 " + l +
		      " -> there\n"
		      "lrwxrwxrwx  1 root  wheel      5 Sep  9  2001 " +
		      gone + "\n",
		  out);
	// An operand is named as it was given, with no directory put before it.
	EXPECT_EQ("\novik: " + gone + ": No such file or directory\n", err);
}

TEST_F(LongPrintTest, AttributeAndAclLines)
{
	// Names back to back, each behind the previous one's terminator.
	static const char names[] = "user.a\0user.b\tc\0security.capability";
	// Parallel to the names: the third name goes with the third size. The -1 is printed as it
	// stands, right-aligned in five columns like the others.
	int32_t sizes[] = {3, -1, 20};
	// An access ACL naming nobody (65534) with read and write.
	const unsigned char acl[] = {2, 0, 0, 0,    1,	  0,    6,    0,
				     0xff, 0xff, 0xff, 0xff, 2,	   0,	 6, 0,
				     0xfe, 0xff, 0,    0,    4,	   0,	 4, 0,
				     0xff, 0xff, 0xff, 0xff, 0x10, 0,	 6, 0,
				     0xff, 0xff, 0xff, 0xff, 0x20, 0,	 4, 0,
				     0xff, 0xff, 0xff, 0xff};
	acl_t handle = acl_from_xattrs(acl, sizeof(acl), nullptr, 0);
	ASSERT_NE(nullptr, handle);
	// The name of user 65534 differs between systems, so it is looked up instead of written out.
	const std::string aclline =
	    " 1: user:" + username(65534) + " allow read,write,append\n";
	const struct {
		int xattrs, acls;
		std::string out;
	} cases[] = {
	    {0, 0, "-rw-r--r--@ 1 root  wheel      5 Sep  9  2001 f\n"},
	    {1, 0,
	     "-rw-r--r--@ 1 root  wheel      5 Sep  9  2001 f\n"
	     "\tuser.a\t    3 \n"
	     "\tuser.b\\tc\t   -1 \n"
	     "\tsecurity.capability\t   20 \n"},
	    {0, 1,
	     "-rw-r--r--@ 1 root  wheel      5 Sep  9  2001 f\n" + aclline},
	    // attributes first, then the ACL
	    {1, 1,
	     "-rw-r--r--@ 1 root  wheel      5 Sep  9  2001 f\n"
	     "\tuser.a\t    3 \n"
	     "\tuser.b\\tc\t   -1 \n"
	     "\tsecurity.capability\t   20 \n" +
		 aclline},
	};
	for (const auto &c : cases) {
		LongBatch b({{"f", S_IFREG | 0644, 5, 1, 0, '@'}}, 0);

		// The detail only borrows these; the names, sizes and handle belong to the test and
		// outlive every batch.
		b.details[0].attr_names = names;
		b.details[0].attr_sizes = sizes;
		// The names have no end mark of their own, so the count has to match both the names and
		// the sizes.
		b.details[0].attr_count = 3;
		b.details[0].acl_handle = handle;
		settings.show_xattrs = c.xattrs;
		settings.show_acl = c.acls;
		// Tabs separate the fields of an attribute line, so the tab inside the second name has to
		// come out as \t.
		settings.c_escapes = 1;
		EXPECT_EQ(c.out, runlong(b)) << c.xattrs << c.acls;
	}
	// Freed once, after the loop, because all the cases share the one handle and printing does not
	// release it.
	acl_free(handle);
}

// With colour on the sequences stand right around each name, in line with
// everything else the printer writes.
TEST_F(PrintTest, ColourAroundNamesInEveryShortFormat)
{
	Batch b({{"d", S_IFDIR | 0755}, {"f"}, {"x", S_IFREG | 0755}});
	// The stop sequence comes before the indicator, so "/" and "*" are printed uncoloured. The
	// plain file gets no sequences at all.
	const std::string d = "\33[;34md\33[m/", x = "\33[;31mx\33[m*";

	settings.ansi_fallback = 1;
	buildstopsequence();
	std::string err = capturestderr([] { loadpalette(nullptr); });
	ASSERT_EQ("", err);
	// Turned on only after the palette has loaded without a warning.
	settings.color_on = 1;
	settings.pad_with_spaces = 1;
	settings.type_suffix = 1;
	settings.screen_width = 20;
	const struct {
		void (*printer)(const ListingInfo *);
		std::string want;
	} cases[] = {
	    // cells of three columns: a name, its indicator, the fill
	    {printcol, d + " f  " + x + "\n"},
	    {printscol, d + "\nf\n" + x + "\n"},
	    {printcommas, d + ", f, " + x + "\n"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.want, run(c.printer, b));
}

} // namespace
