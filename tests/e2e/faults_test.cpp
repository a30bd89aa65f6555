// System calls that fail, made to on demand by a preloaded library
// (shim/faultshim.cpp): each call a long recursive listing makes fails with
// each errno it can plausibly meet, at the first call and at a later one.
// One failure is one entry's or one directory's: the message names it, the
// exit status is 1, and every other entry is listed as an unfaulted run of
// the same tree lists it.

#include "harness.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

namespace
{

// The environment that preloads the shim with one fault (none when call is
// empty); failed calls are logged to log.
std::vector<std::string>
faultenv(const std::string &call, int error, int at, const std::string &name,
	 const std::string &log)
{
	std::vector<std::string> env = shimenvironment(log);
	if (!call.empty()) {
		env.push_back("FAULTSHIM_CALL=" + call);
		env.push_back("FAULTSHIM_ERRNO=" + std::to_string(error));
		env.push_back("FAULTSHIM_AT=" + std::to_string(at));
	}
	if (!name.empty())
		env.push_back("FAULTSHIM_NAME=" + name);
	return env;
}

std::string
joined(const std::vector<std::string> &v)
{
	std::string s;

	for (const std::string &sec : v)
		s += (s.empty() ? "" : "\n") + sec;
	return s;
}

// Applies f to the lines of the section headed "header:".
std::string
editsection(const std::string &out, const std::string &header,
	    const std::function<void(std::vector<std::string> &)> &f)
{
	std::vector<std::string> v = sections(out);

	for (std::string &sec : v) {
		if (sec.compare(0, header.size() + 2, header + ":\n") != 0)
			continue;
		std::vector<std::string> lines;
		std::stringstream in(sec);
		for (std::string l; std::getline(in, l);)
			lines.push_back(l);
		f(lines);
		sec.clear();
		for (const std::string &l : lines)
			sec += l + "\n";
	}
	return joined(v);
}

// Whether a long-format line is the one of name.
bool
lineof(const std::string &line, const std::string &name)
{
	std::string tail = " " + name;
	return (line.size() > tail.size() &&
		line.compare(line.size() - tail.size(), tail.size(), tail) ==
		    0) ||
	       line.find(tail + " -> ") != std::string::npos;
}

// Leaves out the sections of dir and of everything below it.
std::string
dropsections(const std::string &out, const std::string &dir)
{
	std::vector<std::string> v, keep;

	for (const std::string &sec : sections(out))
		if (sec.compare(0, dir.size() + 2, dir + ":\n") != 0 &&
		    sec.compare(0, dir.size() + 1, dir + "/") != 0)
			keep.push_back(sec);
	return joined(keep);
}

// A directory that could not be read: its header and an empty total, and
// nothing below it.
std::string
unreadsection(const std::string &out, const std::string &dir)
{
	std::string s = editsection(out, dir, [](std::vector<std::string> &l) {
		l.resize(1);
		l.push_back("total 0");
	});
	std::vector<std::string> keep;
	for (const std::string &sec : sections(s))
		if (sec.compare(0, dir.size() + 1, dir + "/") != 0)
			keep.push_back(sec);
	return joined(keep);
}

// Leaves out one entry's line, with the section's total as it is without it.
std::string
dropline(const std::string &out, const std::string &dir,
	 const std::string &name, const std::string &total)
{
	return editsection(out, dir, [&](std::vector<std::string> &l) {
		std::vector<std::string> keep;
		for (const std::string &line : l) {
			if (line.compare(0, 6, "total ") == 0)
				keep.push_back(total.substr(0, total.find('\n')));
			else if (!lineof(line, name))
				keep.push_back(line);
		}
		l = keep;
	});
}

// One entry's line changed by f.
std::string
editline(const std::string &out, const std::string &dir,
	 const std::string &name, const std::function<void(std::string &)> &f)
{
	return editsection(out, dir, [&](std::vector<std::string> &l) {
		for (std::string &line : l)
			if (lineof(line, name))
				f(line);
	});
}

// d: a (10000 bytes, the widest size whatever the file system makes of a
// directory), b/ (with inner), c (an attribute where the file system takes
// one), l -> a; e: f. a and c belong to 65534, so that either can go
// without narrowing a column. Listed with -lR as "d e".
struct Fixture {
	Tree t;
	bool hasattr = false;

