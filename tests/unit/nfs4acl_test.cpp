// The NFSv4 ACL decoder: what each entry becomes in the extended-ACL model,
// and every way a value can fail to decode. The printed lines are proven
// end to end, through a file system that serves these values.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "nfs4blob.h"
#include "platform/acl.h"

namespace
{

struct Want {
	acl_tag_t tag;
	acl_perm_t perms;
	acl_flag_t flags;
	int is_user;
	uint32_t id;
	const char *who; // null for a numeric who
	int special;
};

const acl_perm_t EVERYPERM[] = {ACL_READ_DATA,
				ACL_WRITE_DATA,
				ACL_EXECUTE,
				ACL_DELETE,
				ACL_APPEND_DATA,
				ACL_DELETE_CHILD,
				ACL_READ_ATTRIBUTES,
				ACL_WRITE_ATTRIBUTES,
				ACL_READ_EXTATTRIBUTES,
				ACL_WRITE_EXTATTRIBUTES,
				ACL_READ_SECURITY,
				ACL_WRITE_SECURITY,
				ACL_CHANGE_OWNER,
				ACL_SYNCHRONIZE};
const acl_flag_t EVERYFLAG[] = {
    ACL_ENTRY_INHERITED, ACL_ENTRY_FILE_INHERIT, ACL_ENTRY_DIRECTORY_INHERIT,
    ACL_ENTRY_LIMIT_INHERIT, ACL_ENTRY_ONLY_INHERIT};

TEST(acl_from_nfs4, EachEntryInTheModel)
{
	const std::string v = nfs4blob({
	    {NFS4_ALLOW, 0, 0x1fffff, "OWNER@"},
	    {NFS4_DENY, NFS4_GROUP, NFS4_WRITE_DATA, "GROUP@"},
	    {NFS4_AUDIT, NFS4_SUCCESSFUL | NFS4_FAILED, NFS4_READ_DATA,
	     "EVERYONE@"},
	    {NFS4_ALARM, NFS4_FILE_INHERIT | NFS4_INHERITED, 0,
	     "alice@example.org"},
	    {7,
	     NFS4_GROUP | NFS4_DIRECTORY_INHERIT | NFS4_NO_PROPAGATE |
		 NFS4_INHERIT_ONLY,
	     NFS4_EXECUTE | NFS4_DELETE, "4294967295"},
	    {NFS4_ALLOW, 0, NFS4_READ_ACL, "0"},
	    // not numbers as servers send them: kept as text
	    {NFS4_ALLOW, 0, 0, "007"},
	    {NFS4_ALLOW, 0, 0, "4294967296"},
	    {NFS4_ALLOW, NFS4_GROUP, 0, "staff"},
	});
	const Want want[] = {
	    // every protocol bit, unknown ones included, gives every named
	    // right and synchronize
	    {ACL_EXTENDED_ALLOW, 0x3ffe | ACL_SYNCHRONIZE, 0, 1, 0, "OWNER@",
	     1},
	    {ACL_EXTENDED_DENY, ACL_WRITE_DATA, 0, 0, 0, "GROUP@", 1},
	    {ACL_EXTENDED_OTHER, ACL_READ_DATA, 0, 1, 0, "EVERYONE@", 1},
	    {ACL_EXTENDED_OTHER, 0,
	     ACL_ENTRY_FILE_INHERIT | ACL_ENTRY_INHERITED, 1, 0,
	     "alice@example.org", 0},
	    {ACL_EXTENDED_OTHER, ACL_EXECUTE | ACL_DELETE,
	     ACL_ENTRY_DIRECTORY_INHERIT | ACL_ENTRY_LIMIT_INHERIT |
		 ACL_ENTRY_ONLY_INHERIT,
	     0, 4294967295u, nullptr, 0},
	    {ACL_EXTENDED_ALLOW, ACL_READ_SECURITY, 0, 1, 0, nullptr, 0},
	    {ACL_EXTENDED_ALLOW, 0, 0, 1, 0, "007", 0},
	    {ACL_EXTENDED_ALLOW, 0, 0, 1, 0, "4294967296", 0},
	    {ACL_EXTENDED_ALLOW, 0, 0, 0, 0, "staff", 0},
	};
	acl_t acl = acl_from_nfs4(v.data(), v.size());
	ASSERT_NE(nullptr, acl) << strerror(errno);
	acl_entry_t e;
	size_t n = 0;
	for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &e) == 0;
	     which = ACL_NEXT_ENTRY, n++) {
		ASSERT_LT(n, std::size(want));
		const Want &w = want[n];
		acl_tag_t tag;
		acl_permset_t perms;
		acl_flagset_t flags;
		ASSERT_EQ(0, acl_get_tag_type(e, &tag));
		ASSERT_EQ(0, acl_get_permset(e, &perms));
		ASSERT_EQ(0, acl_get_flagset_np(e, &flags));
		EXPECT_EQ(w.tag, tag) << n;
		for (acl_perm_t p : EVERYPERM)
			EXPECT_EQ((w.perms & p) != 0,
				  acl_get_perm_np(perms, p) != 0)
			    << n << " permission " << p;
		for (acl_flag_t f : EVERYFLAG)
			EXPECT_EQ((w.flags & f) != 0,
				  acl_get_flag_np(flags, f) != 0)
			    << n << " flag " << f;
		AclQualifier *q = acl_get_qualifier(e);
		ASSERT_NE(nullptr, q) << n;
		EXPECT_EQ(w.is_user, q->is_user) << n;
		EXPECT_EQ(w.special, q->special) << n;
		if (w.who == nullptr) {
			EXPECT_EQ(nullptr, q->who) << n;
			EXPECT_EQ(w.id, q->id) << n;
		} else {
			ASSERT_NE(nullptr, q->who) << n;
			EXPECT_STREQ(w.who, q->who) << n;
		}
		acl_free(q);
	}
	EXPECT_EQ(std::size(want), n);
	acl_free(acl);
}

