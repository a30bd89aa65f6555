// Attribute lists and link targets the walk asks for with each child's
// status, on the query pool's threads or not, against the plain queries:
// the same answer for every child, through the *xattrat calls and through
// the /proc/self/fd fallback, in directories on either side of the policy's
// edges, and through the long format's preparation of a real directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "aclblob.h"
#include "attrfs.h"
#include "core/settings.h"
#include "platform/acl_impl.h"
#include "platform/pool.h"
#include "platform/tree.h"
#include "platform/tree_impl.h"
#include "platform/xattr.h"
#include "platform/xattr_impl.h"
#include "prepare/detail.h"
#include "prepare/listing.h"
#include "vanish.h"

namespace
{

// Any ACL the kernel keeps as an attribute.
const std::string ACL = namedacl();

// The entries of the mixed directory, "gone" removed once it is named.
const char *const KINDS[] = {"plain", "user", "acl",  "both",
			     "long",  "gone", "link", ".hidden"};

// A directory on tmpfs, which takes lists longer than 4 KiB, holding one
// entry of each kind; removed with everything in it at the end.
struct MixDir : TempDir {
	MixDir() : TempDir("/dev/shm") {}

	void set(const char *name, const char *attr, const void *value,
		 size_t size) const
	{
		ASSERT_EQ(0, lsetxattr(at(name).c_str(), attr, value, size, 0))
		    << name << " " << attr << ": " << strerror(errno);
	}
	// Fills the directory; "gone" stays until the caller removes it.
	void fill() const
	{
		for (const char *n : {"plain", "user", "acl", "both", "long",
				      "gone", ".hidden"})
			file(n);
		set("user", "user.a", "1", 1);
		set("user", "user.bb", "", 0);
		set("acl", "system.posix_acl_access", ACL.data(), ACL.size());
		set("both", "user.c", "22", 2);
		set("both", "system.posix_acl_access", ACL.data(), ACL.size());
		for (int i = 0; i < 200; i++) {
			char name[64];

			snprintf(name, sizeof(name), "user.%030d", i);
			set("long", name, "", 0);
		}
		set("gone", "user.g", "", 0);
		set(".hidden", "user.h", "", 0);
		ASSERT_EQ(0, symlink("user", at("link").c_str()));
		// Only the superuser can give a link attributes of its own.
		if (geteuid() == 0)
			set("link", "trusted.own", "", 0);
	}
};

// The names the kernel lists for "user", user.a and user.bb, in the order
// it lists them: that order is the kernel's choice, and it has changed.
std::vector<std::string>
usernames(const MixDir &dir)
{
	char buf[256];
	ssize_t n = llistxattr(dir.at("user").c_str(), buf, sizeof(buf));
	std::vector<std::string> names;

	for (ssize_t i = 0; i < n; i += ssize_t(strlen(buf + i)) + 1)
		names.push_back(buf + i);
	std::vector<std::string> sorted = names;
	std::sort(sorted.begin(), sorted.end());
	EXPECT_EQ((std::vector<std::string>{"user.a", "user.bb"}), sorted);
	return names;
}

// An answer as text: the names with their count and ACL bits, or the error.
std::string
answertext(int r, int error, const XattrList *l)
{
	if (r != 0) {
		const char *e = strerrorname_np(error);

		return std::string("error ") + (e != nullptr ? e : "?");
	}
	std::string s =
	    std::to_string(l->count) + " acls " + std::to_string(l->acls) + " ";
	for (size_t i = 0; i < l->length; i++)
		s += l->names[i] == '\0' ? ',' : l->names[i];
	return s;
}



// " -> " and a link's target, or the error of reading it.
std::string
targettext(ssize_t n, int error, const char *buf)
{
	if (n < 0) {
		const char *e = strerrorname_np(error);

		return std::string(" -> error ") + (e != nullptr ? e : "?");
	}
	return " -> " + std::string(buf, size_t(n));
}

std::string
plainanswer(int dirfd, const char *name, bool link)
{
	XattrList l;

	errno = 0;
	int r = listxattrat(dirfd, name, &l);
	std::string s = answertext(r, errno, &l);
	if (link) {
		char buf[XATTR_TARGETMAX];

		errno = 0;
		ssize_t n = readlinkat(dirfd, name, buf, sizeof(buf));
		s += targettext(n, errno, buf);
	}
	return s;
}

// The walk's answers for the children of a directory, one line each (the
// child's name and then its answer, or "asked by the caller" where the walk
// did not ask), against the plain queries made now.
struct Answers {
	std::vector<std::string> walked, plain;
};

Answers
walkedanswers(const std::string &dir, int options)
{
	std::string parent = dir.substr(0, dir.rfind('/'));
	std::string base = dir.substr(dir.rfind('/') + 1);
	// Read ahead, dir is reached from its parent, which is read first.
	const bool ahead = (options & FTS_READAHEAD) != 0;
	char *argv[] = {const_cast<char *>(ahead ? parent.c_str() : dir.c_str()),
			nullptr};
	FTS *sp = fts_open(argv, FTS_PHYSICAL | options, nullptr);
	Answers a;
	FTSENT *p;

	if (sp == nullptr || (p = fts_read(sp)) == nullptr) {
		a.walked.push_back("fts failed");
		return a;
	}
	if (ahead) {
		fts_children(sp, 0);
		while ((p = fts_read(sp)) != nullptr &&
		       !(p->fts_info == FTS_D && base == p->fts_name))
			if (p->fts_info == FTS_D)
				fts_set(sp, p, FTS_SKIP);
		if (p == nullptr) {
			a.walked.push_back("not reached");
			fts_close(sp);
			return a;
		}
	}
	for (FTSENT *c = fts_children(sp, 0); c != nullptr; c = c->fts_link) {
		if (c->fts_info == FTS_NS)
			continue;
		bool link = S_ISLNK(c->fts_statp->st_mode);
		const ChildLists *l = fts_lists(c);
		std::string name = c->fts_name;
		std::string w = name + ": ";

		if (l == nullptr) {
			w += "asked by the caller";
		} else {
			w += answertext(l->listerror != 0 ? -1 : 0,
					l->listerror, &l->list);
			if (link)
				w += targettext(l->targetlen, l->targeterror,
						l->target);
		}
		a.walked.push_back(w);
		a.plain.push_back(name + ": " +
				  plainanswer(fts_entryfd(c), c->fts_accpath,
					      link));
	}
	fts_close(sp);
	return a;
}

// "" when got is want, else the first entry where they differ.
std::string
firstdiff(const std::vector<std::string> &want,
	  const std::vector<std::string> &got)
{
	for (size_t i = 0; i < want.size() && i < got.size(); i++)
		if (want[i] != got[i])
			return "entry " + std::to_string(i) + ": want \"" +
			       want[i] + "\", got \"" + got[i] + "\"";
	if (want.size() != got.size())
		return "want " + std::to_string(want.size()) +
		       " answers, got " + std::to_string(got.size());
	return "";
}

struct Modes {
	PoolMode mode;
	long slowns;
	const char *what;
};
const Modes MODES[] = {
    {POOL_NEVER, 50000, "never"},
    {POOL_ALWAYS, 50000, "always"},
    // Every probe counts as slow: the pool takes over after the first
    // queries.
    {POOL_AUTO, 0, "auto, slow"},
    // No probe counts as slow, however busy the machine.
    {POOL_AUTO, 1000000000, "auto"},
};

class XattrBatchTest : public ::testing::Test
{
      protected:
	MixDir mix;

