// Batch preparation: what is shown, what is warned about, and the widths
// handed to the printer, seen through a recording printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "capture.h"
#include "core/settings.h"
#include "dbnames.h"
#include "entrychain.h"
#include "longtest.h"
#include "platform/flags.h"
#include "prepare/detail.h"
#include "prepare/listing.h"

namespace
{

// One entry of a hand-built batch.
struct EntryRow {
	const char *name;
	unsigned short info = FTS_F;
	int64_t size = 0;
	int64_t blocks = 0;
	uint64_t ino = 1;
	uint32_t nlink = 1;
	int error = 0;
	bool marked = false; // not shown, as the walk's loop marks it
};

struct Batch : EntryChain {
	Batch(std::initializer_list<EntryRow> rows, short level)
	    : EntryChain(rows.size())
	{
		size_t i = 0;

		for (const EntryRow &r : rows) {
			FTSENT &e = entry(i, r.name, level);
			FileStatus &st = stats[i];

			st.st_mode =
			    r.info == FTS_D ? S_IFDIR | 0755 : S_IFREG | 0644;
			st.st_size = r.size;
			st.st_blocks = r.blocks;
			st.st_ino = r.ino;
			st.st_nlink = r.nlink;
			e.fts_info = r.info;
			e.fts_errno = r.error;
			if (r.marked)
				marknotshown(&e);
			i++;
		}
	}
	// The not-shown marks, one character per entry: 'x' marked, '.' not.
	std::string marks() const
	{
		std::string m;

		for (const FTSENT &e : ents)
			m += notshown(&e) ? 'x' : '.';
		return m;
	}
};

// These are globals because printfn is a plain function pointer with no context argument. SetUp
// clears them, but a test that loops over cases must reset calls itself, or the count adds up over
// the rounds.
int calls;
ListingInfo seen;

void
recordingprinter(const ListingInfo *dp)
{
	calls++;
	// The structure is copied so that it can be examined after preparelisting returns. The copy is
	// shallow: first_entry still points into the batch, which must therefore outlive the checks.
	seen = *dp;
}

class PrepareTest : public ::testing::Test
{
      protected:
	// Its address is what tells preparelisting that the batch is a directory's contents and not
	// the operands; the tests fill in none of its fields.
	FTSENT parent{};

