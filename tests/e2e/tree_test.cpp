// --tree and --depth: each directory operand drawn as a tree, its lead in
// UTF-8 and in ASCII, names escaped, coloured and linked as in the other
// formats, numbers and long lines in front of the lead with columns measured
// over the whole tree; messages right after the line of the entry they are
// about, also for directories that cannot be entered; attribute and ACL
// lines under their entries; how far --depth lets --tree, -R and --json
// descend, and that nothing below the limit is opened.

#include "longfixture.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <algorithm>

namespace
{

// The fixture, below "top" of a fresh tree:
//   .hdir/x  .hid  a  b/c/d/deep  b/c/up -> ../..  b/f  e/  esc\033x
//   lnd -> b/c  noread/secret (mode 0)  tab\there  z (0755)  two CJK
//   characters
// Every entry has a time of its own, in days after OLD, so that -t has no
// ties: newest first, top's entries are the CJK name, a, noread, e, z, b,
// tab\there, lnd, esc\033x (then .hid and .hdir); b's are f, c; c's d, up.
const std::string CJK = "\xe6\xbc\xa2\xe5\xad\x97";

void
build(Tree &t)
{
	REQUIRE_NAMES(t, "esc\033x", "tab\there", CJK);
	t.mkdir("top");
	t.mkdir("top/.hdir");
	t.file("top/.hdir/x");
	t.file("top/.hid");
	t.file("top/a");
	t.mkdir("top/b");
	t.mkdir("top/b/c");
	t.mkdir("top/b/c/d");
	// Wider than any other size: the column is measured over the tree.
	t.file("top/b/c/d/deep", 12345);
	t.symlink("../..", "top/b/c/up");
	t.file("top/b/f");
	t.mkdir("top/e");
	t.file("top/esc\033x");
	t.symlink("b/c", "top/lnd");
	t.mkdir("top/noread");
	t.file("top/noread/secret");
	t.file("top/tab\there");
	t.file("top/z", 0, 0755);
	t.file("top/" + CJK);
	const std::pair<std::string, int> days[] = {
	    {"top", 0},
	    {"top/.hdir", 2},
	    {"top/.hdir/x", 0},
	    {"top/.hid", 3},
	    {"top/a", 11},
	    {"top/b", 7},
	    {"top/b/c", 1},
	    {"top/b/c/d", 4},
	    {"top/b/c/d/deep", 1},
	    {"top/b/c/up", 3},
	    {"top/b/f", 2},
	    {"top/e", 9},
	    {"top/esc\033x", 4},
	    {"top/lnd", 5},
	    {"top/noread", 10},
	    {"top/noread/secret", 0},
	    {"top/tab\there", 6},
	    {"top/z", 8},
	    {"top/" + CJK, 12},
	};
	for (const auto &[rel, d] : days)
		t.mtime(rel, OLD + (time_t)d * 86400);
	t.chmod("top/noread", 0);
}

// Expected trees, as they are written on a pipe in the C locale: ASCII
// branches, names raw; a line "ovik: ..." is a message on standard error,
// written right after the line above it. The other looks are made from these
// (see render).
const char PLAIN[] = "top\n"
		     "|-- a\n"
		     "|-- b\n"
		     "|   |-- c\n"
		     "|   |   |-- d\n"
		     "|   |   |   `-- deep\n"
		     "|   |   `-- up\n"
		     "|   `-- f\n"
		     "|-- e\n"
		     "|-- esc\033x\n"
		     "|-- lnd\n"
		     "|-- noread\n"
		     "ovik: top/noread: Permission denied\n"
		     "|-- tab\there\n"
		     "|-- z\n"
		     "`-- \xe6\xbc\xa2\xe5\xad\x97\n";

// -a: "." and ".." in every directory read, the hidden directory entered.
const char ALL[] = "top\n"
		   "|-- .\n"
		   "|-- ..\n"
		   "|-- .hdir\n"
		   "|   |-- .\n"
		   "|   |-- ..\n"
		   "|   `-- x\n"
		   "|-- .hid\n"
		   "|-- a\n"
		   "|-- b\n"
		   "|   |-- .\n"
		   "|   |-- ..\n"
		   "|   |-- c\n"
		   "|   |   |-- .\n"
		   "|   |   |-- ..\n"
		   "|   |   |-- d\n"
		   "|   |   |   |-- .\n"
		   "|   |   |   |-- ..\n"
		   "|   |   |   `-- deep\n"
		   "|   |   `-- up\n"
		   "|   `-- f\n"
		   "|-- e\n"
		   "|   |-- .\n"
		   "|   `-- ..\n"
		   "|-- esc\033x\n"
		   "|-- lnd\n"
		   "|-- noread\n"
		   "ovik: top/noread: Permission denied\n"
		   "|-- tab\there\n"
		   "|-- z\n"
		   "`-- \xe6\xbc\xa2\xe5\xad\x97\n";

// -r: the hidden names, last in this order, are not shown, so "a" is the
// last shown entry; c, last in b, leaves blanks below it.
const char REVERSE[] = "top\n"
		       "|-- \xe6\xbc\xa2\xe5\xad\x97\n"
		       "|-- z\n"
		       "|-- tab\there\n"
		       "|-- noread\n"
		       "ovik: top/noread: Permission denied\n"
		       "|-- lnd\n"
		       "|-- esc\033x\n"
		       "|-- e\n"
		       "|-- b\n"
		       "|   |-- f\n"
		       "|   `-- c\n"
		       "|       |-- up\n"
		       "|       `-- d\n"
		       "|           `-- deep\n"
		       "`-- a\n";

const char BYTIME[] = "top\n"
		      "|-- \xe6\xbc\xa2\xe5\xad\x97\n"
		      "|-- a\n"
		      "|-- noread\n"
		      "ovik: top/noread: Permission denied\n"
		      "|-- e\n"
		      "|-- z\n"
		      "|-- b\n"
		      "|   |-- f\n"
		      "|   `-- c\n"
		      "|       |-- d\n"
		      "|       |   `-- deep\n"
		      "|       `-- up\n"
		      "|-- tab\there\n"
		      "|-- lnd\n"
		      "`-- esc\033x\n";

// Links are not directories here.
const char DIRSFIRST[] = "top\n"
			 "|-- b\n"
			 "|   |-- c\n"
			 "|   |   |-- d\n"
			 "|   |   |   `-- deep\n"
			 "|   |   `-- up\n"
			 "|   `-- f\n"
			 "|-- e\n"
			 "|-- noread\n"
			 "ovik: top/noread: Permission denied\n"
			 "|-- a\n"
			 "|-- esc\033x\n"
			 "|-- lnd\n"
			 "|-- tab\there\n"
			 "|-- z\n"
			 "`-- \xe6\xbc\xa2\xe5\xad\x97\n";

// -L: lnd entered as b/c; both ups lead back to top, an ancestor.
const char FOLLOW[] = "top\n"
		      "|-- a\n"
		      "|-- b\n"
		      "|   |-- c\n"
		      "|   |   |-- d\n"
		      "|   |   |   `-- deep\n"
		      "|   |   `-- up\n"
		      "ovik: up: directory causes a cycle\n"
		      "|   `-- f\n"
		      "|-- e\n"
		      "|-- esc\033x\n"
		      "|-- lnd\n"
		      "|   |-- d\n"
		      "|   |   `-- deep\n"
		      "|   `-- up\n"
		      "ovik: up: directory causes a cycle\n"
		      "|-- noread\n"
		      "ovik: top/noread: Permission denied\n"
		      "|-- tab\there\n"
		      "|-- z\n"
		      "`-- \xe6\xbc\xa2\xe5\xad\x97\n";

// --depth=0: noread is listed, not entered, so not reported.
const char DEPTH0[] = "top\n"
		      "|-- a\n"
		      "|-- b\n"
		      "|-- e\n"
		      "|-- esc\033x\n"
		      "|-- lnd\n"
		      "|-- noread\n"
		      "|-- tab\there\n"
		      "|-- z\n"
		      "`-- \xe6\xbc\xa2\xe5\xad\x97\n";

const char DEPTH1[] = "top\n"
		      "|-- a\n"
		      "|-- b\n"
		      "|   |-- c\n"
		      "|   `-- f\n"
		      "|-- e\n"
		      "|-- esc\033x\n"
		      "|-- lnd\n"
		      "|-- noread\n"
		      "ovik: top/noread: Permission denied\n"
		      "|-- tab\there\n"
		      "|-- z\n"
		      "`-- \xe6\xbc\xa2\xe5\xad\x97\n";

const char DEPTH2[] = "top\n"
		      "|-- a\n"
		      "|-- b\n"
		      "|   |-- c\n"
		      "|   |   |-- d\n"
		      "|   |   `-- up\n"
		      "|   `-- f\n"
		      "|-- e\n"
		      "|-- esc\033x\n"
		      "|-- lnd\n"
		      "|-- noread\n"
		      "ovik: top/noread: Permission denied\n"
		      "|-- tab\there\n"
		      "|-- z\n"
		      "`-- \xe6\xbc\xa2\xe5\xad\x97\n";

// -L --depth=1: lnd is entered, its up (and b's c) are not, so no cycle is
// met.
const char FOLLOW1[] = "top\n"
		       "|-- a\n"
		       "|-- b\n"
		       "|   |-- c\n"
		       "|   `-- f\n"
		       "|-- e\n"
		       "|-- esc\033x\n"
		       "|-- lnd\n"
		       "|   |-- d\n"
		       "|   `-- up\n"
		       "|-- noread\n"
		       "ovik: top/noread: Permission denied\n"
		       "|-- tab\there\n"
		       "|-- z\n"
		       "`-- \xe6\xbc\xa2\xe5\xad\x97\n";

// -L --depth=2: lnd's up, at level 2, is a cycle; b/c's, at level 3, is past
// the limit.
const char FOLLOW2[] = "top\n"
		       "|-- a\n"
		       "|-- b\n"
		       "|   |-- c\n"
		       "|   |   |-- d\n"
		       "|   |   `-- up\n"
		       "|   `-- f\n"
		       "|-- e\n"
		       "|-- esc\033x\n"
		       "|-- lnd\n"
		       "|   |-- d\n"
		       "|   |   `-- deep\n"
		       "|   `-- up\n"
		       "ovik: up: directory causes a cycle\n"
		       "|-- noread\n"
		       "ovik: top/noread: Permission denied\n"
		       "|-- tab\there\n"
		       "|-- z\n"
		       "`-- \xe6\xbc\xa2\xe5\xad\x97\n";

// Operands top/b/c, top/a and top/e: the file first, then each tree after
// a blank line.
const char OPERANDS[] = "top/a\n"
			"\n"
			"top/b/c\n"
			"|-- d\n"
			"|   `-- deep\n"
			"`-- up\n"
			"\n"
			"top/e\n";

// What the superuser sees: hidden names (and the hidden directory
// entered), and inside noread.
const char ASROOT[] = "top\n"
		      "|-- .hdir\n"
		      "|   `-- x\n"
		      "|-- .hid\n"
		      "|-- a\n"
		      "|-- b\n"
		      "|   |-- c\n"
		      "|   |   |-- d\n"
		      "|   |   |   `-- deep\n"
		      "|   |   `-- up\n"
		      "|   `-- f\n"
		      "|-- e\n"
		      "|-- esc\033x\n"
		      "|-- lnd\n"
		      "|-- noread\n"
		      "|   `-- secret\n"
		      "|-- tab\there\n"
		      "|-- z\n"
		      "`-- \xe6\xbc\xa2\xe5\xad\x97\n";

const char ASROOT_I[] = "top\n"
			"|-- a\n"
			"|-- b\n"
			"|   |-- c\n"
			"|   |   |-- d\n"
			"|   |   |   `-- deep\n"
			"|   |   `-- up\n"
			"|   `-- f\n"
			"|-- e\n"
			"|-- esc\033x\n"
			"|-- lnd\n"
			"|-- noread\n"
			"|   `-- secret\n"
			"|-- tab\there\n"
			"|-- z\n"
			"`-- \xe6\xbc\xa2\xe5\xad\x97\n";

// How the lines of a tree look besides their shape.
struct Look {
	bool qmark = false;    // non-printable bytes as '?' (-q, a terminal)
	bool classify = false; // -F
	bool colour = false;   // --color=always with TERM=xterm-256color
	bool link = false;     // --hyperlink=always
	bool follow = false;   // -L: the status of what a link leads to
	bool inode = false;    // -i
	bool blocks = false;   // -s
	bool longf = false;    // -l
};

// One line of a tree: an entry at its level (0: an operand), a message, or
// the blank line between operands.
struct Line {
	enum { ENTRY, MESSAGE, BLANK } kind;
	std::string lead; // the branches before the name, in ASCII
	std::string name; // as the line shows it; the message's text
	std::string rel;  // the entry's path in the fixture
};

std::vector<Line>
parse(const std::string &shape)
{
	static const char *const pieces[] = {"|   ", "    ", "|-- ", "`-- "};
	std::vector<Line> lines;
	std::vector<std::string> dirs; // rel of the entry last seen at a level
	size_t at = 0, end;

	while ((end = shape.find('\n', at)) != std::string::npos) {
		std::string l = shape.substr(at, end - at);
		at = end + 1;
		if (l.empty()) {
			lines.push_back({Line::BLANK, "", "", ""});
			continue;
		}
		if (l.starts_with("ovik: ")) {
			lines.push_back({Line::MESSAGE, "", l, ""});
			continue;
		}
		int level = 0;
		size_t i = 0;
		for (bool more = true; more;) {
			more = false;
			for (const char *p : pieces)
				if (l.compare(i, 4, p) == 0) {
					i += 4;
					level++;
					more = true;
					break;
				}
		}
		std::string name = l.substr(i);
		std::string rel =
		    level == 0 ? name : dirs[(size_t)level - 1] + "/" + name;
		dirs.resize((size_t)level);
		dirs.push_back(rel);
		lines.push_back({Line::ENTRY, l.substr(0, i), name, rel});
	}
	return lines;
}

// A lead's pieces as a UTF-8 locale draws them.
std::string
inutf8(const std::string &lead)
{
	std::string out;

	for (size_t i = 0; i + 4 <= lead.size(); i += 4) {
		std::string p = lead.substr(i, 4);
		out += p == "|-- "   ? "├── "
		       : p == "`-- " ? "└── "
		       : p == "|   " ? "│   "
				     : p;
	}
	return out;
}

std::string
shown(const std::string &name, const Look &look, bool utf8)
{
	if (!look.qmark)
		return name;
	std::string s;
	for (unsigned char c : name)
		s += c < 0x20 || c == 0x7f || (c >= 0x80 && !utf8) ? '?'
								   : (char)c;
	return s;
}

std::string
modetext(mode_t m)
{
	std::string s = S_ISDIR(m) ? "d" : S_ISLNK(m) ? "l" : "-";
	const char *rwx = "rwxrwxrwx";

	for (int i = 0; i < 9; i++)
		s += (m & (0400 >> i)) ? rwx[i] : '-';
	return s;
}

size_t
digits(unsigned long long n)
{
	return std::to_string(n).size();
}

// What a run must print: stdout, stderr, both on one pipe, and the status.
struct Expected {
	std::string out, err, merged;
	int status;
};

// The shape with the look: the lead in UTF-8 where asked, each name as the
// look shows it from the entry's status, read here; columns as wide as the
// widest over all lines. Messages come on their own, and where the lines
// wait for the whole tree (-i, -s, -l), all before them.
Expected
render(const Tree &t, const std::string &shape, const Look &look, bool utf8)
{
	const std::vector<Line> lines = parse(shape);
	std::vector<struct stat> st(lines.size());
	size_t wino = 0, wblk = 0, wlinks = 0, wsize = 0;
	std::vector<std::string> owners, groups;
	const std::string R = realdir(t), H = urihost();

	for (size_t i = 0; i < lines.size(); i++) {
		if (lines[i].kind != Line::ENTRY)
			continue;
		const std::string p = t.path(lines[i].rel);
		if ((look.follow ? stat(p.c_str(), &st[i])
				 : lstat(p.c_str(), &st[i])) != 0)
			ADD_FAILURE() << "no status for " << visible(p);
		wino = std::max(wino, digits(st[i].st_ino));
		wblk =
		    std::max(wblk, digits((unsigned long long)st[i].st_blocks));
		wlinks = std::max(wlinks, digits(st[i].st_nlink));
		wsize =
		    std::max(wsize, digits((unsigned long long)st[i].st_size));
		owners.push_back(username(st[i].st_uid));
		groups.push_back(groupname(st[i].st_gid));
	}
	owners = namecolumn(owners);
	groups = namecolumn(groups);

	Expected e{"", "", "", 0};
	size_t n = 0;
	const bool kept = look.inode || look.blocks || look.longf;
	for (size_t i = 0; i < lines.size(); i++) {
		const Line &l = lines[i];
		if (l.kind == Line::MESSAGE) {
			e.err += l.name + "\n";
			if (!kept)
				e.merged += l.name + "\n";
			e.status = 1;
			continue;
		}
		if (l.kind == Line::BLANK) {
			e.out += "\n";
			e.merged += "\n";
			continue;
		}
		const mode_t m = st[i].st_mode;
		std::string s;
		if (look.inode)
			s += num((long long)st[i].st_ino, (int)wino) + " ";
		// In 512-byte units, as in an empty environment.
		if (look.blocks)
			s += num((long long)st[i].st_blocks, (int)wblk) + " ";
		if (look.longf)
			s += modetext(m) + "  " +
			     num((long long)st[i].st_nlink, (int)wlinks) + " " +
			     owners[n] + groups[n] +
			     num((long long)st[i].st_size, (int)wsize) + " " +
			     utc("%b %e  %Y", st[i].st_mtime) + " ";
		n++;
		s += utf8 ? inutf8(l.lead) : l.lead;
		std::string name = shown(l.name, look, utf8);
		if (look.colour) {
			const char *start = S_ISDIR(m)	 ? "\033[34m"
					    : S_ISLNK(m) ? "\033[35m"
					    : (m & 0111) ? "\033[31m"
							 : nullptr;
			if (start != nullptr)
				name = start + name + "\033[39;49m\033[0m";
		}
		if (look.link)
			name = "\033]8;;file://" + H +
			       uriencode(R + "/" + l.rel, true) + "\033\\" +
			       name + "\033]8;;\033\\";
		s += name;
		if (look.classify)
			s += S_ISDIR(m)	  ? "/"
			     : S_ISLNK(m) ? "@"
			     : (m & 0111) ? "*"
					  : "";
		if (look.longf && S_ISLNK(m)) {
			char target[PATH_MAX];
			ssize_t len = readlink(t.path(l.rel).c_str(), target,
					       sizeof target);
			s += " -> " +
			     shown(
				 std::string(target, len > 0 ? (size_t)len : 0),
				 look, utf8);
		}
		s += "\n";
		e.out += s;
		e.merged += s;
	}
	if (kept)
		e.merged = e.err + e.merged;
	return e;
}

} // namespace

