// Extended attributes on real files in ext4 (/tmp) and tmpfs (/dev/shm),
// each its own case, through the *xattrat system calls and through the
// /proc/self/fd fallback: the names counted, the ACLs reported, the labels
// left out, and links never followed. The names come in the order the
// kernel lists them, which the expectations read back from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "aclblob.h"
#include "attrfs.h"
#include "platform/xattr.h"
#include "platform/xattr_impl.h"

namespace
{

// Any ACL the kernel keeps as an attribute.
const std::string ACL = namedacl();

// File capabilities the kernel accepts: revision 2, nothing granted.
const unsigned char CAPBLOB[20] = {0x01, 0, 0, 0x02};

// Names ovik leaves out of the list.
const char *const HIDDEN[] = {
    "system.posix_acl_access",
    "system.posix_acl_default",
    "system.nfs4_acl",
    "security.selinux",
    "security.SMACK64",
    "security.SMACK64EXEC",
    "security.SMACK64TRANSMUTE",
    "security.apparmor",
    "security.ima",
    "security.evm",
    "trusted.SGI_ACL_FILE",
    "trusted.SGI_ACL_DEFAULT",
};

// Sets an attribute on the entry itself: 0, or the errno of the refusal.
int
setattr(const TempDir &d, const std::string &name, const char *attr,
	const void *value, size_t size)
{
	if (lsetxattr(d.at(name).c_str(), attr, value, size, 0) != 0)
		return errno;
	return 0;
}

bool
ishidden(const std::string &name)
{
	for (const char *h : HIDDEN)
		if (name == h)
			return true;
	return false;
}

// The names of a list, back to back, as a comma-separated text.
std::string
joined(const char *names, size_t length)
{
	std::string s;

	for (size_t i = 0; i < length; i += strlen(names + i) + 1) {
		if (!s.empty())
			s += ",";
		s += names + i;
	}
	return s;
}

// The list as ovik takes it: count, ACL bits and names, in the system's
// order; or the error.
std::string
listed(int dirfd, const char *name)
{
	XattrList l;

	errno = 0;
	if (listxattrat(dirfd, name, &l) != 0) {
		const char *e = strerrorname_np(errno);
		return std::string("error ") + (e != nullptr ? e : "?") +
		       " count " + std::to_string(l.count);
	}
	std::string names = joined(l.names, l.length);
	int n = l.length == 0
		    ? 0
		    : int(std::count(names.begin(), names.end(), ',')) + 1;
	EXPECT_EQ(n, l.count) << name;
	return std::to_string(l.count) + " acls " + std::to_string(l.acls) +
	       " " + names;
}

// What the system lists for path without following, minus the left-out
// names: the expected names in the system's order.
std::string
expected(const std::string &path, int count, unsigned acls)
{
	char buf[65536];
	ssize_t n = llistxattr(path.c_str(), buf, sizeof(buf));
	std::string s;

	for (ssize_t i = 0; i < n; i += ssize_t(strlen(buf + i)) + 1) {
		if (ishidden(buf + i))
			continue;
		if (!s.empty())
			s += ",";
		s += buf + i;
	}
	return std::to_string(count) + " acls " + std::to_string(acls) + " " +
	       s;
}

std::string
sortednames(const std::string &listing)
{
	std::string names = listing.substr(listing.rfind(' ') + 1);
	std::vector<std::string> v;
	size_t start = 0;

	while (start < names.size()) {
		size_t comma = names.find(',', start);
		if (comma == std::string::npos)
			comma = names.size();
		v.push_back(names.substr(start, comma - start));
		start = comma + 1;
	}
	std::sort(v.begin(), v.end());
	std::string s;
	for (const std::string &x : v)
		s += (s.empty() ? "" : ",") + x;
	return s;
}

// Runs body through the system calls, then through the fallback.
template <typename F>
void
bothpaths(F body)
{
	for (bool fallback : {false, true}) {
		SCOPED_TRACE(fallback ? "through /proc/self/fd" : "*xattrat");
		xattrusefallback(fallback);
		body();
	}
	xattrusefallback(false);
}

// The calls on each file system, which may lack user attributes or ACLs.
class ListXattrAt : public OnFileSystem
{
};
class GetXattrAt : public OnFileSystem
{
};

INSTANTIATE_TEST_SUITE_P(FileSystems, ListXattrAt,
			 ::testing::ValuesIn(FILESYSTEMS), filesystemname);
INSTANTIATE_TEST_SUITE_P(FileSystems, GetXattrAt,
			 ::testing::ValuesIn(FILESYSTEMS), filesystemname);

} // namespace