	void SetUp() override
	{
		// Settings are global, so each test starts from the defaults. Within one test they persist
		// from case to case, which is why the loops assign every option they vary.
		settings = Settings{};
		settings.printfn = recordingprinter;
		calls = 0;
		memset(&seen, 0, sizeof(seen));
		// Name widths depend on the character set, so the locale is pinned before anything is
		// measured.
		ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
	}
	void TearDown() override
	{
		setlocale(LC_ALL, "C");
		settings = Settings{};
	}
};

// Without show_hidden the two dot names are marked, leaving "b" and "ddd": two entries, width 3.
// With it all four count and ".cccc" sets the width to 5.
TEST_F(PrepareTest, HiddenNamesInDirectories)
{
	const struct {
		int show_hidden;
		const char *marks;
		int entries, name_width;
	} cases[] = {
	    {0, "x.x.", 2, 3},
	    {1, "....", 4, 5},
	};
	for (const auto &c : cases) {
		Batch b({{".a"}, {"b"}, {".cccc"}, {"ddd"}}, 1);

		settings.show_hidden = c.show_hidden;
		// Reset so that the 1 expected below comes from this round and not from the one before.
		settings.output_started = 0;
		calls = 0;
		preparelisting(&parent, b.first());
		EXPECT_EQ(c.marks, b.marks()) << c.show_hidden;
		ASSERT_EQ(1, calls) << c.show_hidden;
		// The chain is passed on whole: its head is ".a", which is marked in the first case, so a
		// printer has to skip marked entries itself.
		EXPECT_EQ(b.first(), seen.first_entry);
		EXPECT_EQ(c.entries, seen.entries) << c.show_hidden;
		EXPECT_EQ(c.name_width, seen.name_width) << c.show_hidden;
		EXPECT_EQ(1, settings.output_started);
	}
}

// A dot name given as an operand is shown without show_hidden, and at 8 columns it sets the width.
// A directory operand is marked instead and left out of the count.
TEST_F(PrepareTest, OperandDirectoriesAreNotShown)
{
	Batch b({{"dir", FTS_D}, {".dotfile"}, {"file"}}, 0);

	preparelisting(nullptr, b.first());
	EXPECT_EQ("x..", b.marks());
	ASSERT_EQ(1, calls);
	EXPECT_EQ(2, seen.entries);
	EXPECT_EQ(8, seen.name_width);
	EXPECT_EQ(1, settings.output_started);

	Batch d({{"dir", FTS_D}, {"file"}}, 0);
	// With directories treated as files the operand stays in the listing, so nothing is marked and
	// both entries count.
	settings.dirs_as_files = 1;
	preparelisting(nullptr, d.first());
	EXPECT_EQ("..", d.marks());
	EXPECT_EQ(2, seen.entries);
}

// When every operand is a directory there is nothing to print, and show_blocks does not change
// that: operands have no total line that would call for the printer. A directory's contents behave
// differently, as DirectoryOfOnlyHiddenNames shows.
TEST_F(PrepareTest, OnlyDirectoryOperandsPrintNothing)
{
	Batch b({{"one", FTS_D}, {"two", FTS_D}}, 0);

	settings.show_blocks = 1;
	preparelisting(nullptr, b.first());
	EXPECT_EQ("xx", b.marks());
	EXPECT_EQ(0, calls);
	EXPECT_EQ(0, settings.output_started);
}

TEST_F(PrepareTest, EntriesWithoutStatusAreWarned)
{
	// FTS_NS and FTS_ERR entries have no usable status. Each is warned about with its own errno,
	// in chain order, even when its name is empty, and is then marked so that only "here" is
	// counted and measured.
	Batch b({{"nosuch", FTS_NS, 0, 0, 1, 1, ENOENT},
		 {"here"},
		 {"", FTS_ERR, 0, 0, 1, 1, ENOENT},
		 {"denied", FTS_NS, 0, 0, 1, 1, EACCES}},
		0);
	// Warnings start with the name of the running program, which here is the test binary, so the
	// expected text is built from it.
	std::string prog = program_invocation_short_name;

	std::string err =
	    capturestderr([&] { preparelisting(nullptr, b.first()); });
	EXPECT_EQ(prog + ": nosuch: No such file or directory\n" + prog +
		      ": : No such file or directory\n" + prog +
		      ": denied: Permission denied\n",
		  err);
	EXPECT_EQ("x.xx", b.marks());
	// The failures are remembered in the exit status, although the remaining operand is still
	// printed.
	EXPECT_EQ(1, settings.exit_status);
	ASSERT_EQ(1, calls);
	EXPECT_EQ(1, seen.entries);
	EXPECT_EQ(4, seen.name_width);
}

TEST_F(PrepareTest, EntriesMarkedByTheWalkAreStillCounted)
{
	Batch b({{"pruned", FTS_D, 0, 8, 1, 1, 0, true}, {"f"}}, 1);

	settings.show_blocks = 1;
	settings.block_units = 1;
	preparelisting(&parent, b.first());
	ASSERT_EQ(1, calls);
	EXPECT_EQ(2, seen.entries);
	EXPECT_EQ(6, seen.name_width);
	EXPECT_EQ(8u, seen.block_total);
}

// Block, inode, link and size widths and the block total are computed only when a column needs
// them. With neither inodes nor blocks shown they stay 0; asking for either one measures them all.
// The three entries give 7 + 5 + 2 = 14 blocks, "bbbb" for the name, 123456 for the inode, 100 for
// the links and 1234567 for the size. Separators widen those seven digits to 9.
TEST_F(PrepareTest, MeasuredWidths)
{
	const struct {
		int inode, blocks, human, thousands;
		int64_t units;
		ListingInfo want;
	} cases[] = {
	    // unmeasured: only the count and the names
	    {0, 0, 0, 0, 0, {nullptr, 0, 3, 4, 0, 0, 0, 0, 0, 0, 0}},
	    {1, 0, 0, 0, 1, {nullptr, 14, 3, 4, 1, 0, 0, 6, 3, 7, 0}},
	    // the largest count, 7, is 4 blocks of 1024 bytes
	    {0, 1, 0, 0, 2, {nullptr, 14, 3, 4, 1, 0, 0, 6, 3, 7, 0}},
	    {0, 1, 0, 0, 8, {nullptr, 14, 3, 4, 1, 0, 0, 6, 3, 7, 0}},
	    {0, 1, 0, 1, 1, {nullptr, 14, 3, 4, 1, 0, 0, 6, 3, 9, 0}},
	    {0, 1, 1, 0, 1, {nullptr, 14, 3, 4, 1, 0, 0, 6, 3, 5, 0}},
	    {0, 1, 1, 1, 1, {nullptr, 14, 3, 4, 1, 0, 0, 6, 3, 6, 0}},
	};
	for (const auto &c : cases) {
		// "cc" is a directory inside a directory, at level 1, so unlike a directory operand it is
		// counted and its 2 blocks are added.
		Batch b({{"a", FTS_F, 1234567, 7, 123456, 3},
			 {"bbbb", FTS_F, 12, 5, 9, 100},
			 {"cc", FTS_D, 0, 2, 42, 2}},
			1);

		settings.show_inode = c.inode;
		settings.show_blocks = c.blocks;
		settings.human_sizes = c.human;
		settings.thousands = c.thousands;
		settings.block_units = c.units;
		calls = 0;
		preparelisting(&parent, b.first());
		ASSERT_EQ(1, calls);
		const ListingInfo &w = c.want;
		std::string what = "inode " + std::to_string(c.inode) +
				   " blocks " + std::to_string(c.blocks) +
				   " human " + std::to_string(c.human) +
				   " thousands " + std::to_string(c.thousands) +
				   " units " + std::to_string(c.units);
		EXPECT_EQ(b.first(), seen.first_entry) << what;
		EXPECT_EQ(w.block_total, seen.block_total) << what;
		EXPECT_EQ(w.entries, seen.entries) << what;
		EXPECT_EQ(w.name_width, seen.name_width) << what;
		EXPECT_EQ(w.block_width, seen.block_width) << what;
		EXPECT_EQ(w.flags_width, seen.flags_width) << what;
		EXPECT_EQ(w.group_width, seen.group_width) << what;
		EXPECT_EQ(w.inode_width, seen.inode_width) << what;
		EXPECT_EQ(w.links_width, seen.links_width) << what;
		EXPECT_EQ(w.size_width, seen.size_width) << what;
		EXPECT_EQ(w.owner_width, seen.owner_width) << what;
	}
}

// Each width is a digit count, tried just below and at powers of ten and at the limits of the
// types, where a signed or narrower calculation would give a different answer.
TEST_F(PrepareTest, DigitCountsAtTheirEdges)
{
	const struct {
		uint64_t n;
		int digits;
	} cases[] = {
	    {0, 1},	      {9, 1},	       {10, 2},
	    {99, 2},	      {100, 3},	       {999999999, 9},
	    {1000000000, 10}, {INT64_MAX, 19}, {(uint64_t)INT64_MAX + 1, 19},
	    {UINT64_MAX, 20},
	};
	for (const auto &c : cases) {
		// Sizes and block counts are signed: the largest is INT64_MAX.
		int64_t s = c.n > (uint64_t)INT64_MAX ? INT64_MAX : (int64_t)c.n;
		// The link count has 32 bits, so larger values are clamped to 4294967295, whose ten digits
		// are the width expected for them below.
		uint32_t l = c.n > UINT32_MAX ? UINT32_MAX : (uint32_t)c.n;
		Batch b({{"a", FTS_F, s, s, c.n, l}}, 1);

		settings.show_inode = 1;
		settings.show_blocks = 1;
		settings.block_units = 1;
		preparelisting(&parent, b.first());
		// Sizes and block counts stop at INT64_MAX with 19 digits, while the inode can reach
		// UINT64_MAX and its 20.
		int sdigits = c.n > (uint64_t)INT64_MAX ? 19 : c.digits;
		EXPECT_EQ(c.digits, seen.inode_width) << c.n;
		EXPECT_EQ(sdigits, seen.block_width) << c.n;
		EXPECT_EQ(sdigits, seen.size_width) << c.n;
		EXPECT_EQ(c.n > UINT32_MAX ? 10 : c.digits, seen.links_width)
		    << c.n;
	}
}

// The width is that of the largest count after division by the units, rounded up. With units of 2,
// 19998 blocks become 9999 and need four digits, while 19999 become 10000 and need five.
TEST_F(PrepareTest, BlockWidthRoundsUp)
{
	const struct {
		int64_t largest, units;
		int width;
	} cases[] = {
	    {7, 2, 1},	   {19, 2, 2},	  {20, 2, 2},	 {0, 2, 1},
	    {999, 1, 3},   {1000, 1, 4},  {1999, 2, 4},	 {2001, 2, 4},
	    {19999, 2, 5}, {20000, 2, 5}, {19998, 2, 4},
	};
	for (const auto &c : cases) {
		// The second entry has one block. It keeps the largest count from being 0 in the {0, 2}
		// case, where 1 rounds up to 1, and it adds one to the total, which stays in unscaled
		// blocks.
		Batch b({{"f", FTS_F, 0, c.largest}, {"g", FTS_F, 0, 1}}, 1);

		settings.show_blocks = 1;
		settings.block_units = c.units;
		preparelisting(&parent, b.first());
		EXPECT_EQ(c.width, seen.block_width)
		    << c.largest << " / " << c.units;
		EXPECT_EQ((uint64_t)c.largest + 1, seen.block_total);
	}
}

// A width of d digits grows by one separator for every full group after the first, (d - 1) / 3 in
// all: 999999 needs 6 + 1 = 7 and INT64_MAX needs 19 + 6 = 25.
TEST_F(PrepareTest, ThousandsWidening)
{
	const struct {
		int64_t size;
		int width;
	} cases[] = {
	    {0, 1},	 {999, 3},     {1000, 5},
	    {999999, 7}, {1234567, 9}, {INT64_MAX, 25},
	};
	for (const auto &c : cases) {
		Batch b({{"f", FTS_F, c.size}}, 1);

		// Sizes are measured only when some column asks for it; without this the width would stay
		// 0.
		settings.show_inode = 1;
		settings.block_units = 1;
		settings.thousands = 1;
		preparelisting(&parent, b.first());
		EXPECT_EQ(c.width, seen.size_width) << c.size;
	}
}

// A null chain is an empty directory. The printer is still called when blocks or the long format
// are on, because a total may be due; showing inodes alone is no reason to call it. output_started
// follows the same rule.
TEST_F(PrepareTest, EmptyDirectories)
{
	const struct {
		int show_blocks, long_format, inode;
		int want_calls;
	} cases[] = {
	    {0, 0, 0, 0},
	    {0, 0, 1, 0},
	    {1, 0, 0, 1},
	    {0, 1, 0, 1},
	};
	for (const auto &c : cases) {
		settings.show_blocks = c.show_blocks;
		settings.long_format = c.long_format;
		settings.show_inode = c.inode;
		settings.block_units = 1;
		settings.output_started = 0;
		calls = 0;
		// Filled with ones so that the zeros and the null pointer checked below must have been
		// written by this call.
		memset(&seen, 0xff, sizeof(seen));
		preparelisting(&parent, nullptr);
		EXPECT_EQ(c.want_calls, calls)
		    << c.show_blocks << c.long_format;
		EXPECT_EQ(c.want_calls, settings.output_started);
		if (calls == 0)
			continue;
		EXPECT_EQ(nullptr, seen.first_entry);
		EXPECT_EQ(0, seen.entries);
		EXPECT_EQ(0u, seen.block_total);
	}
}

// With blocks on, the printer gets the chain even though nothing in it is shown. The hidden
// entries add neither to the count nor to the total, so their 16 blocks do not appear.
TEST_F(PrepareTest, DirectoryOfOnlyHiddenNames)
{
	Batch b({{".a", FTS_F, 10, 8}, {".b", FTS_F, 10, 8}}, 1);

	settings.show_blocks = 1;
	settings.block_units = 1;
	preparelisting(&parent, b.first());
	ASSERT_EQ(1, calls);
	EXPECT_EQ(b.first(), seen.first_entry);
	EXPECT_EQ(0, seen.entries);
	EXPECT_EQ(0u, seen.block_total);

	calls = 0;
	settings.show_blocks = 0;
	Batch c({{".a"}}, 1);
	preparelisting(&parent, c.first());
	EXPECT_EQ(0, calls);
}

// The colon-separated positions, from 0, include inode (0), links (2), owner, group, flags, size
// and name (3 to 7). A minimum raises a measured width but does not switch on an unmeasured
// column; the name is always measured. Large values are capped: 25 becomes 20 for the inode, 99
// becomes 19 for the size, and -1 becomes 1024 for the name. After the "x" in the last case the 7
// no longer reaches the links.
TEST_F(PrepareTest, ColumnMinima)
{
	const struct {
		const char *text;
		int measured;
		int name, inode, links, owner, group, flags, size;
	} cases[] = {
	    {"4", 1, 1, 4, 1, 0, 0, 0, 1},
	    // positions 1 and 2 set nothing
	    {"::5", 1, 1, 1, 5, 0, 0, 0, 1},
	    {":::::::20", 0, 20, 0, 0, 0, 0, 0, 0},
	    {":::::::20", 1, 20, 1, 1, 0, 0, 0, 1},
	    {":::3:4:5:6", 1, 1, 1, 1, 3, 4, 5, 6},
	    {":::3:4:5:6", 0, 1, 0, 0, 0, 0, 0, 0},
	    {"25:::::::-1", 1, 1024, 20, 1, 0, 0, 0, 1},
	    {"::::::99", 1, 1, 1, 1, 0, 0, 0, 19},
	    {" 2 :x:7", 1, 1, 2, 1, 0, 0, 0, 1},
	};
	for (const auto &c : cases) {
		Batch b({{"f", FTS_F, 0, 0, 1, 1}}, 1);

		// Each parse has to replace the earlier minima completely, since settings are not reset
		// between cases: "::5" expects an inode width of 1 right after "4" set it to 4.
		parsecolwidths(c.text, &settings.column_minima);
		settings.show_inode = c.measured;
		settings.block_units = 1;
		preparelisting(&parent, b.first());
		EXPECT_EQ(c.name, seen.name_width) << c.text;
		EXPECT_EQ(c.inode, seen.inode_width) << c.text;
		EXPECT_EQ(c.links, seen.links_width) << c.text;
		EXPECT_EQ(c.owner, seen.owner_width) << c.text;
		EXPECT_EQ(c.group, seen.group_width) << c.text;
		EXPECT_EQ(c.flags, seen.flags_width) << c.text;
		EXPECT_EQ(c.size, seen.size_width) << c.text;
	}
}

TEST_F(PrepareTest, NameWidthIsWhatIsWritten)
{
	const struct {
		const char *name;
		int octal, cesc, qmark;
		int width;
	} cases[] = {
	    // raw: the tab goes out as it is; the cell is as wide as the
	    // name has bytes
	    {"a\tb", 0, 0, 0, 3},
	    {"a\tb", 0, 0, 1, 3},
	    {"a\tb", 1, 0, 0, 6},
	    {"a\tb", 0, 1, 0, 4},
	    // the quote and the backslash are escaped too
	    {"a\"b\\", 0, 1, 0, 6},
	    {"a\"b\\", 1, 0, 0, 10},
	    {"a\"b\\", 0, 0, 1, 4},
	    // double width: two columns for three bytes, so the bytes
	    {"\xe4\xb8\xad", 1, 0, 0, 3},
	    {"\xe4\xb8\xad", 0, 0, 0, 3},
	    {"\xff\xfe", 0, 1, 0, 8},
	    {"\xff\xfe", 0, 0, 1, 2},
	};
	for (const auto &c : cases) {
		Batch b({{c.name}}, 1);

		settings.octal_escapes = c.octal;
		settings.c_escapes = c.cesc;
		settings.qmark_nonprint = c.qmark;
		preparelisting(&parent, b.first());
		EXPECT_EQ(c.width, seen.name_width)
		    << c.octal << c.cesc << c.qmark;
	}
}

// Operands of the long format: hand-made status records over real files,
// which the attribute queries reach by their text.
struct LongRow {
	const char *name;
	uint32_t mode = S_IFREG | 0644;
	uint32_t uid = 0, gid = 0;
	uint64_t rdev = 0;
	int64_t size = 0;
	uint32_t flags = 0;
};

struct LongBatch : EntryChain {
	std::vector<std::string> paths;