	Fixture()
	{
		t.mkdir("d");
		t.file("d/a", 10000);
		t.mkdir("d/b");
		t.file("d/b/inner");
		t.file("d/c");
		t.symlink("a", "d/l");
		t.mkdir("e");
		t.file("e/f");
		hasattr = setxattr(t.path("d/c").c_str(), "user.note", "x", 1,
				   0) == 0;
		for (const char *rel : {"d/a", "d/c"})
			if (geteuid() == 0 &&
			    chown(t.path(rel).c_str(), 65534, 65534) != 0)
				fixturefailed("chown", rel, errno);
	}
};

// What one fault does to the listing: the expected stdout made from the
// unfaulted one, and the expected stderr.
struct Effect {
	std::function<std::string(const std::string &base, const Fixture &f)>
	    out;
	std::function<std::string(const std::string &text)> err;
};

struct FaultCase {
	const char *call;
	int at;		  // with name empty: the at-th call fails
	const char *name; // else the first call on this name
	std::vector<int> errors;
	Effect effect;
};

const std::vector<int> WALKERRORS = {ENOMEM, EIO,	   EACCES,
				     ENOENT, ELOOP,	   ENAMETOOLONG,
				     EOVERFLOW, ESTALE, EINTR};

std::string
message(const std::string &what, const std::string &text)
{
	return "ovik: " + what + ": " + text + "\n";
}

} // namespace

TEST(Faults, EachCallFailsForOneEntryOrDirectory)
{
	REQUIRE_FAULTSHIM();
	const Effect operandgone = {
	    [](const std::string &b, const Fixture &) {
		    return dropsections(b, "d");
	    },
	    [](const std::string &e) { return message("d", e); }};
	const Effect operandunread = {
	    [](const std::string &b, const Fixture &) {
		    return unreadsection(b, "d");
	    },
	    [](const std::string &e) { return message("d", e); }};
	const Effect subunread = {
	    [](const std::string &b, const Fixture &) {
		    return unreadsection(b, "d/b");
	    },
	    [](const std::string &e) { return message("d/b", e); }};
	const FaultCase cases[] = {
	    // The first openat, getdents64 and statx are the operand's.
	    {"openat", 1, "", WALKERRORS, operandunread},
	    {"openat", 0, "b", WALKERRORS, subunread},
	    {"getdents64", 1, "", WALKERRORS, operandunread},
	    {"getdents64", 0, "b", WALKERRORS, subunread},
	    {"statx", 1, "", WALKERRORS, operandgone},
	    {"statx",
	     0,
	     "c",
	     WALKERRORS,
	     {[](const std::string &b, const Fixture &f) {
		      return dropline(b, "d", "c",
				      f.t.total({"d/a", "d/b", "d/l"}));
	      },
	      [](const std::string &e) { return message("c", e); }}},
	    {"statx",
	     0,
	     "b",
	     WALKERRORS,
	     {[](const std::string &b, const Fixture &f) {
		      return dropsections(
			  dropline(b, "d", "b",
				   f.t.total({"d/a", "d/c", "d/l"})),
			  "d/b");
	      },
	      [](const std::string &e) { return message("b", e); }}},
	    // The first attribute list is d/a's, which has none.
	    {"listxattrat",
	     1,
	     "",
	     {ENOMEM, EIO, EACCES, ELOOP, ENAMETOOLONG, ESTALE, EINTR},
	     {[](const std::string &b, const Fixture &) { return b; },
	      [](const std::string &e) { return message("a", e); }}},
	    {"listxattrat",
	     0,
	     "c",
	     {ENOMEM, EIO, EACCES, ESTALE},
	     {[](const std::string &b, const Fixture &) {
		      // The line no longer claims an attribute.
		      return editline(b, "d", "c",
				      [](std::string &l) { l[10] = ' '; });
	      },
	      [](const std::string &e) { return message("c", e); }}},
	    // No such attributes: nothing to report.
	    {"listxattrat",
	     0,
	     "a",
	     {ENOTSUP, ENODATA},
	     {[](const std::string &b, const Fixture &) { return b; },
	      [](const std::string &) { return std::string(); }}},
	    {"readlinkat",
	     1,
	     "",
	     {ENOMEM, EIO, EACCES, ENOENT, EINVAL, ESTALE, EINTR},
	     {[](const std::string &b, const Fixture &) {
		      return editline(b, "d", "l", [](std::string &l) {
			      l = l.substr(0, l.find(" -> "));
		      });
	      },
	      [](const std::string &e) { return "\n" + message("d/l", e); }}},
	};
	for (const FaultCase &c : cases) {
		for (int error : c.errors) {
			Fixture f;
			RETURN_IF_SKIPPED();
			std::string log = f.t.path("fault.log");
			std::string label = std::string(c.call) + " #" +
					    std::to_string(c.at) + " " +
					    c.name + " " + strerror(error);
			const std::vector<std::string> args = {"-lR", "d", "e"};
			RunResult base =
			    run(args, faultenv("", 0, 0, "", log), f.t.opts());
			if (runbroken(label + " (unfaulted)", base))
				continue;
			ASSERT_EQ(0, base.status) << base.err;
			if (f.hasattr && std::string(c.call) == "listxattrat") {
				ASSERT_NE(std::string::npos,
					  base.out.find("@ 1 "))
				    << "c's attribute is not marked:\n"
				    << base.out;
			}
			RunResult r =
			    run(args,
				faultenv(c.call, error,
					 c.name[0] != '\0' ? 1 : c.at, c.name,
					 log),
				f.t.opts());
			std::string text = strerror(error);
			std::string err = c.effect.err(text);
			// The unreadable link target has its message of its
			// own and leaves the exit status alone.
			int status = err.empty() || err[0] == '\n' ? 0 : 1;
			checkresult(label, r, c.effect.out(base.out, f), err,
				    status);
			// The fault happened, once, where it was meant to.
			std::string logged = slurp(log);
			EXPECT_EQ(1, std::count(logged.begin(), logged.end(),
						'\n'))
			    << label << ": " << logged;
			EXPECT_EQ(0u, logged.rfind(std::string(c.call) + " " +
							   c.name,
						   0))
			    << label << ": " << logged;
		}
	}
}

