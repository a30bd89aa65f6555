// The long format's time field: the recent and the year forms around both
// edges of the 182-day window, in and out of conformance mode; -T and -D;
// which timestamp -c, -u and -U show, and the epoch for a missing birth
// time; times the C library cannot break down; month names of different
// widths in the French locale, and names that cannot be measured.

#include "longfixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

static const std::vector<std::string> LEGACY = {"OVIK_LEGACY=1"};

static std::string
fileline(const std::string &when, const std::string &name)
{
	return "-rw-r--r--  1 root  root  0 " + when + " " + name + "\n";
}

// One file per interesting age, set relative to the second ovik reads as
// its "now" (runnow repeats the run when the second changes meanwhile).
TEST(LongTimes, RecentAndYearAroundTheWindow)
{
	REQUIRE_OWNERS();
	struct Age {
		const char *name;
		time_t offset;
		bool recent;	    // outside conformance mode
		bool recentconform; // in conformance mode
	};
	const Age ages[] = {
	    {"a_now", 0, true, true},
	    {"b_hour_ago", -3600, true, true},
	    {"c_window_inside", -(WINDOW - 1), true, true},
	    {"d_window_edge", -WINDOW, false, false},
	    {"e_200_days_ago", -200 * 86400, false, false},
	    {"f_second_ahead", 1, true, false},
	    {"g_day_ahead", 86400, true, false},
	    {"h_future_inside", WINDOW - 1, true, false},
	    {"i_future_edge", WINDOW, false, false},
	    {"j_200_days_ahead", 200 * 86400, false, false},
	};
	LongTree t;
	t.mkdir("w");
	std::vector<std::string> rels;
	for (const Age &a : ages) {
		rels.push_back(std::string("w/") + a.name);
		t.file(rels.back());
	}

	for (bool conform : {true, false}) {
		time_t now = 0;
		RunResult r = runnow(
		    {"-l", "w"}, conform ? std::vector<std::string>{} : LEGACY,
		    t.opts(),
		    [&](time_t n) {
			    for (const Age &a : ages)
				    t.mtime(std::string("w/") + a.name,
					    n + a.offset);
		    },
		    &now);
		std::string want = t.total(rels);
		for (const Age &a : ages) {
			bool recent = conform ? a.recentconform : a.recent;
			want += fileline(utc(recent ? "%b %e %R" : "%b %e  %Y",
					     now + a.offset),
					 a.name);
		}
		checkresult(conform ? "ages in conformance mode"
				    : "ages outside conformance mode",
			    r, want, "", 0);
	}
}

