// Fixtures for the long format's end-to-end tests: owners, extended
// attributes, access-control lists written as the kernel stores them, file
// attributes (immutable, append-only), times pinned to the run's own clock,
// and the French locale.
#pragma once

#include "aclblob.h"
#include "harness.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

// A fixed old time for entries whose time field is not under test:
// 2001-02-03 04:05:06 UTC, shown as "Feb  3  2001".
constexpr time_t OLD = 981173106;

// The 182-day window of the recent time form, in seconds.
constexpr time_t WINDOW = 15724800;

// A Tree that can also set owners, attributes, ACLs and file attributes.
// File attributes it set are cleared again before the tree is removed, as an
// immutable file could not be.
struct LongTree : Tree {
	std::vector<std::string> flagged;

	using Tree::Tree;
	~LongTree();

	// Why the tree's file system cannot hold what a test needs, or ""
	// when it can: "user", "trusted" or "security" attribute names, or
	// "acl" for access-control lists.
	std::string lacks(const std::string &what);

	// Owner and group, not following a final link.
	void own(const std::string &rel, uid_t uid, gid_t gid);
	// One extended attribute, not following a final link.
	void xattr(const std::string &rel, const std::string &name,
		   const std::string &value);
	// The access ACL (or, with isdefault, the default ACL) of rel.
	void acl(const std::string &rel, bool isdefault,
		 const std::vector<AclRow> &rows);
	// A file of size bytes that allocates no blocks.
	void sparse(const std::string &rel, off_t size);
	// Adds FS_*_FL bits through FS_IOC_SETFLAGS; false when the file
	// system refuses (the caller skips).
	bool fsflags(const std::string &rel, int bits);
	// Access and modification time of every entry below the tree (and of
	// the tree itself) set to `when`; call it after the last entry is made.
	void settle(time_t when = OLD);
	// The names of rel's extended attributes in the kernel's order,
	// without the ACL names.
	std::vector<std::string> xattrnames(const std::string &rel) const;
	// A descriptor of the directory `depth` levels of `name` below rel,
	// reached through descriptors so the path may be longer than
	// PATH_MAX; -1 on failure. The caller closes it.
	int opendeep(const std::string &rel, const std::string &name,
		     int depth) const;
	// The birth time of rel, or -1 when the file system reports none.
	time_t birth(const std::string &rel) const;
	// The size column's width over rels: the digits of the largest size,
	// which for a directory is the file system's choice.
	int sizewidth(const std::vector<std::string> &rels) const;
	// The link count of rel, as text; a directory's is the file
	// system's choice.
	std::string links(const std::string &rel) const;
};

// strftime of t in UTC and the C locale.
std::string utc(const char *format, time_t t);

// v right-aligned in width columns ("%*lld").
std::string num(long long v, int width);

// Runs ovik with the clock pinned: setup(now) gets the current second, then
// ovik runs; when the second changed meanwhile (so ovik may have read a later
// one) the whole thing is repeated, and after 20 tries the result carries a
// failure. *now is the second ovik read.
RunResult runnow(const std::vector<std::string> &args,
		 const std::vector<std::string> &env, const RunOptions &opt,
		 const std::function<void(time_t)> &setup, time_t *now);

// A temporary directory on tmpfs (/dev/shm, or wherever placeon finds one
// first), for sizes and times ext4 cannot hold; dir is empty when there is
// no tmpfs. Removed with its contents by the destructor.
struct ShmTree : LongTree {
	ShmTree();
};

// Skips the test when the tree's file system lacks one of the features
// LongTree::lacks knows.
#define REQUIRE_FS(tree, ...)                                                  \
	do {                                                                   \
		for (const char *what_ : {__VA_ARGS__}) {                      \
			std::string why_ = (tree).lacks(what_);                \
			if (!why_.empty())                                     \
				GTEST_SKIP() << why_;                          \
		}                                                              \
	} while (0)

#define REQUIRE_FR_LOCALE(var) REQUIRE_LOCALE(var, "fr_FR", "UTF-8")

// Owners are chowned to fixed ids, which only the superuser can do.
#define REQUIRE_OWNERS() REQUIRE_ROOT("fixture owners are set with lchown")
