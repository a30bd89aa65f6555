// POSIX ACLs: the decoder on hand-built attribute values, the entry
// interface, and ACLs the kernel stored on real files.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "aclblob.h"
#include "attrfs.h"
#include "nfs4blob.h"
#include "platform/acl.h"
#include "platform/xattr.h"
#include "platform/xattr_impl.h"

namespace
{

// Short tags, so that a row of entries reads as one line.
constexpr uint16_t UO = TAG_USER_OBJ, U = TAG_USER, GO = TAG_GROUP_OBJ,
		   G = TAG_GROUP, M = TAG_MASK, O = TAG_OTHER;

// These three entries say no more than the mode 0644, so as an access ACL they decode to ENOENT,
// while the same bytes as a default ACL yield three entries.
const std::vector<AclRow> BASE = {{UO, 6, NOID}, {GO, 4, NOID}, {O, 4, NOID}};
// Also stored on a real file below, so the kernel must accept it: entries in tag order, and a mask
// because there are named entries.
const std::vector<AclRow> NAMED = {{UO, 7, NOID}, {U, 6, 1000}, {GO, 5, NOID},
				   {G, 1, 50},	  {M, 7, NOID}, {O, 0, NOID}};

// Every entry as "tag perms flags qualifier", through the entry interface
// the listing uses; "none ERR" when there is no ACL.
std::string
render(acl_t acl, int error)
{
	// The error is passed in rather than read from errno here, since calls made after the decoding
	// could have changed errno.
	if (acl == nullptr) {
		const char *e = strerrorname_np(error);
		return std::string("none ") + (e != nullptr ? e : "?");
	}
	std::string s;
	acl_entry_t entry;
	// The position is kept inside the ACL, so the first request rewinds it and the later ones
	// advance it until a nonzero return ends the loop.
	for (int which = ACL_FIRST_ENTRY;
	     acl_get_entry(acl, which, &entry) == 0; which = ACL_NEXT_ENTRY) {
		acl_tag_t tag = 0;
		acl_permset_t perms;
		acl_flagset_t flags;
		uint32_t permbits = 0, flagbits = 0;
		char line[128];

		EXPECT_EQ(0, acl_get_tag_type(entry, &tag));
		EXPECT_EQ(0, acl_get_permset(entry, &perms));
		EXPECT_EQ(0, acl_get_flagset_np(entry, &flags));
		// Probes all 32 bits, not just the known ones, so that a stray permission or flag shows in
		// the text. Shifting the top bit out leaves 0, which ends the loop.
		for (uint32_t bit = 1; bit != 0; bit <<= 1) {
			if (acl_get_perm_np(perms, bit))
				permbits |= bit;
			if (acl_get_flag_np(flags, bit))
				flagbits |= bit;
		}
		// Null for owner, owning group, mask and other entries, which carry no id. A non-null one
		// belongs to the caller and is released with acl_free, separately from the ACL.
		AclQualifier *q = acl_get_qualifier(entry);
		std::string who = "-";
		if (q != nullptr) {
			who = (q->is_user ? "user " : "group ") +
			      std::to_string(q->id);
			EXPECT_EQ(0, acl_free(q));
		}
		// %#x writes zero as a plain "0" without the prefix, which is why an entry without
		// permissions or flags reads "1 0 0 -".
		snprintf(line, sizeof(line), "%d %#x %#x %s\n", tag, permbits,
			 flagbits, who.c_str());
		s += line;
	}
	return s;
}

// A null string stands for an absent attribute, which is not the same input as a value that has a
// version but no entries.
std::string
decoded(const std::string *access, const std::string *def)
{
	errno = 0;
	acl_t acl =
	    acl_from_xattrs(access != nullptr ? access->data() : nullptr,
			    access != nullptr ? access->size() : 0,
			    def != nullptr ? def->data() : nullptr,
			    def != nullptr ? def->size() : 0);
	// Saved before render, whose library calls may overwrite errno.
	int error = errno;
	std::string s = render(acl, error);
	if (acl != nullptr) {
		EXPECT_EQ(0, acl_free(acl));
	}
	return s;
}

// Works on its own copy, so the whole value stays usable for other cases.
std::string
cut(std::string b, size_t size)
{
	b.resize(size);
	return b;
}

// The listing's bits: r 0x2; w 0x4|0x20|0x40; x 0x8. Default entries carry
// file_inherit, directory_inherit and only_inherit (0x160).
const char *const NAMEDLINES = "1 0x6e 0 -\n"
			       "1 0x66 0 user 1000\n"
			       "1 0xa 0 -\n"
			       "1 0x8 0 group 50\n"
			       "1 0x6e 0 -\n"
			       "1 0 0 -\n";

} // namespace

