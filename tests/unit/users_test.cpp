// User and group names: the database's names, decimal ids for ids without
// one, and the cache that keeps every answer.
#include <gtest/gtest.h>

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <vector>

#include "dbnames.h"
#include "platform/users.h"
#include "platform/users_impl.h"

namespace
{

// Ids from start upwards that have no user and no group.
std::vector<uint32_t>
unnamedids(uint32_t start, size_t n)
{
	std::vector<uint32_t> ids;

	for (uint32_t id = start; ids.size() < n; id++)
		if (getpwuid(id) == nullptr && getgrgid(id) == nullptr)
			ids.push_back(id);
	return ids;
}

} // namespace

TEST(user_from_uid, NamesAndNumbers)
{
	std::vector<uint32_t> ids = {0, 1, 42, 65534, 4294967294u};
	for (uint32_t id : unnamedids(3000000, 2))
		ids.push_back(id);

	usersreset(1024);
	// Twice: the second round is answered from the cache.
	for (int round = 0; round < 2; round++) {
		for (uint32_t id : ids) {
			const char *u = user_from_uid(id, 0);
			const char *g = group_from_gid(id, 0);

			ASSERT_NE(nullptr, u) << id;
			ASSERT_NE(nullptr, g) << id;
			EXPECT_EQ(username(id), u) << id;
			EXPECT_EQ(groupname(id), g) << id;
		}
	}
	EXPECT_STREQ("root", user_from_uid(0, 0));
	EXPECT_STREQ("root", group_from_gid(0, 0));
}

TEST(user_from_uid, NoNameWhenAsked)
{
	const uint32_t id = unnamedids(3100000, 1)[0];
	const std::string digits = std::to_string(id);

	usersreset(1024);
	// Asked for a name only, then for a name or the number, in both orders.
	errno = EINVAL;
	EXPECT_EQ(nullptr, user_from_uid(id, 1));
	EXPECT_EQ(0, errno);
	EXPECT_STREQ(digits.c_str(), user_from_uid(id, 0));
	errno = EINVAL;
	EXPECT_EQ(nullptr, user_from_uid(id, 1));
	EXPECT_EQ(0, errno);

	EXPECT_STREQ(digits.c_str(), group_from_gid(id, 0));
	errno = EINVAL;
	EXPECT_EQ(nullptr, group_from_gid(id, 1));
	EXPECT_EQ(0, errno);

	// A named id is a name either way.
	EXPECT_STREQ("root", user_from_uid(0, 1));
	EXPECT_STREQ("root", group_from_gid(0, 1));
}

TEST(user_from_uid, EveryIdLookedUpOnce)
{
	// Enough ids to grow the table several times; every answer keeps its
	// text, so a second lookup would show as a different pointer.
	std::vector<uint32_t> ids = unnamedids(3200000, 2000);
	std::vector<const char *> first;

	usersreset(1024);
	for (uint32_t id : ids) {
		first.push_back(user_from_uid(id, 0));
		ASSERT_NE(nullptr, first.back()) << id;
	}
	const char *root = user_from_uid(0, 0);
	for (size_t i = 0; i < ids.size(); i++) {
		const char *again = user_from_uid(ids[i], 0);

		EXPECT_EQ(first[i], again) << ids[i];
		EXPECT_EQ(std::to_string(ids[i]), again) << ids[i];
		EXPECT_EQ(root, user_from_uid(0, 0));
	}
}

TEST(user_from_uid, GrowsTheBufferForLongRecords)
{
	// A buffer of one byte holds no record: the lookup meets ERANGE first
	// and must still find the name, not take the id for one without.
	usersreset(1);
	EXPECT_STREQ("root", user_from_uid(0, 1));
	usersreset(1);
	EXPECT_STREQ("root", group_from_gid(0, 1));
	usersreset(1024);
}