// One tree for each option that changes what its lines show or which
// entries there are, in the C locale and a UTF-8 one; each compared on two
// pipes and on one, where every message must follow its entry's line (or,
// where the lines wait for the whole tree, come before all of them).
TEST(TreeView, Drawing)
{
	Tree t;
	build(t);
	RETURN_IF_SKIPPED();
	const std::string XT = "TERM=xterm-256color";
	const struct {
		const char *label;
		std::vector<std::string> args;
		const char *shape;
		Look look;
		std::vector<std::string> env = {};
		std::vector<std::string> operands = {"top"};
	} rows[] = {
	    {"plain", {}, PLAIN, {}},
	    {"-a", {"-a"}, ALL, {}},
	    {"-r", {"-r"}, REVERSE, {}},
	    {"-t", {"-t"}, BYTIME, {}},
	    {"directories first", {"--group-directories-first"}, DIRSFIRST, {}},
	    {"-F: the root line too", {"-F"}, PLAIN, {.classify = true}},
	    {"-q", {"-q"}, PLAIN, {.qmark = true}},
	    {"-L", {"-L"}, FOLLOW, {.follow = true}},
	    {"-L -F: what the links lead to",
	     {"-L", "-F"},
	     FOLLOW,
	     {.classify = true, .follow = true}},
	    {"colour, the lead outside it",
	     {"--color=always", "-F"},
	     PLAIN,
	     {.classify = true, .colour = true},
	     {XT}},
	    {"hyperlinks: the root's the operand's, back in the parent too",
	     {"--hyperlink=always"},
	     PLAIN,
	     {.link = true}},
	    {"hyperlinks through a followed link, with colour",
	     {"--hyperlink=always", "--color=always", "-F", "-L"},
	     FOLLOW,
	     {.classify = true, .colour = true, .link = true, .follow = true},
	     {XT}},
	    {"-i", {"-i"}, PLAIN, {.inode = true}},
	    {"-s: no total line", {"-s"}, PLAIN, {.blocks = true}},
	    {"-l", {"-l"}, PLAIN, {.longf = true}},
	    {"-l: hyperlinks in the kept lines",
	     {"-lF", "--hyperlink=always"},
	     PLAIN,
	     {.classify = true, .link = true, .longf = true}},
	    {"-lis",
	     {"-lis"},
	     PLAIN,
	     {.inode = true, .blocks = true, .longf = true}},
	    {"-m has no effect", {"-m"}, PLAIN, {}},
	    {"-x has no effect", {"-x"}, PLAIN, {}},
	    {"operands", {}, OPERANDS, {}, {}, {"top/b/c", "top/a", "top/e"}},
	    {"operands -l: one set of columns",
	     {"-l"},
	     OPERANDS,
	     {.longf = true},
	     {},
	     {"top/b/c", "top/a", "top/e"}},
	    {"-i with hyperlinks on operands",
	     {"-i", "--hyperlink=always"},
	     OPERANDS,
	     {.link = true, .inode = true},
	     {},
	     {"top/b/c", "top/a", "top/e"}},
	    {"--depth=0", {"--depth=0"}, DEPTH0, {}},
	    {"--depth=1", {"--depth=1"}, DEPTH1, {}},
	    {"--depth 2", {"--depth", "2"}, DEPTH2, {}},
	    {"--depth=3: the whole tree", {"--depth=3"}, PLAIN, {}},
	    {"--depth=4: beyond it", {"--depth=4"}, PLAIN, {}},
	    {"--depth=1 -l", {"--depth=1", "-l"}, DEPTH1, {.longf = true}},
	    {"-L --depth=1", {"-L", "--depth=1"}, FOLLOW1, {.follow = true}},
	    {"-L --depth=2", {"-L", "--depth=2"}, FOLLOW2, {.follow = true}},
	};
	for (const char *locale : {"C", "C.UTF-8"}) {
		const bool utf8 = std::string(locale) != "C";
		for (const auto &row : rows) {
			std::vector<std::string> args = {"--tree"};
			args.insert(args.end(), row.args.begin(),
				    row.args.end());
			args.insert(args.end(), row.operands.begin(),
				    row.operands.end());
			std::vector<std::string> env = row.env;
			env.push_back(std::string("LC_ALL=") + locale);
			const std::string label = std::string(row.label) +
						  " [" + arglabel(args) + "] " +
						  locale;
			const Expected e = render(t, row.shape, row.look, utf8);
			RunOptions apart = t.unprivileged();
			checkresult(label, run(args, env, apart), e.out, e.err,
				    e.status);
			RunOptions one = apart;
			one.merge_stderr = true;
			checkresult(label + ", one pipe", run(args, env, one),
				    e.merged, "", e.status);
		}
		// A terminal escapes the names, and its columns change
		// nothing.
		RunOptions pty = t.unprivileged();
		pty.pty = true;
		const Expected e = render(t, PLAIN, {.qmark = true}, utf8);
		checkresult(std::string("a terminal ") + locale,
			    run({"--tree", "top"},
				{std::string("LC_ALL=") + locale}, pty),
			    e.out, e.err, e.status);
	}
}