// A lookup that fails shows the id as a number, as an id without a name is
// shown (the shim's errno 0 makes that id nameless), warns once, and the
// rest keeps its names.
TEST(Faults, UserAndGroupLookupsFail)
{
	REQUIRE_FAULTSHIM();
	REQUIRE_ROOT("the fixture gives files to uid and gid 65534");
	struct {
		const char *call, *name, *database, *kind;
		unsigned id;
	} cases[] = {
	    // The first lookup is d/a's owner; every later one fails too.
	    {"getpwuid_r", "", "user", "uid", 65534},
	    {"getgrgid_r", "", "group", "gid", 65534},
	    // A later one: only root's fails.
	    {"getpwuid_r", "0", "user", "uid", 0},
	    {"getgrgid_r", "0", "group", "gid", 0},
	};
	for (const auto &c : cases) {
		for (int error : {ENOMEM, EIO, EMFILE, EAGAIN, EINTR}) {
			Fixture f;
			RETURN_IF_SKIPPED();
			std::string log = f.t.path("fault.log");
			std::string label = std::string(c.call) + " " + c.name +
					    " " + strerror(error);
			const std::vector<std::string> args = {"-lR", "d", "e"};
			// Every try fails: an interrupted lookup is retried,
			// but not for ever.
			std::vector<std::string> env =
			    faultenv(c.call, 0, 1, c.name, log);
			env.push_back("FAULTSHIM_TIMES=0");
			RunResult nameless = run(args, env, f.t.opts());
			if (runbroken(label + " (nameless)", nameless))
				continue;
			ASSERT_EQ(0, nameless.status) << nameless.err;
			ASSERT_NE(std::string::npos,
				  nameless.out.find(" " + std::to_string(c.id) +
						    " "))
			    << label << ": " << nameless.out;
			env = faultenv(c.call, error, 1, c.name, log);
			env.push_back("FAULTSHIM_TIMES=0");
			RunResult r = run(args, env, f.t.opts());
			checkresult(label, r, nameless.out,
				    "ovik: " + std::string(c.database) +
					" database: " + c.kind + " " +
					std::to_string(c.id) + ": " +
					strerror(error) + "\n",
				    1);
		}
	}
}