	void SetUp() override
	{
		if (mix.error == ENOENT)
			GTEST_SKIP() << "/dev/shm does not exist here";
		ASSERT_GE(mix.fd, 0) << strerror(mix.error);
		SKIP_WITHOUT_ATTR(mix, "user.a", "", 0);
		SKIP_WITHOUT_ATTR(mix, "system.posix_acl_access", ACL.data(),
				  ACL.size());
		mix.fill();
		ASSERT_EQ(0, unlink(mix.at("gone").c_str()));
	}
	void TearDown() override
	{
		poolmode = POOL_AUTO;
		poolslowns = 50000;
		xattrusefallback(false);
	}
	// A directory of n entries, every kind at every place in turn: hard
	// links to the kinds (which share their attributes), plus one
	// vanishing before its status is asked at every seventh place.
	std::string filled(size_t n) const
	{
		std::string sub = mix.at("n" + std::to_string(n));
		const size_t kinds = sizeof(KINDS) / sizeof(KINDS[0]);

		EXPECT_EQ(0, mkdir(sub.c_str(), 0755));
		for (size_t i = 0; i < n; i++) {
			const char *k = KINDS[(i * 3) % kinds];
			char name[64];

			snprintf(name, sizeof(name), "/%s%05zu", k, i);
			if (strcmp(k, "gone") == 0 || i % 7 == 3) {
				int fd = open((sub + name).c_str(),
					      O_CREAT | O_WRONLY, 0644);
				close(fd);
			} else {
				EXPECT_EQ(0, linkat(AT_FDCWD, mix.at(k).c_str(),
						    AT_FDCWD,
						    (sub + name).c_str(), 0))
				    << name << ": " << strerror(errno);
			}
		}
		return sub;
	}
};

// The entries removed once the walk has read the names.
bool
isgone(const char *name)
{
	return strncmp(name, "gone", 4) == 0;
}

TEST_F(XattrBatchTest, AnswersAreThePlainQueriesOnEitherSideOfThePolicy)
{
	// Small enough to go to the threads from the first child, just
	// large enough to be probed first, and several claims of the pool.
	const size_t sizes[] = {1, 2 * POOL_PROBE, 2 * POOL_PROBE + 1, 300};
	std::string two = "2 acls 0 ";
	for (const std::string &n : usernames(mix))
		two += n + ",";

	for (bool fallback : {false, true}) {
		xattrusefallback(fallback);
		// The kinds say what they are, whichever path answers.
		EXPECT_EQ("0 acls 0 ", plainanswer(mix.fd, "plain", false));
		EXPECT_EQ(two, plainanswer(mix.fd, "user", false));
		EXPECT_EQ("0 acls 1 ", plainanswer(mix.fd, "acl", false));
		EXPECT_EQ("1 acls 1 user.c,",
			  plainanswer(mix.fd, "both", false));
		EXPECT_EQ(200u * 36, plainanswer(mix.fd, "long", false).size() -
					 strlen("200 acls 0 "));
		EXPECT_EQ(geteuid() == 0 ? "1 acls 0 trusted.own, -> user"
					 : "0 acls 0  -> user",
			  plainanswer(mix.fd, "link", true));

		for (size_t n : sizes) {
			std::string sub = filled(n);
			for (const Modes &m : MODES) {
				for (int dots : {0, FTS_LISTDOTS}) {
					SCOPED_TRACE(std::string(m.what) +
						     ", n " + std::to_string(n) +
						     (dots ? ", dots" : "") +
						     (fallback ? ", fallback"
							       : ""));
					poolmode = m.mode;
					poolslowns = m.slowns;
					Answers a = walkedanswers(
					    sub, FTS_LISTS | dots);
					// The walk asks for every child with
					// a status, those beginning with a
					// dot only when told to.
					std::vector<std::string> want = a.plain;
					for (size_t i = 0; i < want.size(); i++)
						if (!dots && want[i][0] == '.')
							want[i] =
							    want[i].substr(
								0,
								want[i].find(':')) +
							    ": asked by the "
							    "caller";
					EXPECT_EQ("", firstdiff(want, a.walked));
					// Read ahead: the same answers.
					if (m.mode != POOL_AUTO || m.slowns != 0)
						continue;
					size_t taken = aheadtakes;
					Answers b = walkedanswers(
					    sub, FTS_LISTS | dots |
						     FTS_READAHEAD |
						     FTS_AHEADDOTS);
					EXPECT_EQ("", firstdiff(want, b.walked));
					EXPECT_EQ(want.size(), b.walked.size());
					EXPECT_GT(aheadtakes, taken);
				}
			}
			// Without FTS_LISTS the walk asks for nothing.
			Answers none = walkedanswers(sub, 0);
			for (const std::string &w : none.walked)
				EXPECT_NE(std::string::npos,
					  w.find(": asked by the caller"))
				    << w;
			EXPECT_EQ("", removetree(sub));
		}
	}
	// The threaded path did run, where there is more than one CPU:
	// threads were made and are kept.
	if (usablecpus() > 1) {
		EXPECT_GT(poolthreads(), 0);
	}
}

TEST_F(XattrBatchTest, EntryGoneBeforeItsQueries)
{
	std::string sub = filled(300);
	for (const Modes &m : MODES) {
		SCOPED_TRACE(m.what);
		poolmode = m.mode;
		poolslowns = m.slowns;
		vanishes = isgone;
		Answers a = walkedanswers(sub, FTS_LISTS | FTS_LISTDOTS);
		vanishes = nullptr;
		// Gone before its status: no status, no line; the rest as
		// the plain queries answer now.
		EXPECT_EQ("", firstdiff(a.plain, a.walked));
		for (const std::string &w : a.walked)
			EXPECT_NE(0, w.compare(0, 4, "gone")) << w;
		EXPECT_GT(a.walked.size(), 250u);
		EXPECT_EQ("", removetree(sub));
		sub = filled(300);
	}
}

// Waits until every thread but the caller sleeps, for at most five seconds.
// A worker just made may still be setting itself up, and the sanitizers'
// allocator, unlike the C library's, is not made safe across fork: a child
// forked while a worker holds its lock would wait for it forever.
void
waitothersasleep()
{
	auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	std::string self = std::to_string(gettid());

	while (std::chrono::steady_clock::now() < until) {
		bool asleep = true;
		DIR *d = opendir("/proc/self/task");

		if (d == nullptr)
			return;
		while (struct dirent *e = readdir(d)) {
			if (e->d_name[0] == '.' || e->d_name == self)
				continue;
			char buf[512] = "";
			std::string path =
			    std::string("/proc/self/task/") + e->d_name + "/stat";
			FILE *f = fopen(path.c_str(), "r");
			if (f == nullptr)
				continue;
			size_t n = fread(buf, 1, sizeof(buf) - 1, f);
			fclose(f);
			buf[n] = '\0';
			// The state follows the parenthesised name.
			const char *close = strrchr(buf, ')');
			if (close != nullptr && close[1] == ' ' &&
			    close[2] != 'S')
				asleep = false;
		}
		closedir(d);
		if (asleep)
			return;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
}

TEST_F(XattrBatchTest, NoThreadsMeansPlainQueries)
{
#ifdef __SANITIZE_THREAD__
	GTEST_SKIP() << "ThreadSanitizer starts no threads after a fork of a "
			"process with threads";
#endif
	// Earlier walks of this process may have made threads: a child of
	// fork has none, and under a process limit it can make none.
	if (usablecpus() < 2)
		GTEST_SKIP() << "one CPU: no directory is given threads";
	std::string sub = filled(300);
	if (poolthreads() == 0) {
		poolmode = POOL_ALWAYS;
		walkedanswers(sub, FTS_LISTS);
	}
	ASSERT_GT(poolthreads(), 0);
	ASSERT_EQ(0, chmod(mix.dir.c_str(), 0755));
	waitothersasleep();
	int fds[2];
	ASSERT_EQ(0, pipe(fds));
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		struct rlimit none = {0, 0};

		close(fds[0]);
		// The superuser ignores the limit; nobody does not.
		if (setrlimit(RLIMIT_NPROC, &none) != 0 ||
		    (geteuid() == 0 &&
		     (setgid(65534) != 0 || setuid(65534) != 0)))
			_exit(2);
		std::string r = std::to_string(poolthreads()) + " ";
		poolmode = POOL_ALWAYS;
		Answers a = walkedanswers(sub, FTS_LISTS | FTS_LISTDOTS);
		r += firstdiff(a.plain, a.walked);
		poolmode = POOL_AUTO;
		a = walkedanswers(sub, FTS_LISTS | FTS_LISTDOTS);
		r += firstdiff(a.plain, a.walked);
		r += " " + std::to_string(poolthreads());
		(void)!write(fds[1], r.data(), r.size());
		_exit(0);
	}
	close(fds[1]);
	std::string got;
	char buf[512];
	ssize_t n;
	while ((n = read(fds[0], buf, sizeof(buf))) > 0)
		got.append(buf, size_t(n));
	close(fds[0]);
	int status;
	ASSERT_EQ(pid, waitpid(pid, &status, 0));
	ASSERT_TRUE(WIFEXITED(status));
	ASSERT_EQ(0, WEXITSTATUS(status));
	EXPECT_EQ("0  0", got);
}

// An ACL's entries as text: the tag, permissions, flags and qualifier of
// each.
std::string
acltext(acl_t acl)
{
	std::string s;
	acl_entry_t e;

	for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &e) == 0;
	     which = ACL_NEXT_ENTRY) {
		acl_tag_t tag = 0;
		acl_get_tag_type(e, &tag);
		s += " " + std::to_string(tag) + "/" +
		     std::to_string(e->perms) + "/" + std::to_string(e->flags);
		if (e->hasqualifier)
			s += "/" +
			     std::string(e->qualifier.is_user ? "u" : "g") +
			     std::to_string(e->qualifier.id);
	}
	return s;
}