// The superuser sees hidden names unless -I, and reads noread.
TEST(TreeView, Superuser)
{
	REQUIRE_ROOT("the superuser's default");
	Tree t;
	build(t);
	RETURN_IF_SKIPPED();
	for (const auto &[args, shape] :
	     {std::pair<std::vector<std::string>, const char *>{
		  {"--tree", "top"}, ASROOT},
	      {{"--tree", "-I", "top"}, ASROOT_I}}) {
		const Expected e = render(t, shape, {}, false);
		checkresult(arglabel(args), run(args, {}, t.opts()), e.out,
			    e.err, e.status);
	}
}

// Where no tree is drawn: -d lists the operands as themselves, and JSON
// refuses it.
TEST(TreeView, NoTree)
{
	Tree t;
	build(t);
	RETURN_IF_SKIPPED();
	const std::string refused =
	    "ovik: --tree cannot be combined with --json\n";
	const Case cases[] = {
	    {"-d", {"--tree", "-d", "top/b", "top"}, {}, "top\ntop/b\n", "", 0},
	    {"--tree --json", {"--tree", "--json", "top"}, {}, "", refused, 2},
	    {"--json --tree", {"--json", "--tree", "top"}, {}, "", refused, 2},
	};
	for (const Case &c : cases) {
		check(c, t.unprivileged());
		RunOptions pty = t.unprivileged();
		pty.pty = true;
		check(c, pty);
	}
	// -d -l: the long lines of the operands, as without --tree.
	RunResult plain =
	    run({"-ld", "top/b", "top", "top/a"}, {}, t.unprivileged());
	ASSERT_FALSE(runbroken("-ld", plain));
	EXPECT_EQ(3, std::count(plain.out.begin(), plain.out.end(), '\n'));
	checkresult("--tree -ld",
		    run({"--tree", "-ld", "top/b", "top", "top/a"}, {},
			t.unprivileged()),
		    plain.out, plain.err, plain.status);
}

