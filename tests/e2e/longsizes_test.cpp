// The long format's numbers: human-readable sizes across the units, sizes
// grouped with the locale's separator (a multibyte one in French, padded by
// columns), block counts and the total line under -s, -k and BLOCKSIZE,
// serial numbers, and the column minima of OVIK_COLWIDTHS.

#include "longfixture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

static std::string
sizeline(const std::string &size, const std::string &name)
{
	return "-rw-r--r--  1 root  root  " + size + " Feb  3  2001 " + name +
	       "\n";
}

struct SizeRow {
	const char *name;
	off_t size;
	const char *human;
};

// The reference points of the human-readable form, up to what ext4 holds.
TEST(LongSizes, HumanReadableUnits)
{
	REQUIRE_OWNERS();
	const SizeRow rows[] = {
	    {"h00", 0, "0B"},
	    {"h01", 1, "1B"},
	    {"h02", 999, "999B"},
	    {"h03", 1000, "1.0K"},
	    {"h04", 1023, "1.0K"},
	    {"h05", 1024, "1.0K"},
	    {"h06", 1536, "1.5K"},
	    {"h07", 10188, "9.9K"},
	    {"h08", 10189, "10K"},
	    {"h09", 1023487, "999K"},
	    {"h10", 1023488, "1.0M"},
	    {"h11", 1048576, "1.0M"},
	    {"h12", 1610612736, "1.5G"},
	    {"h13", (off_t)1 << 30, "1.0G"},
	    {"h14", (off_t)1 << 40, "1.0T"},
	};
	LongTree t;
	t.mkdir("h");
	std::vector<std::string> rels;
	for (const SizeRow &r : rows) {
		rels.push_back(std::string("h/") + r.name);
		t.sparse(rels.back(), r.size);
	}
	t.settle();

	// Sparse files, but their blocks are the file system's to count;
	// -k counts them in kilobytes, -h leaves the total alone.
	std::string human, comma, plain;
	for (const SizeRow &r : rows) {
		human += sizeline(
		    std::string(5 - strlen(r.human), ' ') + r.human, r.name);
		comma += sizeline(
		    std::string(6 - strlen(r.human), ' ') + r.human, r.name);
		plain += sizeline(num(r.size, 13), r.name);
	}
	const std::string blocks = t.total(rels), kilo = t.total(rels, 2);
	const Case cases[] = {
	    {"-h", {"-lh", "h"}, {}, blocks + human, "", 0},
	    {"-h and -, : one more column",
	     {"-lh,", "h"},
	     {},
	     blocks + comma,
	     "",
	     0},
	    {"-k then -h keeps -h", {"-lkh", "h"}, {}, kilo + human, "", 0},
	    {"-h then -k clears it", {"-lhk", "h"}, {}, kilo + plain, "", 0},
	    {"one operand",
	     {"-lh", "h/h06"},
	     {},
	     sizeline(" 1.5K", "h/h06"),
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// The largest units need sizes only tmpfs can hold.
TEST(LongSizes, HumanReadableLargestUnits)
{
	REQUIRE_OWNERS();
	ShmTree t;
	if (t.dir.empty())
		GTEST_SKIP() << "no writable tmpfs here";
	const SizeRow rows[] = {
	    {"p", (off_t)1 << 50, "1.0P"},
	    {"q", (off_t)1 << 60, "1.0E"},
	    {"r", INT64_MAX, "8.0E"},
	};
	t.mkdir("x");
	for (const SizeRow &r : rows)
		t.sparse(std::string("x/") + r.name, r.size);
	t.settle();
	if (t.lstat("x/r").st_size != INT64_MAX)
		GTEST_SKIP()
		    << "this tmpfs does not hold a file of 2^63-1 bytes";

	const std::string sum = t.total({"x/p", "x/q", "x/r"});
	check({"-h",
	       {"-lh", "x"},
	       {},
	       sum + sizeline(" 1.0P", "p") + sizeline(" 1.0E", "q") +
		   sizeline(" 8.0E", "r"),
	       "",
	       0},
	      t.opts());
	check({"plain",
	       {"-l", "x"},
	       {},
	       sum + sizeline("   1125899906842624", "p") +
		   sizeline("1152921504606846976", "q") +
		   sizeline("9223372036854775807", "r"),
	       "",
	       0},
	      t.opts());
}

// -, groups digits with the locale's separator; the column is widened by
// one place per group of three. French uses U+202F (three bytes, one
// column): the column still lines up by display columns.
TEST(LongSizes, ThousandsSeparators)
{
	REQUIRE_OWNERS();
	REQUIRE_US_LOCALE(uspath);
	REQUIRE_FR_LOCALE(frpath);
	LongTree t;
	t.mkdir("s");
	t.sparse("s/a", 0);
	t.sparse("s/b", 12);
	t.sparse("s/c", 1234);
	t.sparse("s/d", 12345);
	t.sparse("s/e", 1234567);
	t.settle();

	const std::string nb = "\xe2\x80\xaf"; // U+202F NARROW NO-BREAK SPACE
	const std::string sum = t.total({"s/a", "s/b", "s/c", "s/d", "s/e"});
	auto listing = [&](const std::vector<std::string> &sizes,
			   const std::string &when) {
		std::string s = sum;
		const char *names[] = {"a", "b", "c", "d", "e"};
		for (size_t i = 0; i < sizes.size(); i++)
			s += "-rw-r--r--  1 root  root  " + sizes[i] + " " +
			     when + " " + names[i] + "\n";
		return s;
	};
	const std::string feb = "Feb  3  2001";
	const std::string fev = " 3 f\xc3\xa9vr.  2001";
	const std::vector<std::string> us = {"LC_ALL=en_US.UTF-8",
					     "LOCPATH=" + uspath};
	const std::vector<std::string> fr = {"LC_ALL=fr_FR.UTF-8",
					     "LOCPATH=" + frpath};
	const std::vector<std::string> plain = {"      0", "     12", "   1234",
						"  12345", "1234567"};
	const Case cases[] = {
	    {"en_US",
	     {"-l,", "s"},
	     us,
	     listing({"        0", "       12", "    1,234", "   12,345",
		      "1,234,567"},
		     feb),
	     "",
	     0},
	    {"fr_FR: padded by columns",
	     {"-l,", "s"},
	     fr,
	     listing({"        0", "       12", "    1" + nb + "234",
		      "   12" + nb + "345", "1" + nb + "234" + nb + "567"},
		     fev),
	     "",
	     0},
	    // No grouping character: the digits stay as they are, in the
	    // widened column.
	    {"C locale",
	     {"-l,", "s"},
	     {},
	     listing({"        0", "       12", "     1234", "    12345",
		      "  1234567"},
		     feb),
	     "",
	     0},
	    {"en_US without -,", {"-l", "s"}, us, listing(plain, feb), "", 0},
	    {"-, on an operand",
	     {"-l,", "s/d"},
	     us,
	     "-rw-r--r--  1 root  root  12,345 Feb  3  2001 s/d\n",
	     "",
	     0},
	    {"-, with -h: the human form wins",
	     {"-l,h", "s"},
	     us,
	     listing({"    0B", "   12B", "  1.2K", "   12K", "  1.2M"}, feb),
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// A locale that groups by three and then by two (en_IN): the column is as
// wide as the widest grouped size, which has more separators than groups of
// three would.
TEST(LongSizes, GroupingNotByThrees)
{
	REQUIRE_OWNERS();
	REQUIRE_LOCALE(locpath, "en_IN", "UTF-8");
	LongTree t;
	t.mkdir("g");
	t.sparse("g/a", 0);
	t.sparse("g/b", 12345678);
	t.sparse("g/c", 1234567890);
	t.settle();

	check({"en_IN",
	       {"-l,", "g"},
	       {"LC_ALL", "LC_NUMERIC=en_IN.UTF-8", "LOCPATH=" + locpath},
	       t.total({"g/a", "g/b", "g/c"}) +
		   sizeline("             0", "a") +
		   sizeline("   1,23,45,678", "b") +
		   sizeline("1,23,45,67,890", "c"),
	       "",
	       0},
	      t.opts());
}

// Block counts: -s adds a column, the total line is the sum rounded up once
// in display units; -k and BLOCKSIZE set the unit. Counts are read back,
// since allocation depends on the file system.
TEST(LongSizes, BlocksAndTotals)
{
	REQUIRE_OWNERS();
	LongTree t;
	t.mkdir("b");
	t.file("b/big", 40000);
	t.file("b/empty");
	t.file("b/one", 1);
	t.sparse("b/sparse", 10000000);
	t.settle();

	const long long big = t.lstat("b/big").st_blocks;
	const long long empty = t.lstat("b/empty").st_blocks;
	const long long one = t.lstat("b/one").st_blocks;
	const long long sparse = t.lstat("b/sparse").st_blocks;
	auto up = [](long long v, long long unit) {
		return (v + unit - 1) / unit;
	};
	auto digits = [](long long v) { return (int)std::to_string(v).size(); };
	// The listing with blocks of `unit` 512-byte blocks.
	auto listing = [&](long long unit, bool blocks) {
		long long sum = big + empty + one + sparse;
		int w = digits(up(std::max({big, empty, one, sparse}), unit));
		auto col = [&](long long b) {
			return blocks ? num(up(b, unit), w) + " " : "";
		};
		return "total " + std::to_string(up(sum, unit)) + "\n" +
		       col(big) +
		       "-rw-r--r--  1 root  root     40000 Feb  3  2001 big\n" +
		       col(empty) +
		       "-rw-r--r--  1 root  root         0 Feb  3  2001 "
		       "empty\n" +
		       col(one) +
		       "-rw-r--r--  1 root  root         1 Feb  3  2001 one\n" +
		       col(sparse) +
		       "-rw-r--r--  1 root  root  10000000 Feb  3  2001 "
		       "sparse\n";
	};
	const Case cases[] = {
	    {"512-byte blocks", {"-l", "b"}, {}, listing(1, false), "", 0},
	    {"-s", {"-ls", "b"}, {}, listing(1, true), "", 0},
	    {"-k", {"-lk", "b"}, {}, listing(2, false), "", 0},
	    {"-sk", {"-lsk", "b"}, {}, listing(2, true), "", 0},
	    {"BLOCKSIZE=1024",
	     {"-ls", "b"},
	     {"BLOCKSIZE=1024"},
	     listing(2, true),
	     "",
	     0},
	    {"BLOCKSIZE=1k",
	     {"-ls", "b"},
	     {"BLOCKSIZE=1k"},
	     listing(2, true),
	     "",
	     0},
	    {"BLOCKSIZE=4096",
	     {"-ls", "b"},
	     {"BLOCKSIZE=4096"},
	     listing(8, true),
	     "",
	     0},
	    // 3072 bytes are 6 units: rounding per entry and once for the
	    // total give different sums.
	    {"BLOCKSIZE=3072",
	     {"-ls", "b"},
	     {"BLOCKSIZE=3072"},
	     listing(6, true),
	     "",
	     0},
	    {"BLOCKSIZE=1000 is one unit",
	     {"-ls", "b"},
	     {"BLOCKSIZE=1000"},
	     listing(1, true),
	     "",
	     0},
	    {"-k wins over BLOCKSIZE",
	     {"-lsk", "b"},
	     {"BLOCKSIZE=4096"},
	     listing(2, true),
	     "",
	     0},
	    {"BLOCKSIZE not understood",
	     {"-ls", "b"},
	     {"BLOCKSIZE=abc"},
	     listing(1, true),
	     "ovik: abc: unknown blocksize\n",
	     0},
	    {"BLOCKSIZE below the minimum",
	     {"-ls", "b"},
	     {"BLOCKSIZE=100"},
	     listing(1, true),
	     "ovik: minimum blocksize is 512\n",
	     0},
	    {"-s on an operand: the column, no total",
	     {"-ls", "b/one"},
	     {},
	     num(one, 1) + " -rw-r--r--  1 root  root  1 Feb  3  2001 b/one\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// Two entries of one 512-byte unit each would need st_blocks 1, which no
// file system gives; two of 8 blocks under a 6-block unit show 2 each and a
// total of 3.
TEST(LongSizes, TotalIsRoundedOnce)
{
	REQUIRE_OWNERS();
	LongTree t;
	t.mkdir("r");
	t.file("r/a", 1);
	t.file("r/b", 1);
	t.settle();
	const long long a = t.lstat("r/a").st_blocks;
	const long long b = t.lstat("r/b").st_blocks;
	if (a != 8 || b != 8)
		GTEST_SKIP()
		    << "a one-byte file takes " << a << " blocks here, not 8";

	check({"BLOCKSIZE=3072",
	       {"-ls", "r"},
	       {"BLOCKSIZE=3072"},
	       "total 3\n"
	       "2 -rw-r--r--  1 root  root  1 Feb  3  2001 a\n"
	       "2 -rw-r--r--  1 root  root  1 Feb  3  2001 b\n",
	       "",
	       0},
	      t.opts());
}

// Serial numbers in front of everything, then block counts.
TEST(LongSizes, SerialNumbers)
{
	REQUIRE_OWNERS();
	LongTree t;
	t.mkdir("i");
	t.file("i/a");
	t.file("i/b", 1);
	t.settle();

	const unsigned long long ia = t.lstat("i/a").st_ino;
	const unsigned long long ib = t.lstat("i/b").st_ino;
	const long long ba = t.lstat("i/a").st_blocks;
	const long long bb = t.lstat("i/b").st_blocks;
	const int w = (int)std::to_string(std::max(ia, ib)).size();
	const int bw = (int)std::to_string(std::max(ba, bb)).size();
	const std::string total = t.total({"i/a", "i/b"});
	const Case cases[] = {
	    {"-i",
	     {"-li", "i"},
	     {},
	     total + num((long long)ia, w) +
		 " -rw-r--r--  1 root  root  0 Feb  3  2001 a\n" +
		 num((long long)ib, w) +
		 " -rw-r--r--  1 root  root  1 Feb  3  2001 b\n",
	     "",
	     0},
	    {"-is",
	     {"-lis", "i"},
	     {},
	     total + num((long long)ia, w) + " " + num(ba, bw) +
		 " -rw-r--r--  1 root  root  0 Feb  3  2001 a\n" +
		 num((long long)ib, w) + " " + num(bb, bw) +
		 " -rw-r--r--  1 root  root  1 Feb  3  2001 b\n",
	     "",
	     0},
	    {"-i on an operand",
	     {"-li", "i/a"},
	     {},
	     std::to_string(ia) +
		 " -rw-r--r--  1 root  root  0 Feb  3  2001 i/a\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// OVIK_COLWIDTHS: minima for serial, block, link, owner, group, flags and
// size columns; the name's minimum does not pad the long format.
TEST(LongSizes, ColumnMinima)
{
	REQUIRE_OWNERS();
	LongTree t;
	t.mkdir("c");
	t.file("c/f");
	t.settle();

	const unsigned long long ino = t.lstat("c/f").st_ino;
	// An empty file, but its blocks are the file system's to count.
	const long long b = t.lstat("c/f").st_blocks, kb = (b + 1) / 2;
	const std::string sum = t.total({"c/f"}), ksum = t.total({"c/f"}, 2);
	const std::string line = "-rw-r--r--  1 root  root  0 Feb  3  2001 f\n";
	const Case cases[] = {
	    {"links, owner, group and size",
	     {"-l", "c"},
	     {"OVIK_COLWIDTHS=::3:6:7::4"},
	     sum + "-rw-r--r--    1 root    root        0 Feb  3  2001 f\n",
	     "",
	     0},
	    {"serial number digits",
	     {"-li", "c"},
	     {"OVIK_COLWIDTHS=15"},
	     sum + num((long long)ino, 15) + " " + line,
	     "",
	     0},
	    {"block digits, before the unit",
	     {"-ls", "c"},
	     {"OVIK_COLWIDTHS=:3"},
	     sum + num(b, 3) + " " + line,
	     "",
	     0},
	    // 999 blocks of 512 bytes are 500 of 1024.
	    {"block digits with -k",
	     {"-lsk", "c"},
	     {"OVIK_COLWIDTHS=:3"},
	     ksum + num(kb, 3) + " " + line,
	     "",
	     0},
	    {"block digits with -k: 99 becomes 50",
	     {"-lsk", "c"},
	     {"OVIK_COLWIDTHS=:2"},
	     ksum + num(kb, 2) + " " + line,
	     "",
	     0},
	    {"flags characters",
	     {"-lO", "c"},
	     {"OVIK_COLWIDTHS=:::::3"},
	     sum + "-rw-r--r--  1 root  root  -   0 Feb  3  2001 f\n",
	     "",
	     0},
	    {"size digits widened by -,",
	     {"-l,", "c"},
	     {"OVIK_COLWIDTHS=::::::7"},
	     sum + "-rw-r--r--  1 root  root          0 Feb  3  2001 f\n",
	     "",
	     0},
	    // Documented caps: 20 or more digits mean the column's largest
	    // value, characters stop at 1024.
	    {"link digits capped at the largest count",
	     {"-l", "c"},
	     {"OVIK_COLWIDTHS=::30"},
	     sum + "-rw-r--r--  " + std::string(19, ' ') +
		 "1 root  root  0 Feb  3  2001 f\n",
	     "",
	     0},
	    {"size digits capped at the largest size",
	     {"-l", "c"},
	     {"OVIK_COLWIDTHS=::::::30"},
	     sum + "-rw-r--r--  1 root  root  " + std::string(18, ' ') +
		 "0 Feb  3  2001 f\n",
	     "",
	     0},
	    {"owner characters capped at 1024",
	     {"-l", "c"},
	     {"OVIK_COLWIDTHS=:::5000"},
	     sum + "-rw-r--r--  1 root" + std::string(1020, ' ') +
		 "  root  0 Feb  3  2001 f\n",
	     "",
	     0},
	    {"the name's minimum pads nothing",
	     {"-l", "c"},
	     {"OVIK_COLWIDTHS=:::::::20"},
	     sum + line,
	     "",
	     0},
	    {"narrower minima change nothing",
	     {"-l", "c"},
	     {"OVIK_COLWIDTHS=0:0:1:1:1:1:1:1"},
	     sum + line,
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}
