// The comparators, entryorder, and the walker's sort with it.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "core/settings.h"
#include "platform/tree_impl.h"
#include "walk/walk.h"

namespace {

struct Entry {
	FTSENT ent{};
	FileStatus st{};
	char name[32];

	Entry(const char *n, long sec, long nsec, long long size,
	      unsigned short info = FTS_F, short level = 1)
	{
		strcpy(name, n);
		ent.fts_name = ent.fts_accpath = ent.fts_path = name;
		ent.fts_namelen = strlen(n);
		ent.fts_statp = &st;
		ent.fts_info = info;
		ent.fts_level = level;
		st.st_mtim = st.st_atim = st.st_ctim = st.st_birthtim =
		    FileTime{sec, uint32_t(nsec)};
		st.st_size = size;
	}
};

int
sign(int v)
{
	// Only the sign of a comparison counts, so -7 becomes 0 - 1 = -1 and can be compared with the
	// expected value.
	return (v > 0) - (v < 0);
}

class Order : public ::testing::Test {
protected:
	void SetUp() override
	{
		settings = Settings{};
		setlocale(LC_ALL, "C");
	}
	void TearDown() override { settings = Settings{}; }
};

} // namespace

TEST_F(Order, Comparators)
{
	Entry a("a", 100, 5, 10), b("b", 100, 5, 10);
	// newer is one nanosecond after a. older is six before it but has the larger nanosecond part,
	// so seconds must be compared first.
	Entry newer("n", 100, 6, 20), older("o", 99, 999999999, 5);
	const struct {
		Comparator fn;
		int same_sort;
		const Entry *x, *y;
		int want;
	} cases[] = {
		{byname, 0, &a, &b, -1},
		{bynamerev, 0, &a, &b, 1},
		{byname, 1, &a, &b, -1},
		{bymtime, 0, &a, &b, -1},	// equal times: names ascending
		{bymtime, 1, &a, &b, 1},	// same_sort: descending
		{bymtimerev, 0, &a, &b, 1},
		{bymtimerev, 1, &a, &b, -1},
		{bymtime, 0, &a, &newer, 1},	// more nanoseconds first
		{bymtime, 0, &older, &a, 1},
		{bymtimerev, 0, &older, &a, -1},
		{byatime, 0, &newer, &a, -1},
		{byctimerev, 0, &newer, &a, 1},
		{bybtime, 1, &a, &b, 1},
		{bysize, 0, &a, &newer, 1},	// largest first
		{bysize, 0, &a, &b, -1},
		{bysize, 1, &a, &b, -1},	// same_sort does not touch sizes
		{bysizerev, 0, &a, &b, 1},
		{bysizerev, 0, &older, &a, -1},
	};
	int i = 0;
	for (const auto &c : cases) {
		settings.same_sort = c.same_sort;
		EXPECT_EQ(c.want, sign(c.fn(&c.x->ent, &c.y->ent))) << "case " << i;
		i++;
	}
}

TEST_F(Order, EntryOrderRules)
{
	Entry file("z", 0, 0, 0, FTS_F, 0), dir("a", 0, 0, 0, FTS_D, 0);
	Entry err("m", 0, 0, 0, FTS_ERR, 0), ns("b", 0, 0, 0, FTS_NS, 0);
	Entry child("a", 0, 0, 0, FTS_D, 1), childfile("z", 0, 0, 0, FTS_F, 1);
	auto order = [](const Entry &x, const Entry &y) {
		const FTSENT *px = &x.ent, *py = &y.ent;
		return sign(entryorder(&px, &py));
	};

	settings.sortfn = byname;
	EXPECT_EQ(-1, order(file, dir));	// operand files before directories
	EXPECT_EQ(1, order(dir, file));
	settings.sortfn = bynamerev;
	EXPECT_EQ(-1, order(file, dir));	// also reversed
	settings.sortfn = byname;
	EXPECT_EQ(1, order(childfile, child));	// below the operands: the sort alone
	settings.dirs_as_files = 1;
	EXPECT_EQ(1, order(file, dir));
	settings.dirs_as_files = 0;


	// No status ("b") and in error ("m"): by name in a name order, after
	// the rest in the others; operand directories still last.
	const struct {
		Comparator fn;
		const Entry &x, &y;
		int want;
	} cases[] = {
	    {byname, ns, file, -1},	{byname, err, file, -1},
	    {byname, ns, err, -1},	{byname, dir, ns, 1},
	    {bynamerev, ns, file, 1},	{bynamerev, err, ns, -1},
	    {bynamerev, dir, err, 1},	{bymtimerev, ns, file, 1},
	    {bymtimerev, file, err, -1}, {bymtimerev, ns, err, -1},
	    {bysize, err, ns, 1},	{bysize, dir, ns, 1},
	};
	int i = 0;
	for (const auto &c : cases) {
		settings.sortfn = c.fn;
		EXPECT_EQ(c.want, order(c.x, c.y)) << "case " << i;
		i++;
	}
}

