// NFSv4 ACLs as an NFS client shows them, in system.nfs4_acl: through
// fs/nfs4fs, a FUSE file system of the tests' own that serves values made
// here from a table of ACLs over a pass-through tree. Each ACL is checked
// for the '+' marker of -l, the lines of -e (with names and with -n), and
// the "acl" member of --json; values that do not decode are reported once
// for their entry while the rest is listed.
#include "fusemount.h"
#include "longfixture.h"
#include "nfs4blob.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>

namespace
{

// A who that would set a terminal's title.
const char HOSTILE[] = "e\033]0;x\007@evil";

// One ACL of the table and what it shows. lines and numeric are the -e
// lines with names and with -n; acl is the JSON array, "" for no member.
struct Row {
	const char *name;
	bool dir;
	std::string value;
	bool plus;
	bool malformed;
	std::string lines, numeric, acl;
};

// A JSON ACL entry: the qualifier members, then kind, inheritance and words.
std::string
jentry(int index, const std::string &who, const char *type, bool inherited,
       const std::string &perms, const std::string &flags = "")
{
	return "{\"index\":" + std::to_string(index) + who + ",\"type\":\"" +
	       type + "\",\"inherited\":" + (inherited ? "true" : "false") +
	       ",\"perms\":[" + perms + "],\"flags\":[" + flags + "]}";
}

std::string
special(const char *who)
{
	return std::string(",\"who\":\"") + who + "\"";
}

// ,"uid":ID or ,"gid":ID and the name where the database has one, as JSON
// gives owners.
std::string
idmembers(bool user, unsigned id, bool numeric)
{
	std::string s =
	    std::string(user ? ",\"uid\":" : ",\"gid\":") + std::to_string(id);
	std::string name = user ? username(id) : groupname(id);
	if (!numeric && name != std::to_string(id))
		s += std::string(user ? ",\"user\":\"" : ",\"group\":\"") +
		     name + "\"";
	return s;
}

// The JSON object of a listing without -e, with the acl member put in.
std::string
withacl(const std::string &object, const std::string &acl)
{
	if (acl.empty() || object.size() < 2)
		return object;
	return object.substr(0, object.size() - 2) + ",\"acl\":" + acl + "}\n";
}

} // namespace

