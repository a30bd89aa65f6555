// Names made to take over a terminal: escape sequences (CSI, OSC), BEL,
// carriage return and C1 bytes in file names and in the user database.
// Whatever reaches a terminal shows them as standard output shows names
// there; what goes to a pipe keeps its bytes.

#include "harness.h"
#include "longfixture.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace
{

// A hostile name in one locale, and how a terminal shows it: '?' for each
// character that cannot be shown, and the -b and -B escapes.
struct Hostile {
	const char *label;
	bool utf8;
	std::string name;
	std::string qmark;
	std::string cesc;
	std::string octal;
};

// ESC [ 7 m (reverse video), ESC ] 0 ; owned BEL (retitles the window),
// carriage return, and the C1 controls CSI and OSC: as single bytes,
// which UTF-8 does not decode, and encoded in UTF-8, where they are
// characters that cannot be shown; a printable é stays.
const std::string ATTACK = "\033[7m\033]0;owned\007\r";

std::vector<Hostile>
hostilenames()
{
	return {
	    {"C locale, C1 bytes", false, "n" + ATTACK + "\x9b\x9d",
	     "n?[7m?]0;owned????", "n\\033[7m\\033]0;owned\\a\\r\\233\\235",
	     "n\\033[7m\\033]0;owned\\007\\015\\233\\235"},
	    {"UTF-8, C1 bytes", true, "n" + ATTACK + "\x9b\x9d",
	     "n?[7m?]0;owned????", "n\\033[7m\\033]0;owned\\a\\r\\233\\235",
	     "n\\033[7m\\033]0;owned\\007\\015\\233\\235"},
	    {"UTF-8, C1 characters", true,
	     "u" + ATTACK + "\xc2\x9b\xc2\x9d\xc3\xa9",
	     "u?[7m?]0;owned????\xc3\xa9",
	     "u\\033[7m\\033]0;owned\\a\\r\\302\\233\\302\\235\xc3\xa9",
	     "u\\033[7m\\033]0;owned\\007\\015\\302\\233\\302\\235\xc3\xa9"},
	};
}

std::vector<std::string>
localeenv(const Hostile &h, const std::string &locpath)
{
	if (!h.utf8)
		return {};
	return {"LC_ALL=en_US.UTF-8", "LOCPATH=" + locpath};
}

// The three ways a run's standard error can go: a terminal of its own
// (standard output on a pipe, as with a pager), a pipe, and one terminal
// for both (their bytes in `out`, in order).
RunOptions
errterminal(RunOptions o)
{
	o.err_pty = true;
	return o;
}

RunOptions
bothterminal(RunOptions o)
{
	o.pty = true;
	o.err_pty = true;
	return o;
}

// Every diagnostic that names an entry, with hostile names, on a terminal
// and on a pipe. Standard output goes to a pipe here, so its names stay raw:
// only standard error is on trial.
TEST(Hostile, DiagnosticsOnATerminal)
{
	REQUIRE_US_LOCALE(locpath);
	for (const Hostile &h : hostilenames()) {
		SCOPED_TRACE(h.label);
		Tree t;
		REQUIRE_NAMES(t, h.name);
		const std::string &n = h.name;
		// A link to itself, a link to its own directory and a
		// dangling link, all followed under -L; -R reports each.
		t.mkdir("d");
		t.file("d/f");
		t.symlink("L" + n, "d/L" + n);
		t.symlink(".", "d/C" + n);
		t.symlink("nowhere", "d/D" + n);
		// A directory uid 65534 cannot read.
		t.mkdir("r");
		t.mkdir("r/U" + n, 0700);
		t.mkdir("U" + n, 0700);
		const std::vector<std::string> env = localeenv(h, locpath);

		auto links = [&](const std::string &shown) {
			return "ovik: L" + shown +
			       ": Too many levels of symbolic links\n"
			       "ovik: C" +
			       shown +
			       ": directory causes a cycle\n"
			       "ovik: D" +
			       shown + ": No such file or directory\n";
		};
		auto missing = [&](const std::string &shown) {
			return "ovik: gone" + shown +
			       ": No such file or directory\n";
		};
		auto unreadable = [&](const std::string &path) {
			return "ovik: " + path + ": Permission denied\n";
		};
		const std::string linksout = "C" + n + "\nf\n";
		const std::string unreadout = "U" + n + "\n\nr/U" + n + ":\n";
		const struct {
			Case c;
			bool unprivileged;
			std::string shownerr; // on a terminal
		} rows[] = {
		    {{"links followed",
		      {"-LR", "d"},
		      env,
		      linksout,
		      links(n),
		      1},
		     false,
		     links(h.qmark)},
		    {{"operand missing", {"gone" + n}, env, "", missing(n), 1},
		     false,
		     missing(h.qmark)},
		    {{"operand missing, -b",
		      {"-b", "gone" + n},
		      env,
		      "",
		      missing(n),
		      1},
		     false,
		     missing(h.cesc)},
		    {{"operand missing, -B",
		      {"-B", "gone" + n},
		      env,
		      "",
		      missing(n),
		      1},
		     false,
		     missing(h.octal)},
		    // -q asks for '?' on standard output only; a pipe keeps
		    // the bytes. -w and -v ask for raw names on a terminal too.
		    {{"operand missing, -q",
		      {"-q", "gone" + n},
		      env,
		      "",
		      missing(n),
		      1},
		     false,
		     missing(h.qmark)},
		    {{"operand missing, -w",
		      {"-w", "gone" + n},
		      env,
		      "",
		      missing(n),
		      1},
		     false,
		     missing(n)},
		    {{"operand missing, -v",
		      {"-v", "gone" + n},
		      env,
		      "",
		      missing(n),
		      1},
		     false,
		     missing(n)},
		    {{"operand missing, -w then -q",
		      {"-w", "-q", "gone" + n},
		      env,
		      "",
		      missing(n),
		      1},
		     false,
		     missing(h.qmark)},
		    {{"unreadable directory below",
		      {"-R", "r"},
		      env,
		      unreadout,
		      unreadable("r/U" + n),
		      1},
		     true,
		     unreadable("r/U" + h.qmark)},
		    {{"unreadable operand",
		      {"U" + n},
		      env,
		      "",
		      unreadable("U" + n),
		      1},
		     true,
		     unreadable("U" + h.qmark)},
		};
		for (const auto &r : rows) {
			RunOptions o =
			    r.unprivileged ? t.unprivileged() : t.opts();
			if (r.unprivileged && geteuid() != 0) {
				std::cout << "[ SKIPPED  ] " << r.c.label
					  << ": needs the superuser to drop "
					     "to uid 65534\n";
				continue;
			}
			check(r.c, o);
			Case shown = r.c;
			shown.err = r.shownerr;
			check(shown, errterminal(o));
		}
		// Both on one terminal: the listing and the message in one
		// stream, each rendered.
		RunResult both =
		    run({"-1", "d/f", "gone" + n}, env, bothterminal(t.opts()));
		if (!runbroken("one terminal", both)) {
			EXPECT_EQ(missing(h.qmark) + "d/f\n", both.out)
			    << visible(both.out);
			EXPECT_EQ(1, both.status);
		}
	}
}

// The long format's message for a link whose target cannot be read, for a
// link given as an operand and one inside a listed directory: /proc/PID/cwd
// of this process, reached by uid 65534 through a link with a hostile name.
TEST(Hostile, UnreadableLinkMessage)
{
	REQUIRE_ROOT("the links belong to this root process and are read as "
		     "uid 65534");
	REQUIRE_US_LOCALE(locpath);
	const std::string proc = "/proc/" + std::to_string(getpid());
	for (const Hostile &h : hostilenames()) {
		SCOPED_TRACE(h.label);
		Tree t;
		REQUIRE_NAMES(t, "P" + h.name);
		t.symlink(proc, "P" + h.name);
		const std::vector<std::string> env = localeenv(h, locpath);
		const std::string op = "P" + h.name + "/cwd";

		auto message = [](const std::string &path) {
			return "\novik: " + path + ": Permission denied\n";
		};
		const Case operand = {
		    "operand",	 {"-l", "-D", "-", op},
		    env,	 "lrwxrwxrwx  1 root  root  0 - " + op + "\n",
		    message(op), 0};
		check(operand, t.unprivileged());
		Case shown = operand;
		shown.err = message("P" + h.qmark + "/cwd");
		check(shown, errterminal(t.unprivileged()));

		// Inside the directory the message joins its path and the
		// name; the rest of /proc/PID is the kernel's, not looked at.
		for (bool terminal : {false, true}) {
			RunOptions o = t.unprivileged();
			if (terminal)
				o = errterminal(o);
			RunResult r =
			    run({"-l", "-D", "-", "P" + h.name + "/"}, env, o);
			if (runbroken("directory", r))
				continue;
			std::string err;
			for (const char *name : {"cwd", "exe", "root"})
				err += message("P" +
					       (terminal ? h.qmark : h.name) +
					       "/" + name);
			EXPECT_EQ(err, r.err) << visible(r.err);
			EXPECT_EQ(0, r.status);
		}
	}
}

// A user and a group database of the test's making, bound over the
// system's in the run's own mount namespace: the system's entries and one
// hostile user and group, 4242.
struct HostileIds {
	Tree files;
	RunOptions bound(RunOptions o) const
	{
		o.binds = {{files.path("passwd"), "/etc/passwd"},
			   {files.path("group"), "/etc/group"}};
		return o;
	}
	HostileIds(const std::string &user, const std::string &group)
	{
		auto write = [&](const char *sys, const std::string &line) {
			std::ifstream in(sys);
			std::stringstream all;
			all << in.rdbuf();
			std::ofstream out(
			    files.path(std::string(sys).substr(5)));
			out << all.str() << line << "\n";
		};
		write("/etc/passwd", user + ":x:4242:4242::/:/bin/false");
		write("/etc/group", group + ":x:4242:");
	}
};

// Owner and group names and the names in ACL lines from a user database
// that holds control bytes: on a terminal they are shown as names are, and
// the columns are measured on what is shown; on a pipe they keep their
// bytes unless -q or the escapes ask otherwise.
TEST(Hostile, OwnerGroupAndAclNames)
{
	REQUIRE_ROOT("files are given to uid 4242 and a user database is "
		     "bound over the system's");
	if (!canbind())
		GTEST_SKIP() << "no mount namespace of its own for a run here";
	REQUIRE_US_LOCALE(locpath);
	const std::string user = "o\033]0;owned\007\x9b";
	const std::string group = "g\033[7m\r\xc2\x9d";
	HostileIds ids(user, group);
	LongTree t;
	std::string why = t.lacks("acl");
	if (!why.empty())
		GTEST_SKIP() << why;
	t.file("f");
	t.file("g");
	t.own("f", 4242, 4242);
	t.acl("f", false,
	      {{TAG_USER_OBJ, PERM_R | PERM_W, NOID},
	       {TAG_USER, PERM_R, 4242},
	       {TAG_GROUP_OBJ, PERM_R, NOID},
	       {TAG_GROUP, PERM_R, 4242},
	       {TAG_MASK, PERM_R, NOID},
	       {TAG_OTHER, PERM_R, NOID}});
	t.chmod("g", 0644);

	// The lines of f (owned by 4242, with its ACL) and g (root's).
	auto listing = [&](const std::string &u, const std::string &g,
			   bool numeric = false) {
		std::vector<std::string> owners =
		    namecolumn({u, numeric ? "0" : username(0)});
		std::vector<std::string> groups =
		    namecolumn({g, numeric ? "0" : groupname(0)});
		return "-rw-r--r--+ 1 " + owners[0] + groups[0] + "0 - f\n" +
		       " 1: user:" + u + " allow read\n 3: group:" + g +
		       " allow read\n" + "-rw-r--r--  1 " + owners[1] +
		       groups[1] + "0 - g\n";
	};
	const std::vector<std::string> args = {"-le", "-D", "-", "f", "g"};
	auto with = [&](std::vector<std::string> first) {
		first.insert(first.end(), args.begin(), args.end());
		return first;
	};
	const std::vector<std::string> c = {};
	const std::vector<std::string> u8 = {"LC_ALL=en_US.UTF-8",
					     "LOCPATH=" + locpath};
	RunOptions pipe = ids.bound(t.opts());
	RunOptions pty = pipe;
	pty.pty = true;
	const struct {
		Case c;
		bool terminal;
	} rows[] = {
	    {{"terminal, C locale", args, c,
	      listing("o?]0;owned??", "g?[7m???"), "", 0},
	     true},
	    // U+009D is one character that cannot be shown; 0x9b alone does
	    // not decode.
	    {{"terminal, UTF-8", args, u8, listing("o?]0;owned??", "g?[7m??"),
	      "", 0},
	     true},
	    {{"terminal, -b", with({"-b"}), u8,
	      listing("o\\033]0;owned\\a\\233", "g\\033[7m\\r\\302\\235"), "",
	      0},
	     true},
	    {{"terminal, -w", with({"-w"}), u8, listing(user, group), "", 0},
	     true},
	    {{"pipe", args, u8, listing(user, group), "", 0}, false},
	    {{"pipe, -q", with({"-q"}), u8, listing("o?]0;owned??", "g?[7m??"),
	      "", 0},
	     false},
	    {{"pipe, -n", with({"-n"}), u8, listing("4242", "4242", true), "",
	      0},
	     false},
	};
	for (const auto &r : rows)
		check(r.c, r.terminal ? pty : pipe);
}

} // namespace