TEST_P(ListXattrAt, UserAttributes)
{
	const TempDir &d = *dir;

	SKIP_WITHOUT_ATTR(d, "user.a", "", 0);
	d.file("none");
	d.file("two");
	ASSERT_EQ(0, setattr(d, "two", "user.b", "12345", 5));
	ASSERT_EQ(0, setattr(d, "two", "user.a", "", 0));
	ASSERT_EQ(0, symlink("two", d.at("lnk").c_str()));

	bothpaths([&] {
		EXPECT_EQ("0 acls 0 ", listed(d.fd, "none"));
		std::string two = listed(d.fd, "two");
		EXPECT_EQ(expected(d.at("two"), 2, 0), two);
		EXPECT_EQ("user.a,user.b", sortednames(two));
		// The link's own list, not its target's.
		EXPECT_EQ(expected(d.at("lnk"), 0, 0), listed(d.fd, "lnk"));
		EXPECT_EQ("0 acls 0 ", listed(d.fd, "lnk"));
		// A path by itself, and relative to the current directory's
		// descriptor.
		EXPECT_EQ(two, listed(d.fd, d.at("two").c_str()));
		EXPECT_EQ(two, listed(AT_FDCWD, d.at("two").c_str()));
	});
}

TEST_P(ListXattrAt, LeavesOutLabelsAndReportsAcls)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "not running as root: security and trusted "
				"attributes cannot be set";
	const struct {
		const char *attrs; // set on "f", comma-separated
		const char *names; // counted, sorted
		unsigned acls;
	} cases[] = {
	    {"user.x,security.selinux,security.SMACK64,security.SMACK64EXEC,"
	     "security.apparmor,security.ima,security.evm,"
	     "security.capability,trusted.t",
	     "security.capability,trusted.t,user.x", 0},
	    {"security.selinux,security.SMACK64TRANSMUTE", "", 0},
	    {"system.posix_acl_access", "", XATTR_ACL_ACCESS},
	    {"system.posix_acl_access,user.x", "user.x", XATTR_ACL_ACCESS},
	    {"system.posix_acl_access,trusted.t,user.x", "trusted.t,user.x",
	     XATTR_ACL_ACCESS},
	    // XFS lists its own copies of the ACLs to the superuser.
	    {"system.posix_acl_access,trusted.SGI_ACL_FILE,"
	     "trusted.SGI_ACL_DEFAULT,user.x",
	     "user.x", XATTR_ACL_ACCESS | XATTR_ACL_DEFAULT},
	};
	// What the file system refused as not supported: the cases that need
	// it are left out, and the test says so at the end.
	std::string missing;

	for (const auto &c : cases) {
		SCOPED_TRACE(c.attrs);
		const std::string f = "f" + std::to_string(&c - cases);
		const TempDir &d = *dir;
		bool complete = true;

		d.file(f);
		std::string attrs = c.attrs;
		for (size_t start = 0; start < attrs.size() && complete;) {
			size_t comma = attrs.find(',', start);
			if (comma == std::string::npos)
				comma = attrs.size();
			std::string a = attrs.substr(start, comma - start);
			const void *value = "v";
			size_t size = 1;
			if (a == "system.posix_acl_access") {
				value = ACL.data();
				size = ACL.size();
			} else if (a == "security.capability") {
				value = CAPBLOB;
				size = sizeof(CAPBLOB);
			}
			int error = setattr(d, f, a.c_str(), value, size);
			if (error == EOPNOTSUPP) {
				if (missing.find(a) == std::string::npos)
					missing += " " + a;
				complete = false;
			} else {
				ASSERT_EQ(0, error)
				    << a << ": " << strerror(error);
			}
			start = comma + 1;
		}
		if (!complete)
			continue;
		int count = 0;
		for (const char *p = c.names; *p != '\0'; p++)
			count += *p == ',';
		count += *c.names != '\0';
		bothpaths([&] {
			std::string l = listed(d.fd, f.c_str());
			EXPECT_EQ(expected(d.at(f), count, c.acls), l);
			EXPECT_EQ(c.names, sortednames(l));
		});
	}
	if (!missing.empty())
		GTEST_SKIP() << "the file system of " << GetParam()
			     << " does not take" << missing
			     << "; the cases that need them did not run";
}

TEST_P(ListXattrAt, DefaultAclOfADirectory)
{
	const TempDir &d = *dir;

	SKIP_WITHOUT_ATTR(d, "system.posix_acl_access", ACL.data(), ACL.size());
	// The owner may set a directory's ACLs without privileges.
	ASSERT_EQ(0, mkdir(d.at("dir").c_str(), 0755));
	int error = setattr(d, "dir", "system.posix_acl_default", ACL.data(),
			    ACL.size());
	ASSERT_EQ(0, error) << strerror(error);
	bothpaths([&] { EXPECT_EQ("0 acls 2 ", listed(d.fd, "dir")); });
	ASSERT_EQ(0, setattr(d, "dir", "system.posix_acl_access", ACL.data(),
			     ACL.size()));
	bothpaths([&] { EXPECT_EQ("0 acls 3 ", listed(d.fd, "dir")); });
}

