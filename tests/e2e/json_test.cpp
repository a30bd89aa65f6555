// The JSON Lines listing: the exact objects for each kind of entry, names
// that are not text, the attribute and ACL members, the options that leave
// it as it is, the same entries in the same order as the other formats, and
// errors on standard error.

#include "longfixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace
{

std::string
num(unsigned long long n)
{
	return std::to_string(n);
}

std::string
ns(const struct timespec &t)
{
	// The fixtures' times are after the epoch and before 2262.
	return num((unsigned long long)t.tv_sec * 1000000000ull +
		   (unsigned long long)t.tv_nsec);
}

// ,"owner":NAME where the database has a name for the id; JSON leaves out
// a name it does not know rather than repeat the number.
std::string
namemember(const char *key, const std::string &name, unsigned id)
{
	if (name == std::to_string(id))
		return "";
	return std::string(",\"") + key + "\":\"" + name + "\"";
}

// The members from the status of rel, as lstat and statx report them, from
// "type" to "flags"; ids as names unless numeric.
std::string
statusmembers(const Tree &t, const std::string &rel, bool numeric = false)
{
	struct stat st = t.lstat(rel);
	struct statx sx {};
	std::string type;

	statx(AT_FDCWD, t.path(rel).c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME,
	      &sx);
	switch (st.st_mode & S_IFMT) {
	case S_IFREG:
		type = "file";
		break;
	case S_IFDIR:
		type = "directory";
		break;
	case S_IFLNK:
		type = "symlink";
		break;
	case S_IFIFO:
		type = "fifo";
		break;
	default:
		type = "?";
	}
	char mode[11];
	const char *rwx = "rwxrwxrwx";
	mode[0] = type == "file"		? '-'
		  : type == "directory" ? 'd'
		  : type == "symlink"	? 'l'
					: 'p';
	for (int i = 0; i < 9; i++)
		mode[1 + i] = (st.st_mode & (0400 >> i)) ? rwx[i] : '-';
	mode[10] = '\0';
	std::string s = ",\"type\":\"" + type + "\",\"mode\":" +
			num(st.st_mode) + ",\"mode_string\":\"" + mode +
			"\",\"inode\":" + num(st.st_ino) +
			",\"device\":" + num(st.st_dev) +
			",\"links\":" + num(st.st_nlink) +
			",\"uid\":" + num(st.st_uid);
	if (!numeric)
		s += namemember("owner", username(st.st_uid), st.st_uid);
	s += ",\"gid\":" + num(st.st_gid);
	if (!numeric)
		s += namemember("group", groupname(st.st_gid), st.st_gid);
	s += ",\"size\":" + num(st.st_size) + ",\"blocks\":" +
	     num(st.st_blocks) + ",\"atime\":" + ns(st.st_atim) +
	     ",\"mtime\":" + ns(st.st_mtim) + ",\"ctime\":" + ns(st.st_ctim);
	if (sx.stx_mask & STATX_BTIME) {
		struct timespec b = {sx.stx_btime.tv_sec,
				     (long)sx.stx_btime.tv_nsec};
		s += ",\"btime\":" + ns(b);
	}
	return s + ",\"flags\":[]";
}

std::string
object(const Tree &t, const std::string &path, const std::string &name,
       const std::string &rel, const std::string &tail = "",
       bool numeric = false)
{
	return "{\"path\":\"" + path + "\",\"name\":\"" + name + "\"" +
	       statusmembers(t, rel, numeric) + tail + "}\n";
}

std::string
header(const std::string &dir)
{
	return "{\"directory\":\"" + dir + "\"}\n";
}

// What each line of a JSON listing names: "name" for an entry, "dir:" and
// the path for a header. The fixtures' names are plain ASCII.
std::vector<std::string>
jsonnames(const std::string &out)
{
	static const std::string head = "{\"directory\":\"";
	static const std::string path = "{\"path\":\"";
	static const std::string name = "\",\"name\":\"";
	std::vector<std::string> names;
	size_t start = 0, end;

	while ((end = out.find('\n', start)) != std::string::npos) {
		std::string line = out.substr(start, end - start);
		size_t at, close;

		if (line.starts_with(head) && line.ends_with("\"}") &&
		    line.find('"', head.size()) == line.size() - 2)
			names.push_back(
			    "dir:" + line.substr(head.size(), line.size() - 2 -
								  head.size()));
		else if (line.starts_with(path) &&
			 (at = line.find('"', path.size())) !=
			     std::string::npos &&
			 line.compare(at, name.size(), name) == 0 &&
			 (close = line.find('"', at + name.size())) !=
			     std::string::npos)
			names.push_back(line.substr(at + name.size(),
						    close - at - name.size()));
		else
			names.push_back("unparsed: " + line);
		start = end + 1;
	}
	return names;
}

// The same for one name per line: headers are "PATH:" lines after a blank
// one or first (the fixtures have no name ending in a colon).
std::vector<std::string>
linenames(const std::string &out)
{
	std::vector<std::string> names;
	size_t start = 0, end;
	bool blank = true;

	while ((end = out.find('\n', start)) != std::string::npos) {
		std::string line = out.substr(start, end - start);

		start = end + 1;
		if (line.empty()) {
			blank = true;
			continue;
		}
		if (blank && line.back() == ':')
			names.push_back("dir:" + line.substr(0, line.size() - 1));
		else
			names.push_back(line);
		blank = false;
	}
	return names;
}

// Lists rels once, recursively and in the long format, so that the access
// times that reading a directory or a link's target sets have been set
// before a test reads the times it expects: on a file system mounted with
// relatime, the usual default, a second read changes them no more.
void
warm(const Tree &t, const std::vector<std::string> &rels)
{
	std::vector<std::string> args = {"-lRa"};
	args.insert(args.end(), rels.begin(), rels.end());
	RunResult r = run(args, {}, t.opts());
	(void)runbroken("warming the access times", r);
}

} // namespace