// -R stops at the limit as the tree does; without -R or --tree the limit
// changes nothing.
TEST(TreeView, DepthRecursive)
{
	Tree t;
	build(t);
	RETURN_IF_SKIPPED();
	const std::string top =
	    "a\nb\ne\nesc\033x\nlnd\nnoread\ntab\there\nz\n" + CJK + "\n";
	const std::string b = "\ntop/b:\nc\nf\n", c = "\ntop/b/c:\nd\nup\n",
			  d = "\ntop/b/c/d:\ndeep\n",
			  rest = "\ntop/e:\n\ntop/noread:\n";
	const std::string denied = "ovik: top/noread: Permission denied\n";
	const Case cases[] = {
	    {"--depth=0", {"-R", "--depth=0", "top"}, {}, top, "", 0},
	    {"--depth=1",
	     {"-R", "--depth=1", "top"},
	     {},
	     top + b + rest,
	     denied,
	     1},
	    {"--depth 2",
	     {"-R", "--depth", "2", "top"},
	     {},
	     top + b + c + rest,
	     denied,
	     1},
	    {"--depth=3: the whole tree",
	     {"-R", "--depth=3", "top"},
	     {},
	     top + b + c + d + rest,
	     denied,
	     1},
	    {"--depth=4: beyond it",
	     {"-R", "--depth=4", "top"},
	     {},
	     top + b + c + d + rest,
	     denied,
	     1},
	    {"no limit", {"-R", "top"}, {}, top + b + c + d + rest, denied, 1},
	    {"without -R", {"--depth=1", "top"}, {}, top, "", 0},
	    {"-L --depth=1: no cycle past the limit",
	     {"-R", "-L", "--depth=1", "top"},
	     {},
	     top + b + "\ntop/e:\n\ntop/lnd:\nd\nup\n\ntop/noread:\n",
	     denied,
	     1},
	};
	for (const Case &k : cases)
		check(k, t.unprivileged());
}