// The long format's records of one real directory, as the printer sees
// them: name, marker, attribute names and sizes, ACL entries, link target.
std::string printed;

void
recordingprinter(const ListingInfo *dp)
{
	for (FTSENT *p = dp->first_entry; p != nullptr; p = p->fts_link) {
		if (notshown(p))
			continue;
		const EntryDetail *d =
		    static_cast<const EntryDetail *>(p->fts_pointer);
		printed += std::string(p->fts_name) + " " + d->marker;
		const char *n = d->attr_names;
		for (int32_t i = 0; i < d->attr_count; i++) {
			printed += " " + std::string(n) + "=" +
				   std::to_string(d->attr_sizes[i]);
			n += strlen(n) + 1;
		}
		if (d->acl_handle != nullptr)
			printed += " acl" + acltext(d->acl_handle);
		if (d->link_target != nullptr)
			printed += std::string(" -> ") + d->link_target;
		else if (d->link_error != 0)
			printed += " -> error " + std::to_string(d->link_error);
		printed += "\n";
	}
}

// Prepares the children of path in the long format; "gone" is removed
// after its status was read. Returns what the printer saw; *asked counts
// the shown children whose lists the walk had asked for.
std::string
preparedchildren(const std::string &path, int options, size_t *shown,
		 size_t *asked)
{
	char *argv[] = {const_cast<char *>(path.c_str()), nullptr};
	FTS *fts = fts_open(argv, FTS_PHYSICAL | options, nullptr);
	FTSENT *p;

	printed.clear();
	if (fts == nullptr || (p = fts_read(fts)) == nullptr)
		return "fts failed";
	FTSENT *children = fts_children(fts, 0);
	unlink((path + "/gone").c_str());
	preparelisting(p, children);
	*shown = *asked = 0;
	for (FTSENT *c = children; c != nullptr; c = c->fts_link) {
		*shown += !notshown(c);
		*asked += !notshown(c) && fts_lists(c) != nullptr;
	}
	fts_close(fts);
	return printed;
}

