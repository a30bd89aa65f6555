// Usage errors, operands that cannot be listed, and output errors.

#include "harness.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>

// Each test here builds a temporary Tree, fills a table of Case rows (label, arguments,
// environment, expected stdout, expected stderr, exit status) and has check() run ovik once per
// row. The rows of a test share one tree, so its files are made before the first run. This test
// covers the command line: a bad option leaves stdout empty and exits 1 with the usage text after
// its message, while a bad --color value gets a message of its own, no usage text, and status 2.
TEST(Errors, Usage)
{
	Tree t;
	// A valid operand, so a run that skipped over -j would print "f" and fail the empty stdout
	// expected below.
	t.file("f");

	const std::string badj =
	    std::string("ovik: invalid option -- 'j'\n") + USAGE;
	const Case cases[] = {
	    {"unknown option", {"-j"}, {}, "", badj, 1},
	    {"unknown option among good ones",
	     {"-1", "-j", "f"},
	     {},
	     "",
	     badj,
	     1},
	    {"unknown option bundled", {"-1j", "f"}, {}, "", badj, 1},
	    {"-D without its argument",
	     {"-D"},
	     {},
	     "",
	     std::string("ovik: option requires an argument -- 'D'\n") + USAGE,
	     1},
	    {"unknown long option",
	     {"--bogus"},
	     {},
	     "",
	     std::string("ovik: unrecognized option '--bogus'\n") + USAGE,
	     1},
	    {"--color takes no separate value but rejects junk attached",
	     {"--color=sometimes"},
	     {},
	     "",
	     "ovik: unsupported --color value 'sometimes' (must be always, "
	     "auto, or never)\n",
	     2},
	};
	for (const Case &c : cases)
		check(c, t.opts());

	// The diagnostic names the program as every other message does, by
	// its base name, whatever path it was started by.
	RunOptions o = t.opts();
	// badj still begins with "ovik:", so a message built from the whole of argv[0] would fail both
	// checks.
	o.argv0 = "/some/dir/ovik";
	check({"invoked by a full path", {"-j"}, {}, "", badj, 1}, o);
	check({"invoked by a full path, missing operand",
	       {"nosuch"},
	       {},
	       "",
	       "ovik: nosuch: No such file or directory\n",
	       1},
	      o);
}

// A failed operand sets the status to 1 but does not stop the others from being listed. It still
// counts as an operand: "nosuch d" prints the header "d:" although only one directory is listed.
TEST(Errors, MissingAndEmptyOperands)
{
	Tree t;
	t.mkdir("d");
	t.file("d/f");
	t.file("g");

	const std::string nosuch = "ovik: nosuch: No such file or directory\n";
	// The empty name leaves nothing between the two colons; a repeated empty operand is not
	// merged, hence empty + empty below.
	const std::string empty = "ovik: : No such file or directory\n";
	const Case cases[] = {
	    {"missing operand alone", {"nosuch"}, {}, "", nosuch, 1},
	    {"missing beside a directory: a header, as for two operands",
	     {"nosuch", "d"},
	     {},
	     "d:\nf\n",
	     nosuch,
	     1},
	    {"missing beside a file", {"g", "nosuch"}, {}, "g\n", nosuch, 1},
	    {"two missing, by name",
	     {"zz", "aa"},
	     {},
	     "",
	     "ovik: aa: No such file or directory\n"
	     "ovik: zz: No such file or directory\n",
	     1},
	    {"a path through a file",
	     {"g/x"},
	     {},
	     "",
	     "ovik: g/x: Not a directory\n",
	     1},
	    {"empty operand: one warning", {""}, {}, "", empty, 1},
	    {"empty operand beside a directory",
	     {"", "d"},
	     {},
	     "d:\nf\n",
	     empty,
	     1},
	    {"empty operand with -d", {"-d", "", "g"}, {}, "g\n", empty, 1},
	    {"empty operand with -R", {"-R", ""}, {}, "", empty, 1},
	    {"two empty operands: one warning each",
	     {"", ""},
	     {},
	     "",
	     empty + empty,
	     1},
	    {"empty operands around a directory with -R",
	     {"-R", "", "d", ""},
	     {},
	     "d:\nf\n",
	     empty + empty,
	     1},
	    {"empty operands sorted by time",
	     {"-t", "", "g", ""},
	     {},
	     "g\n",
	     empty + empty,
	     1},
	    {"empty operand unsorted", {"-f", "", "g"}, {}, "g\n", empty, 1},
	};
	for (const Case &c : cases)
		check(c, t.opts());

	// On a terminal, stdout is written as it goes: the warning comes
	// before the listing of the operands.
	RunOptions o = t.opts();
	o.pty = true;
	// With both streams in one output, the expected stdout holds the warning and the listing
	// together, which is what makes their order testable.
	o.merge_stderr = true;
	check({"warning before the listing",
	       {"nosuch", "g"},
	       {},
	       nosuch + "g\n",
	       "",
	       1},
	      o);
}