// --json -R --depth=N: the objects of the directories deeper than N and of
// their entries are absent, the others are those of the whole listing.
TEST(TreeView, DepthJson)
{
	Tree t;
	build(t);
	RETURN_IF_SKIPPED();
	const RunOptions o = t.unprivileged();
	// The first run sets the access times that reading sets; on a file
	// system mounted with relatime the later ones change them no more.
	RunResult whole = run({"--json", "-R", "top"}, {}, o);
	ASSERT_FALSE(runbroken("warming", whole));
	whole = run({"--json", "-R", "top"}, {}, o);
	ASSERT_FALSE(runbroken("--json -R", whole));

	auto level = [](const std::string &path) {
		return std::count(path.begin(), path.end(), '/');
	};
	const std::string head = "{\"directory\":\"", entry = "{\"path\":\"";
	for (int depth = 0; depth <= 2; depth++) {
		std::string want;
		size_t at = 0, end;
		while ((end = whole.out.find('\n', at)) != std::string::npos) {
			std::string line = whole.out.substr(at, end + 1 - at);
			at = end + 1;
			const bool header = line.starts_with(head);
			const std::string &key = header ? head : entry;
			ASSERT_TRUE(line.starts_with(key)) << visible(line);
			std::string path =
			    line.substr(key.size(), line.find('"', key.size()) -
							key.size());
			// A directory deeper than the limit is not read: its
			// header and its entries are left out.
			if (level(path) <= depth + (header ? 0 : 1))
				want += line;
		}
		ASSERT_NE(want, whole.out) << "nothing below depth " << depth;
		const std::string arg = "--depth=" + std::to_string(depth);
		checkresult("--json -R " + arg,
			    run({"--json", "-R", arg, "top"}, {}, o), want,
			    depth > 0 ? "ovik: top/noread: Permission denied\n"
				      : "",
			    depth > 0 ? 1 : 0);
	}
}