TEST(acl_from_xattrs, DecodesOrRefuses)
{
	const std::string named = aclblob(NAMED), base = aclblob(BASE),
			  empty = aclblob({});
	const std::string defnamed = aclblob({{UO, 7, NOID},
					      {U, 4, 7},
					      {GO, 0, NOID},
					      {M, 4, NOID},
					      {O, 0, NOID}});
	// Both differ from the good value only in the version; v3 also serves as a bad default beside
	// a good access ACL, where the whole call must fail.
	const std::string v1 = aclblob(NAMED, 1), v3 = aclblob(NAMED, 3);
	const std::string badtag =
	    aclblob({{UO, 6, NOID}, {0x40, 4, 1}, {O, 4, NOID}});
	// Permissions are three bits, 0 to 7, so 8 sets one that has no meaning.
	const std::string badperm =
	    aclblob({{UO, 8, NOID}, {U, 4, 1}, {O, 4, NOID}});
	const std::string shorthead = cut(named, 3);
	// The value is 4 bytes of version and 6 entries of 8, 52 in all. This leaves 51, and the next
	// one 48, which ends after the last entry's tag and permissions with its id missing.
	const std::string shortentry = cut(named, named.size() - 1);
	const std::string halfentry = cut(named, named.size() - 4);
	// Each permission alone and in pairs: 2 gives 0x64, 1 gives 0x8, so 3 gives 0x6c. The owning
	// group comes after the named groups here, and the result must keep that order.
	const std::string perms = aclblob({{UO, 4, NOID},
					   {U, 2, 1},
					   {U, 1, 2},
					   {G, 3, 3},
					   {G, 5, 4},
					   {GO, 0, NOID},
					   {M, 7, NOID},
					   {O, 6, NOID}});

	// The inputs are pointers so that a row can leave an attribute out with nullptr.
	const struct {
		const char *what;
		const std::string *access, *def;
		std::string result;
	} cases[] = {
	    {"named entries", &named, nullptr, NAMEDLINES},
	    {"every permission", &perms, nullptr,
	     "1 0x2 0 -\n"
	     "1 0x64 0 user 1\n"
	     "1 0x8 0 user 2\n"
	     "1 0x6c 0 group 3\n"
	     "1 0xa 0 group 4\n"
	     "1 0 0 -\n"
	     "1 0x6e 0 -\n"
	     "1 0x66 0 -\n"},
	    {"only the base entries", &base, nullptr, "none ENOENT"},
	    {"nothing", nullptr, nullptr, "none ENOENT"},
	    {"no entries", &empty, nullptr, "none ENOENT"},
	    {"no entries either", &empty, &empty, "none ENOENT"},
	    {"base and a default", &base, &defnamed,
	     "1 0x66 0 -\n"
	     "1 0x2 0 -\n"
	     "1 0x2 0 -\n"
	     "1 0x6e 0x160 -\n"
	     "1 0x2 0x160 user 7\n"
	     "1 0 0x160 -\n"
	     "1 0x2 0x160 -\n"
	     "1 0 0x160 -\n"},
	    {"a default only", nullptr, &base,
	     "1 0x66 0x160 -\n"
	     "1 0x2 0x160 -\n"
	     "1 0x2 0x160 -\n"},
	    {"access then default", &named, &base,
	     std::string(NAMEDLINES) + "1 0x66 0x160 -\n"
				       "1 0x2 0x160 -\n"
				       "1 0x2 0x160 -\n"},
	    {"version 1", &v1, nullptr, "none EINVAL"},
	    {"version 3", &v3, nullptr, "none EINVAL"},
	    {"default of version 3", &named, &v3, "none EINVAL"},
	    {"header cut", &shorthead, nullptr, "none EINVAL"},
	    {"last entry cut by a byte", &shortentry, nullptr, "none EINVAL"},
	    {"last entry cut in half", &halfentry, nullptr, "none EINVAL"},
	    {"default cut", &named, &halfentry, "none EINVAL"},
	    {"unknown tag", &badtag, nullptr, "none EINVAL"},
	    {"unknown permission bit", &badperm, nullptr, "none EINVAL"},
	};

	for (const auto &c : cases)
		EXPECT_EQ(c.result, decoded(c.access, c.def)) << c.what;

	// A value without its bytes.
	errno = 0;
	// 12 bytes would be a version and one entry, a valid length, so only the null pointer is left
	// to refuse.
	EXPECT_EQ(nullptr, acl_from_xattrs(nullptr, 12, nullptr, 0));
	EXPECT_EQ(EINVAL, errno);
}