TEST_F(XattrBatchTest, LongFormatRecordsAreTheSame)
{
	std::string user = "user @";
	for (const std::string &n : usernames(mix))
		user += " " + n + (n == "user.a" ? "=1" : "=0");
	user += "\n";

	for (bool fallback : {false, true}) {
		for (int hidden : {0, 1}) {
			SCOPED_TRACE(std::string(fallback ? "fallback" : "at") +
				     (hidden ? ", -a" : ""));
			xattrusefallback(fallback);
			settings = Settings{};
			settings.long_format = 1;
			settings.show_xattrs = 1;
			settings.show_hidden = hidden;
			settings.printfn = recordingprinter;
			mix.file("gone");
			size_t shown, asked;
			// The plain queries, made by the preparation.
			std::string serial =
			    preparedchildren(mix.dir, 0, &shown, &asked);
			EXPECT_EQ(0u, asked);
			EXPECT_EQ(hidden ? 8u : 7u, shown);
			EXPECT_NE(std::string::npos, serial.find("gone  \n"));
			EXPECT_NE(std::string::npos,
				  serial.find(geteuid() == 0
						  ? "link @ trusted.own=0 -> user\n"
						  : "link   -> user\n"));
			EXPECT_NE(std::string::npos, serial.find(user)) << user;
			EXPECT_EQ(hidden != 0,
				  serial.find(".hidden @ user.h=0") !=
				      std::string::npos);

			// Asked by the walk, on the threads and not: every
			// shown entry's answers come from it.
			int options =
			    FTS_LISTS | (hidden ? FTS_LISTDOTS : 0);
			for (PoolMode mode : {POOL_NEVER, POOL_ALWAYS}) {
				poolmode = mode;
				mix.file("gone");
				EXPECT_EQ(serial,
					  preparedchildren(mix.dir, options,
							   &shown, &asked))
				    << mode;
				EXPECT_EQ(shown, asked) << mode;
			}
		}
	}
	settings = Settings{};
}