// A failure writing standard output ends the run with the write error, at
// the first write, on a pipe and on a terminal. A small listing is one
// write either way.
TEST(Faults, WritingStandardOutputFails)
{
	REQUIRE_FAULTSHIM();
	Tree t;
	t.mkdir("w");
	for (const char *name : {"w/one", "w/two", "w/three", "w/four"})
		t.file(name);
	std::string log = t.path("fault.log");
	RunOptions pty = t.opts();
	pty.pty = true;
	const struct {
		int at;
		bool onpty;
	} when[] = {{1, false}, {1, true}};
	for (const auto &w : when) {
		const RunOptions &opt = w.onpty ? pty : t.opts();
		RunResult base =
		    run({"-1", "w"}, faultenv("", 0, 0, "", log), opt);
		ASSERT_FALSE(runbroken("unfaulted", base));
		for (int error : {EIO, ENOSPC, EFBIG, EDQUOT, EPIPE, EINTR}) {
			std::string label = "write #" + std::to_string(w.at) +
					    (w.onpty ? " on a terminal " : " ") +
					    strerror(error);
			RunResult r = run({"-1", "w"},
					  faultenv("write", error, w.at, "", log),
					  opt);
			if (runbroken(label, r))
				continue;
			EXPECT_EQ(1, r.status) << label;
			EXPECT_EQ("ovik: stdout: " + std::string(strerror(error)) +
				      "\n",
				  r.err)
			    << label;
			// What got through is the listing's beginning.
			EXPECT_EQ(0u, base.out.rfind(r.out, 0)) << label;
			EXPECT_LT(r.out.size(), base.out.size()) << label;
			// Every line before the failed one.
			size_t lines = size_t(
			    std::count(r.out.begin(), r.out.end(), '\n'));
			EXPECT_EQ(size_t(w.at - 1), lines) << label;
		}
	}
}

// A listing larger than the output buffer goes out in several writes: a
// later one failing ends the run with its error, after what went before.
TEST(Faults, AWriteAfterTheFirstFails)
{
	REQUIRE_FAULTSHIM();
	Tree t;
	t.mkdir("w");
	// 12,000 names of 30 bytes: more than the 256 KiB buffer of a pipe.
	for (int i = 0; i < 12000; i++) {
		char name[64];
		snprintf(name, sizeof(name), "w/entry-with-a-long-name-%05d", i);
		t.file(name);
	}
	std::string log = t.path("fault.log");
	RunResult base = run({"-1", "w"}, faultenv("", 0, 0, "", log), t.opts());
	ASSERT_FALSE(runbroken("unfaulted", base));
	ASSERT_GT(base.out.size(), 256u * 1024);
	for (int error : {EIO, ENOSPC, EPIPE}) {
		std::string label = std::string("write #2 ") + strerror(error);
		RunResult r = run({"-1", "w"}, faultenv("write", error, 2, "", log),
				  t.opts());
		if (runbroken(label, r))
			continue;
		EXPECT_EQ(1, r.status) << label;
		EXPECT_EQ("ovik: stdout: " + std::string(strerror(error)) + "\n",
			  r.err)
		    << label;
		// The first write got through whole, and nothing after it.
		EXPECT_EQ(0u, base.out.rfind(r.out, 0)) << label;
		EXPECT_GT(r.out.size(), 0u) << label;
		EXPECT_LT(r.out.size(), base.out.size()) << label;
	}
}

// The attribute-list warning names the entry as every other message does:
// rendered when standard error is a terminal, its bytes kept on a pipe.
TEST(Faults, AttributeListWarningRendersTheName)
{
	REQUIRE_FAULTSHIM();
	const std::string hostile = "c\x1b]0;x\x07";
	Tree t;
	t.mkdir("d");
	t.file("d/" + hostile);
	RETURN_IF_SKIPPED();
	std::string log = t.path("fault.log");
	RunOptions terminal = t.opts();
	terminal.err_pty = true;
	const struct {
		const RunOptions *opt;
		std::string shown;
	} cases[] = {{&terminal, "c?]0;x?"}, {nullptr, hostile}};
	for (const auto &c : cases) {
		std::string label = c.opt != nullptr ? "terminal" : "pipe";
		RunResult r =
		    run({"-l", "d"}, faultenv("listxattrat", EIO, 1, hostile, log),
			c.opt != nullptr ? *c.opt : t.opts());
		if (runbroken(label, r))
			continue;
		EXPECT_EQ(1, r.status) << label;
		EXPECT_EQ("ovik: " + c.shown + ": " + strerror(EIO) + "\n", r.err)
		    << label;
	}
}
