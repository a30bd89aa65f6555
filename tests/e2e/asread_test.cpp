// Unsorted listings of one entry a line are written a read of the directory
// at a time. What they print must be what the whole-batch path prints for
// the same directory: -C at a width where no two columns fit takes that path
// and falls back to one entry a line, so the two are compared byte for byte,
// in the order the kernel returns the names.

#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace
{

// Names that need escapes or question marks, in C and in UTF-8: control
// bytes, an escape sequence, a C1 control, a line break, invalid UTF-8,
// accented and double-width characters.
const char *const AWKWARD[] = {
    "ctl\x01x", "esc\x1b[31mred", "c1\xc2\x9bx", "line\nbreak", "tab\tx",
    "del\x7fx", "bad\xff\xfe",	  "caf\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac",
    "back\\slash"};

// dir: n files with long names (several reads of the walker's buffer),
// every 997th a subdirectory holding a file and, for the first, one more
// level; the awkward names the file system takes.
void
bigdir(Tree &t, const std::string &dir, int n)
{
	t.mkdir(dir);
	for (int i = 0; i < n; i++) {
		char name[96];
		snprintf(name, sizeof(name),
			 "%s/a-long-name-so-that-a-read-fills-up-soon-%06d",
			 dir.c_str(), i);
		if (i % 997 == 0) {
			t.mkdir(name);
			t.file(std::string(name) + "/inside");
		} else {
			t.file(name, 0, i % 5 == 0 ? 0755 : 0644);
		}
	}
	t.mkdir(dir + "/a-long-name-so-that-a-read-fills-up-soon-000000/deep");
	t.symlink("nowhere", dir + "/dangling");
	for (const char *name : AWKWARD)
		if (t.refuses(name).empty())
			t.file(dir + "/" + name);
}

size_t
lines(const std::string &s)
{
	return size_t(std::count(s.begin(), s.end(), '\n'));
}

// The fault shim with its log in the tree, and the case's own settings.
std::vector<std::string>
shimwith(const Tree &t, std::vector<std::string> more)
{
	std::vector<std::string> env = shimenvironment(t.path("shim.log"));
	env.insert(env.end(), more.begin(), more.end());
	return env;
}

} // namespace

TEST(AsRead, SameAsTheWholeBatch)
{
	REQUIRE_US_LOCALE(locpath);
	Tree t;
	bigdir(t, "big", 12000);
	const std::string utf8[] = {"LC_ALL=en_US.UTF-8", "LOCPATH=" + locpath};
	// The order is the kernel's, read here with readdir.
	RunResult plain = run({"-f", "big"}, {}, t.opts());
	ASSERT_FALSE(runbroken("-f", plain));
	EXPECT_EQ(t.entries("big"), plain.out);
	// Thousands of long names: several reads of any buffer a lister
	// would use.
	EXPECT_GT(plain.out.size(), 512u * 1024);

	const struct {
		const char *flags;
		bool utf8;
		bool tty;
	} cases[] = {
	    {"-f", false, false},   {"-fb", false, false}, {"-fq", false, false},
	    {"-fb", true, false},   {"-fq", true, false},  {"-f", true, false},
	    {"-fF", false, false},  {"-fR", false, false}, {"-fRF", true, false},
	    {"-fRb", true, false},  {"-fp", false, false}, {"-fL", false, false},
	    {"-fq", true, true},    {"-fRF", false, true},
	};
	for (const auto &c : cases) {
		std::vector<std::string> env = {"COLUMNS=1"};
		if (c.utf8)
			env.insert(env.end(), std::begin(utf8), std::end(utf8));
		std::string flags = c.flags;
		std::string label = flags + (c.utf8 ? " UTF-8" : " C") +
				    (c.tty ? " terminal" : "");
		SCOPED_TRACE(label);
		RunOptions opt = c.tty ? t.terminal(1) : t.opts();
		RunResult batch = run({flags + "C", "big"}, env, opt);
		if (runbroken(label + " batch", batch))
			continue;
		RunResult r = run({flags + "1", "big"}, env, opt);
		checkresult(label, r, batch.out, batch.err, batch.status);
	}
	// Colour without a terminal description, in both paths.
	RunResult batch = run({"--color=always", "-fC", "big"},
			      {"COLUMNS=1", "TERM"}, t.opts());
	ASSERT_FALSE(runbroken("colour batch", batch));
	ASSERT_NE(std::string::npos, batch.out.find("\x1b["));
	RunResult r = run({"--color=always", "-f1", "big"}, {"TERM"}, t.opts());
	checkresult("colour", r, batch.out, batch.err, batch.status);
}