// An ACL's entries as text, or the errno of its absence.
static std::string
entriestext(acl_t acl, int error)
{
	if (acl == nullptr) {
		const char *e = strerrorname_np(error);
		return std::string("none ") + (e != nullptr ? e : "?");
	}
	std::string s;
	acl_entry_t e;
	for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &e) == 0;
	     which = ACL_NEXT_ENTRY) {
		acl_tag_t tag;
		acl_permset_t perms;
		acl_flagset_t flags;
		acl_get_tag_type(e, &tag);
		acl_get_permset(e, &perms);
		acl_get_flagset_np(e, &flags);
		s += std::to_string(tag) + ":" +
		     std::to_string(acl_get_perm_np(perms, ACL_READ_DATA)) +
		     std::to_string(acl_get_perm_np(perms, ACL_WRITE_DATA)) +
		     std::to_string(
			 acl_get_flag_np(flags, ACL_ENTRY_FILE_INHERIT));
		if (const AclQualifier *q = acl_get_qualifier(e))
			s += ":" + std::to_string(q->is_user) + ":" +
			     (q->who != nullptr ? q->who
						: std::to_string(q->id));
		s += " ";
	}
	acl_free(acl);
	return s;
}

TEST(acl_from_values_np, ValuesKnownStandForTheReads)
{
	const std::string good =
	    nfs4blob({{NFS4_ALLOW, 0, NFS4_READ_DATA, "OWNER@"},
		      {NFS4_DENY, NFS4_GROUP, NFS4_WRITE_DATA, "staff@x"}});
	const std::string noentries = nfs4blob({});
	const std::string cut = good.substr(0, good.size() - 4);
	const std::string access = namedacl();
	const std::string base = aclblob({{TAG_USER_OBJ, PERM_R, NOID},
					  {TAG_GROUP_OBJ, PERM_R, NOID},
					  {TAG_OTHER, PERM_R, NOID}});
	const std::string def = aclblob({{TAG_USER_OBJ, PERM_R, NOID},
					 {TAG_GROUP, PERM_W, 9},
					 {TAG_GROUP_OBJ, PERM_R, NOID},
					 {TAG_MASK, PERM_W, NOID},
					 {TAG_OTHER, 0, NOID}});
	auto value = [](const std::string &v) {
		return XattrValue{v.data(), uint32_t(v.size()), 0};
	};
	auto failed = [](int error) { return XattrValue{"", 0, error}; };
	const XattrValue none = {"", 0, 0};
	errno = 0;
	const std::string nfs4 =
	    entriestext(acl_from_nfs4(good.data(), good.size()), errno);
	const std::string both =
	    entriestext(acl_from_xattrs(access.data(), access.size(),
					def.data(), def.size()),
			errno);
	const std::string defonly = entriestext(
	    acl_from_xattrs(nullptr, 0, def.data(), def.size()), errno);
	const unsigned NFS4 = XATTR_ACL_NFS4, A = XATTR_ACL_ACCESS,
		       D = XATTR_ACL_DEFAULT;
	const struct {
		const char *what;
		unsigned present;
		XattrAclValues known;
		std::string want;
	} cases[] = {
	    {"nfs4", NFS4, {NFS4, value(good), none}, nfs4},
	    {"nfs4 of no entries",
	     NFS4,
	     {NFS4, value(noentries), none},
	     "none ENOENT"},
	    {"nfs4 gone", NFS4, {NFS4, failed(ENODATA), none}, "none ENOENT"},
	    {"nfs4 unreadable",
	     NFS4,
	     {NFS4, failed(EACCES), none},
	     "none EACCES"},
	    {"nfs4 cut short", NFS4, {NFS4, value(cut), none}, "none EBADMSG"},
	    {"access and default",
	     A | D,
	     {A | D, value(access), value(def)},
	     both},
	    {"access unreadable",
	     A | D,
	     {A | D, failed(EIO), value(def)},
	     "none EIO"},
	    {"access gone",
	     A | D,
	     {A | D, failed(ENODATA), value(def)},
	     defonly},
	    {"base entries only", A, {A, value(base), none}, "none ENOENT"},
	    // Not read with the list: read here, and the entry (a descriptor
	    // that is none) cannot be reached.
	    {"nfs4 unread", NFS4, {0, none, none}, "none EBADF"},
	    {"default unread", A | D, {A, value(access), none}, "none EBADF"},
	};
	for (const auto &c : cases) {
		errno = 0;
		acl_t acl =
		    acl_from_values_np(-1, "entry", c.present, &c.known);
		EXPECT_EQ(c.want, entriestext(acl, errno)) << c.what;
	}
	EXPECT_NE(std::string::npos, nfs4.find("staff@x"));
	EXPECT_NE(std::string::npos, both.find(":9 "));
}

