// The details of real files as a batch gathers them: the entries come from
// the walker, so every query goes through the same directory descriptor and
// name as in a run, and each record is released with its batch.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "aclblob.h"
#include "core/settings.h"
#include "dbnames.h"
#include "longtest.h"
#include "platform/flags.h"
#include "prepare/detail.h"

namespace
{

// An access ACL naming nobody; a default ACL naming daemon.
std::string
aclof(bool withdefault)
{
	return aclblob({{TAG_USER_OBJ, PERM_R | PERM_W, NOID},
			{TAG_USER, PERM_R, withdefault ? 1u : 65534u},
			{TAG_GROUP_OBJ, PERM_R, NOID},
			{TAG_MASK, PERM_R | PERM_W, NOID},
			{TAG_OTHER, PERM_R, NOID}});
}

void
setattr(const std::string &path, const char *name, const std::string &value)
{
	ASSERT_EQ(0,
		  lsetxattr(path.c_str(), name, value.data(), value.size(), 0))
	    << path << " " << name << ": " << strerror(errno);
}

void
makefile(const std::string &path)
{
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);

	ASSERT_GE(fd, 0) << path;
	close(fd);
}

// The children of one directory, as the walker hands them to the listing.
struct Listed {
	FTS *fts = nullptr;
	FTSENT *children = nullptr;

	// FTS_LISTS makes the walk ask for attribute lists and link targets
	// with each status, as the long format does.
	explicit Listed(const std::string &dir, int options = FTS_PHYSICAL)
	{
		char *argv[] = {const_cast<char *>(dir.c_str()), nullptr};

		fts = fts_open(argv, options, nullptr);
		if (fts == nullptr)
			return;
		FTSENT *p = fts_read(fts);
		if (p != nullptr && p->fts_info == FTS_D)
			children = fts_children(fts, 0);
	}
	~Listed()
	{
		if (fts != nullptr)
			fts_close(fts);
	}
	FTSENT *find(const char *name) const
	{
		for (FTSENT *p = children; p != nullptr; p = p->fts_link)
			if (strcmp(p->fts_name, name) == 0)
				return p;
		return nullptr;
	}
};

class DetailTest : public ::testing::Test
{
      protected:
	TempDir tmp;

	void SetUp() override
	{
		settings = Settings{};
		ASSERT_FALSE(tmp.dir.empty());
		if (geteuid() != 0)
			GTEST_SKIP() << "not root: ACL and owner fixtures need "
					"the superuser";
		SKIP_WITHOUT_ATTR(tmp, "user.a", "", 0);
		SKIP_WITHOUT_ATTR(tmp, "system.posix_acl_access",
				  aclof(false).data(), aclof(false).size());
		makefile(tmp / "plain");
		makefile(tmp / "xattr");
		setattr(tmp / "xattr", "user.a", "123");
		setattr(tmp / "xattr", "user.bb", "");
		makefile(tmp / "acl");
		setattr(tmp / "acl", "system.posix_acl_access", aclof(false));
		makefile(tmp / "both");
		setattr(tmp / "both", "user.a", "1");
		setattr(tmp / "both", "system.posix_acl_access", aclof(false));
		ASSERT_EQ(0, mkdir((tmp / "dir").c_str(), 0755));
		setattr(tmp / "dir", "system.posix_acl_default", aclof(true));
		ASSERT_EQ(0, symlink("xattr", (tmp / "link").c_str()));
	}
	void TearDown() override
	{
		releasedetails();
		settings = Settings{};
	}
};