// From the log of a run with every call delayed: how many calls were
// delayed, and how many of them the main thread made.
static long
delayedcalls(const std::string &log)
{
	size_t at = log.rfind("delayed ");
	return at == std::string::npos ? -1 : atol(log.c_str() + at + 8);
}

static long
maincalls(const std::string &log)
{
	long n = 0;

	for (size_t at = log.find("main "); at != std::string::npos;
	     at = log.find("main ", at + 1)) {
		size_t space = log.find(' ', at + 5);
		n += atol(log.c_str() + space + 1);
	}
	return n;
}

// Below the limit nothing is opened, not even read ahead. The fixture is
// wide enough that, with every call delayed by the shim, the walker judges
// the file system slow and reads ahead on its threads; the shim fails every
// open (or read) of a directory named "in", one level too deep, and logs it.
// One level deeper they are entered, and the log shows it, so the check can
// fail.
TEST(TreeView, DepthOpensNothingBelow)
{
	REQUIRE_FAULTSHIM();
	Tree t;
	t.mkdir("w");
	std::string tree = "w\n";
	for (int i = 0; i < 16; i++) {
		const std::string d =
		    (i < 10 ? "d0" : "d1") + std::to_string(i % 10);
		t.mkdir("w/" + d);
		t.mkdir("w/" + d + "/in");
		t.file("w/" + d + "/in/x");
		tree += (i < 15 ? "|-- " : "`-- ") + d + "\n" +
			(i < 15 ? "|   " : "    ") + "`-- in\n";
	}
	t.file("shim.log", 0, 0666); // written by uid 65534 too
	RETURN_IF_SKIPPED();
	const std::string log = t.path("shim.log");
	auto logged = [&](const std::string &line) {
		std::string text = "\n" + slurp(log);
		return text.find("\n" + line + "\n") != std::string::npos;
	};
	std::string names, headers;
	for (int i = 0; i < 16; i++) {
		const std::string d =
		    (i < 10 ? "d0" : "d1") + std::to_string(i % 10);
		names += d + "\n";
		headers += "\nw/" + d + ":\nin\n";
	}
	for (const char *call : {"openat", "getdents64"}) {
		std::vector<std::string> env = shimenvironment(log);
		env.insert(env.end(), {std::string("FAULTSHIM_CALL=") + call,
				       "FAULTSHIM_NAME=in", "FAULTSHIM_TIMES=0",
				       "FAULTSHIM_DELAY_US=200"});
		const std::string what = std::string(call) + " in";
		for (const auto &[mode, out] :
		     {std::pair<std::string, std::string>{"--tree", tree},
		      {"-R", names + headers},
		      {"--json", ""}}) {
			std::vector<std::string> args = {mode, "--depth=1",
							 "w"};
			if (mode == "--json")
				args.insert(args.begin(), "-R");
			const std::string label = arglabel(args) + ", " + what;
			FIXTURE_CALL(truncate(log.c_str(), 0), "shim.log");
			RunResult r = run(args, env, t.unprivileged());
			EXPECT_FALSE(logged(what))
			    << label << ": " << slurp(log);
			// The walker read ahead: not every call delayed was
			// the main thread's.
			EXPECT_LT(maincalls(slurp(log)),
				  delayedcalls(slurp(log)))
			    << label << ": " << slurp(log);
			if (mode != "--json") {
				checkresult(label, r, out, "", 0);
			} else if (!runbroken(label, r)) {
				EXPECT_EQ(0, r.status)
				    << label << ": " << r.err;
			}

			args[args.size() - 2] = "--depth=2";
			FIXTURE_CALL(truncate(log.c_str(), 0), "shim.log");
			r = run(args, env, t.unprivileged());
			(void)runbroken(arglabel(args), r);
			EXPECT_TRUE(logged(what)) << arglabel(args) << ", "
						  << what << ": " << slurp(log);
		}
	}
}