// A directory of ACLs: an access ACL, a default ACL with an access ACL, an
// ACL too long to be read with the list, none, and a link.
std::string
aclsdir(const MixDir &mix)
{
	std::string sub = mix.at("acls");
	std::vector<AclRow> many = {{TAG_USER_OBJ, PERM_R | PERM_W, NOID}};
	for (uint32_t id = 2000; id < 2600; id++)
		many.push_back({TAG_USER, PERM_R, id});
	many.push_back({TAG_GROUP_OBJ, PERM_R, NOID});
	many.push_back({TAG_MASK, PERM_R, NOID});
	many.push_back({TAG_OTHER, PERM_R, NOID});
	const std::string big = aclblob(many);
	const std::string other = aclblob({{TAG_USER_OBJ, PERM_R, NOID},
					   {TAG_GROUP_OBJ, PERM_R, NOID},
					   {TAG_GROUP, PERM_X, 77},
					   {TAG_MASK, PERM_X, NOID},
					   {TAG_OTHER, 0, NOID}});

	EXPECT_GT(big.size(), XATTR_ACLMAX);
	EXPECT_EQ(0, mkdir(sub.c_str(), 0755));
	EXPECT_EQ(0, mkdir((sub + "/dflt").c_str(), 0755));
	for (const char *n : {"access", "big", "plain"})
		mix.file(std::string("acls/") + n);
	mix.set("acls/access", "system.posix_acl_access", ACL.data(),
		ACL.size());
	mix.set("acls/big", "system.posix_acl_access", big.data(), big.size());
	mix.set("acls/dflt", "system.posix_acl_access", other.data(),
		other.size());
	mix.set("acls/dflt", "system.posix_acl_default", ACL.data(),
		ACL.size());
	EXPECT_EQ(0, symlink("access", (sub + "/link").c_str()));
	return sub;
}