// Every kind of member, in its order, for a file, a directory, a link and a
// fifo, the header before them, and the operands' own objects.
TEST(Json, Objects)
{
	REQUIRE_OWNERS();
	LongTree t;
	t.mkdir("d");
	t.file("d/f", 5, 0640);
	t.mkdir("d/s");
	t.symlink("f", "d/l");
	t.fifo("d/p");
	t.settle();
	t.times("d/f", 1000000000, 123456789, 981173106, 987654321);
	warm(t, {"d"});

	const std::string f = object(t, "d/f", "f", "d/f");
	const std::string l = object(t, "d/l", "l", "d/l", ",\"target\":\"f\"");
	const std::string p = object(t, "d/p", "p", "d/p");
	const std::string s = object(t, "d/s", "s", "d/s");
	const Case cases[] = {
	    {"a directory", {"--json", "d"}, {}, header("d") + f + l + p + s, "", 0},
	    // The paths of its entries take no second slash.
	    {"a trailing slash", {"--json", "d/"}, {},
	     header("d/") + f + l + p + s, "", 0},
	    {"numbers only",
	     {"--json", "-n", "d"},
	     {},
	     header("d") + object(t, "d/f", "f", "d/f", "", true) +
		 object(t, "d/l", "l", "d/l", ",\"target\":\"f\"", true) +
		 object(t, "d/p", "p", "d/p", "", true) +
		 object(t, "d/s", "s", "d/s", "", true),
	     "", 0},
	    {"operands: files first, then each directory",
	     {"--json", "d/s", "d/l", "d/f"},
	     {},
	     object(t, "d/f", "d/f", "d/f") +
		 object(t, "d/l", "d/l", "d/l", ",\"target\":\"f\"") +
		 header("d/s"),
	     "", 0},
	    {"-d: the directory itself", {"--json", "-d", "d"}, {},
	     object(t, "d", "d", "d"), "", 0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// Names, link targets and attribute names that are not text: the readable
// form with U+FFFD, the exact bytes in hexadecimal, and every control byte
// escaped so that nothing reaches a terminal raw.
TEST(Json, NamesThatAreNotText)
{
	REQUIRE_OWNERS();
	LongTree t;
	const std::string bad = "a\x1b[31m\"\\\t\x7f\xc2\x9b\xe2\x80\xa8\xff" "b";
	REQUIRE_NAMES(t, bad, "\xc3\xa9t\xc3\xa9");
	t.mkdir("d");
	t.file("d/" + bad);
	t.file("d/\xc3\xa9t\xc3\xa9");
	t.symlink("to\xfe\n", "d/link");
	t.settle();
	warm(t, {"d"});

	const std::string text =
	    "a\\u001b[31m\\\"\\\\\\t\\u007f\\u009b\\u2028\xef\xbf\xbd" "b";
	const std::string hex = "611b5b33316d225c097fc29be280a8ff62";
	const std::string out =
	    header("d") +
	    "{\"path\":\"d/" + text + "\",\"path_hex\":\"642f" + hex +
	    "\",\"name\":\"" + text + "\",\"name_hex\":\"" + hex + "\"" +
	    statusmembers(t, "d/" + bad) + "}\n" +
	    object(t, "d/link", "link", "d/link",
		   ",\"target\":\"to\xef\xbf\xbd\\n\",\"target_hex\":\"746ffe0a\"") +
	    object(t, "d/\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9",
		   "d/\xc3\xa9t\xc3\xa9");
	// The escape options change nothing: the bytes are all there.
	for (const char *opt : {"-w", "-q", "-b", "-B", "-v"})
		check({opt, {"--json", opt, "d"}, {"LC_ALL=C.UTF-8"}, out, "", 0},
		      t.opts());
	RunOptions tty = t.opts();
	tty.pty = true;
	RunResult r = run({"--json", "d"}, {"LC_ALL=C.UTF-8"}, tty);
	if (!runbroken("on a terminal", r)) {
		EXPECT_EQ(visible(r.out), visible(out)) << "on a terminal";
	}
	// A terminal in a locale that is not UTF-8 gets the same text in
	// ASCII; a pipe still gets the characters.
	std::string ascii = out;
	for (const auto &[from, to] :
	     {std::pair<std::string, std::string>{"\xef\xbf\xbd", "\\ufffd"},
	      {"\xc3\xa9", "\\u00e9"}})
		for (size_t at; (at = ascii.find(from)) != std::string::npos;)
			ascii.replace(at, from.size(), to);
	r = run({"--json", "d"}, {"LC_ALL=C"}, tty);
	if (!runbroken("on a terminal in C", r)) {
		EXPECT_EQ(visible(r.out), visible(ascii)) << "on a terminal in C";
	}
	check({"a pipe in C", {"--json", "d"}, {"LC_ALL=C"}, out, "", 0},
	      t.opts());
}

// -@ adds each attribute's size; without it the names come alone, since
// the list is read anyway. -e adds the ACL's entries that name someone.
TEST(Json, AttributesAndAcl)
{
	REQUIRE_OWNERS();
	LongTree t;
	REQUIRE_FS(t, "user", "acl");
	t.mkdir("x");
	t.file("x/one");
	t.xattr("x/one", "user.comment", "hello");
	t.file("x/acl");
	t.acl("x/acl", false,
	      {{TAG_USER_OBJ, PERM_R | PERM_W, NOID},
	       {TAG_USER, PERM_R | PERM_W, 4242},
	       {TAG_GROUP_OBJ, PERM_R, NOID},
	       {TAG_GROUP, PERM_R, 4343},
	       {TAG_MASK, PERM_R | PERM_W, NOID},
	       {TAG_OTHER, PERM_R, NOID}});
	t.settle();
	warm(t, {"x"});

	const std::string u = namemember("user", username(4242), 4242);
	const std::string g = namemember("group", groupname(4343), 4343);
	const std::string entries =
	    ",\"acl\":[{\"index\":1,\"uid\":4242" + u +
	    ",\"type\":\"allow\",\"inherited\":false,\"perms\":[\"read\","
	    "\"write\",\"append\"],\"flags\":[]},{\"index\":3,\"gid\":4343" + g +
	    ",\"type\":\"allow\",\"inherited\":false,\"perms\":[\"read\"],"
	    "\"flags\":[]}]";
	const std::string names = ",\"xattrs\":[{\"name\":\"user.comment\"}]";
	const std::string sizes =
	    ",\"xattrs\":[{\"name\":\"user.comment\",\"size\":5}]";
	const Case cases[] = {
	    {"names alone",
	     {"--json", "x"},
	     {},
	     header("x") + object(t, "x/acl", "acl", "x/acl") +
		 object(t, "x/one", "one", "x/one", names),
	     "", 0},
	    {"-@ sizes, -e entries",
	     {"--json", "-@e", "x"},
	     {},
	     header("x") + object(t, "x/acl", "acl", "x/acl", entries) +
		 object(t, "x/one", "one", "x/one", sizes),
	     "", 0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// Layout, colour, links to files, number and time formats: none of them
// changes a JSON listing, on a pipe or on a terminal.
TEST(Json, OptionsThatChangeNothing)
{
	REQUIRE_OWNERS();
	LongTree t;
	t.mkdir("d");
	t.file("d/exe", 3, 0755);
	t.mkdir("d/sub");
	t.symlink("exe", "d/ln");
	t.settle();
	warm(t, {"d"});
	RunResult plain = run({"--json", "d"}, {}, t.opts());
	ASSERT_FALSE(runbroken("plain", plain));
	const std::vector<std::string> color = {"TERM=xterm-256color",
						"CLICOLOR_FORCE=1"};
	const std::vector<std::vector<std::string>> sets = {
	    {"-l"}, {"-1"}, {"-C"}, {"-x"}, {"-m"}, {"-F"}, {"-p"}, {"-i"},
	    {"-s"}, {"-h"}, {"-k"}, {"-T"}, {"-O"}, {"-,"}, {"-D", "%s"},
	    {"-G"}, {"--color=always"}, {"--hyperlink=always"}, {"-lis"},
	};
	for (const auto &set : sets) {
		// Before --json and after it: an option that comes later does
		// not take over.
		std::vector<std::string> before = set, after = {"--json"};
		before.push_back("--json");
		before.push_back("d");
		after.insert(after.end(), set.begin(), set.end());
		after.push_back("d");
		check({set[0].c_str(), before, color, plain.out, "", 0},
		      t.opts());
		check({(set[0] + " after").c_str(), after, color, plain.out, "",
		       0},
		      t.opts());
	}
	RunOptions tty = t.opts();
	tty.pty = true;
	RunResult r = run({"--json", "--color=always", "--hyperlink", "d"},
			  color, tty);
	if (!runbroken("terminal", r)) {
		EXPECT_EQ(r.out.find('\x1b'), std::string::npos)
		    << "an escape sequence on a terminal: " << visible(r.out);
	}
}

// The same entries in the same order as one name per line, with the same
// selection, sorting and walk options.
TEST(Json, SameEntriesAsTheListing)
{
	LongTree t;
	t.mkdir("d");
	t.file("d/big", 3000);
	t.file("d/mid", 200);
	t.file("d/.hidden", 10);
	t.mkdir("d/sub");
	t.file("d/sub/inner", 1);
	t.mkdir("d/sub/deeper");
	t.file("d/sub/deeper/x");
	t.symlink("sub", "d/tosub");
	t.symlink("nowhere", "d/dangling");
	t.file("top");
	t.settle();
	t.mtime("d/mid", 2000000000, 5);
	t.mtime("d/big", 2000000000, 7);
	t.mtime("d/sub", 1500000000);
	const std::vector<std::vector<std::string>> sets = {
	    {"d"}, {"-a", "d"}, {"-A", "d"}, {"-r", "d"}, {"-t", "d"},
	    {"-tr", "d"}, {"-S", "d"}, {"-Sr", "d"}, {"-f", "d"},
	    {"-R", "d"}, {"-Rr", "d"}, {"-RA", "d"}, {"-L", "d"},
	    {"-RL", "d"}, {"-P", "d/tosub"}, {"-H", "d/tosub"},
	    {"-L", "d/tosub"}, {"-d", "d", "top", "d/sub"},
	    {"top", "d/sub", "d"}, {"-R", "d/sub", "top"},
	    {"--group-directories-first", "d"},
	    {"--group-directories-first", "-RLr", "d"},
	};
	for (const auto &set : sets) {
		std::vector<std::string> json = {"--json"}, lines = {"-1"};
		json.insert(json.end(), set.begin(), set.end());
		lines.insert(lines.end(), set.begin(), set.end());
		const std::string label = arglabel(set);
		RunResult a = run(json, {}, t.opts());
		RunResult b = run(lines, {}, t.opts());
		if (runbroken(label, a) || runbroken(label, b))
			continue;
		// JSON has a header for every directory it lists; the other
		// formats leave it out when one directory is listed first.
		std::vector<std::string> want = linenames(b.out);
		std::vector<std::string> got = jsonnames(a.out);
		if (!got.empty() && got[0].rfind("dir:", 0) == 0 &&
		    (want.empty() || want[0].rfind("dir:", 0) != 0))
			want.insert(want.begin(), got[0]);
		EXPECT_EQ(got, want) << label;
		EXPECT_EQ(a.err, b.err) << label;
		EXPECT_EQ(a.status, b.status) << label;
	}
}

// Operands that do not exist and directories that cannot be read are
// reported on standard error as in every format; the rest is listed.
TEST(Json, Errors)
{
	REQUIRE_OWNERS();
	LongTree t;
	t.mkdir("d");
	t.file("d/f");
	t.mkdir("d/closed", 0);
	t.settle();
	RETURN_IF_SKIPPED();
	check({"a missing operand",
	       {"--json", "d/f", "nothere"},
	       {},
	       object(t, "d/f", "d/f", "d/f"),
	       "ovik: nothere: No such file or directory\n",
	       1},
	      t.opts());
	RunResult r = run({"--json", "-R", "d"}, {}, t.unprivileged());
	if (!runbroken("unreadable", r)) {
		EXPECT_EQ(r.err, "ovik: d/closed: Permission denied\n");
		EXPECT_EQ(r.status, 1);
		std::vector<std::string> want = {"dir:d", "closed", "f",
						 "dir:d/closed"};
		EXPECT_EQ(jsonnames(r.out), want);
	}
}