TEST(Errors, UnreadableDirectory)
{
	Tree t;
	t.mkdir("d");
	t.file("d/a");
	t.mkdir("d/locked", 0000);
	t.mkdir("d/z");
	t.file("d/z/f");
	t.mkdir("ok");
	t.file("ok/f");
	t.mkdir("noexec");
	t.file("noexec/x");
	t.mkdir("noexec/sub");
	t.file("noexec/sub/y");
	t.chmod("noexec", 0644);

	RunOptions o = t.unprivileged();
	const std::string denied = "ovik: d/locked: Permission denied\n";
	const Case cases[] = {
	    {"-R goes on past an unreadable directory",
	     {"-R", "d"},
	     {},
	     "a\nlocked\nz\n\nd/locked:\n\nd/z:\nf\n",
	     denied,
	     1},
	    {"unreadable operand beside a readable one",
	     {"d/locked", "ok"},
	     {},
	     "d/locked:\n\nok:\nf\n",
	     denied,
	     1},
	    {"unreadable operand alone", {"d/locked"}, {}, "", denied, 1},
	    {"an operand inside it",
	     {"d/locked/x", "ok/f"},
	     {},
	     "ok/f\n",
	     "ovik: d/locked/x: Permission denied\n",
	     1},
	    {"listed, not entered, without -R",
	     {"d"},
	     {},
	     "a\nlocked\nz\n",
	     "",
	     0},
	    {"-d does not open it",
	     {"-d", "d/locked"},
	     {},
	     "d/locked\n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, o);

	// Readable but not searchable: the names can be read, their status
	// cannot; names are enough for a plain listing. With -F every child
	// needs its status, and each one is reported.
	const Case unsearchable[] = {
	    {"unsearchable: names only", {"noexec"}, {}, "sub\nx\n", "", 0},
	    {"unsearchable: status needed",
	     {"-F", "noexec"},
	     {},
	     "",
	     "ovik: sub: Permission denied\novik: x: Permission denied\n",
	     1},
	    // The subdirectory is known from its directory entry, but it
	    // cannot be entered: that is reported, not passed over. Where
	    // the entries carry no type, each must be asked, and each
	    // answer is a refusal.
	    t.typesknown("noexec")
		? Case{"unsearchable: -R cannot enter below it",
		       {"-R", "noexec"},
		       {},
		       "sub\nx\n",
		       "ovik: noexec/sub: Permission denied\n",
		       1}
		: Case{"unsearchable: -R, no types: every child reported",
		       {"-R", "noexec"},
		       {},
		       "",
		       "ovik: sub: Permission denied\n"
		       "ovik: x: Permission denied\n",
		       1},
	};
	for (const Case &c : unsearchable)
		check(c, o);
}

// Output that cannot be written must turn an otherwise successful run into status 1, for --help
// and --version as well as for listings.
TEST(Errors, StdoutFull)
{
	Tree t;
	t.mkdir("d");
	t.file("d/f");
	t.mkdir("big");
	for (int i = 0; i < 3000; i++)
		t.file("big/file-with-a-long-name-" + std::to_string(i));

	RunOptions o = t.opts();
	o.dev_full = true;
	const std::string full = "ovik: stdout: No space left on device\n";
	// The last two rows expect no write error: in one a warning has already been given, in the
	// other there is no output to lose.
	const Case cases[] = {
	    {"a short listing", {"d"}, {}, "", full, 1},
	    {"no operands", {}, {}, "", full, 1},
	    {"more than one buffer", {"big"}, {}, "", full, 1},
	    {"columns", {"-C", "big"}, {}, "", full, 1},
	    {"--help", {"--help"}, {}, "", full, 1},
	    {"--version", {"--version"}, {}, "", full, 1},
	    {"a warning decides the status alone",
	     {"nosuch", "d"},
	     {},
	     "",
	     "ovik: nosuch: No such file or directory\n",
	     1},
	    {"nothing printed, nothing to report",
	     {"-d", "nosuch"},
	     {},
	     "",
	     "ovik: nosuch: No such file or directory\n",
	     1},
	};
	for (const Case &c : cases)
		check(c, o);
}

// A reader that goes away ends the run by SIGPIPE, quietly, as is usual for
// a program in a pipeline.
TEST(Errors, ReaderGoesAway)
{
	Tree t;
	t.mkdir("big");
	// One per line, these names come to 808,890 bytes, far more than a default Linux pipe holds
	// (64 KiB), so ovik is still writing when the reader leaves.
	for (int i = 0; i < 20000; i++)
		t.file("big/a-name-long-enough-to-fill-buffers-" +
		       std::to_string(i));

	RunOptions o = t.opts();
	o.read_limit = 1;
	// Uses run() directly because the expected end is a signal, which the Case rows here, with
	// their exit status, do not express.
	RunResult r = run({"big"}, {}, o);
	// Stops here if the run itself failed, since the remaining fields would then say nothing about
	// ovik.
	ASSERT_EQ("", r.failure);
	EXPECT_FALSE(r.hung);
	EXPECT_EQ(SIGPIPE, r.signal)
	    << "exit status " << r.status << ", stderr " << visible(r.err);
	// Unlike a full device, a closed pipe must not produce an "ovik: stdout:" message.
	EXPECT_EQ("", r.err);
}

// With both streams on one file (a log written with 2>&1, a pipe both go
// to), a message stands on its own line where it happened: the listing is
// written out before it, however much of it waits in the buffers. The
// directories before each unreadable one hold far more than the buffers.
TEST(Errors, MessagesBetweenWholeLinesOnOneFile)
{
	Tree t;
	const std::string pad(120, 'n');
	std::vector<std::string> locked;
	t.mkdir("t");
	for (int d = 0; d < 6; d++) {
		std::string dir = "t/d" + std::to_string(d);
		t.mkdir(dir);
		for (int i = 0; i < 1500; i++)
			t.file(dir + "/" + pad + std::to_string(i));
		if (d % 2 == 1) {
			t.mkdir(dir + "/locked", 0000);
			locked.push_back(dir + "/locked");
		}
	}

	// An entry that fails too: a link that loops, under -L.
	t.symlink("loop", "t/d2/loop");
	RETURN_IF_SKIPPED();

	RunOptions apart = t.unprivileged();
	RunOptions pipe = apart;
	pipe.merge_stderr = true;
	RunOptions file = pipe;
	file.out_file = t.path("log");
	for (const auto &[opt, together] :
	     {std::pair<const char *, RunOptions>{"-R", pipe}, {"-lR", pipe},
	      {"-1RL", pipe}, {"-R", file}, {"-lRL", file}}) {
		SCOPED_TRACE(std::string(opt) +
			     (together.out_file.empty() ? " pipe" : " file"));
		RunResult plain = run({opt, "t"}, {}, apart);
		RunResult merged = run({opt, "t"}, {}, together);
		ASSERT_EQ(1, plain.status);
		ASSERT_EQ(1, merged.status);
		ASSERT_EQ("", merged.err);
		// Taken apart again, the merged output is the two streams.
		std::string listing, messages;
		std::vector<std::string> order;
		for (size_t at = 0; at < merged.out.size();) {
			size_t end = merged.out.find('\n', at);
			ASSERT_NE(std::string::npos, end);
			std::string line = merged.out.substr(at, end + 1 - at);
			at = end + 1;
			if (line.rfind("ovik: ", 0) == 0) {
				messages += line;
				order.push_back(line);
			} else {
				listing += line;
				order.push_back(line.back() == '\n' &&
						       line.size() > 1 &&
						       line[line.size() - 2] == ':'
						   ? line
						   : "");
			}
		}
		EXPECT_EQ(plain.out, listing);
		EXPECT_EQ(plain.err, messages);
		// Each message follows the header of the directory it is
		// about and comes before the next one.
		std::vector<std::pair<std::string, std::string>> about;
		for (const std::string &dir : locked)
			about.push_back(
			    {dir, "ovik: " + dir + ": Permission denied\n"});
		if (strchr(opt, 'L') != nullptr)
			about.push_back(
			    {"t/d2", "ovik: loop: " + std::string(strerror(ELOOP)) +
					 "\n"});
		for (const auto &[dir, message] : about) {
			const std::string header = dir + ":\n";
			size_t h = std::find(order.begin(), order.end(), header) -
				   order.begin();
			size_t m = std::find(order.begin(), order.end(), message) -
				   order.begin();
			ASSERT_LT(h, order.size()) << header;
			ASSERT_LT(m, order.size()) << message;
			EXPECT_LT(h, m) << dir;
			for (size_t i = h + 1; i < m; i++)
				EXPECT_EQ("", order[i]) << dir << ": " << order[i];
		}
	}
}
