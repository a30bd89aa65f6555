// The ACL lines, printed from lists decoded out of hand-built POSIX ACL
// attribute values and compared whole.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "capture.h"
#include "core/settings.h"
#include "dbnames.h"
#include "output/longformat.h"

namespace
{

// Tags and permission bits of the kernel's attribute format.
enum : uint16_t {
	USER_OBJ = 0x01,
	USER = 0x02,
	GROUP_OBJ = 0x04,
	GROUP = 0x08,
	MASK = 0x10,
	OTHER = 0x20
};
enum : uint16_t { R = 4, W = 2, X = 1 };
constexpr uint32_t NOID = 0xffffffff;

struct AclRow {
	uint16_t tag, perm;
	uint32_t id;
};

// Version 2, then {tag, perm, id} little-endian, as the kernel stores it.
std::string
blob(std::initializer_list<AclRow> rows)
{
	std::string b;
	auto put = [&b](uint32_t v, int n) {
		for (int i = 0; i < n; i++)
			b += (char)((v >> (8 * i)) & 0xff);
	};
	put(2, 4);
	for (const AclRow &r : rows) {
		put(r.tag, 2);
		put(r.perm, 2);
		put(r.id, 4);
	}
	return b;
}

// An access ACL naming user 65534 and group 0, with a mask.
const std::string access = blob({{USER_OBJ, R | W, NOID},
				 {USER, R, 65534},
				 {GROUP_OBJ, R, NOID},
				 {GROUP, R | X, 0},
				 {MASK, R | W | X, NOID},
				 {OTHER, R, NOID}});
// A default ACL giving user 1 everything.
const std::string defaults = blob({{USER_OBJ, R | W | X, NOID},
				   {USER, R | W | X, 1},
				   {GROUP_OBJ, R | X, NOID},
				   {MASK, R | W | X, NOID},
				   {OTHER, R | X, NOID}});

std::string
listed(const std::string &acc, const std::string &def, uint32_t mode)
{
	acl_t acl =
	    acl_from_xattrs(acc.empty() ? nullptr : acc.data(), acc.size(),
			    def.empty() ? nullptr : def.data(), def.size());
	if (acl == nullptr)
		return "<no acl>";
	std::string out = capturestdout([&] { listacl(acl, mode); });
	acl_free(acl);
	return out;
}

class AclListTest : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		settings = Settings{};
		setlocale(LC_ALL, "C");
	}
	void TearDown() override { settings = Settings{}; }
};

TEST_F(AclListTest, Lines)
{
	// As the databases name them: 1 and 65534 differ between
	// distributions and may have no name at all.
	const std::string nobody = " 1: user:" + username(65534);
	const std::string root = " 3: group:" + groupname(0);
	const std::string daemon = "user:" + username(1);
	const struct {
		const char *what;
		std::string acc, def;
		uint32_t mode;
		int numeric;
		std::string want;
	} cases[] = {
	    // entries without a qualifier print nothing but keep their number
	    {"file", access, "", S_IFREG | 0644, 0,
	     nobody + " allow read\n" + root + " allow read,execute\n"},
	    {"symbolic link", access, "", S_IFLNK | 0777, 0,
	     nobody + " allow read\n" + root + " allow read,execute\n"},
	    {"directory", access, "", S_IFDIR | 0755, 0,
	     nobody + " allow list\n" + root + " allow list,search\n"},
	    {"numeric ids", access, "", S_IFREG | 0644, 1,
	     " 1: user:65534 allow read\n"
	     " 3: group:0 allow read,execute\n"},
	    // default entries follow the access entries and carry the
	    // inheritance flags, which only directories show
	    {"directory with defaults", access, defaults, S_IFDIR | 0755, 0,
	     nobody + " allow list\n" + root +
		 " allow list,search\n 7: " + daemon +
		 " allow list,add_file,search,add_subdirectory,delete_child,"
		 "file_inherit,directory_inherit,only_inherit\n"},
	    {"defaults alone", "", defaults, S_IFDIR | 0755, 1,
	     " 1: user:1 allow list,add_file,search,add_subdirectory,"
	     "delete_child,file_inherit,directory_inherit,only_inherit\n"},
	    {"defaults on a file's words", "", defaults, S_IFREG | 0644, 0,
	     " 1: " + daemon + " allow read,write,execute,append\n"},
	};
	for (const auto &c : cases) {
		settings.numeric_ids = c.numeric;
		EXPECT_EQ(c.want, listed(c.acc, c.def, c.mode)) << c.what;
	}
}

TEST_F(AclListTest, MalformedValuesAreNoAcl)
{
	std::string v1 = access, v3 = access;
	v1[0] = 1;
	v3[0] = 3;
	const struct {
		const char *what;
		std::string acc, def;
	} cases[] = {
	    {"cut inside an entry", access.substr(0, access.size() - 3), ""},
	    {"cut inside the version", access.substr(0, 2), ""},
	    {"version 1", v1, ""},
	    {"version 3", v3, ""},
	    {"default cut short", "", defaults.substr(0, 15)},
	    // the owner, group and other entries alone say no more than
	    // the mode
	    {"base entries only",
	     blob({{USER_OBJ, R | W, NOID},
		   {GROUP_OBJ, R, NOID},
		   {OTHER, R, NOID}}),
	     ""},
	};
	for (const auto &c : cases)
		EXPECT_EQ("<no acl>", listed(c.acc, c.def, S_IFREG | 0644))
		    << c.what;
}

TEST_F(AclListTest, IdsWithoutNamesAndEntriesWithoutPermissions)
{
	// 4000123 is usually neither a user nor a group; the databases say.
	std::string acc = blob({{USER_OBJ, R | W, NOID},
				{USER, 0, 4000123},
				{USER, W, 65534},
				{GROUP_OBJ, R, NOID},
				{GROUP, R | W | X, 4000123},
				{MASK, R | W | X, NOID},
				{OTHER, 0, NOID}});

	const std::string user = " 1: user:" + username(4000123) + " allow \n";
	const std::string nobody = " 2: user:" + username(65534);
	const std::string group = " 4: group:" + groupname(4000123);

	EXPECT_EQ(user + nobody + " allow write,append\n" + group +
		      " allow read,write,execute,append\n",
		  listed(acc, "", S_IFREG | 0600));
	EXPECT_EQ(user + nobody +
		      " allow add_file,add_subdirectory,"
		      "delete_child\n" +
		      group +
		      " allow list,add_file,search,add_subdirectory,"
		      "delete_child\n",
		  listed(acc, "", S_IFDIR | 0700));
}

} // namespace