TEST(acl_get_entry, WalksAndRestarts)
{
	const std::string named = aclblob(NAMED);
	acl_t acl = acl_from_xattrs(named.data(), named.size(), nullptr, 0);
	ASSERT_NE(nullptr, acl);
	acl_entry_t first, entry;

	// Next before first starts at the first entry; first restarts.
	ASSERT_EQ(0, acl_get_entry(acl, ACL_NEXT_ENTRY, &first));
	ASSERT_EQ(0, acl_get_entry(acl, ACL_NEXT_ENTRY, &entry));
	EXPECT_NE(first, entry);
	ASSERT_EQ(0, acl_get_entry(acl, ACL_FIRST_ENTRY, &entry));
	EXPECT_EQ(first, entry);
	// Starts at one for the entry the restart just returned; five more steps make the six of
	// NAMED.
	int n = 1;
	while (acl_get_entry(acl, ACL_NEXT_ENTRY, &entry) == 0)
		n++;
	EXPECT_EQ(6, n);
	// Asking again after the end must fail again, not wrap round to the first entry.
	EXPECT_EQ(-1, acl_get_entry(acl, ACL_NEXT_ENTRY, &entry));

	errno = 0;
	EXPECT_EQ(-1, acl_get_entry(acl, 5, &entry));
	EXPECT_EQ(EINVAL, errno);
	EXPECT_EQ(-1, acl_get_entry(nullptr, ACL_FIRST_ENTRY, &entry));

	// The owner entry has no qualifier; a null set holds nothing.
	EXPECT_EQ(nullptr, acl_get_qualifier(first));
	EXPECT_EQ(0, acl_get_perm_np(nullptr, ACL_READ_DATA));
	EXPECT_EQ(0, acl_get_flag_np(nullptr, ACL_ENTRY_FILE_INHERIT));
	EXPECT_EQ(-1, acl_free(nullptr));
	EXPECT_EQ(0, acl_free(acl));
}

namespace
{

// The ACL of (fd, name) as the long format reads it: the list first, then
// the ACL attributes it names.
std::string
stored(int fd, const char *name)
{
	XattrList l;

	// Fills l.acls with the bits of the ACL attributes present, which the call below takes to know
	// what to read.
	if (listxattrat(fd, name, &l) != 0)
		return std::string("list failed: ") + strerror(errno);
	errno = 0;
	acl_t acl = acl_get_link_np(fd, name, ACL_TYPE_EXTENDED, l.acls);
	int error = errno;
	std::string s = render(acl, error);
	if (acl != nullptr)
		acl_free(acl);
	return s;
}

} // namespace