TEST(acl_from_nfs4, RefusesWhatDoesNotDecode)
{
	const std::string good =
	    nfs4blob({{NFS4_ALLOW, 0, NFS4_READ_DATA, "OWNER@"},
		      {NFS4_DENY, 0, NFS4_WRITE_DATA, "bob@example.org"}});
	auto withword = [&](size_t at, uint32_t v) {
		std::string b = good, w;
		nfs4put(&w, v);
		b.replace(at, 4, w);
		return b;
	};
	// The second entry starts after 4 + 16 + 8 bytes; its who's length
	// is its fourth word.
	const size_t secondlen = 4 + 16 + 8 + 12;
	const struct {
		const char *what;
		std::string value;
		int error;
	} cases[] = {
	    {"nothing", "", EBADMSG},
	    {"a count cut short", good.substr(0, 3), EBADMSG},
	    {"cut inside an entry's words", good.substr(0, 4 + 10), EBADMSG},
	    {"cut inside a who", good.substr(0, good.size() - 12), EBADMSG},
	    {"cut inside the padding", good.substr(0, good.size() - 1),
	     EBADMSG},
	    {"a byte too many", good + std::string(1, '\0'), EBADMSG},
	    {"a count one too high", withword(0, 3), EBADMSG},
	    {"a count one too low", withword(0, 1), EBADMSG},
	    {"a count beyond any value", withword(0, 0xffffffff), EBADMSG},
	    {"a who longer than the value", withword(secondlen, 0xfffffff0),
	     EBADMSG},
	    {"a who longer than its padding", withword(secondlen, 17), EBADMSG},
	    {"an empty who", nfs4blob({{NFS4_ALLOW, 0, 1, ""}}), EBADMSG},
	    {"a NUL in a who",
	     nfs4blob({{NFS4_ALLOW, 0, 1, std::string("a\0b@x", 5)}}), EBADMSG},
	    {"no entries", nfs4blob({}), ENOENT},
	};
	for (const auto &c : cases) {
		errno = 0;
		std::vector<char> copy(c.value.begin(), c.value.end());
		acl_t acl = acl_from_nfs4(copy.empty() ? nullptr : copy.data(),
					  copy.size());
		EXPECT_EQ(nullptr, acl) << c.what;
		EXPECT_EQ(c.error, errno) << c.what;
		if (acl != nullptr)
			acl_free(acl);
	}
	// A shorter who within the same padding still decodes, padding
	// unread.
	std::string padded = withword(secondlen, 14);
	acl_t acl = acl_from_nfs4(padded.data(), padded.size());
	EXPECT_NE(nullptr, acl);
	if (acl != nullptr)
		acl_free(acl);
}

} // namespace