TEST_F(DetailTest, Markers)
{
	const struct {
		const char *name;
		char plain, dataless;
		bool acl;
	} cases[] = {
	    {"plain", ' ', '%', false},
	    {"xattr", '@', '%', false},
	    {"acl", '+', '%', true},
	    // attributes win over an ACL
	    {"both", '@', '%', true},
	    {"dir", '+', '%', true},
	    // a link's own attributes, not its target's
	    {"link", ' ', '%', false},
	};
	for (int options : {FTS_PHYSICAL, FTS_PHYSICAL | FTS_LISTS}) {
		for (int dataless : {0, 1}) {
			for (int show_acl : {0, 1}) {
				Listed l(tmp.dir, options);

				settings.dataless = dataless;
				settings.show_acl = show_acl;
				for (const auto &c : cases) {
					FTSENT *p = l.find(c.name);
					ASSERT_NE(nullptr, p) << c.name;
					if (dataless)
						p->fts_statp->st_flags |=
						    SF_DATALESS;
					EntryDetail *d = batchdetail(p);
					std::string what =
					    std::string(c.name) +
					    " dataless " +
					    std::to_string(dataless) + " -e " +
					    std::to_string(show_acl) +
					    (options & FTS_LISTS ? " lists"
								 : "");

					EXPECT_EQ(dataless ? c.dataless
							   : c.plain,
						  d->marker)
					    << what;
					EXPECT_EQ(show_acl && c.acl,
						  d->acl_handle != nullptr)
					    << what;
					EXPECT_EQ(nullptr, d->flags_text)
					    << what;
					EXPECT_EQ(nullptr, d->attr_names)
					    << what;
					EXPECT_EQ(nullptr, d->attr_sizes)
					    << what;
					EXPECT_EQ(0, d->attr_count) << what;
					releasedetails();
				}
			}
		}
	}
	// Without the dataless option the flag changes nothing.
	settings.dataless = 0;
	Listed l(tmp.dir);
	FTSENT *p = l.find("xattr");
	ASSERT_NE(nullptr, p);
	p->fts_statp->st_flags |= SF_DATALESS;
	EntryDetail *d = batchdetail(p);
	EXPECT_EQ('@', d->marker);
	releasedetails();
}

TEST_F(DetailTest, AttributeNamesAndSizes)
{
	settings.show_xattrs = 1;
	const struct {
		const char *name;
		std::set<std::pair<std::string, int32_t>> attrs;
	} cases[] = {
	    {"xattr", {{"user.a", 3}, {"user.bb", 0}}},
	    {"both", {{"user.a", 1}}},
	    // ACL attributes are the ACL, not attributes
	    {"acl", {}},
	    {"plain", {}},
	    {"link", {}},
	};
	for (int options : {FTS_PHYSICAL, FTS_PHYSICAL | FTS_LISTS}) {
		Listed l(tmp.dir, options);

		for (const auto &c : cases) {
			std::string what = std::string(c.name) +
					   (options & FTS_LISTS ? " lists" : "");
			FTSENT *p = l.find(c.name);
			ASSERT_NE(nullptr, p) << what;
			EntryDetail *d = batchdetail(p);
			std::set<std::pair<std::string, int32_t>> got;
			const char *n = d->attr_names;

			for (int32_t i = 0; i < d->attr_count; i++) {
				got.insert({n, d->attr_sizes[i]});
				n += strlen(n) + 1;
			}
			EXPECT_EQ(c.attrs, got) << what;
			EXPECT_EQ((int32_t)c.attrs.size(), d->attr_count)
			    << what;
			EXPECT_EQ(c.attrs.empty(), d->attr_names == nullptr)
			    << what;
			releasedetails();
		}
	}
}

TEST_F(DetailTest, OwnerGroupAndFlagsTexts)
{
	ASSERT_EQ(0, lchown((tmp / "plain").c_str(), 65534, 65534));
	ASSERT_EQ(0, lchown((tmp / "xattr").c_str(), 4000123, 4000124));
	ASSERT_EQ(0, lchown((tmp / "acl").c_str(), 0, 65534));
	// Names as the user database has them: 65534's group is "nogroup" on
	// some systems and "nobody" on others.
	const std::string nobody = username(65534), nogroup = groupname(65534);
	const struct {
		const char *name;
		int numeric;
		uint32_t flags;
		std::string owner, group;
		const char *flagstext;
	} cases[] = {
	    {"plain", 0, 0, nobody, nogroup, "-"},
	    {"plain", 1, 0, "65534", "65534", "-"},
	    // ids without names are their numbers either way
	    {"xattr", 0, SF_IMMUTABLE | UF_NODUMP, "4000123", "4000124",
	     "schg,nodump"},
	    {"xattr", 1, SF_APPEND, "4000123", "4000124", "sappnd"},
	    {"acl", 0, 0, "root", nogroup, "-"},
	    {"acl", 1, 0, "0", "65534", "-"},
	    // a flag without a name shows as none
	    {"acl", 0, SF_DATALESS, "root", nogroup, "-"},
	};
	for (const auto &c : cases) {
		Listed l(tmp.dir);
		FTSENT *p = l.find(c.name);
		ASSERT_NE(nullptr, p) << c.name;

		settings.numeric_ids = c.numeric;
		settings.show_flags = 1;
		p->fts_statp->st_flags = c.flags;
		EntryDetail *d = batchdetail(p);
		std::string what =
		    std::string(c.name) + " -n " + std::to_string(c.numeric);
		EXPECT_EQ(c.owner, d->owner_text) << what;
		EXPECT_EQ(c.group, d->group_text) << what;
		EXPECT_STREQ(c.flagstext, d->flags_text) << what;
		releasedetails();
	}
}