// The children of dir as a walk with options returns them, read from its
// parent when reading ahead (which reads a directory once it is named);
// *sp is the walk to close, null when it failed.
FTSENT *
walkedchildren(const std::string &dir, int options, FTS **sp)
{
	std::string parent = dir.substr(0, dir.rfind('/'));
	std::string base = dir.substr(dir.rfind('/') + 1);
	const bool ahead = (options & FTS_READAHEAD) != 0;
	char *argv[] = {
	    const_cast<char *>(ahead ? parent.c_str() : dir.c_str()), nullptr};
	FTSENT *p;

	*sp = fts_open(argv, FTS_PHYSICAL | options, nullptr);
	if (*sp == nullptr)
		return nullptr;
	if ((p = fts_read(*sp)) == nullptr) {
		fts_close(*sp);
		*sp = nullptr;
		return nullptr;
	}
	if (ahead) {
		fts_children(*sp, 0);
		while ((p = fts_read(*sp)) != nullptr &&
		       !(p->fts_info == FTS_D && base == p->fts_name))
			if (p->fts_info == FTS_D)
				fts_set(*sp, p, FTS_SKIP);
		if (p == nullptr) {
			fts_close(*sp);
			*sp = nullptr;
			return nullptr;
		}
	}
	return fts_children(*sp, 0);
}

// The bytes of a value as text, or the error's name.
std::string
valuetext(ssize_t n, int error, const void *data)
{
	if (n < 0) {
		const char *e = strerrorname_np(error);
		return std::string("error ") + (e != nullptr ? e : "?");
	}
	std::string s;
	for (ssize_t i = 0; i < n; i++) {
		char hex[4];
		snprintf(hex, sizeof(hex), "%02x",
			 static_cast<const unsigned char *>(data)[i]);
		s += hex;
	}
	return s;
}