// A read that fails part way: what the reads before it gave, then the
// message and status 1 as for any directory that cannot be read; nothing
// below it is entered, and the rest of the walk goes on.
TEST(AsRead, AReadFailsPartWay)
{
	REQUIRE_FAULTSHIM();
	Tree t;
	t.mkdir("top");
	bigdir(t, "top/big", 12000);
	t.mkdir("top/other");
	t.file("top/other/f");
	RunResult base = run({"-fR", "top"}, shimwith(t, {}), t.opts());
	ASSERT_FALSE(runbroken("unfaulted", base));
	ASSERT_EQ(0, base.status) << base.err;

	for (int error : {EIO, ENOENT, ESTALE}) {
		std::string text = strerror(error);
		SCOPED_TRACE(text);
		// The first read fails: nothing of it, as before.
		std::vector<std::string> first = shimwith(
		    t, {"FAULTSHIM_CALL=getdents64", "FAULTSHIM_NAME=big",
			"FAULTSHIM_ERRNO=" + std::to_string(error)});
		RunResult r = run({"-f", "top/big"}, first, t.opts());
		checkresult("first read", r, "",
			    "ovik: top/big: " + text + "\n", 1);

		std::vector<std::string> second = first;
		second.push_back("FAULTSHIM_AT=2");
		RunResult whole = run({"-f", "top/big"}, {}, t.opts());
		r = run({"-f", "top/big"}, second, t.opts());
		if (runbroken("second read", r))
			continue;
		EXPECT_EQ("ovik: top/big: " + text + "\n", r.err);
		EXPECT_EQ(1, r.status);
		// Whole lines from the start, not all of them.
		EXPECT_GT(lines(r.out), 0u);
		EXPECT_LT(r.out.size(), whole.out.size());
		EXPECT_EQ(0u, whole.out.rfind(r.out, 0));
		EXPECT_EQ('\n', r.out.empty() ? '\n' : r.out.back());

		// Under -R: the same lines for it, nothing below it, the
		// other directories as without the fault.
		r = run({"-fR", "top"}, second, t.opts());
		if (runbroken("-R second read", r))
			continue;
		EXPECT_EQ("ovik: top/big: " + text + "\n", r.err);
		EXPECT_EQ(1, r.status);
		std::vector<std::string> expect, got = sections(r.out);
		for (const std::string &sec : sections(base.out)) {
			if (sec.rfind("top/big/", 0) == 0)
				continue;
			if (sec.rfind("top/big:\n", 0) == 0) {
				auto it = std::find_if(
				    got.begin(), got.end(), [](const auto &g) {
					    return g.rfind("top/big:\n", 0) == 0;
				    });
				ASSERT_NE(got.end(), it) << r.out.substr(0, 200);
				EXPECT_EQ(0u, sec.rfind(*it, 0));
				EXPECT_GT(lines(*it), 1u);
				EXPECT_LT(it->size(), sec.size());
				expect.push_back(*it);
				continue;
			}
			expect.push_back(sec);
		}
		std::string joined;
		for (const std::string &sec : expect)
			joined += (joined.empty() ? "" : "\n") + sec;
		EXPECT_EQ(joined, r.out);
	}
}

// The first lines are written before the directory has been read to its
// end: the shim stops ovik just before its second read of it, and by then
// the pipe holds the beginning of the listing.
TEST(AsRead, FirstLinesBeforeTheEnd)
{
	REQUIRE_FAULTSHIM();
	Tree t;
	bigdir(t, "big", 12000);
	RunResult whole = run({"-f", "big"}, {}, t.opts());
	ASSERT_FALSE(runbroken("whole", whole));

	int out[2];
	ASSERT_EQ(0, pipe2(out, O_CLOEXEC));
	std::vector<std::string> envs =
	    shimwith(t, {"FAULTSHIM_STOP=big:2", "LC_ALL=C", "TZ=UTC"});
	std::vector<char *> envp;
	for (std::string &e : envs)
		envp.push_back(e.data());
	envp.push_back(nullptr);
	std::string bin = getenv("OVIK_BINARY");
	std::string a0 = "ovik", a1 = "-f", a2 = t.path("big");
	char *argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		dup2(out[1], STDOUT_FILENO);
		execve(bin.c_str(), argv, envp.data());
		_exit(127);
	}
	close(out[1]);
	fcntl(out[0], F_SETFL, O_NONBLOCK);

	// Read until it stops (a pipe holds less than one read's lines).
	std::string early;
	bool stopped = false;
	int status = 0;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	char buf[65536];
	while (!stopped && std::chrono::steady_clock::now() < deadline) {
		struct pollfd p = {out[0], POLLIN, 0};
		poll(&p, 1, 10);
		ssize_t n;
		while ((n = read(out[0], buf, sizeof(buf))) > 0)
			early.append(buf, size_t(n));
		pid_t w = waitpid(pid, &status, WNOHANG | WUNTRACED);
		if (w == pid && WIFSTOPPED(status))
			stopped = true;
		else if (w == pid)
			break;
	}
	ssize_t n;
	while ((n = read(out[0], buf, sizeof(buf))) > 0)
		early.append(buf, size_t(n));
	std::string rest;
	if (stopped) {
		kill(pid, SIGCONT);
		fcntl(out[0], F_SETFL, 0);
		while ((n = read(out[0], buf, sizeof(buf))) > 0)
			rest.append(buf, size_t(n));
		waitpid(pid, &status, 0);
	} else {
		kill(pid, SIGKILL);
		waitpid(pid, &status, 0);
	}
	close(out[0]);
	ASSERT_TRUE(stopped) << "ovik never came to its second read";
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	// Whole lines, the listing's beginning, before the second read.
	EXPECT_GT(lines(early), 0u) << "nothing written before the second read";
	EXPECT_EQ(0u, whole.out.rfind(early, 0));
	EXPECT_EQ(whole.out, early + rest);
}