TEST_F(Order, DirectoriesFirst)
{
	// Children (level 1) unless said otherwise.
	Entry dir("z", 0, 0, 5, FTS_D), dir2("y", 9, 0, 1, FTS_D);
	Entry file("a", 9, 0, 9), link("b", 9, 0, 9, FTS_SL);
	Entry dangling("c", 0, 0, 0, FTS_SLNONE), other("d", 0, 0, 0, FTS_NSOK);
	Entry dot("..", 0, 0, 0, FTS_DOT), cycle("x", 0, 0, 0, FTS_DC);
	Entry ns("a", 0, 0, 0, FTS_NS);
	Entry opfile("a", 0, 0, 0, FTS_F, 0), opdir("z", 0, 0, 0, FTS_D, 0);
	Entry operr("m", 0, 0, 0, FTS_ERR, 0);
	const struct {
		const char *label;
		Comparator fn;
		int dirs_as_files;
		const Entry &x, &y;
		int want;
	} cases[] = {
	    {"directory before file", byname, 0, dir, file, -1},
	    {"file after directory", byname, 0, file, dir, 1},
	    {"reversed too", bynamerev, 0, dir, file, -1},
	    {"whatever the sort", bysize, 0, dir, file, -1},
	    {"by time", bymtime, 0, dir, file, -1},
	    {"two directories: the sort", byname, 0, dir, dir2, 1},
	    {"two directories reversed", bynamerev, 0, dir2, dir, 1},
	    {"two directories by size", bysize, 0, dir, dir2, -1},
	    {"two files: the sort", bynamerev, 0, file, link, 1},
	    {"a link is not one", byname, 0, link, dir, 1},
	    {"a dangling link is not one", byname, 0, dir, dangling, -1},
	    {"a kind not asked for is not one", byname, 0, other, dir, 1},
	    {".. is one", byname, 0, dot, file, -1},
	    {"a cycle is one", byname, 0, cycle, file, -1},
	    {"no status: not one", bymtime, 0, ns, dir, 1},
	    {"no status: after the files by time", bymtimerev, 0, ns, file, 1},
	    {"no status: by name with the files", bynamerev, 0, ns, file, 0},
	    {"operands: directories still last", byname, 0, opdir, opfile, 1},
	    {"operands with -d: first", byname, 1, opdir, opfile, -1},
	    {"operands with -d reversed", bynamerev, 1, opfile, opdir, 1},
	    {"an operand in error is not one", byname, 1, opdir, operr, -1},
	};
	settings.group_dirs = 1;
	for (const auto &c : cases) {
		settings.sortfn = c.fn;
		settings.dirs_as_files = c.dirs_as_files;
		const FTSENT *px = &c.x.ent, *py = &c.y.ent;
		EXPECT_EQ(c.want, sign(entryorder(&px, &py))) << c.label;
	}
}

// The UTF-8 spelling may vary in case and hyphen, but another charset, an empty name or null is
// not taken for byte order.
TEST(bytecollationname, KnowsTheByteOrderCollations)
{
	const struct {
		const char *name;
		bool bytes;
	} cases[] = {
	    {"C", true},	     {"POSIX", true},	     {"C.UTF-8", true},
	    {"C.utf8", true},	     {"c.UTF8", true},	     {"en_US.UTF-8", false},
	    {"C.ISO-8859-1", false}, {"de_DE.utf8", false}, {"", false},
	    {nullptr, false},
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.bytes, bytecollationname(c.name))
		    << (c.name != nullptr ? c.name : "(null)");
}