TEST_F(XattrBatchTest, AclValuesAreReadWithTheListsUnderListAcls)
{
	std::string sub = aclsdir(mix);
	const struct {
		const char *attr;
		unsigned bit;
	} kinds[] = {{"system.posix_acl_access", XATTR_ACL_ACCESS},
		     {"system.posix_acl_default", XATTR_ACL_DEFAULT}};

	for (const Modes &m : MODES) {
		for (int listacls : {0, FTS_LISTACLS}) {
			for (int ahead : {0, FTS_READAHEAD}) {
				if (ahead != 0 &&
				    (m.mode != POOL_AUTO || m.slowns != 0))
					continue;
				SCOPED_TRACE(std::string(m.what) +
					     (listacls ? ", values" : "") +
					     (ahead ? ", ahead" : ""));
				poolmode = m.mode;
				poolslowns = m.slowns;
				FTS *sp;
				size_t taken = aheadtakes;
				FTSENT *children = walkedchildren(
				    sub,
				    FTS_LISTS | listacls | ahead |
					(ahead ? FTS_AHEADDOTS : 0),
				    &sp);
				ASSERT_NE(nullptr, sp);
				std::vector<std::string> walked, plain;
				for (FTSENT *c = children; c != nullptr;
				     c = c->fts_link) {
					const ChildLists *l = fts_lists(c);
					ASSERT_NE(nullptr, l) << c->fts_name;
					std::string w = c->fts_name,
						    want = c->fts_name;
					for (const auto &k : kinds) {
						w += " ";
						want += " ";
						const XattrValue &v =
						    k.bit == XATTR_ACL_ACCESS
							? l->acls.first
							: l->acls.second;
						if ((l->acls.read & k.bit) != 0)
							w += valuetext(
							    v.error != 0
								? ssize_t(-1)
								: ssize_t(
								      v.size),
							    v.error, v.data);
						else
							w += "unread";
						char buf[8192];
						std::string path =
						    sub + "/" + c->fts_name;
						ssize_t n = lgetxattr(
						    path.c_str(), k.attr, buf,
						    sizeof(buf));
						// Read with the list where
						// asked for, named and short
						// enough.
						if (listacls == 0 ||
						    (l->list.acls & k.bit) ==
							0 ||
						    n > ssize_t(XATTR_ACLMAX))
							want += "unread";
						else
							want += valuetext(
							    n, errno, buf);
					}
					walked.push_back(w);
					plain.push_back(want);
				}
				fts_close(sp);
				if (ahead != 0) {
					EXPECT_GT(aheadtakes, taken);
				}
				EXPECT_EQ(5u, walked.size());
				EXPECT_EQ("", firstdiff(plain, walked));
			}
		}
	}
	EXPECT_EQ("", removetree(sub));
}

TEST_F(XattrBatchTest, LongFormatAclsAreTheSameFromTheWalk)
{
	std::string sub = aclsdir(mix);
	settings = Settings{};
	settings.long_format = 1;
	settings.show_acl = 1;
	settings.printfn = recordingprinter;
	size_t shown, asked;
	std::string serial = preparedchildren(sub, 0, &shown, &asked);
	EXPECT_EQ(0u, asked);
	EXPECT_EQ(5u, shown);
	// Every ACL is read and shown, the long one too.
	EXPECT_NE(std::string::npos, serial.find("access + acl 1/"));
	EXPECT_NE(std::string::npos, serial.find("big + acl 1/"));
	EXPECT_NE(std::string::npos, serial.find("dflt + acl 1/"));
	EXPECT_NE(std::string::npos, serial.find("plain  \n"));
	for (PoolMode mode : {POOL_NEVER, POOL_ALWAYS}) {
		poolmode = mode;
		EXPECT_EQ(serial,
			  preparedchildren(sub, FTS_LISTS | FTS_LISTACLS,
					   &shown, &asked))
		    << mode;
		EXPECT_EQ(shown, asked) << mode;
	}

	// The values come from the walk: an ACL changed once they were read
	// is shown as it was, as the status is. Asked itself, the preparation
	// shows the new one.
	const std::string other = aclblob({{TAG_USER_OBJ, PERM_R, NOID},
					   {TAG_USER, PERM_X, 31},
					   {TAG_GROUP_OBJ, PERM_R, NOID},
					   {TAG_MASK, PERM_X, NOID},
					   {TAG_OTHER, 0, NOID}});
	for (PoolMode mode : {POOL_NEVER, POOL_ALWAYS}) {
		poolmode = mode;
		char *argv[] = {const_cast<char *>(sub.c_str()), nullptr};
		for (int options : {0, FTS_LISTS | FTS_LISTACLS}) {
			mix.set("acls/access", "system.posix_acl_access",
				ACL.data(), ACL.size());
			FTS *fts =
			    fts_open(argv, FTS_PHYSICAL | options, nullptr);
			ASSERT_NE(nullptr, fts);
			FTSENT *p = fts_read(fts);
			ASSERT_NE(nullptr, p);
			FTSENT *children = fts_children(fts, 0);
			mix.set("acls/access", "system.posix_acl_access",
				other.data(), other.size());
			printed.clear();
			preparelisting(p, children);
			fts_close(fts);
			EXPECT_EQ(options == 0,
				  printed.find("u31") != std::string::npos)
			    << mode << " " << options << ": " << printed;
		}
	}
	settings = Settings{};
	EXPECT_EQ("", removetree(sub));
}

} // namespace