// -T shows seconds and the year whatever the age; -D is used for every time
// and wins over -T; "%b" twice in a -D format is expanded twice.
TEST(LongTimes, FullAndOwnFormats)
{
	REQUIRE_OWNERS();
	LongTree t;
	t.mkdir("f");
	t.file("f/new");
	t.file("f/old");
	t.settle();
	const time_t hourago = time(nullptr) - 3600;
	t.mtime("f/new", hourago);

	auto both = [&](const std::string &n, const std::string &o) {
		return t.total({"f/new", "f/old"}) + fileline(n, "new") +
		       fileline(o, "old");
	};
	const std::string sec = std::to_string(hourago);
	const Case cases[] = {
	    {"plain",
	     {"-l", "f"},
	     {},
	     both(utc("%b %e %R", hourago), "Feb  3  2001"),
	     "",
	     0},
	    {"-T",
	     {"-lT", "f"},
	     {},
	     both(utc("%b %e %T %Y", hourago), "Feb  3 04:05:06 2001"),
	     "",
	     0},
	    {"-T outside conformance mode",
	     {"-lT", "f"},
	     LEGACY,
	     both(utc("%b %e %T %Y", hourago), "Feb  3 04:05:06 2001"),
	     "",
	     0},
	    {"-D seconds",
	     {"-l", "-D", "%s", "f"},
	     {},
	     both(sec, "981173106"),
	     "",
	     0},
	    {"-D wins over -T",
	     {"-lT", "-D", "%Y-%m-%d %H:%M:%S", "f"},
	     {},
	     both(utc("%Y-%m-%d %H:%M:%S", hourago), "2001-02-03 04:05:06"),
	     "",
	     0},
	    {"-D with %b twice",
	     {"-l", "-D", "%b|%b", "f"},
	     {},
	     both(utc("%b|%b", hourago), "Feb|Feb"),
	     "",
	     0},
	    // "%%b" is a percent sign and a b, not a month to pad.
	    {"-D with %%b",
	     {"-l", "-D", "%%b %b", "f"},
	     {},
	     both("%b " + utc("%b", hourago), "%b Feb"),
	     "",
	     0},
	    // A flag makes "%-%" a percent sign too: "[%b]", not a month
	    // name written into the format.
	    {"-D with a flagged percent before b",
	     {"-l", "-D", "[%-%b]", "f"},
	     {},
	     both("[%b]", "[%b]"),
	     "",
	     0},
	    {"-D literal text",
	     {"-l", "-D", "when", "f"},
	     {},
	     both("when", "when"),
	     "",
	     0},
	    // An empty result still ends the field with its one space.
	    {"-D empty", {"-l", "-D", "", "f"}, {}, both("", ""), "", 0},
	    {"-D of 79 characters",
	     {"-l", "-D", std::string(79, 'w'), "f"},
	     {},
	     both(std::string(79, 'w'), std::string(79, 'w')),
	     "",
	     0},
	    {"-D of 80 characters is left empty",
	     {"-l", "-D", std::string(80, 'w'), "f"},
	     {},
	     both("", ""),
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// -u, -c and -U choose the time shown (the later one wins) without changing
// the order; with -t they also choose the order.
TEST(LongTimes, WhichTimestamp)
{
	REQUIRE_OWNERS();
	LongTree t;
	t.mkdir("d");
	t.file("d/x");
	t.file("d/y");
	t.settle();
	// x: modified later, accessed earlier than y.
	const time_t xa = OLD + 40 * 86400, xm = OLD + 50 * 86400;
	const time_t ya = OLD + 60 * 86400, ym = OLD + 30 * 86400;
	t.times("d/x", xa, 0, xm, 0);
	t.times("d/y", ya, 0, ym, 0);
	const time_t xc = t.lstat("d/x").st_ctime, yc = t.lstat("d/y").st_ctime;
	time_t xb = t.birth("d/x"), yb = t.birth("d/y");
	// Without a birth time the epoch stands in.
	if (xb < 0)
		xb = 0;
	if (yb < 0)
		yb = 0;
	// A fine-grained change time can run ahead of the clock ovik reads
	// for "now"; wait until the clock has caught up, or ovik would see
	// a time in its future.
	while (time(nullptr) < std::max({xc, yc, xb, yb}))
		usleep(10000);

	auto year = [](time_t w) { return utc("%b %e  %Y", w); };
	auto recent = [](time_t w) { return utc("%b %e %R", w); };
	auto recentoryear = [&](time_t w) {
		return w > time(nullptr) - WINDOW ? recent(w) : year(w);
	};
	auto two = [&](const std::string &first, const std::string &second,
		       bool xfirst) {
		return t.total({"d/x", "d/y"}) +
		       fileline(first, xfirst ? "x" : "y") +
		       fileline(second, xfirst ? "y" : "x");
	};
	const std::string mtimes = two(year(xm), year(ym), true);
	const std::string atimes = two(year(xa), year(ya), true);
	// exFAT through FUSE gives the modification time as the change time.
	const std::string ctimes = two(recentoryear(xc), recentoryear(yc), true);
	const std::string btimes =
	    two(recentoryear(xb), recentoryear(yb), true);
	const Case cases[] = {
	    {"modification time", {"-l", "d"}, {}, mtimes, "", 0},
	    {"-u access time", {"-lu", "d"}, {}, atimes, "", 0},
	    {"-c status-change time", {"-lc", "d"}, {}, ctimes, "", 0},
	    {"-U birth time", {"-lU", "d"}, {}, btimes, "", 0},
	    {"-u then -c", {"-l", "-u", "-c", "d"}, {}, ctimes, "", 0},
	    {"-c then -u", {"-l", "-c", "-u", "d"}, {}, atimes, "", 0},
	    {"-U then -u", {"-l", "-U", "-u", "d"}, {}, atimes, "", 0},
	    {"-u then -U", {"-l", "-u", "-U", "d"}, {}, btimes, "", 0},
	    {"-t sorts by modification time",
	     {"-lt", "d"},
	     {},
	     two(year(xm), year(ym), true),
	     "",
	     0},
	    {"-tu sorts by access time",
	     {"-ltu", "d"},
	     {},
	     two(year(ya), year(xa), false),
	     "",
	     0},
	    {"-tr", {"-ltr", "d"}, {}, two(year(ym), year(xm), false), "", 0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// A file written a moment ago is not in the future. Just after the turn of
// a second the kernel may stamp a write from its precise clock while the
// seconds of its last tick are still the second before; in conformance mode
// a "now" read from those seconds would show the file's year.
TEST(LongTimes, JustWrittenIsNotInTheFuture)
{
	REQUIRE_OWNERS();
	Tree t;
	for (int attempt = 0; attempt < 3; attempt++) {
		struct timespec ts;
		// Sleep to just before the next second, then spin across it.
		clock_gettime(CLOCK_REALTIME, &ts);
		long left = 1000000000L - ts.tv_nsec;
		if (left > 2000000)
			usleep(useconds_t((left - 1000000) / 1000));
		time_t was = ts.tv_sec;
		do
			clock_gettime(CLOCK_REALTIME, &ts);
		while (ts.tv_sec == was || ts.tv_nsec > 200000);
		std::string f = t.path("f");
		int fd = open(f.c_str(), O_CREAT | O_WRONLY, 0644);
		ASSERT_GE(fd, 0) << strerror(errno);
		struct stat st;
		// Asked for its times, the file's next change is stamped
		// precisely.
		EXPECT_EQ(0, fstat(fd, &st));
		EXPECT_EQ(0, futimens(fd, nullptr));
		EXPECT_EQ(0, fstat(fd, &st));
		close(fd);
		RunResult r = run({"-l", "f"}, {}, t.opts());
		checkresult("-l a moment after the file was written", r,
			    fileline(utc("%b %e %R", st.st_mtime), "f"), "", 0);
	}
}

// Times that the C library cannot break down print as question marks in the
// shape of the format; negative times are ordinary dates. tmpfs keeps any
// 64-bit time.
TEST(LongTimes, OutOfRange)
{
	REQUIRE_OWNERS();
	ShmTree t;
	if (t.dir.empty())
		GTEST_SKIP() << "no writable tmpfs here";
	t.mkdir("r");
	t.file("r/far");
	t.file("r/neg");
	t.settle();
	t.mtime("r/far", (time_t)1 << 62);
	t.mtime("r/neg", -1);
	if (t.lstat("r/far").st_mtime != (time_t)1 << 62)
		GTEST_SKIP() << "this tmpfs does not keep a time of 2^62";

	const std::string sum = t.total({"r/far", "r/neg"});
	const Case cases[] = {
	    {"year form",
	     {"-l", "r"},
	     {},
	     sum + fileline("?? ??  ??", "far") +
		 fileline("Dec 31  1969", "neg"),
	     "",
	     0},
	    {"outside conformance mode",
	     {"-l", "r"},
	     LEGACY,
	     sum + fileline("?? ??  ??", "far") +
		 fileline("Dec 31  1969", "neg"),
	     "",
	     0},
	    {"-T",
	     {"-lT", "r"},
	     {},
	     sum + fileline("?? ?? ?? ??", "far") +
		 fileline("Dec 31 23:59:59 1969", "neg"),
	     "",
	     0},
	    {"-D",
	     {"-l", "-D", "%s  %Y", "r"},
	     {},
	     sum + fileline("??  ??", "far") + fileline("-1  1969", "neg"),
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// French month abbreviations are 3 to 5 columns wide ("mai", "mars",
// "janv."): each is padded to the widest, right after the name, and the
// day comes first.
TEST(LongTimes, FrenchMonthsArePadded)
{
	REQUIRE_OWNERS();
	REQUIRE_FR_LOCALE(locpath);
	// In UTF-8, the execution character set; \u, unlike \x, cannot run
	// into the letters after it.
	static const char *const months[12] = {
	    "janv.", "f\u00e9vr.", "mars",  "avril", "mai",  "juin",
	    "juil.", "ao\u00fbt",  "sept.", "oct.",  "nov.", "d\u00e9c."};
	static const int widths[12] = {5, 5, 4, 5, 3, 4, 5, 4, 5, 4, 4, 4};

	LongTree t;
	t.mkdir("m");
	char name[32];
	std::vector<std::string> rels;
	for (int i = 0; i < 12; i++) {
		snprintf(name, sizeof name, "m/m%02d", i + 1);
		rels.push_back(name);
		t.file(name);
	}
	rels.push_back("m/recent");
	t.file("m/recent");
	t.settle();
	// The third of each month of 2001, 04:05:06.
	for (int i = 0; i < 12; i++) {
		struct tm tm = {};
		tm.tm_year = 101;
		tm.tm_mon = i;
		tm.tm_mday = 3;
		tm.tm_hour = 4;
		tm.tm_min = 5;
		tm.tm_sec = 6;
		snprintf(name, sizeof name, "m/m%02d", i + 1);
		t.mtime(name, timegm(&tm));
	}
	const time_t hourago = time(nullptr) - 3600;
	t.mtime("m/recent", hourago);

	auto pad = [&](int m) { return std::string(5 - widths[m], ' '); };
	const std::string sum = t.total(rels);
	std::string year = sum, full = sum, twice = sum;
	for (int i = 0; i < 12; i++) {
		snprintf(name, sizeof name, "m%02d", i + 1);
		year += fileline(
		    std::string(" 3 ") + months[i] + pad(i) + "  2001", name);
		full += fileline(std::string(" 3 ") + months[i] + pad(i) +
				     " 04:05:06 2001",
				 name);
		twice += fileline(
		    std::string(months[i]) + pad(i) + "|" + months[i], name);
	}
	struct tm now;
	gmtime_r(&hourago, &now);
	const int m = now.tm_mon;
	year += fileline(utc("%e ", hourago) + months[m] + pad(m) +
			     utc(" %R", hourago),
			 "recent");
	full += fileline(utc("%e ", hourago) + months[m] + pad(m) +
			     utc(" %T %Y", hourago),
			 "recent");
	twice += fileline(std::string(months[m]) + pad(m) + "|" + months[m],
			  "recent");

	const std::vector<std::string> fr = {"LC_ALL=fr_FR.UTF-8",
					     "LOCPATH=" + locpath};
	const Case cases[] = {
	    {"year and recent forms", {"-l", "m"}, fr, year, "", 0},
	    {"-T", {"-lT", "m"}, fr, full, "", 0},
	    {"-D: only the first %b is padded",
	     {"-l", "-D", "%b|%b", "m"},
	     fr,
	     twice,
	     "",
	     0},
	    {"-D without %b",
	     {"-l", "-D", "%d/%m", "m/m05"},
	     fr,
	     fileline("03/05", "m/m05"),
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// Month names the locale's character set cannot decode (Latin-1 names read
// as UTF-8) are measured as unknown: no name is padded.
TEST(LongTimes, UnmeasurableMonthNames)
{
	REQUIRE_OWNERS();
	REQUIRE_FR_LOCALE(utf8);
	REQUIRE_LOCALE(latin1, "fr_FR", "ISO-8859-1");
	LongTree t;
	t.mkdir("m");
	t.file("m/feb");
	t.file("m/may");
	t.settle();
	t.mtime("m/may", OLD + 89 * 86400); // 3 May 2001

	const std::vector<std::string> mixed = {
	    "LC_ALL", "LC_CTYPE=fr_FR.UTF-8", "LC_TIME=fr_FR.ISO-8859-1",
	    "LOCPATH=" + latin1};
	const std::string sum = t.total({"m/feb", "m/may"});
	const Case cases[] = {
	    {"year form",
	     {"-l", "m"},
	     mixed,
	     sum + fileline(" 3 f\xe9vr.  2001", "feb") +
		 fileline(" 3 mai  2001", "may"),
	     "",
	     0},
	    {"-D",
	     {"-l", "-D", "%b|", "m"},
	     mixed,
	     sum + fileline("f\xe9vr.|", "feb") + fileline("mai|", "may"),
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// procfs has no birth time: the epoch stands in.
TEST(LongTimes, NoBirthTime)
{
	REQUIRE_ROOT("the link is this process's own, read as its owner");
	Tree t;
	char cwd[4096];
	ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
	const std::string link = "/proc/" + std::to_string(getpid()) + "/cwd";

	check({"-U on procfs",
	       {"-lU", "-D", "%s", link},
	       {},
	       "lrwxrwxrwx  1 root  root  0 0 " + link + " -> " + cwd + "\n",
	       "",
	       0},
	      t.opts());
}