// The walker sorts by bytes where the collation's name says it may; in
// C.UTF-8 that holds for every name, valid UTF-8 or not.
TEST(bytecollationname, CUtf8CollatesAsStrcmp)
{
	ASSERT_NE(nullptr, setlocale(LC_COLLATE, "C.UTF-8"))
	    << "C.UTF-8 comes with the C library (Debian's libc-bin)";
	// A fixed seed gives the same names on each run.
	std::mt19937 rnd(7);
	// Shared beginnings, then random bytes 1..255: invalid sequences,
	// overlong forms and encoded surrogates among them.
	const std::string stems[] = {"", "a", "\xc3\xa9", "\xed\xa0\x80",
				     "\xc0\x80", "\xf4\x8f\xbf\xbf", "abcdefgh"};
	std::vector<std::string> names;
	for (int i = 0; i < 4000; i++) {
		std::string s = stems[rnd() % 7];
		// Appends 1 to 12 bytes, so no name is empty. Zero is left out because it would end the
		// string early.
		for (unsigned k = 1 + rnd() % 12; k > 0; k--)
			s += char(1 + rnd() % 255);
		names.push_back(s);
	}
	int wrong = 0;
	// Each name meets those whose index has the same remainder by 50, itself included: 80
	// partners, or 320,000 comparisons instead of 16 million.
	for (size_t i = 0; i < names.size(); i++)
		for (size_t j = i % 50; j < names.size(); j += 50) {
			int coll = strcoll(names[i].c_str(), names[j].c_str());
			int bytes = strcmp(names[i].c_str(), names[j].c_str());
			// Mismatches are counted, so a failure gives one total rather than a message for each
			// pair.
			wrong += sign(coll) != sign(bytes);
		}
	setlocale(LC_COLLATE, "C");
	EXPECT_EQ(0, wrong);
}

// Random batches of every kind, few names and times so that ties are common:
// for every comparator and setting, entryorder is a consistent order (its
// sign flips with its arguments, and it is transitive), and the walker's
// merge sort leaves every neighbour in order.
TEST_F(Order, ConsistentOverEveryKind)
{
	const Comparator fns[] = {byname,     bynamerev,  bymtime,   bymtimerev,
				  byatime,    byatimerev, bybtime,   bybtimerev,
				  byctime,    byctimerev, bysize,    bysizerev};
	const unsigned short kinds[] = {FTS_F,	FTS_D,	FTS_SL,	 FTS_NS,
					FTS_ERR, FTS_DC, FTS_DOT, FTS_SLNONE};
	const char *const names[] = {"a", "b", "c", "d", "e", "ab", "B", "."};
	char *none[] = {nullptr};
	FTS *sp = fts_open(none, FTS_PHYSICAL, entryorder);
	ASSERT_NE(nullptr, sp);
	std::mt19937 rnd(11);
	int wrong = 0;

	for (int batch = 0; batch < 24; batch++) {
		short level = short(batch % 2);
		std::deque<Entry> entries;
		for (int i = 0; i < 40; i++) {
			Entry &e = entries.emplace_back(
			    names[rnd() % 8], 0, 0, (long long)(rnd() % 3),
			    kinds[rnd() % 8], level);
			e.st.st_mtim = {long(rnd() % 3), uint32_t(rnd() % 2)};
			e.st.st_atim = {long(rnd() % 3), 0};
			e.st.st_ctim = {long(rnd() % 3), 0};
			e.st.st_birthtim = {0, uint32_t(rnd() % 3)};
		}
		for (int config = 0; config < 12 * 8; config++) {
			settings.sortfn = fns[config % 12];
			settings.same_sort = (config / 12) & 1;
			settings.group_dirs = (config / 24) & 1;
			settings.dirs_as_files = (config / 48) & 1;
			auto cmp = [](const Entry &x, const Entry &y) {
				const FTSENT *px = &x.ent, *py = &y.ent;
				return sign(entryorder(&px, &py));
			};
			// The first twelve, every pair and every triple.
			for (int i = 0; i < 12; i++)
				for (int j = 0; j < 12; j++) {
					int ij = cmp(entries[i], entries[j]);
					wrong += ij !=
						 -cmp(entries[j], entries[i]);
					if (ij > 0)
						continue;
					for (int k = 0; k < 12; k++)
						wrong += cmp(entries[j],
							     entries[k]) <= 0 &&
							 cmp(entries[i],
							     entries[k]) > 0;
				}
			FTSENT *head = nullptr;
			for (Entry &e : entries) {
				e.ent.fts_link = head;
				head = &e.ent;
			}
			head = sortchain(sp, head, entries.size());
			ASSERT_NE(nullptr, head);
			for (const FTSENT *p = head; p->fts_link != nullptr;
			     p = p->fts_link) {
				const FTSENT *q = p->fts_link;
				wrong += entryorder(&p, &q) > 0;
			}
			EXPECT_EQ(0, wrong)
			    << "batch " << batch << " config " << config;
			wrong = 0;
		}
	}
	fts_close(sp);
}