// A bad value of --color or --hyperlink, an unknown option: what the user
// gave comes back in the usage message, on a terminal as names are shown
// there, on a pipe as it was given.
TEST(Hostile, OptionValuesInMessages)
{
	Tree t;
	const std::string value = "x\x1b]0;title\x07\x9b";
	for (const char *opt : {"--color", "--hyperlink"}) {
		const std::string lead =
		    std::string("ovik: unsupported ") + opt + " value '";
		const std::string tail =
		    "' (must be always, auto, or never)\n";
		const struct {
			const char *where;
			RunOptions o;
			std::string shown;
		} cases[] = {
		    {"terminal", errterminal(t.opts()), "x?]0;title??"},
		    {"pipe", t.opts(), value},
		};
		for (const auto &c : cases) {
			RunResult r = run({std::string(opt) + "=" + value}, {},
					  c.o);
			if (runbroken(c.where, r))
				continue;
			EXPECT_EQ(2, r.status) << opt << " " << c.where;
			EXPECT_EQ(visible(lead + c.shown + tail), visible(r.err))
			    << opt << " " << c.where;
		}
	}
	const struct {
		std::string arg, pipe, terminal;
	} options[] = {
	    {"--" + value, "unrecognized option '--" + value + "'",
	     "unrecognized option '--x?]0;title?\?'"},
	    {"--h=" + value,
	     "option '--h=" + value +
		 "' is ambiguous; possibilities: '--help' '--hyperlink'",
	     "option '--h=x?]0;title?\?' is ambiguous; possibilities: "
	     "'--help' '--hyperlink'"},
	    {"-\x1b", "invalid option -- '\x1b'", "invalid option -- '?'"},
	};
	// The value of BLOCKSIZE in its warning, which does not end the run.
	for (bool terminal : {true, false}) {
		RunResult r = run({"-s", "."}, {"BLOCKSIZE=" + value},
				  terminal ? errterminal(t.opts()) : t.opts());
		if (runbroken("BLOCKSIZE", r))
			continue;
		EXPECT_EQ(0, r.status);
		EXPECT_EQ(visible("ovik: " +
				  (terminal ? std::string("x?]0;title??") : value) +
				  ": unknown blocksize\n"),
			  visible(r.err))
		    << (terminal ? "terminal" : "pipe");
	}
	for (const auto &o : options) {
		for (bool terminal : {true, false}) {
			RunResult r = run({o.arg}, {},
					  terminal ? errterminal(t.opts())
						   : t.opts());
			if (runbroken(o.arg, r))
				continue;
			EXPECT_EQ(1, r.status) << visible(o.arg);
			const std::string first = r.err.substr(0, r.err.find('\n'));
			EXPECT_EQ(visible("ovik: " + (terminal ? o.terminal : o.pipe)),
				  visible(first))
			    << (terminal ? "terminal" : "pipe");
		}
	}
}

// The text of a -D format is the user's: on a terminal what it holds is
// shown as names are there; on a pipe it stays as it is.
TEST(Hostile, TimeFormatTextOnATerminal)
{
	Tree t;
	t.file("f");
	const std::string format = "%Y\x1b]0;title\x07";
	RunResult pipe = run({"-l", "-D", format, "f"}, {}, t.opts());
	RunOptions tty = t.opts();
	tty.pty = true;
	RunResult term = run({"-l", "-D", format, "f"}, {}, tty);
	if (runbroken("pipe", pipe) || runbroken("terminal", term))
		return;
	ASSERT_NE(std::string::npos, pipe.out.find("\x1b]0;title\x07 f\n"))
	    << visible(pipe.out);
	std::string shown = pipe.out;
	for (size_t at; (at = shown.find_first_of("\x1b\x07")) !=
			std::string::npos;)
		shown[at] = '?';
	EXPECT_EQ(visible(shown), visible(term.out));
}