TEST(Nfs4Acl, ThroughFuse)
{
	REQUIRE_ROOT("mounting a FUSE file system needs the superuser");
	if (std::string(OVIK_BUILT_NFS4FS).empty())
		GTEST_SKIP() << "tests/e2e/fs/nfs4fs was not built: libfuse3 "
				"was not found (Debian's libfuse3-dev)";
	if (access("/dev/fuse", R_OK | W_OK) != 0)
		GTEST_SKIP() << "no FUSE here: /dev/fuse: " << strerror(errno);

	// One entry per bit, file words and directory words side by side; a
	// right that applies only to directories, and synchronize, which has
	// no word, leave the entry with none.
	const uint32_t bits[] = {
	    NFS4_READ_DATA,    NFS4_WRITE_DATA,	     NFS4_APPEND_DATA,
	    NFS4_READ_NAMED,   NFS4_WRITE_NAMED,     NFS4_EXECUTE,
	    NFS4_DELETE_CHILD, NFS4_READ_ATTRIBUTES, NFS4_WRITE_ATTRIBUTES,
	    NFS4_DELETE,       NFS4_READ_ACL,	     NFS4_WRITE_ACL,
	    NFS4_WRITE_OWNER,  NFS4_SYNCHRONIZE};
	const char *filewords[] = {"read",
				   "write",
				   "append",
				   "readextattr",
				   "writeextattr",
				   "execute",
				   "",
				   "readattr",
				   "writeattr",
				   "delete",
				   "readsecurity",
				   "writesecurity",
				   "chown",
				   ""};
	const char *dirwords[] = {
	    "list",	    "add_file", "add_subdirectory", "readextattr",
	    "writeextattr", "search",	"delete_child",	    "readattr",
	    "writeattr",    "delete",	"readsecurity",	    "writesecurity",
	    "chown",	    ""};
	std::vector<Nfs4Ace> perace;
	std::string flines, dlines, fjson, djson;
	for (size_t i = 0; i < std::size(bits); i++) {
		perace.push_back({NFS4_ALLOW, 0, bits[i], "OWNER@"});
		std::string n = " " + std::to_string(i) + ": OWNER@ allow ";
		flines += n + filewords[i] + "\n";
		dlines += n + dirwords[i] + "\n";
		auto word = [](const char *w) {
			return *w ? std::string("\"") + w + "\"" : "";
		};
		fjson +=
		    (i ? "," : "") + jentry((int)i, special("OWNER@"), "allow",
					    false, word(filewords[i]));
		djson +=
		    (i ? "," : "") + jentry((int)i, special("OWNER@"), "allow",
					    false, word(dirwords[i]));
	}
	// One entry per flag: only limit_inherit and inherited apply to
	// files; the audit flags have no word.
	const uint32_t flags[] = {
	    NFS4_FILE_INHERIT, NFS4_DIRECTORY_INHERIT,
	    NFS4_NO_PROPAGATE, NFS4_INHERIT_ONLY,
	    NFS4_INHERITED,    NFS4_SUCCESSFUL | NFS4_FAILED};
	std::vector<Nfs4Ace> perflag;
	for (uint32_t f : flags)
		perflag.push_back({NFS4_ALLOW, f, NFS4_READ_DATA, "OWNER@"});
	const std::string o = special("OWNER@");
	const std::string fflagjson =
	    "[" + jentry(0, o, "allow", false, "\"read\"") + "," +
	    jentry(1, o, "allow", false, "\"read\"") + "," +
	    jentry(2, o, "allow", false, "\"read\"", "\"limit_inherit\"") +
	    "," + jentry(3, o, "allow", false, "\"read\"") + "," +
	    jentry(4, o, "allow", true, "\"read\"") + "," +
	    jentry(5, o, "allow", false, "\"read\"") + "]";
	const std::string dflagjson =
	    "[" + jentry(0, o, "allow", false, "\"list\"", "\"file_inherit\"") +
	    "," +
	    jentry(1, o, "allow", false, "\"list\"", "\"directory_inherit\"") +
	    "," +
	    jentry(2, o, "allow", false, "\"list\"", "\"limit_inherit\"") +
	    "," + jentry(3, o, "allow", false, "\"list\"", "\"only_inherit\"") +
	    "," + jentry(4, o, "allow", true, "\"list\"") + "," +
	    jentry(5, o, "allow", false, "\"list\"") + "]";

	const std::string good =
	    nfs4blob({{NFS4_ALLOW, 0, NFS4_READ_DATA, "OWNER@"},
		      {NFS4_ALLOW, 0, NFS4_READ_DATA, "bob@example.org"}});
	std::string corrupt = good;
	corrupt[3] = 3; // a count one beyond the entries there are

	const std::string numeric =
	    nfs4blob({{NFS4_ALLOW, 0, NFS4_READ_DATA, "0"},
		      {NFS4_ALLOW, NFS4_GROUP, NFS4_READ_DATA, "0"},
		      {NFS4_DENY, 0, NFS4_WRITE_DATA, "4000123"}});
	auto numlines = [](bool n) {
		return " 0: user:" + (n ? "0" : username(0)) +
		       " allow read\n 1: group:" + (n ? "0" : groupname(0)) +
		       " allow read\n 2: user:" +
		       (n ? "4000123" : username(4000123)) + " deny write\n";
	};
	const std::string domainlines =
	    " 0: user:alice@example.org allow read\n"
	    " 1: group:staff@example.org deny write,append\n";

	const Row rows[] = {
	    {"allow", false,
	     nfs4blob({{NFS4_ALLOW, 0,
			NFS4_READ_DATA | NFS4_WRITE_DATA | NFS4_APPEND_DATA |
			    NFS4_EXECUTE,
			"OWNER@"},
		       {NFS4_ALLOW, NFS4_GROUP, NFS4_READ_DATA, "GROUP@"},
		       {NFS4_ALLOW, 0, NFS4_READ_DATA, "EVERYONE@"}}),
	     true, false,
	     " 0: OWNER@ allow read,write,execute,append\n"
	     " 1: GROUP@ allow read\n"
	     " 2: EVERYONE@ allow read\n",
	     "",
	     "[" +
		 jentry(0, o, "allow", false,
			"\"read\",\"write\",\"execute\",\"append\"") +
		 "," +
		 jentry(1, special("GROUP@"), "allow", false, "\"read\"") +
		 "," +
		 jentry(2, special("EVERYONE@"), "allow", false, "\"read\"") +
		 "]"},
	    {"deny", false,
	     nfs4blob({{NFS4_DENY, 0, NFS4_WRITE_DATA | NFS4_APPEND_DATA,
			"EVERYONE@"},
		       {NFS4_ALLOW, 0, NFS4_READ_DATA, "EVERYONE@"}}),
	     true, false,
	     " 0: EVERYONE@ deny write,append\n 1: EVERYONE@ allow read\n", "",
	     "[" +
		 jentry(0, special("EVERYONE@"), "deny", false,
			"\"write\",\"append\"") +
		 "," +
		 jentry(1, special("EVERYONE@"), "allow", false, "\"read\"") +
		 "]"},
	    // audit and alarm entries neither allow nor deny
	    {"audit", false,
	     nfs4blob(
		 {{NFS4_AUDIT, NFS4_SUCCESSFUL, NFS4_READ_DATA,
		   "AUTHENTICATED@"},
		  {NFS4_ALARM, NFS4_FAILED, NFS4_WRITE_DATA, "ANONYMOUS@"}}),
	     true, false,
	     " 0: AUTHENTICATED@ unknown read\n"
	     " 1: ANONYMOUS@ unknown write\n",
	     "",
	     "[" +
		 jentry(0, special("AUTHENTICATED@"), "unknown", false,
			"\"read\"") +
		 "," +
		 jentry(1, special("ANONYMOUS@"), "unknown", false,
			"\"write\"") +
		 "]"},
	    {"perms", false, nfs4blob(perace), true, false, flines, "",
	     "[" + fjson + "]"},
	    {"dperms", true, nfs4blob(perace), true, false, dlines, "",
	     "[" + djson + "]"},
	    {"flags", false, nfs4blob(perflag), true, false,
	     " 0: OWNER@ allow read\n 1: OWNER@ allow read\n"
	     " 2: OWNER@ allow read,limit_inherit\n 3: OWNER@ allow read\n"
	     " 4: OWNER@ inherited allow read\n 5: OWNER@ allow read\n",
	     "", fflagjson},
	    {"dflags", true, nfs4blob(perflag), true, false,
	     " 0: OWNER@ allow list,file_inherit\n"
	     " 1: OWNER@ allow list,directory_inherit\n"
	     " 2: OWNER@ allow list,limit_inherit\n"
	     " 3: OWNER@ allow list,only_inherit\n"
	     " 4: OWNER@ inherited allow list\n 5: OWNER@ allow list\n",
	     "", dflagjson},
	    // a who with a domain is shown as the server wrote it, with -n too
	    {"domain", false,
	     nfs4blob(
		 {{NFS4_ALLOW, 0, NFS4_READ_DATA, "alice@example.org"},
		  {NFS4_DENY, NFS4_GROUP, NFS4_WRITE_DATA | NFS4_APPEND_DATA,
		   "staff@example.org"}}),
	     true, false, domainlines, domainlines,
	     "[" +
		 jentry(0, ",\"user\":\"alice@example.org\"", "allow", false,
			"\"read\"") +
		 "," +
		 jentry(1, ",\"group\":\"staff@example.org\"", "deny", false,
			"\"write\",\"append\"") +
		 "]"},
	    // numeric whos are names where the databases have them
	    {"numeric", false, numeric, true, false, numlines(false),
	     numlines(true),
	     "[" +
		 jentry(0, idmembers(true, 0, false), "allow", false,
			"\"read\"") +
		 "," +
		 jentry(1, idmembers(false, 0, false), "allow", false,
			"\"read\"") +
		 "," +
		 jentry(2, idmembers(true, 4000123, false), "deny", false,
			"\"write\"") +
		 "]"},
	    // a who is outside text: on a pipe it keeps its bytes, as names do
	    {"hostile", false,
	     nfs4blob({{NFS4_ALLOW, 0, NFS4_READ_DATA, HOSTILE}}), true, false,
	     std::string(" 0: user:") + HOSTILE + " allow read\n", "",
	     "[" +
		 jentry(0, ",\"user\":\"e\\u001b]0;x\\u0007@evil\"", "allow",
			false, "\"read\"") +
		 "]"},
	    {"empty", false, nfs4blob({}), false, false, "", "", ""},
	    {"cut", false, good.substr(0, good.size() - 3), false, true, "", "",
	     ""},
	    {"corrupt", false, corrupt, false, true, "", "", ""},
	    {"plain", false, "", false, false, "", "", ""},
	};

	LongTree t;
	t.mkdir("t");
	t.mkdir("t/x");
	t.mkdir("v");
	t.mkdir("mnt");
	for (const Row &r : rows) {
		std::string rel = std::string("x/") + r.name;
		if (r.dir)
			t.mkdir("t/" + rel);
		else
			t.file("t/" + rel);
		if (std::string(r.name) == "plain")
			continue;
		std::ofstream(t.path(std::string("v/x%") + r.name),
			      std::ios::binary)
		    << r.value;
	}
	t.settle();
	RETURN_IF_SKIPPED();
	// nfs4fs serves the values over the tree at the mount point.
	FuseMount m("nfs4fs",
		    {OVIK_BUILT_NFS4FS, t.path("t"), t.path("v"), t.path("mnt"),
		     "-f"},
		    t.path("mnt"), t.path("nfs4fs.log"));
	if (!m.mounted)
		GTEST_SKIP() << m.why;
	RunOptions opt = t.opts();
	opt.cwd = t.path("mnt");

	// The long line of an entry: an ACL alone gives '+', never '@'. The
	// link and size columns are as wide as the widest of the listing.
	auto line = [&](const Row &r, bool numericids, const std::string &name,
			int linkwidth, int sizewidth) {
		const std::string rel = std::string("t/x/") + r.name;
		const std::string links = t.links(rel);
		return std::string(r.dir ? "drwxr-xr-x" : "-rw-r--r--") +
		       (r.plus ? "+" : " ") + " " +
		       std::string(linkwidth - links.size(), ' ') + links +
		       " " + (numericids ? "0  0  " : "root  root  ") +
		       num((long long)t.lstat(rel).st_size, sizewidth) +
		       " Feb  3  2001 " + name + "\n";
	};
	auto single = [&](const Row &r, bool numericids) {
		const std::string rel = std::string("t/x/") + r.name;
		return line(r, numericids, std::string("x/") + r.name,
			    (int)t.links(rel).size(), t.sizewidth({rel}));
	};
	for (const Row &r : rows) {
		const std::string operand = std::string("x/") + r.name;
		const std::string err =
		    r.malformed ? "ovik: " + operand + ": malformed NFSv4 ACL\n"
				: "";
		const int status = r.malformed ? 1 : 0;
		const std::string numericlines =
		    r.numeric.empty() ? r.lines : r.numeric;
		check({r.name,
		       {"-ld", operand},
		       {},
		       single(r, false),
		       err,
		       status},
		      opt);
		check({r.name,
		       {"-lde", operand},
		       {},
		       single(r, false) + r.lines,
		       err,
		       status},
		      opt);
		check({r.name,
		       {"-ldne", operand},
		       {},
		       single(r, true) + numericlines,
		       err,
		       status},
		      opt);

		// JSON with -e is the object without it plus the member.
		RunResult base = run({"--json", "-d", operand}, {}, opt);
		if (runbroken(std::string(r.name) + " --json", base))
			continue;
		EXPECT_EQ(err, base.err) << r.name;
		EXPECT_EQ(status, base.status) << r.name;
		EXPECT_EQ(0u,
			  base.out.rfind("{\"path\":\"" + operand + "\"", 0))
		    << r.name << ": " << base.out;
		EXPECT_EQ(std::string::npos, base.out.find("xattrs"))
		    << r.name << ": " << base.out;
		check({r.name,
		       {"--json", "-de", operand},
		       {},
		       withacl(base.out, r.acl),
		       err,
		       status},
		      opt);
	}

	// The whole directory: each value that does not decode is reported
	// once, by its name, and every entry is listed with its own lines.
	std::vector<const Row *> sorted;
	std::vector<std::string> rels;
	int linkwidth = 0;
	for (const Row &r : rows) {
		sorted.push_back(&r);
		rels.push_back(std::string("t/x/") + r.name);
		linkwidth =
		    std::max(linkwidth, (int)t.links(rels.back()).size());
	}
	std::sort(sorted.begin(), sorted.end(), [](const Row *a, const Row *b) {
		return strcmp(a->name, b->name) < 0;
	});
	const int sizewidth = t.sizewidth(rels);
	std::string out = t.total(rels), err;
	for (const Row *r : sorted) {
		out +=
		    line(*r, false, r->name, linkwidth, sizewidth) + r->lines;
		if (r->malformed)
			err += std::string("ovik: ") + r->name +
			       ": malformed NFSv4 ACL\n";
	}
	check({"the directory", {"-le", "x"}, {}, out, err, 1}, opt);

	// With every call delayed as over a network, the walk asks for the
	// entries' status and lists on its threads, and reads each ACL value
	// right after its list, on the same thread: the main thread reads a
	// value only where it listed the entry itself (the first queries,
	// timed), and the listing is the same, with -e and without.
	REQUIRE_FAULTSHIM();
	std::string plainout = t.total(rels);
	for (const Row *r : sorted)
		plainout += line(*r, false, r->name, linkwidth, sizewidth);
	const std::string log = t.path("shim.log");
	std::vector<std::string> slow = shimenvironment(log);
	slow.push_back("FAULTSHIM_DELAY_US=200");
	auto onmain = [&](const char *call) {
		std::string text = slurp(log),
			    key = std::string("main ") + call;
		size_t at = text.rfind(key + " ");
		return at == std::string::npos
			   ? -1L
			   : atol(text.c_str() + at + key.size() + 1);
	};
	for (const char *args : {"-le", "-l"}) {
		unlink(log.c_str());
		check({"delayed",
		       {args, "x"},
		       slow,
		       args[2] == 'e' ? out : plainout,
		       err,
		       1},
		      opt);
		long get = onmain("getxattrat"), list = onmain("listxattrat");
		EXPECT_GE(list, 0) << args << ": " << slurp(log);
		EXPECT_LE(get, list) << args << ": " << slurp(log);
	}

	// On a terminal the who is shown as names are there.
	RunOptions pty = opt;
	pty.pty = true;
	const Row &hostile =
	    *std::find_if(std::begin(rows), std::end(rows), [](const Row &r) {
		    return strcmp(r.name, "hostile") == 0;
	    });
	check({"hostile on a terminal",
	       {"-lde", "x/hostile"},
	       {},
	       single(hostile, false) + " 0: user:e?]0;x?@evil allow read\n",
	       "",
	       0},
	      pty);
}