// The long format's variants, and the attribute and ACL lines of -@ and -e
// under their entry's line, without a lead. The entries listed as operands
// of -d make one batch, measured as the tree is: the same lines, with each
// path in place of lead and name.
TEST(TreeView, LongVariants)
{
	LongTree t;
	REQUIRE_FS(t, "user", "acl");
	t.mkdir("x");
	t.file("x/f");
	t.xattr("x/f", "user.k", "value");
	t.mkdir("x/s");
	t.file("x/s/g");
	t.xattr("x/s/g", "user.a", "1");
	t.acl("x/s/g", false,
	      {{TAG_USER_OBJ, PERM_R | PERM_W, NOID},
	       {TAG_USER, PERM_R, 65534},
	       {TAG_GROUP_OBJ, PERM_R, NOID},
	       {TAG_MASK, PERM_R, NOID},
	       {TAG_OTHER, PERM_R, NOID}});
	t.file("x/z");
	t.settle();
	RETURN_IF_SKIPPED();
	const std::pair<std::string, std::string> leads[] = {
	    {"x", "x"},
	    {"x/f", "|-- f"},
	    {"x/s", "|-- s"},
	    {"x/s/g", "|   `-- g"},
	    {"x/z", "`-- z"}};

	const std::vector<std::vector<std::string>> variants = {
	    {"-l@e"},
	    {"-l@"},
	    {"-le"},
	    {"-lg"},
	    {"-lo"},
	    {"-ln"},
	    {"-lh"},
	    {"-lT"},
	    {"-l,"},
	    {"-lO"},
	    {"-lis"},
	    {"-is"},
	    {"-l", "-D", "%s"},
	};
	for (const std::vector<std::string> &opts : variants) {
		const std::string label = arglabel(opts);
		std::vector<std::string> args = {"-d"};
		args.insert(args.end(), opts.begin(), opts.end());
		args.insert(args.end(), {"x", "x/f", "x/s", "x/s/g", "x/z"});
		RunResult d = run(args, {}, t.opts());
		if (runbroken(label, d))
			continue;
		std::string want, line;
		int replaced = 0;
		for (char ch : d.out) {
			line += ch;
			if (ch != '\n')
				continue;
			for (const auto &[path, tail] : leads) {
				const std::string end = " " + path + "\n";
				if (line.size() > end.size() &&
				    line[0] != '\t' && line.ends_with(end)) {
					line = line.substr(0, line.size() -
								  end.size()) +
					       " " + tail + "\n";
					replaced++;
					break;
				}
			}
			want += line;
			line.clear();
		}
		ASSERT_EQ(5, replaced) << label << ": " << visible(d.out);
		// Under the entries, lines of their own.
		EXPECT_EQ(label.find('@') != std::string::npos,
			  want.find("\n\tuser.k\t") != std::string::npos)
		    << visible(want);
		EXPECT_EQ(label.find('e') != std::string::npos,
			  want.find("\n 1: user:") != std::string::npos)
		    << visible(want);
		args = {"--tree"};
		args.insert(args.end(), opts.begin(), opts.end());
		args.push_back("x");
		checkresult(arglabel(args), run(args, {}, t.opts()), want, "",
			    0);
	}
}

