// What the long format says about a file beyond its status: the file-flags
// column (-O), the '@' and '+' markers, the extended-attribute lines (-@)
// and the access-control-list lines (-e), with the ACLs and attributes
// written by the test itself, and the same seen by an unprivileged user.

#include "longfixture.h"

#include <linux/fs.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

static const std::vector<std::string> LEGACY = {"OVIK_LEGACY=1"};

// An empty regular file's line, with its marker and flags text.
static std::string
flagline(const char *marker, const std::string &flags, const char *name)
{
	return std::string("-rw-r--r--") + marker + " 1 root  root  " + flags +
	       "0 Feb  3  2001 " + name + "\n";
}

// Immutable and append-only files, set through FS_IOC_SETFLAGS; "-" stands
// for no flags and the column is as wide as the longest text.
TEST(LongAttrs, FlagsColumn)
{
	REQUIRE_OWNERS();
	LongTree t;
	t.mkdir("f");
	t.file("f/app");
	t.file("f/both");
	t.file("f/imm");
	t.file("f/nod");
	t.file("f/plain");
	t.settle();
	if (!t.fsflags("f/imm", FS_IMMUTABLE_FL) ||
	    !t.fsflags("f/app", FS_APPEND_FL) ||
	    !t.fsflags("f/nod", FS_NODUMP_FL) ||
	    !t.fsflags("f/both", FS_IMMUTABLE_FL | FS_NODUMP_FL))
		GTEST_SKIP() << "FS_IOC_SETFLAGS refused on " << t.dir
			     << ": this file system has no immutable or "
				"append-only attribute";

	const std::string flags =
	    t.total({"f/app", "f/both", "f/imm", "f/nod", "f/plain"}) +
	    flagline(" ", "sappnd      ", "app") +
	    flagline(" ", "schg,nodump ", "both") +
	    flagline(" ", "schg        ", "imm") +
	    flagline(" ", "nodump      ", "nod") +
	    flagline(" ", "-           ", "plain");
	const Case cases[] = {
	    {"-O", {"-lO", "f"}, {}, flags, "", 0},
	    {"-o is -O outside conformance mode",
	     {"-lo", "f"},
	     LEGACY,
	     flags,
	     "",
	     0},
	    {"no flags: -",
	     {"-lO", "f/plain"},
	     {},
	     flagline(" ", "- ", "f/plain"),
	     "",
	     0},
	    {"without -O no column",
	     {"-l", "f/imm"},
	     {},
	     flagline(" ", "", "f/imm"),
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// Markers and attribute lines. ACL names and security labels are not
// attributes; trusted.* names are listed for the superuser only; a link's
// own attributes count, never its target's.
TEST(LongAttrs, AttributesAndMarkers)
{
	REQUIRE_OWNERS();
	LongTree t;
	REQUIRE_FS(t, "user", "trusted", "security", "acl");
	t.mkdir("x");
	t.file("x/acl");
	t.acl("x/acl", false,
	      {{TAG_USER_OBJ, PERM_R | PERM_W, NOID},
	       {TAG_USER, PERM_R, 4242},
	       {TAG_GROUP_OBJ, PERM_R, NOID},
	       {TAG_MASK, PERM_R, NOID},
	       {TAG_OTHER, PERM_R, NOID}});
	t.file("x/both");
	t.xattr("x/both", "user.x", "1");
	t.acl("x/both", false,
	      {{TAG_USER_OBJ, PERM_R | PERM_W, NOID},
	       {TAG_GROUP_OBJ, PERM_R, NOID},
	       {TAG_GROUP, PERM_R, 4343},
	       {TAG_MASK, PERM_R, NOID},
	       {TAG_OTHER, PERM_R, NOID}});
	t.symlink("one", "x/link");
	t.file("x/one");
	t.xattr("x/one", "user.comment", "hello");
	t.file("x/plain");
	t.file("x/sel");
	t.xattr("x/sel", "security.selinux", "system_u:object_r:tmp_t:s0");
	t.symlink("plain", "x/tlink");
	t.xattr("x/tlink", "trusted.l", "on the link");
	t.file("x/trust");
	t.xattr("x/trust", "trusted.t", "abc");
	// Enough for ext4 to put some names in a block of their own, which
	// lists them in another order than they were made.
	const std::pair<std::string, std::string> twoattrs[] = {
	    {"user.b", "twelve bytes"},
	    {"user.a", ""},
	    {"user.long" + std::string(40, 'c'), std::string(30, 'v')},
	    {"user.longer" + std::string(60, 'd'), std::string(300, 'w')},
	    {"user.e", std::string(100, 'x')},
	};
	t.file("x/two");
	for (const auto &a : twoattrs)
		t.xattr("x/two", a.first, a.second);
	t.settle();

	// The kernel decides the order of the names.
	std::string two;
	for (const std::string &n : t.xattrnames("x/two"))
		for (const auto &a : twoattrs)
			if (a.first == n)
				two += "\t" + n + "\t" +
				       std::to_string(a.second.size()) + " \n";
	ASSERT_EQ(std::size(twoattrs), t.xattrnames("x/two").size());

	const std::string acl =
	    "-rw-r--r--+ 1 root  root  0 Feb  3  2001 acl\n";
	const std::string both =
	    "-rw-r--r--@ 1 root  root  0 Feb  3  2001 both\n";
	const std::string link =
	    "lrwxrwxrwx  1 root  root  3 Feb  3  2001 link -> one\n";
	const std::string one =
	    "-rw-r--r--@ 1 root  root  0 Feb  3  2001 one\n";
	const std::string plain =
	    "-rw-r--r--  1 root  root  0 Feb  3  2001 plain\n";
	const std::string sel =
	    "-rw-r--r--  1 root  root  0 Feb  3  2001 sel\n";
	const std::string tlink =
	    "lrwxrwxrwx@ 1 root  root  5 Feb  3  2001 tlink -> plain\n";
	const std::string tlinku =
	    "lrwxrwxrwx  1 root  root  5 Feb  3  2001 tlink -> plain\n";
	const std::string trust =
	    "-rw-r--r--@ 1 root  root  0 Feb  3  2001 trust\n";
	const std::string trustu =
	    "-rw-r--r--  1 root  root  0 Feb  3  2001 trust\n";
	const std::string twol =
	    "-rw-r--r--@ 1 root  root  0 Feb  3  2001 two\n";
	// 4242 and 4343 have no names on the usual systems.
	const std::string aclines =
	    " 1: user:" + username(4242) + " allow read\n";
	const std::string bothacl =
	    " 2: group:" + groupname(4343) + " allow read\n";
	// Attributes may take a block of their own, as the file system likes.
	const std::string sum =
	    t.total({"x/acl", "x/both", "x/link", "x/one", "x/plain", "x/sel",
		     "x/tlink", "x/trust", "x/two"});
	// Under -L each link counts as its target.
	const std::string followed =
	    t.total({"x/acl", "x/both", "x/one", "x/one", "x/plain", "x/sel",
		     "x/plain", "x/trust", "x/two"});

	const Case cases[] = {
	    {"markers",
	     {"-l", "x"},
	     {},
	     sum + acl + both + link + one + plain + sel + tlink + trust + twol,
	     "",
	     0},
	    {"-@ lines",
	     {"-l@", "x"},
	     {},
	     sum + acl + both + "\tuser.x\t1 \n" + link + one +
		 "\tuser.comment\t5 \n" + plain + sel + tlink +
		 "\ttrusted.l\t11 \n" + trust + "\ttrusted.t\t3 \n" + twol +
		 two,
	     "",
	     0},
	    {"-e lines",
	     {"-le", "x"},
	     {},
	     sum + acl + aclines + both + bothacl + link + one + plain + sel +
		 tlink + trust + twol,
	     "",
	     0},
	    {"-@ and -e: attributes first",
	     {"-l@e", "x/both"},
	     {},
	     "-rw-r--r--@ 1 root  root  0 Feb  3  2001 x/both\n"
	     "\tuser.x\t1 \n" +
		 bothacl,
	     "",
	     0},
	    {"-@ with -h",
	     {"-l@h", "x/one"},
	     {},
	     "-rw-r--r--@ 1 root  root     0B Feb  3  2001 x/one\n"
	     "\tuser.comment\t   5B \n",
	     "",
	     0},
	    {"-@ without the long format prints names only",
	     {"-@", "x/one"},
	     {},
	     "x/one\n",
	     "",
	     0},
	    {"a link operand: its own attributes",
	     {"-l@", "x/link"},
	     {},
	     "lrwxrwxrwx  1 root  root  3 Feb  3  2001 x/link -> one\n",
	     "",
	     0},
	    // -L follows the operand, and -H does outside conformance mode;
	    // in it -H follows only links to directories.
	    {"a followed link operand: still its own attributes",
	     {"-lL@", "x/link"},
	     {},
	     "-rw-r--r--  1 root  root  0 Feb  3  2001 x/link\n",
	     "",
	     0},
	    {"-H outside conformance mode",
	     {"-lH@", "x/link"},
	     LEGACY,
	     "-rw-r--r--  1 root  root  0 Feb  3  2001 x/link\n",
	     "",
	     0},
	    {"-H in conformance mode: a link to a file is not followed",
	     {"-lH@", "x/link"},
	     {},
	     "lrwxrwxrwx  1 root  root  3 Feb  3  2001 x/link -> one\n",
	     "",
	     0},
	    {"-L in a directory: the links' own attributes",
	     {"-lL", "x"},
	     {},
	     followed + acl + both +
		 "-rw-r--r--  1 root  root  0 Feb  3  2001 link\n" + one +
		 plain + sel +
		 "-rw-r--r--@ 1 root  root  0 Feb  3  2001 tlink\n" + trust +
		 twol,
	     "",
	     0},
	    // Nothing is dataless on Linux.
	    {"-% changes no marker",
	     {"-l%", "x"},
	     {},
	     sum + acl + both + link + one + plain + sel + tlink + trust + twol,
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());

	check({"unprivileged: no trusted names",
	       {"-l@", "x"},
	       {},
	       sum + acl + both + "\tuser.x\t1 \n" + link + one +
		   "\tuser.comment\t5 \n" + plain + sel + tlinku + trustu +
		   twol + two,
	       "",
	       0},
	      t.unprivileged());
}

// An attribute whose value cannot be read (user.* values need read
// permission) still counts: its size is -1.
TEST(LongAttrs, UnreadableAttributeValue)
{
	REQUIRE_OWNERS();
	LongTree t;
	REQUIRE_FS(t, "user");
	t.mkdir("u");
	t.file("u/secret", 0, 0600);
	t.xattr("u/secret", "user.s", "abc");
	t.settle();
	const std::string sum = t.total({"u/secret"});

	const Case cases[] = {
	    {"size -1",
	     {"-l@", "u"},
	     {},
	     sum + "-rw-------@ 1 root  root  0 Feb  3  2001 secret\n"
		   "\tuser.s\t-1 \n",
	     "",
	     0},
	    {"size -1 with -h",
	     {"-l@h", "u"},
	     {},
	     sum + "-rw-------@ 1 root  root     0B Feb  3  2001 secret\n"
		   "\tuser.s\t  -1B \n",
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.unprivileged());
	check({"the superuser reads it",
	       {"-l@", "u"},
	       {},
	       sum + "-rw-------@ 1 root  root  0 Feb  3  2001 secret\n"
		     "\tuser.s\t3 \n",
	       "",
	       0},
	      t.opts());
}

// An attribute list far larger than one small buffer, and a large value:
// tmpfs keeps both where ext4's single block would not.
TEST(LongAttrs, ManyAndLargeAttributes)
{
	REQUIRE_OWNERS();
	ShmTree t;
	if (t.dir.empty())
		GTEST_SKIP() << "no writable tmpfs here";
	t.mkdir("m");
	t.file("m/big");
	t.file("m/many");
	if (lsetxattr(t.path("m/big").c_str(), "user.big",
		      std::string(60000, 'q').data(), 60000, 0) != 0)
		GTEST_SKIP() << "this tmpfs keeps no user attributes: "
			     << strerror(errno);
	for (int i = 0; i < 100; i++) {
		char name[32];
		snprintf(name, sizeof name, "user.n%03d", i);
		t.xattr("m/many", name + std::string(200, 'x'),
			std::string((size_t)i, 'v'));
	}
	t.settle();

	std::vector<std::string> names = t.xattrnames("m/many");
	ASSERT_EQ(100u, names.size());
	std::string lines;
	for (const std::string &n : names)
		lines += "\t" + n + "\t" + std::to_string(atoi(n.c_str() + 6)) +
			 " \n";
	check({"-l@",
	       {"-l@", "m"},
	       {},
	       t.total({"m/big", "m/many"}) +
		   "-rw-r--r--@ 1 root  root  0 Feb  3  2001 big\n"
		   "\tuser.big\t60000 \n"
		   "-rw-r--r--@ 1 root  root  0 Feb  3  2001 many\n" +
		   lines,
	       "",
	       0},
	      t.opts());
}

// Attribute names go through the name's escapes.
TEST(LongAttrs, AttributeNamesAreEscaped)
{
	REQUIRE_OWNERS();
	LongTree t;
	REQUIRE_FS(t, "user");
	t.mkdir("e");
	t.file("e/f");
	t.xattr("e/f", "user.a\tb", "v");
	t.settle();

	const std::string line =
	    t.total({"e/f"}) + "-rw-r--r--@ 1 root  root  0 Feb  3  2001 f\n";
	const Case cases[] = {
	    {"raw", {"-l@", "e"}, {}, line + "\tuser.a\tb\t1 \n", "", 0},
	    {"-b", {"-l@b", "e"}, {}, line + "\tuser.a\\tb\t1 \n", "", 0},
	    {"-q", {"-l@q", "e"}, {}, line + "\tuser.a?b\t1 \n", "", 0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

// ACL lines for a file and a directory with access and default ACLs. Only
// named users and groups have a qualifier; the other entries keep their
// numbers but print nothing. Directories name the rights differently, and
// default entries carry the inheritance flags.
TEST(LongAttrs, AclLines)
{
	REQUIRE_OWNERS();
	LongTree t;
	REQUIRE_FS(t, "acl");
	t.mkdir("a");
	t.mkdir("a/d");
	t.acl("a/d", false,
	      {{TAG_USER_OBJ, PERM_R | PERM_W | PERM_X, NOID},
	       {TAG_USER, PERM_R | PERM_X, 1},
	       {TAG_GROUP_OBJ, PERM_R | PERM_X, NOID},
	       {TAG_MASK, PERM_R | PERM_X, NOID},
	       {TAG_OTHER, PERM_R | PERM_X, NOID}});
	t.acl("a/d", true,
	      {{TAG_USER_OBJ, PERM_R | PERM_W | PERM_X, NOID},
	       {TAG_USER, PERM_R | PERM_W | PERM_X, 4242},
	       {TAG_GROUP_OBJ, PERM_R | PERM_X, NOID},
	       {TAG_GROUP, PERM_R, 0},
	       {TAG_MASK, PERM_R | PERM_W | PERM_X, NOID},
	       {TAG_OTHER, 0, NOID}});
	t.mkdir("a/dd");
	t.acl("a/dd", true,
	      {{TAG_USER_OBJ, PERM_R | PERM_W | PERM_X, NOID},
	       {TAG_USER, PERM_R, 4242},
	       {TAG_GROUP_OBJ, PERM_R | PERM_X, NOID},
	       {TAG_MASK, PERM_R | PERM_X, NOID},
	       {TAG_OTHER, PERM_R | PERM_X, NOID}});
	t.file("a/f");
	t.acl("a/f", false,
	      {{TAG_USER_OBJ, PERM_R | PERM_W, NOID},
	       {TAG_USER, PERM_R, 0},
	       {TAG_USER, PERM_R | PERM_W | PERM_X, 4242},
	       {TAG_USER, 0, 4243},
	       {TAG_GROUP_OBJ, PERM_R, NOID},
	       {TAG_GROUP, PERM_R | PERM_W, 1},
	       {TAG_MASK, PERM_R | PERM_W | PERM_X, NOID},
	       {TAG_OTHER, PERM_R, NOID}});
	t.file("a/m");
	t.acl("a/m", false,
	      {{TAG_USER_OBJ, PERM_R | PERM_W, NOID},
	       {TAG_GROUP_OBJ, PERM_R, NOID},
	       {TAG_MASK, PERM_R, NOID},
	       {TAG_OTHER, PERM_R, NOID}});
	t.settle();

	const std::string inherit = "file_inherit,directory_inherit,"
				    "only_inherit";
	// Directory sizes and link counts are the file system's: the size
	// column is as wide as the largest.
	const int w = t.sizewidth({"a/d", "a/dd", "a/f", "a/m"});
	auto line = [&](const char *mode, const char *owners,
			const std::string &rel, int width,
			const std::string &name) {
		return std::string(mode) + " " + t.links(rel) + " " + owners +
		       "  " + num((long long)t.lstat(rel).st_size, width) +
		       " Feb  3  2001 " + name + "\n";
	};
	const char *const names = "root  root", *const ids = "0  0";
	const std::string d = line("drwxr-xr-x+", names, "a/d", w, "d");
	const std::string dd = line("drwxr-xr-x+", names, "a/dd", w, "dd");
	const std::string f = line("-rw-rwxr--+", names, "a/f", w, "f");
	const std::string m = line("-rw-r--r--+", names, "a/m", w, "m");
	// The qualifiers' names, as the databases give them: 1 is named
	// differently on each distribution, 4242 and 4243 usually not at all.
	// With -n every qualifier is its id.
	auto user = [](bool numeric, uid_t uid) {
		return numeric ? std::to_string(uid) : username(uid);
	};
	auto group = [](bool numeric, gid_t gid) {
		return numeric ? std::to_string(gid) : groupname(gid);
	};
	auto dacl = [&](bool numeric) {
		return " 1: user:" + user(numeric, 1) +
		       " allow list,search\n 6: user:" + user(numeric, 4242) +
		       " allow list,add_file,search,add_subdirectory,"
		       "delete_child," +
		       inherit + "\n 8: group:" + group(numeric, 0) +
		       " allow list," + inherit + "\n";
	};
	auto ddacl = [&](bool numeric) {
		return " 1: user:" + user(numeric, 4242) + " allow list," +
		       inherit + "\n";
	};
	auto facl = [&](bool numeric) {
		return " 1: user:" + user(numeric, 0) +
		       " allow read\n 2: user:" + user(numeric, 4242) +
		       " allow read,write,execute,append\n 3: user:" +
		       user(numeric, 4243) +
		       " allow \n 5: group:" + group(numeric, 1) +
		       " allow read,write,append\n";
	};
	const std::string sum = t.total({"a/d", "a/dd", "a/f", "a/m"});
	const Case cases[] = {
	    {"markers alone", {"-l", "a"}, {}, sum + d + dd + f + m, "", 0},
	    {"-e",
	     {"-le", "a"},
	     {},
	     sum + d + dacl(false) + dd + ddacl(false) + f + facl(false) + m,
	     "",
	     0},
	    {"-e -n: ids, still saying user or group",
	     {"-len", "a"},
	     {},
	     sum + line("drwxr-xr-x+", ids, "a/d", w, "d") + dacl(true) +
		 line("drwxr-xr-x+", ids, "a/dd", w, "dd") + ddacl(true) +
		 line("-rw-rwxr--+", ids, "a/f", w, "f") + facl(true) +
		 line("-rw-r--r--+", ids, "a/m", w, "m"),
	     "",
	     0},
	    {"a directory operand with -d",
	     {"-lde", "a/d"},
	     {},
	     line("drwxr-xr-x+", names, "a/d", 1, "a/d") + dacl(false),
	     "",
	     0},
	};
	for (const Case &c : cases)
		check(c, t.opts());

	// ACLs can be read without any permission on the file.
	check({"-e unprivileged",
	       {"-le", "a"},
	       {},
	       sum + d + dacl(false) + dd + ddacl(false) + f + facl(false) + m,
	       "",
	       0},
	      t.unprivileged());
}