TEST_P(ListXattrAt, ListLongerThanTheFirstRead)
{
	const TempDir &d = *dir;

	SKIP_WITHOUT_ATTR(d, "user.a", "", 0);
	// Hundreds of names, more than 4 KiB of list: more than ext4 keeps
	// for one file, which it refuses as out of space.
	d.file("many");
	std::vector<std::string> names;
	for (int i = 0; i < 300; i++) {
		char name[64];
		snprintf(name, sizeof(name), "user.%030d", i);
		names.push_back(name);
		int error = setattr(d, "many", name, "", 0);
		if (error == ENOSPC || error == E2BIG)
			GTEST_SKIP() << "the file system of " << GetParam()
				     << " holds only " << i
				     << " attributes of one file: "
				     << strerror(error);
		ASSERT_EQ(0, error) << strerror(error);
	}
	std::sort(names.begin(), names.end());
	std::string all;
	for (const std::string &n : names)
		all += (all.empty() ? "" : ",") + n;

	bothpaths([&] {
		std::string l = listed(d.fd, "many");
		EXPECT_EQ(expected(d.at("many"), 300, 0), l);
		EXPECT_EQ(all, sortednames(l));
	});
}

TEST(listxattrat, Errors)
{
	TempDir d;
	ASSERT_GE(d.fd, 0) << strerror(d.error);
	d.file("f");
	// Longer than any path the kernel takes, and than the fallback's
	// buffer: refused, never cut to a name that might exist.
	std::string longname;
	while (longname.size() < 5000)
		longname += "f/../";
	longname += "f";

	const struct {
		const char *name;
		const char *result;
	} cases[] = {
	    {"missing", "error ENOENT count 0"},
	    {"", "error ENOENT count 0"},
	    {"f/", "error ENOTDIR count 0"},
	    {longname.c_str(), "error ENAMETOOLONG count 0"},
	};
	bothpaths([&] {
		for (const auto &c : cases)
			EXPECT_EQ(c.result, listed(d.fd, c.name))
			    << std::string(c.name).substr(0, 40);
		EXPECT_EQ("error EBADF count 0", listed(-5, "f"));
	});
}

TEST_P(GetXattrAt, SizesAndValues)
{
	const TempDir &d = *dir;

	SKIP_WITHOUT_ATTR(d, "user.a", "", 0);
	d.file("f");
	ASSERT_EQ(0, setattr(d, "f", "user.five", "12345", 5));
	ASSERT_EQ(0, setattr(d, "f", "user.empty", "", 0));
	ASSERT_EQ(0, symlink("f", d.at("lnk").c_str()));
	bool linkattr =
	    geteuid() == 0 && setattr(d, "lnk", "trusted.own", "ab", 2) == 0;

	bothpaths([&] {
		const struct {
			const char *name, *attr;
			ssize_t size;
			int error;
		} cases[] = {
		    {"f", "user.five", 5, 0},
		    {"f", "user.empty", 0, 0},
		    {"f", "user.none", -1, ENODATA},
		    {"missing", "user.five", -1, ENOENT},
		    // Not followed to the target.
		    {"lnk", "user.five", -1, ENODATA},
		};
		for (const auto &c : cases) {
			errno = 0;
			EXPECT_EQ(c.size, xattrsizeat(d.fd, c.name, c.attr))
			    << c.name << " " << c.attr;
			if (c.size < 0) {
				EXPECT_EQ(c.error, errno) << c.attr;
			}
		}
		if (linkattr) {
			EXPECT_EQ(2, xattrsizeat(d.fd, "lnk", "trusted.own"));
		}

		char buf[16];
		memset(buf, 0, sizeof(buf));
		EXPECT_EQ(5,
			  getxattrat(d.fd, "f", "user.five", buf, sizeof(buf)));
		EXPECT_STREQ("12345", buf);
		errno = 0;
		EXPECT_EQ(-1, getxattrat(d.fd, "f", "user.five", buf, 4));
		EXPECT_EQ(ERANGE, errno);
		EXPECT_EQ(0, getxattrat(d.fd, "f", "user.empty", buf,
					sizeof(buf)));
	});
}

TEST_P(ListXattrAt, LinksKeepTheirOwnAttributes)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "not running as root: a link's own attributes "
				"need the trusted namespace";
	const TempDir &d = *dir;

	SKIP_WITHOUT_ATTR(d, "user.a", "", 0);
	d.file("f");
	ASSERT_EQ(0, setattr(d, "f", "user.target", "1", 1));
	ASSERT_EQ(0, symlink("f", d.at("lnk").c_str()));
	int error = setattr(d, "lnk", "trusted.link", "1", 1);
	if (error == EOPNOTSUPP)
		GTEST_SKIP() << "the file system of " << GetParam()
			     << " takes no attributes on a link";
	ASSERT_EQ(0, error) << strerror(error);
	bothpaths([&] {
		EXPECT_EQ(expected(d.at("lnk"), 1, 0), listed(d.fd, "lnk"));
		EXPECT_EQ("trusted.link", sortednames(listed(d.fd, "lnk")));
		EXPECT_EQ("user.target", sortednames(listed(d.fd, "f")));
	});
}