TEST_F(DetailTest, EntriesThatVanishAfterTheDirectoryWasRead)
{
	Listed l(tmp.dir);

	settings.show_xattrs = 1;
	settings.show_acl = 1;
	for (const char *name : {"xattr", "acl", "both"}) {
		FTSENT *p = l.find(name);
		ASSERT_NE(nullptr, p) << name;
		ASSERT_EQ(0, unlink((tmp / name).c_str())) << name;
		// Nothing is left to describe: no marker, no lines.
		EntryDetail *d = batchdetail(p);
		EXPECT_EQ(' ', d->marker) << name;
		EXPECT_EQ(0, d->attr_count) << name;
		EXPECT_EQ(nullptr, d->attr_names) << name;
		EXPECT_EQ(nullptr, d->acl_handle) << name;
		EXPECT_STREQ("root", d->owner_text) << name;
		releasedetails();
	}
}

TEST_F(DetailTest, OperandsAreQueriedByTheirOwnText)
{
	// A relative operand through "..": the entry is what the text names.
	std::string rel = "../xattr";
	char saved[PATH_MAX];
	ASSERT_NE(nullptr, getcwd(saved, sizeof(saved)));
	ASSERT_EQ(0, chdir((tmp / "dir").c_str()));
	char *argv[] = {const_cast<char *>(rel.c_str()), nullptr};
	FTS *fts = fts_open(argv, FTS_PHYSICAL, nullptr);
	ASSERT_NE(nullptr, fts);
	FTSENT *p = fts_children(fts, 0);
	ASSERT_NE(nullptr, p);
	EXPECT_EQ(0, p->fts_level);
	EntryDetail *d = batchdetail(p);
	EXPECT_EQ('@', d->marker);
	releasedetails();
	fts_close(fts);
	ASSERT_EQ(0, chdir(saved));
}

TEST_F(DetailTest, EntriesBeyondThePathLimit)
{
	// 24 levels of 200-character names: the file's path is longer than
	// PATH_MAX, and no joined path could reach it.
	std::string name(200, 'd');
	int fd = open(tmp.dir.c_str(), O_RDONLY | O_DIRECTORY);
	ASSERT_GE(fd, 0);
	for (int i = 0; i < 24; i++) {
		ASSERT_EQ(0, mkdirat(fd, name.c_str(), 0755)) << i;
		int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
		close(fd);
		ASSERT_GE(next, 0) << i;
		fd = next;
	}
	int f = openat(fd, "deep", O_WRONLY | O_CREAT, 0644);
	ASSERT_GE(f, 0);
	ASSERT_EQ(0, fsetxattr(f, "user.deep", "xy", 2, 0));
	close(f);
	close(fd);

	settings.show_xattrs = 1;
	char *argv[] = {const_cast<char *>(tmp.dir.c_str()), nullptr};
	FTS *fts = fts_open(argv, FTS_PHYSICAL, nullptr);
	ASSERT_NE(nullptr, fts);
	FTSENT *p, *deep = nullptr;
	while ((p = fts_read(fts)) != nullptr && deep == nullptr) {
		if (p->fts_info != FTS_D || p->fts_level != 24)
			continue;
		for (FTSENT *c = fts_children(fts, 0); c != nullptr;
		     c = c->fts_link)
			if (strcmp(c->fts_name, "deep") == 0)
				deep = c;
		ASSERT_NE(nullptr, deep);
		EXPECT_GT(strlen(p->fts_path), (size_t)PATH_MAX);
		EntryDetail *d = batchdetail(deep);
		EXPECT_EQ('@', d->marker);
		ASSERT_EQ(1, d->attr_count);
		EXPECT_STREQ("user.deep", d->attr_names);
		EXPECT_EQ(2, d->attr_sizes[0]);
		releasedetails();
	}
	EXPECT_NE(nullptr, deep);
	fts_close(fts);
}