// A directory that cannot be entered though its parent was read: in a
// directory that can be read but not searched, or gone by the time the walk
// comes to it. Its parent's listing has it, so the tree has its line, and
// the message follows it.
TEST(TreeView, DirectoryThatCannotBeEntered)
{
	Tree t;
	t.mkdir("ns");
	t.mkdir("ns/sub");
	t.file("ns/x");
	t.chmod("ns", 0644);
	RETURN_IF_SKIPPED();
	RunOptions apart = t.unprivileged(), one = apart;
	one.merge_stderr = true;
	const std::string denied = "ovik: ns/sub: Permission denied\n";
	if (t.typesknown("ns")) {
		checkresult("--tree ns", run({"--tree", "ns"}, {}, apart),
			    "ns\n|-- sub\n`-- x\n", denied, 1);
		checkresult("--tree ns, one pipe",
			    run({"--tree", "ns"}, {}, one),
			    "ns\n|-- sub\n" + denied + "`-- x\n", "", 1);
	} else {
		// Without entry types every child must be asked, and each
		// answer is a refusal: nothing to list but the root.
		checkresult("--tree ns, no entry types",
			    run({"--tree", "ns"}, {}, apart), "ns\n",
			    "ovik: sub: Permission denied\n"
			    "ovik: x: Permission denied\n",
			    1);
	}

	// The dir shim removes the empty directory as its parent is read;
	// known as a directory from its entry's type, it is listed.
	const char *shim = getenv("OVIK_DIRSHIM");
	ASSERT_NE(nullptr, shim) << "OVIK_DIRSHIM is not set (ctest sets it)";
	const char *asan = getenv("ASAN_OPTIONS");
	t.mkdir("d");
	t.file("d/a");
	t.mkdir("d/sub");
	if (!t.typesknown("d"))
		GTEST_SKIP() << "the file system gives no entry types";
	const std::vector<std::string> env = {
	    std::string("LD_PRELOAD=") + shim, "DIRSHIM_VANISH=sub",
	    std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
		":verify_asan_link_order=0"};
	checkresult("--tree d, sub gone", run({"--tree", "d"}, env, t.opts()),
		    "d\n|-- a\n`-- sub\n",
		    "ovik: d/sub: No such file or directory\n", 1);
}