	LongBatch(const TempDir &dir, std::initializer_list<LongRow> rows)
	    : EntryChain(rows.size())
	{
		size_t i = 0;

		// fts_accpath points into these strings. If the vector grew while rows were added, short
		// strings would move with it and the earlier entries would be left with dangling pointers.
		paths.reserve(rows.size());
		for (const LongRow &r : rows) {
			FTSENT &e = entry(i, r.name, 0);
			FileStatus &st = stats[i];

			paths.push_back(dir / r.name);
			// The file only has to exist for the attribute queries; mode, owner and size come from
			// the row. Without O_EXCL or O_TRUNC the same directory can serve one batch after
			// another.
			close(open(paths.back().c_str(), O_WRONLY | O_CREAT,
				   0644));
			e.fts_accpath = paths.back().data();
			e.fts_info = FTS_F;
			st.st_mode = r.mode;
			st.st_uid = r.uid;
			st.st_gid = r.gid;
			st.st_rdev = r.rdev;
			st.st_size = r.size;
			st.st_flags = r.flags;
			st.st_nlink = 1;
			i++;
		}
	}
};

// What the printer saw on each entry: its marker and texts, or "-" where
// it had no detail.
std::string detailsseen;

void
detailprinter(const ListingInfo *dp)
{
	// The details must be read here, during the call: preparelisting has taken them off the
	// entries by the time it returns.
	recordingprinter(dp);
	detailsseen.clear();
	for (const FTSENT *p = dp->first_entry; p != nullptr; p = p->fts_link) {
		const EntryDetail *d =
		    static_cast<const EntryDetail *>(p->fts_pointer);

		// An entry that is not shown gets no detail, so a long printer must test for null or skip
		// by the mark first.
		if (d == nullptr) {
			detailsseen += "-;";
			continue;
		}
		detailsseen += std::string(1, d->marker) + d->owner_text + ":" +
			       d->group_text + ":" +
			       (d->flags_text ? d->flags_text : "(null)") + ";";
	}
}

TEST_F(PrepareTest, LongFormatWidths)
{
	TempDir tmp;
	ASSERT_FALSE(tmp.dir.empty());
	// The device's owner and group as the databases name them: 65534 is
	// named differently between distributions, or not at all, and 4000124
	// is usually nothing. The other entries are root's.
	const std::string devowner = username(65534),
			  devgroup = groupname(4000124);
	// "root" on the other two entries keeps both columns at least 4 wide, however short the
	// looked-up names are.
	const int ow = std::max(4, (int)devowner.size());
	const int gw = std::max(4, (int)devgroup.size());
	const struct {
		const char *what;
		uint64_t rdev;
		int human, thousands, numeric, flags;
		const char *colwidths;
		int owner, group, flagsw, size;
	} cases[] = {
	    // 0x123456789abc needs 64 bits: "0x" and twelve digits
	    {"large device", 0x123456789abcULL, 0, 0, 0, 1, nullptr, ow, gw,
	     11, 14},
	    {"seven digits", 0x1234567, 0, 0, 0, 1, nullptr, ow, gw, 11, 9},
	    // a device number 0 is a bare "0"; the sizes decide
	    {"device zero", 0, 0, 0, 0, 1, nullptr, ow, gw, 11, 5},
	    {"device zero, -h", 0, 1, 0, 0, 1, nullptr, ow, gw, 11, 5},
	    {"large device, -h", 0x123456789abcULL, 1, 0, 0, 1, nullptr, ow, gw,
	     11, 14},
	    // the widening counts the device digits too
	    {"large device, -,", 0x123456789abcULL, 0, 1, 0, 1, nullptr, ow, gw,
	     11, 18},
	    {"device zero, -,", 0, 0, 1, 0, 1, nullptr, ow, gw, 11, 6},
	    {"numeric ids", 0x103, 0, 0, 1, 1, nullptr, 5, 7, 11, 5},
	    {"no flags column", 0x103, 0, 0, 0, 0, nullptr, ow, gw, 0, 5},
	    {"minima", 0x103, 0, 0, 0, 1, ":::8:9:12", std::max(8, ow),
	     std::max(9, gw), 12, 5},
	};
	for (const auto &c : cases) {
		// Device entries enter the size column with their device number in hexadecimal, so "blk"
		// with 0x103 needs 5 columns, as many as the size 12345. Only a wider number on "dev"
		// moves the width.
		LongBatch b(tmp, {{"f1", S_IFREG | 0644, 0, 0, 0, 12345, 0},
				  {"dev", S_IFCHR | 0666, 65534, 4000124,
				   c.rdev, 0, SF_IMMUTABLE | UF_NODUMP},
				  {"blk", S_IFBLK | 0660, 0, 0, 0x103, 0, 0}});

		parsecolwidths(c.colwidths, &settings.column_minima);
		settings.long_format = 1;
		settings.block_units = 1;
		settings.human_sizes = c.human;
		settings.thousands = c.thousands;
		settings.numeric_ids = c.numeric;
		settings.show_flags = c.flags;
		settings.printfn = detailprinter;
		calls = 0;
		preparelisting(nullptr, b.first());
		ASSERT_EQ(1, calls) << c.what;
		EXPECT_EQ(c.owner, seen.owner_width) << c.what;
		EXPECT_EQ(c.group, seen.group_width) << c.what;
		EXPECT_EQ(c.flagsw, seen.flags_width) << c.what;
		EXPECT_EQ(c.size, seen.size_width) << c.what;
		// Every shown entry had its detail while it was printed, and
		// none is left behind.
		for (const FTSENT &e : b.ents)
			EXPECT_EQ(nullptr, e.fts_pointer) << c.what;
	}
	// detailprinter clears its text on each call, so this is the last case alone: names rather
	// than numbers, with the flags column on.
	EXPECT_EQ(" root:root:-; " + devowner + ":" + devgroup +
		      ":schg,nodump; root:root:-;",
		  detailsseen);
}

TEST_F(PrepareTest, LongFormatDetailsOnlyForCountedEntries)
{
	TempDir tmp;
	ASSERT_FALSE(tmp.dir.empty());
	SKIP_WITHOUT_ATTR(tmp, "user.x", "1", 1);
	LongBatch b(tmp, {{"a"}, {"d", S_IFDIR | 0755}, {"c"}});

	// The constructor gives every row FTS_F; it is fts_info, not the mode, that makes an operand a
	// directory to be left out.
	b.ents[1].fts_info = FTS_D;
	// The attribute is set on the real file behind "c", which the batch has just created, and
	// shows up as the '@' marker.
	ASSERT_EQ(0, setxattr((tmp / "c").c_str(), "user.x", "1", 1, 0));
	settings.long_format = 1;
	settings.block_units = 1;
	settings.printfn = detailprinter;
	preparelisting(nullptr, b.first());
	ASSERT_EQ(1, calls);
	EXPECT_EQ(2, seen.entries);
	// The directory operand is listed under its own header.
	EXPECT_EQ(" root:root:(null);-;@root:root:(null);", detailsseen);
	for (const FTSENT &e : b.ents)
		EXPECT_EQ(nullptr, e.fts_pointer);
}

// The width counts columns, not bytes, and allows for separators even in the C locale, which has
// none: 1234567 takes 9 everywhere.
TEST_F(PrepareTest, GroupedSizeWidthByColumns)
{
	const struct {
		const char *locale;
		int64_t size;
		int width;
	} cases[] = {
	    {"C", 1234567, 9},
	    {"en_US.UTF-8", 1234567, 9},
	    // U+202F is three bytes but one column
	    {"fr_FR.UTF-8", 1234567, 9},
	    {"fr_FR.UTF-8", 999, 3},
	    {"fr_FR.UTF-8", INT64_MAX, 25},
	};
	for (const auto &c : cases) {
		ASSERT_LOCALE(c.locale);
		Batch b({{"f", FTS_F, c.size}}, 1);

		settings.show_inode = 1;
		settings.block_units = 1;
		settings.thousands = 1;
		preparelisting(&parent, b.first());
		EXPECT_EQ(c.width, seen.size_width) << c.locale << " " << c.size;
	}
	switchlocale("C.UTF-8");
}

} // namespace