// A batch's records come from one arena and are shared between entries
// that say the same; each must read exactly as the entry's own record.
TEST_F(DetailTest, BatchRecordsReadAsTheEntrysOwn)
{
	makefile(tmp / "plain2");
	makefile(tmp / "other");
	ASSERT_EQ(0, lchown((tmp / "other").c_str(), 65534, 0));
	makefile(tmp / "flagged");
	makefile(tmp / "xattr2");
	setattr(tmp / "xattr2", "user.c", "12345");
	const struct {
		int numeric, flags, xattrs, acl;
	} modes[] = {
	    {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0},
	    {0, 0, 1, 0}, {0, 0, 0, 1}, {1, 1, 1, 1},
	};
	auto text = [](const EntryDetail *d) {
		std::string t = std::string(1, d->marker) + d->owner_text +
				":" + d->group_text + ":" +
				(d->flags_text ? d->flags_text : "(null)") +
				":" + (d->acl_handle ? "acl" : "-");
		const char *n = d->attr_names;
		for (int32_t i = 0; i < d->attr_count; i++) {
			t += std::string(":") + n + "=" +
			     std::to_string(d->attr_sizes[i]);
			n += strlen(n) + 1;
		}
		return t;
	};
	for (const auto &m : modes) {
		std::string what = "-n " + std::to_string(m.numeric) + " -o " +
				   std::to_string(m.flags) + " -@ " +
				   std::to_string(m.xattrs) + " -e " +
				   std::to_string(m.acl);
		settings.numeric_ids = m.numeric;
		settings.show_flags = m.flags;
		settings.show_xattrs = m.xattrs;
		settings.show_acl = m.acl;
		// Two batches in a row: the second reuses the first's arena,
		// and takes the walk's answers where the first asked itself.
		for (int options : {FTS_PHYSICAL, FTS_PHYSICAL | FTS_LISTS}) {
			std::string how =
			    what + (options & FTS_LISTS ? " lists" : "");
			Listed l(tmp.dir, options);
			ASSERT_NE(nullptr, l.find("flagged"));
			l.find("flagged")->fts_statp->st_flags = SF_APPEND;
			std::vector<std::pair<FTSENT *, EntryDetail *>> built;
			std::vector<std::string> texts;

			for (FTSENT *p = l.children; p != nullptr;
			     p = p->fts_link)
				built.push_back({p, batchdetail(p)});
			for (const auto &b : built)
				texts.push_back(text(b.second));
			auto of = [&](const char *name) {
				for (const auto &b : built)
					if (strcmp(b.first->fts_name, name) ==
					    0)
						return b.second;
				return (EntryDetail *)nullptr;
			};
			EXPECT_EQ(of("plain"), of("plain2")) << how;
			EXPECT_NE(of("plain"), of("other")) << how;
			EXPECT_NE(of("plain"), of("xattr")) << how;
			EXPECT_EQ(m.flags == 0, of("plain") == of("flagged"))
			    << how;
			// Attribute names and ACL entries make a record
			// the entry's alone.
			if (m.xattrs) {
				EXPECT_NE(of("xattr"), of("xattr2")) << how;
			}
			if (m.acl) {
				EXPECT_NE(of("acl"), of("dir")) << how;
			} else {
				EXPECT_EQ(of("acl"), of("dir")) << how;
			}
			releasedetails();

			// Each entry alone in a batch, asking for itself: its
			// record then shares nothing and owes nothing to the
			// walk.
			Listed own(tmp.dir);
			ASSERT_NE(nullptr, own.find("flagged"));
			own.find("flagged")->fts_statp->st_flags = SF_APPEND;
			for (size_t i = 0; i < built.size(); i++) {
				const char *name = built[i].first->fts_name;
				FTSENT *p = own.find(name);
				ASSERT_NE(nullptr, p) << how << " " << name;

				EXPECT_EQ(text(batchdetail(p)), texts[i])
				    << how << " " << name;
				releasedetails();
			}
		}
	}
}

} // namespace