// Each file system that takes ACLs, on its own.
class AclOn : public OnFileSystem
{
};

INSTANTIATE_TEST_SUITE_P(FileSystems, AclOn, ::testing::ValuesIn(FILESYSTEMS),
			 filesystemname);

TEST_P(AclOn, AclsTheKernelStored)
{
	// 100 named users: longer than the first read.
	std::vector<AclRow> many = {{UO, 6, NOID}};
	std::string manylines = "1 0x66 0 -\n";
	// With the four other entries this makes 104, so 4 + 104 * 8 = 836 bytes.
	for (uint32_t id = 2000; id < 2100; id++) {
		many.push_back({U, 4, id});
		manylines += "1 0x2 0 user " + std::to_string(id) + "\n";
	}
	many.push_back({GO, 4, NOID});
	many.push_back({M, 4, NOID});
	many.push_back({O, 0, NOID});
	manylines += "1 0x2 0 -\n1 0x2 0 -\n1 0 0 -\n";
	const std::string named = aclblob(NAMED), base = aclblob(BASE),
			  big = aclblob(many);
	const TempDir &d = *dir;

	SKIP_WITHOUT_ATTR(d, "system.posix_acl_access", named.data(),
			  named.size());
	d.file("plain");
	d.file("named");
	d.file("big");
	ASSERT_EQ(0, mkdir(d.at("dir").c_str(), 0755));
	// Points at the file that has an ACL, so a lookup that followed the link would show NAMEDLINES
	// instead of ENOENT.
	ASSERT_EQ(0, symlink("named", d.at("lnk").c_str()));
	ASSERT_EQ(0, lsetxattr(d.at("named").c_str(), "system.posix_acl_access",
			       named.data(), named.size(), 0))
	    << strerror(errno);
	ASSERT_EQ(0, lsetxattr(d.at("big").c_str(), "system.posix_acl_access",
			       big.data(), big.size(), 0))
	    << strerror(errno);
	// Only directories take a default ACL. This one keeps no access ACL beyond its mode, so just
	// the inherited entries are listed.
	ASSERT_EQ(0, lsetxattr(d.at("dir").c_str(), "system.posix_acl_default",
			       base.data(), base.size(), 0))
	    << strerror(errno);

	const struct {
		const char *name;
		std::string result;
	} cases[] = {
	    {"plain", "none ENOENT"},
	    {"named", NAMEDLINES},
	    {"big", manylines},
	    {"dir", "1 0x66 0x160 -\n"
		    "1 0x2 0x160 -\n"
		    "1 0x2 0x160 -\n"},
	    // A link has no ACL of its own; its target's is not read.
	    {"lnk", "none ENOENT"},
	};
	// Both ways of reaching the attributes must give identical results, errno included.
	for (bool fallback : {false, true}) {
		SCOPED_TRACE(fallback ? "fallback" : "*xattrat");
		xattrusefallback(fallback);
		for (const auto &c : cases)
			EXPECT_EQ(c.result, stored(d.fd, c.name)) << c.name;
		// The attributes named but gone, and a type other than the
		// extended one.
		errno = 0;
		EXPECT_EQ(nullptr, acl_get_link_np(
				       d.fd, "plain", ACL_TYPE_EXTENDED,
				       XATTR_ACL_ACCESS | XATTR_ACL_DEFAULT));
		EXPECT_EQ(ENOENT, errno);
		errno = 0;
		// The file does have an ACL, so the EINVAL can come only from the type.
		EXPECT_EQ(nullptr,
			  acl_get_link_np(d.fd, "named", 0, XATTR_ACL_ACCESS));
		EXPECT_EQ(EINVAL, errno);
		errno = 0;
		// A missing file gives the same ENOENT as a file without an ACL, so errno alone does not
		// tell them apart.
		EXPECT_EQ(nullptr, acl_get_link_np(d.fd, "missing",
						   ACL_TYPE_EXTENDED,
						   XATTR_ACL_ACCESS));
		EXPECT_EQ(ENOENT, errno);
	}
	// The switch outlives this test. The loop uses only EXPECT checks, which do not return early,
	// so this reset is reached even after a mismatch.
	xattrusefallback(false);
}
