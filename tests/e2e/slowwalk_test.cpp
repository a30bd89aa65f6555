// Recursive and several-operand listings of a tree whose file system is
// slow: every call that reaches the tree delayed by a preloaded library
// (shim/faultshim.cpp), or the tree seen through the slow FUSE file system
// of bench/slowfs. How long the kernel takes changes when ovik asks it, and
// never what ovik prints: each listing must be byte for byte the one of the
// same tree read at full speed, including when the tree changes under it.

#include "fusemount.h"
#include "harness.h"

#include <sys/mount.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace
{

#define REQUIRE_FAULTSHIM()                                                    \
	ASSERT_NE(nullptr, getenv("OVIK_FAULTSHIM"))                           \
	    << "OVIK_FAULTSHIM is not set (ctest sets it to the built shim)"

// Well above what the walker takes for a slow file system, and short
// enough for a few hundred calls a run.
const char DELAY_US[] = "200";

// One entry of the fixture: "dir/", "file", or "link -> target".
struct Node {
	std::string path;
	char kind; // 'd', 'f' or 'l'
	std::string target;
	long long mtime;
};

// Directories 0755, files of distinct sizes, links relative; every entry
// with a time of its own, so that sorting by time has no ties. locked is
// made unreadable, .git and .cache are hidden, and empty, void and blank
// stay empty.
const char *const LAYOUT[] = {
    "README",
    "src/",
    "src/main.c",
    "src/notes.txt",
    "src/link-file -> main.c",
    "src/link-dir -> lib",
    "src/dangling -> nowhere",
    "src/.git/",
    "src/.git/HEAD",
    "src/.git/config",
    "src/.git/objects/",
    "src/.git/objects/o1",
    "src/.git/objects/o2",
    "src/.git/objects/o3",
    "src/empty/",
    "src/locked/",
    "src/locked/secret",
    "src/locked/inner/",
    "src/locked/inner/i1",
    "src/lib/",
    "src/lib/a.c",
    "src/lib/b.c",
    "src/lib/c.h",
    "src/lib/core/",
    "src/lib/core/k1",
    "src/lib/core/k2",
    "src/lib/core/k3",
    "src/lib/core/deep/",
    "src/lib/core/deep/d1",
    "src/lib/core/deep/d2",
    "src/lib/core/deep/deeper/",
    "src/lib/core/deep/deeper/z1",
    "src/lib/core/deep/deeper/z2",
    "src/lib/core/deep/deeper/z3",
    "src/lib/core/deep/deeper/void/",
    "src/lib/io/",
    "src/lib/io/r",
    "src/lib/io/w",
    "src/lib/io/x",
    "src/lib/io/.cache/",
    "src/lib/io/.cache/c1",
    "src/lib/io/.cache/c2",
    "src/lib/io/.cache/c3",
    "src/lib/net/",
    "src/lib/net/tcp",
    "src/lib/net/udp",
    "src/lib/net/sock -> ../io/r",
    "src/tools/",
    "src/tools/gen.py",
    "src/tools/fmt.py",
    "src/tools/lint/",
    "src/tools/lint/rules",
    "src/tools/lint/cfg",
    "src/tools/lint/l1/",
    "src/tools/lint/l1/x",
    "src/tools/lint/l1/y",
    "src/tools/lint/l1/z",
    "src/tools/lint/l2/",
    "src/tools/lint/l2/x",
    "src/tools/lint/l2/y",
    "src/tools/lint/l2/z",
    "src/tools/build/",
    "src/tools/build/out1",
    "src/tools/build/out2",
    "src/tools/build/out3",
    "docs/",
    "docs/index.md",
    "docs/guide.md",
    "docs/api/",
    "docs/api/a.md",
    "docs/api/b.md",
    "docs/api/c.md",
    "docs/api/v1/",
    "docs/api/v1/e1",
    "docs/api/v1/e2",
    "docs/api/v1/e3",
    "docs/api/v2/",
    "docs/api/v2/e1",
    "docs/api/v2/e2",
    "docs/api/v2/e3",
    "docs/api/v2/e4",
    "docs/img/",
    "docs/img/p1.png",
    "docs/img/p2.png",
    "docs/img/p3.png",
    "docs/img/blank/",
    "other/",
    "other/o1",
    "other/o2",
    "other/o3",
    "other/sub/",
    "other/sub/s1",
    "other/sub/s2",
    "other/sub/s3",
    "other/sub/more/",
    "other/sub/more/m1",
    "other/sub/more/m2",
    "other/sub/more/m3",
};

std::string
dirof(const std::string &path)
{
	size_t slash = path.rfind('/');
	return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string
baseof(const std::string &path)
{
	return path.substr(path.rfind('/') + 1);
}

// The fixture below "t" of a fresh tree, and what it holds, to work out what
// ovik must print of it.
struct Fixture {
	Tree tree;
	std::vector<Node> nodes;
	bool hasattr = false;

	Fixture()
	{
		tree.mkdir("t");
		long long i = 0;
		for (const char *entry : LAYOUT) {
			Node n;
			std::string s = entry;
			size_t arrow = s.find(" -> ");
			n.mtime = 1600000000 + (i++) * 7919;
			if (arrow != std::string::npos) {
				n.kind = 'l';
				n.path = s.substr(0, arrow);
				n.target = s.substr(arrow + 4);
				tree.symlink(n.target, "t/" + n.path);
			} else if (s.back() == '/') {
				n.kind = 'd';
				n.path = s.substr(0, s.size() - 1);
				tree.mkdir("t/" + n.path);
			} else {
				n.kind = 'f';
				n.path = s;
				tree.file("t/" + n.path,
					  off_t((i * 131) % 3000));
			}
			nodes.push_back(n);
		}
		hasattr = setxattr(tree.path("t/src/notes.txt").c_str(),
				   "user.note", "slow", 4, 0) == 0;
		settimes();
		tree.chmod("t/src/locked", 0);
		// The logs of the runs, open to uid 65534 as well.
		for (const char *log : {"plain.log", "slow.log"}) {
			tree.file(log);
			tree.chmod(log, 0666);
		}
	}

	// Every entry's time; setting one changes no other's.
	void settimes()
	{
		for (const Node &n : nodes)
			tree.mtime("t/" + n.path, n.mtime);
	}

	const Node *find(const std::string &path) const
	{
		for (const Node &n : nodes)
			if (n.path == path)
				return &n;
		return nullptr;
	}

	// A link's target as a path of the model, or "" when it has none.
	std::string resolve(const Node &l) const
	{
		std::string p = dirof(l.path);
		std::stringstream in(l.target);
		for (std::string part; std::getline(in, part, '/');)
			p = part == ".." ? dirof(p) : p + "/" + part;
		return find(p) != nullptr ? p : "";
	}

	RunOptions opts(bool asuser) const
	{
		RunOptions o = asuser ? tree.unprivileged() : tree.opts();
		o.cwd = tree.path("t");
		return o;
	}
};

// How ovik is to list the model: which names it sees, in what order, which
// links it follows, and whether the unreadable directory can be read.
struct View {
	bool hidden = false;
	bool bytime = false;
	bool follow = false;
	bool readlocked = false;
};

// The children of model directory dir as listed, each with the model path
// it stands for (a followed link's target).
std::vector<std::pair<const Node *, std::string>>
children(const Fixture &f, const std::string &dir, const View &v)
{
	std::vector<std::pair<const Node *, std::string>> kids;

	for (const Node &n : f.nodes) {
		if (dirof(n.path) != dir ||
		    (!v.hidden && baseof(n.path)[0] == '.'))
			continue;
		std::string real = n.path;
		if (v.follow && n.kind == 'l') {
			real = f.resolve(n);
			if (real.empty())
				continue; // dangling: reported, not listed
		}
		kids.push_back({&n, real});
	}
	std::sort(kids.begin(), kids.end(), [&](const auto &a, const auto &b) {
		if (v.bytime) {
			long long ta = f.find(a.second)->mtime,
				  tb = f.find(b.second)->mtime;
			if (ta != tb)
				return ta > tb;
		}
		return baseof(a.first->path) < baseof(b.first->path);
	});
	return kids;
}

// Walks the model as -R does from the directory shown as `shown` (model
// path `real`): its header (unless it is the only operand) and names into
// out, its header into headers, then the same for each subdirectory.
void
walkmodel(const Fixture &f, const std::string &shown, const std::string &real,
	  bool header, const View &v, std::string *out,
	  std::vector<std::string> *headers)
{
	if (header) {
		*out += (out->empty() ? "" : "\n") + shown + ":\n";
		headers->push_back(shown + ":");
	}
	if (real == "src/locked" && !v.readlocked)
		return;
	auto kids = children(f, real, v);
	for (const auto &k : kids)
		*out += baseof(k.first->path) + "\n";
	for (const auto &k : kids)
		if (f.find(k.second)->kind == 'd')
			walkmodel(f, shown + "/" + baseof(k.first->path),
				  k.second, true, v, out, headers);
}

std::vector<std::string>
lines(const std::string &text)
{
	std::vector<std::string> v;
	std::istringstream in(text);

	for (std::string l; std::getline(in, l);)
		v.push_back(l);
	return v;
}

// The directory headers of a listing: the lines ending in ':' that begin it
// or follow an empty line.
std::vector<std::string>
headersof(const std::string &out)
{
	std::vector<std::string> h, l = lines(out);

	for (size_t i = 0; i < l.size(); i++)
		if ((i == 0 || l[i - 1].empty()) && !l[i].empty() &&
		    l[i].back() == ':')
			h.push_back(l[i]);
	return h;
}

size_t
count(const std::string &text, const std::string &what)
{
	size_t n = 0;

	for (size_t at = text.find(what); at != std::string::npos;
	     at = text.find(what, at + what.size()))
		n++;
	return n;
}

// The environment of a run with the shim preloaded: delayed or not, with the
// tree change of `change` ("DIR=ACTION": made as directory DIR is read)
// when it is not empty.
std::vector<std::string>
shimenv(bool delay, const std::string &log, const std::string &change = "")
{
	std::vector<std::string> env = shimenvironment(log);
	if (delay)
		env.push_back(std::string("FAULTSHIM_DELAY_US=") + DELAY_US);
	if (!change.empty()) {
		size_t eq = change.find('=');
		env.push_back("FAULTSHIM_ONREAD=" + change.substr(0, eq));
		env.push_back("FAULTSHIM_CHANGE=" + change.substr(eq + 1));
	}
	return env;
}

// How many calls the shim delayed in the run that wrote log, or -1.
long
delayedcalls(const std::string &log)
{
	std::string text = slurp(log);
	size_t at = text.rfind("delayed ");
	return at == std::string::npos ? -1 : atol(text.c_str() + at + 8);
}

// The same listing read at full speed and with every call delayed.
struct SlowCase {
	const char *label;
	std::vector<std::string> args;
	bool asuser; // as uid 65534, for whom src/locked is unreadable
	std::string err;
	int status;
	// The whole expected stdout, when the names alone are listed;
	// else the headers, in order unless `anyorder` (sizes are the file
	// system's to choose for directories).
	std::function<std::string(const Fixture &)> out;
	std::function<std::vector<std::string>(const Fixture &)> headers;
	bool anyorder = false;
};

} // namespace

TEST(SlowWalk, DelayedCallsChangeNothingPrinted)
{
	REQUIRE_FAULTSHIM();
	Fixture f;
	const std::string locked = "ovik: src/locked: Permission denied\n";
	const std::string dangling =
	    "ovik: dangling: No such file or directory\n";
	auto names = [](std::vector<std::string> ops, View v) {
		return [ops, v](const Fixture &fx) {
			std::string out;
			std::vector<std::string> h;
			for (const std::string &op : ops)
				if (fx.find(op)->kind == 'f')
					out += op + "\n";
			for (const std::string &op : ops)
				if (fx.find(op)->kind == 'd')
					walkmodel(fx, op, op, ops.size() > 1, v,
						  &out, &h);
			return out;
		};
	};
	auto headers = [](View v) {
		return [v](const Fixture &fx) {
			std::string out;
			std::vector<std::string> h;
			walkmodel(fx, "src", "src", false, v, &out, &h);
			return h;
		};
	};
	View user, all, bytime, follow, root;
	all.hidden = true;
	bytime.bytime = true;
	follow.follow = true;
	root.hidden = root.readlocked = true;
	const SlowCase cases[] = {
	    {"-R", {"-R", "src"}, true, locked, 1, names({"src"}, user), {}},
	    {"-R as root: hidden and unreadable directories entered",
	     {"-R", "src"},
	     false,
	     "",
	     0,
	     names({"src"}, root),
	     {}},
	    {"-1R: operands, a file among them",
	     {"-1R", "src", "docs", "README", "other"},
	     true,
	     locked,
	     1,
	     names({"README", "docs", "other", "src"}, user),
	     {}},
	    {"-lR", {"-lR", "src"}, true, locked, 1, {}, headers(user)},
	    {"-lRa", {"-lRa", "src"}, true, locked, 1, {}, headers(all)},
	    {"-lR@: attribute lists",
	     {"-lR@", "src"},
	     true,
	     locked,
	     1,
	     {},
	     headers(user)},
	    {"-lRt", {"-lRt", "src"}, true, locked, 1, {}, headers(bytime)},
	    {"-lRS", {"-lRS", "src"}, true, locked, 1, {}, headers(user), true},
	    {"-lRL: a link to a directory entered, a dangling one reported",
	     {"-lRL", "src"},
	     true,
	     dangling + locked,
	     1,
	     {},
	     headers(follow)},
	    {"-l of two directories",
	     {"-l", "src", "docs"},
	     true,
	     "",
	     0,
	     {},
	     [](const Fixture &) {
		     return std::vector<std::string>{"docs:", "src:"};
	     }},
	};

	RETURN_IF_SKIPPED();
	const std::string plainlog = f.tree.path("plain.log"),
			  slowlog = f.tree.path("slow.log");
	for (const SlowCase &c : cases) {
		// Without the superuser the root case would see what the user
		// sees.
		if (!c.asuser && geteuid() != 0)
			continue;
		const std::string label =
		    std::string(c.label) + " [ovik " + arglabel(c.args) + "]";
		RunOptions o = f.opts(c.asuser);
		RunResult plain = run(c.args, shimenv(false, plainlog), o);
		RunResult slow = run(c.args, shimenv(true, slowlog), o);
		if (runbroken(label + " plainly", plain) ||
		    runbroken(label + " delayed", slow))
			continue;

		// What the plain run must be, so that agreeing is worth
		// something.
		EXPECT_EQ(c.err, plain.err) << label;
		EXPECT_EQ(c.status, plain.status) << label;
		if (c.out) {
			EXPECT_EQ(c.out(f), plain.out) << label;
		} else {
			std::vector<std::string> want = c.headers(f),
						 got = headersof(plain.out);
			if (c.anyorder) {
				std::sort(want.begin(), want.end());
				std::sort(got.begin(), got.end());
			}
			EXPECT_EQ(want, got) << label << "\n" << plain.out;
		}
		if (f.hasattr && c.args[0][1] == 'l') {
			EXPECT_EQ(1u, count(plain.out, "@ 1 ")) << label;
		}

		checkresult(label + " delayed", slow, plain.out, plain.err,
			    plain.status);
		// The shim was there and slowed at least each directory's
		// open.
		EXPECT_GE(delayedcalls(slowlog),
			  (long)headersof(plain.out).size())
		    << label << ": " << slurp(slowlog);
	}
}

namespace
{

// A listing's sections: header (without ':') to the names listed under it,
// from -R or -lR output of several operands, where every section has one.
std::vector<std::pair<std::string, std::vector<std::string>>>
sectionsof(const std::string &out)
{
	std::vector<std::pair<std::string, std::vector<std::string>>> s;
	std::vector<std::string> l = lines(out);

	for (size_t i = 0; i < l.size(); i++) {
		if ((i == 0 || l[i - 1].empty()) && !l[i].empty() &&
		    l[i].back() == ':') {
			s.push_back({l[i].substr(0, l[i].size() - 1), {}});
			continue;
		}
		if (l[i].empty() || s.empty() ||
		    l[i].compare(0, 6, "total ") == 0)
			continue;
		// A long line ends with the name, or "name -> target".
		std::string line = l[i];
		size_t arrow = line.find(" -> ");
		if (arrow != std::string::npos)
			line.resize(arrow);
		s.back().second.push_back(line.substr(line.rfind(' ') + 1));
	}
	return s;
}

bool
under(const std::string &path, const std::string &dir)
{
	return path == dir || path.compare(0, dir.size() + 1, dir + "/") == 0;
}

} // namespace

// A directory that goes away, or moves, after its parent was read and
// before ovik reaches it. The shim makes the change as the read of the
// parent returns its names: a walker that reads ahead may query the
// directory's status and open it in either order, and on any thread, but
// never before it has the name, so every walk meets the same changed tree
// from there on. A change made later, at the directory's own open say,
// would fall before its status query in one walk and after it in another.
// For the same reason the moves stay in the parent, already read, or leave
// the listed tree: a directory to be read later could be read before or
// after the change by a walker that reads ahead.
TEST(SlowWalk, TreeChangingAheadOfTheWalk)
{
	REQUIRE_FAULTSHIM();
	REQUIRE_ROOT("the changes are made by ovik's process, in root's tree");
	struct Change {
		const char *label;
		std::string gone; // model path of the directory that goes
		std::string action;
		std::function<void(Fixture &)> undo;
	};
	const Change changes[] = {
	    {"an empty directory removed", "src/lib/core/deep/deeper/void",
	     "rmdir:src/lib/core/deep/deeper/void",
	     [](Fixture &f) {
		     f.tree.mkdir("t/src/lib/core/deep/deeper/void");
	     }},
	    {"a directory renamed in its parent, already read",
	     "src/tools/lint", "rename:src/tools/lint:src/tools/zz-lint",
	     [](Fixture &f) {
		     FIXTURE_CALL(
			 rename(f.tree.path("t/src/tools/zz-lint").c_str(),
				f.tree.path("t/src/tools/lint").c_str()),
			 "t/src/tools/zz-lint");
	     }},
	    {"a directory moved out of the listed tree", "docs/api",
	     "rename:docs/api:../away",
	     [](Fixture &f) {
		     FIXTURE_CALL(rename(f.tree.path("away").c_str(),
					 f.tree.path("t/docs/api").c_str()),
				  "away");
	     }},
	};
	const std::vector<std::vector<std::string>> argsets = {
	    {"-R", "src", "docs", "other"}, {"-lR", "src", "docs", "other"}};

	Fixture f;
	RETURN_IF_SKIPPED();
	for (const Change &ch : changes) {
		for (const std::vector<std::string> &args : argsets) {
			const std::string label = std::string(ch.label) +
						  " [ovik " + arglabel(args) +
						  "]";
			const std::string name = baseof(ch.gone),
					  parent = baseof(dirof(ch.gone));
			RunResult r[2];
			for (int slow = 0; slow < 2; slow++) {
				std::string log = f.tree.path(
				    slow ? "slow.log" : "plain.log");
				FIXTURE_CALL(truncate(log.c_str(), 0), log);
				r[slow] = run(args,
					      shimenv(slow == 1, log,
						      parent + "=" + ch.action),
					      f.opts(false));
				// The change was made, once, and is undone
				// for the next run.
				const std::string fired =
				    "onread " + parent + "\nchanged 0\n";
				EXPECT_EQ(fired,
					  slurp(log).substr(0, fired.size()))
				    << label << (slow ? " delayed" : "");
				ch.undo(f);
				f.settimes();
			}
			if (runbroken(label + " plainly", r[0]) ||
			    runbroken(label + " delayed", r[1]))
				continue;
			checkresult(label + " delayed", r[1], r[0].out,
				    r[0].err, r[0].status);

			// What the plain run says of the changed tree.
			const RunResult &p = r[0];
			auto secs = sectionsof(p.out);
			std::set<std::string> headers;
			std::map<std::string, std::vector<std::string>> listed;
			for (const auto &s : secs) {
				EXPECT_TRUE(headers.insert(s.first).second)
				    << label << ": " << s.first << " twice";
				std::set<std::string> seen;
				for (const std::string &n : s.second)
					EXPECT_TRUE(seen.insert(n).second)
					    << label << ": " << s.first << "/"
					    << n << " listed twice";
				listed[s.first] = s.second;
			}
			for (const Node &n : f.nodes) {
				if (under(n.path, ch.gone) && n.path != ch.gone)
					continue;
				const std::string top =
				    n.path.substr(0, n.path.find('/'));
				if (top == "README")
					continue;
				// The directory that went may be listed by the
				// name read, or left out for want of a status.
				if (n.path != top && n.path != ch.gone) {
					auto &names = listed[dirof(n.path)];
					EXPECT_NE(names.end(),
						  std::find(names.begin(),
							    names.end(),
							    baseof(n.path)))
					    << label << ": " << n.path
					    << " not listed";
				}
				if (n.kind == 'd' && n.path != ch.gone) {
					EXPECT_EQ(1u, headers.count(n.path))
					    << label << ": no header for "
					    << n.path;
				}
			}
			// Nothing of it is listed, and it is reported once at
			// most: by its path when it could not be opened, or by
			// its name when it had no status to list it with.
			EXPECT_EQ(0u, listed[ch.gone].size()) << label;
			const std::string enoent =
			    ": No such file or directory\n";
			EXPECT_TRUE(p.err.empty() ||
				    p.err == "ovik: " + ch.gone + enoent ||
				    p.err == "ovik: " + name + enoent)
			    << label << ": " << visible(p.err);
			EXPECT_EQ(p.err.empty() ? 0 : 1, p.status) << label;
		}
	}
}

namespace
{

bool
onpath(const std::string &program)
{
	const char *path = getenv("PATH");
	std::stringstream in(path != nullptr && *path != '\0'
				 ? path
				 : "/usr/local/bin:/usr/bin:/bin");
	for (std::string dir; std::getline(in, dir, ':');)
		if (!dir.empty() &&
		    access((dir + "/" + program).c_str(), X_OK) == 0)
			return true;
	return false;
}

// bench/slowfs built by its own Makefile, in a copy of its directory under
// dir, so that the source tree gets no binary; "" with the reason in why.
std::string
buildslowfs(const std::string &dir, std::string *why)
{
	const std::string from = std::string(OVIK_SOURCE_DIR) + "/bench/slowfs";
	const std::string to = dir + "/slowfs";
	if (::mkdir(to.c_str(), 0755) != 0) {
		*why = "mkdir " + to + ": " + strerror(errno);
		return "";
	}
	for (const char *name : {"Makefile", "slowfs.c"}) {
		std::ifstream in(from + "/" + name, std::ios::binary);
		std::ofstream out(to + "/" + name, std::ios::binary);
		if (!in || !(out << in.rdbuf())) {
			*why = "cannot copy " + from + "/" + name;
			return "";
		}
	}
	const std::string log = dir + "/make.log";
	const std::string cmd =
	    "make -s -C '" + to + "' >'" + log + "' 2>&1 </dev/null";
	if (system(cmd.c_str()) != 0) {
		*why = "bench/slowfs does not build here (it needs make, a C "
		       "compiler, pkg-config and libfuse3-dev):\n" +
		       slurp(log);
		return "";
	}
	return dir + "/bin/slowfs";
}

} // namespace

// The fixture through bench/slowfs, a FUSE file system that delays every
// status and attribute request: the walker finds it slow by itself, with
// no shim. Both listings are of "." from their own root, so they name the
// same paths. slowfs answers each status with the source file's own, so
// owners, modes, sizes, times, link and block counts, and so the totals,
// are the same; only the device and the inode of the mount root differ,
// and no listing here shows either. It reads as root (it checks no
// permissions), so src/locked is read through it, as root reads it here.
TEST(SlowWalk, ThroughSlowFuse)
{
	REQUIRE_ROOT("mounting a FUSE file system needs the superuser");
	if (access("/dev/fuse", R_OK | W_OK) != 0)
		GTEST_SKIP() << "no FUSE here: /dev/fuse: " << strerror(errno);
	if (!onpath("fusermount3"))
		GTEST_SKIP() << "no FUSE here: fusermount3 is not installed "
				"(Debian's fuse3)";
	Fixture f;
	std::string why, slowfs = buildslowfs(f.tree.dir, &why);
	if (slowfs.empty())
		GTEST_SKIP() << why;
	f.tree.mkdir("mnt");
	RETURN_IF_SKIPPED();
	FuseMount m("slowfs",
		    {slowfs, f.tree.path("t"), f.tree.path("mnt"), "-f", "-o",
		     std::string("delay_us=") + DELAY_US},
		    f.tree.path("mnt"), f.tree.path("slowfs.log"));
	if (!m.mounted)
		GTEST_SKIP() << m.why;

	RunOptions local = f.opts(false), mounted = f.opts(false);
	mounted.cwd = f.tree.path("mnt");
	for (const std::vector<std::string> &args :
	     {std::vector<std::string>{"-lR", "."},
	      {"-R", "."},
	      {"-lR@", "."}}) {
		const std::string label = "[ovik " + arglabel(args) + "]";
		RunResult want = run(args, {}, local);
		if (runbroken(label + " local", want))
			continue;
		// Root reads every directory of the fixture.
		EXPECT_EQ("", want.err) << label;
		EXPECT_EQ(0, want.status) << label;
		EXPECT_EQ(1u, count(want.out, "\n./src/locked/inner:\n"))
		    << label;
		checkresult(label + " through slowfs", run(args, {}, mounted),
			    want.out, want.err, want.status);
	}
}

// Below the depth limit no directory is opened, by the walk or by its
// read-ahead on a slow file system: the shim fails every open of one there,
// and its log would show the attempt. One level deeper the same fault must
// show, or the run proves nothing.
TEST(SlowWalk, NothingBelowTheDepthLimitIsOpened)
{
	REQUIRE_FAULTSHIM();
	Tree t;
	t.mkdir("top");
	for (int i = 0; i < 8; i++) {
		const std::string a = "top/a" + std::to_string(i);
		t.mkdir(a);
		t.mkdir(a + "/deep");
		t.mkdir(a + "/deep/deeper");
		t.file(a + "/deep/f");
	}
	const std::string log = t.path("shim.log");
	t.file("shim.log", 0, 0666);
	for (const char *form : {"-R", "--tree", "-lR"}) {
		for (bool delay : {false, true}) {
			for (const char *depth : {"--depth=1", "--depth=2"}) {
				const std::string label =
				    std::string(form) + " " + depth +
				    (delay ? " delayed" : "");
				std::vector<std::string> env = shimenv(delay, log);
				env.push_back("FAULTSHIM_CALL=openat");
				env.push_back("FAULTSHIM_NAME=deep");
				env.push_back("FAULTSHIM_ERRNO=13");
				env.push_back("FAULTSHIM_TIMES=0");
				FIXTURE_CALL(truncate(log.c_str(), 0), log);
				RunResult r = run({form, depth, "top"}, env, t.opts());
				if (runbroken(label, r))
					continue;
				size_t opened = count(slurp(log), "openat deep");
				if (depth[8] == '1') {
					EXPECT_EQ(0, r.status) << label << r.err;
					EXPECT_EQ("", r.err) << label;
					EXPECT_EQ(0u, opened) << label;
				} else {
					EXPECT_EQ(1, r.status) << label;
					EXPECT_GE(opened, 8u) << label;
				}
			}
		}
	}
}
