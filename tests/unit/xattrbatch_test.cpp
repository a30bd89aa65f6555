// Attribute lists of a batch answered by worker threads, against the plain
// queries: the same answer for every entry, through the *xattrat calls and
// through the /proc/self/fd fallback, across the edges of the windows, and
// through the long format's preparation of a real directory.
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

#include "front/settings.h"
#include "platform/pool.h"
#include "platform/tree.h"
#include "platform/xattr.h"
#include "platform/xattr_impl.h"
#include "prepare/detail.h"
#include "prepare/listing.h"
#include "aclblob.h"
#include "tempdir.h"

namespace
{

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
		set("acl", "system.posix_acl_access", ACLBLOB, sizeof(ACLBLOB));
		set("both", "user.c", "22", 2);
		set("both", "system.posix_acl_access", ACLBLOB,
		    sizeof(ACLBLOB));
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

// Entries whose link targets are read with their lists: the link, one that
// is gone and a regular file (EINVAL).
bool
readstarget(const char *name)
{
	return strcmp(name, "link") == 0 || strcmp(name, "gone") == 0 ||
	       strcmp(name, "plain") == 0;
}

XattrQuery
query(int dirfd, const char *name)
{
	return {dirfd, name, readstarget(name)};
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
plainanswer(int dirfd, const char *name)
{
	XattrList l;

	errno = 0;
	int r = listxattrat(dirfd, name, &l);
	std::string s = answertext(r, errno, &l);
	if (readstarget(name)) {
		char buf[XATTR_TARGETMAX];

		errno = 0;
		ssize_t n = readlinkat(dirfd, name, buf, sizeof(buf));
		s += targettext(n, errno, buf);
	}
	return s;
}

struct Cursor {
	const std::vector<XattrQuery> *q;
	size_t at;
};

bool
nextquery(void *cookie, XattrQuery *q)
{
	Cursor *c = static_cast<Cursor *>(cookie);

	if (c->at == c->q->size())
		return false;
	*q = (*c->q)[c->at++];
	return true;
}

// The answers of a batch of q, asked for in its order, with a query of
// another entry before each in extra (none when empty), stopping after
// asked entries.
std::vector<std::string>
batchanswers(const std::vector<XattrQuery> &q, size_t asked,
	     const XattrQuery *extra = nullptr)
{
	Cursor c{&q, 0};
	std::vector<std::string> out;

	xattrbatchbegin(nextquery, &c);
	for (size_t i = 0; i < asked; i++) {
		XattrList l;

		if (extra != nullptr) {
			errno = 0;
			int r = xattrbatchlist(extra->dirfd, extra->name, &l);
			out.push_back(answertext(r, errno, &l));
		}
		errno = 0;
		int r = xattrbatchlist(q[i].dirfd, q[i].name, &l);
		out.push_back(answertext(r, errno, &l));
		if (q[i].link) {
			char buf[XATTR_TARGETMAX];

			errno = 0;
			ssize_t n = xattrbatchtarget(q[i].dirfd, q[i].name,
						     buf, sizeof(buf));
			out.back() += targettext(n, errno, buf);
		}
	}
	xattrbatchend();
	return out;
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
    {POOL_ALWAYS, 50000, "always"},
    // Every probe counts as slow: the pool takes over after the first
    // lists.
    {POOL_AUTO, 0, "auto, slow"},
    // No probe counts as slow, however busy the machine.
    {POOL_AUTO, 1000000000, "auto"},
};

// How many of a batch of n entries are answered through it: all of them
// where the policy gives it threads; else the lister's timed first few, or
// nothing at all for a batch too small to time.
size_t
throughbatch(const Modes &m, size_t n)
{
	if (poolworkers(usablecpus(), SIZE_MAX, true) == 0)
		return 0;
	if (n <= 2 * POOL_PROBE)
		return m.mode == POOL_ALWAYS ? n : 0;
	size_t estimate = n > XBATCH_WINDOW ? XBATCH_WINDOW + 1 : n;
	return poolworkers(usablecpus(), estimate, m.slowns == 0) > 0
		   ? n
		   : POOL_PROBE;
}

class XattrBatchTest : public ::testing::Test
{
      protected:
	MixDir dir;

	void SetUp() override
	{
		if (dir.error == ENOENT)
			GTEST_SKIP() << "/dev/shm does not exist here";
		ASSERT_GE(dir.fd, 0) << strerror(dir.error);
		SKIP_WITHOUT_ATTR(dir, "user.a", "", 0);
		SKIP_WITHOUT_ATTR(dir, "system.posix_acl_access", ACLBLOB,
				  sizeof(ACLBLOB));
		dir.fill();
		ASSERT_EQ(0, unlink(dir.at("gone").c_str()));
	}
	void TearDown() override
	{
		poolmode = POOL_AUTO;
		poolslowns = 50000;
		xattrusefallback(false);
	}
};

TEST_F(XattrBatchTest, AnswersAreThePlainQueriesAcrossTheWindows)
{
	const size_t sizes[] = {0,
				1,
				2 * POOL_PROBE + 1,
				POOL_LOCAL_MIN - 1,
				POOL_LOCAL_MIN,
				XBATCH_WINDOW - 1,
				XBATCH_WINDOW,
				XBATCH_WINDOW + 1,
				2 * XBATCH_WINDOW + 1};
	const size_t kinds = sizeof(KINDS) / sizeof(KINDS[0]);
	std::string two = "2 acls 0 ";
	for (const std::string &n : usernames(dir))
		two += n + ",";

	for (bool fallback : {false, true}) {
		xattrusefallback(fallback);
		std::vector<std::string> plain;
		for (const char *k : KINDS)
			plain.push_back(plainanswer(dir.fd, k));
		// The kinds say what they are, whichever path answers.
		EXPECT_EQ("0 acls 0  -> error EINVAL", plain[0]);
		EXPECT_EQ(two, plain[1]);
		EXPECT_EQ("0 acls 1 ", plain[2]);
		EXPECT_EQ("1 acls 1 user.c,", plain[3]);
		EXPECT_EQ(200u * 36, plain[4].size() - strlen("200 acls 0 "));
		EXPECT_EQ("error ENOENT -> error ENOENT", plain[5]);
		EXPECT_EQ(geteuid() == 0 ? "1 acls 0 trusted.own, -> user"
					 : "0 acls 0  -> user",
			  plain[6]);

		for (size_t n : sizes) {
			// Every kind at every place of a window in turn.
			std::vector<XattrQuery> q;
			std::vector<std::string> want;
			for (size_t i = 0; i < n; i++) {
				q.push_back(query(dir.fd, KINDS[(i * 3) % kinds]));
				want.push_back(plain[(i * 3) % kinds]);
			}
			for (const Modes &m : MODES) {
				SCOPED_TRACE(std::string(m.what) + ", n " +
					     std::to_string(n) +
					     (fallback ? ", fallback" : ""));
				poolmode = m.mode;
				poolslowns = m.slowns;
				size_t hits = xattrbatchhits;

				EXPECT_EQ("",
					  firstdiff(want, batchanswers(q, n)));
				EXPECT_EQ(throughbatch(m, n),
					  xattrbatchhits - hits);
			}
		}
	}
	// The threaded path did run, where there is more than one CPU:
	// threads were made and are kept.
	if (usablecpus() > 1) {
		EXPECT_GT(poolthreads(), 0);
	}
}

TEST_F(XattrBatchTest, AskingOutOfOrderOrStoppingEarly)
{
	std::vector<XattrQuery> q;
	std::vector<std::string> want, withextra;
	XattrQuery extra = query(dir.fd, "user");

	for (size_t i = 0; i < XBATCH_WINDOW + 1; i++) {
		const char *k = KINDS[i % 4];

		q.push_back(query(dir.fd, k));
		want.push_back(plainanswer(dir.fd, k));
		withextra.push_back(plainanswer(dir.fd, "user"));
		withextra.push_back(want.back());
	}
	for (const Modes &m : MODES) {
		SCOPED_TRACE(m.what);
		poolmode = m.mode;
		poolslowns = m.slowns;
		// Another entry asked for in between gets its own answer
		// and leaves the batch's order alone.
		size_t hits = xattrbatchhits;
		EXPECT_EQ("", firstdiff(withextra,
					batchanswers(q, q.size(), &extra)));
		EXPECT_EQ(q.size(), xattrbatchhits - hits);
		// A batch ended half-way leaves nothing behind for the next.
		std::vector<std::string> half(want.begin(), want.begin() + 100);
		EXPECT_EQ("", firstdiff(half, batchanswers(q, 100)));
		EXPECT_EQ("", firstdiff(want, batchanswers(q, q.size())));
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
	// Earlier batches of this process may have made threads: a child of
	// fork has none, and under a process limit it can make none.
	if (usablecpus() < 2)
		GTEST_SKIP() << "one CPU: no batch is given threads";
	if (poolthreads() == 0) {
		// Enough entries for more than one claim.
		std::vector<XattrQuery> q(64, query(dir.fd, "user"));
		poolmode = POOL_ALWAYS;
		batchanswers(q, q.size());
	}
	ASSERT_GT(poolthreads(), 0);
	ASSERT_EQ(0, chmod(dir.path.c_str(), 0755));
	waitothersasleep();
	int fds[2];
	ASSERT_EQ(0, pipe(fds));
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		struct rlimit none = {0, 0};
		std::vector<XattrQuery> q;
		std::vector<std::string> want;

		close(fds[0]);
		// The superuser ignores the limit; nobody does not.
		if (setrlimit(RLIMIT_NPROC, &none) != 0 ||
		    (geteuid() == 0 &&
		     (setgid(65534) != 0 || setuid(65534) != 0)))
			_exit(2);
		for (size_t i = 0; i < XBATCH_WINDOW + 1; i++) {
			q.push_back(query(dir.fd, KINDS[i % 5]));
			want.push_back(plainanswer(dir.fd, KINDS[i % 5]));
		}
		std::string r = std::to_string(poolthreads()) + " ";
		poolmode = POOL_ALWAYS;
		r += firstdiff(want, batchanswers(q, q.size()));
		poolmode = POOL_AUTO;
		r += firstdiff(want, batchanswers(q, q.size()));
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

// The long format's records of one real directory, as the printer sees
// them: name, marker, attribute names and sizes, link target.
std::string printed;

void
recordingprinter(const ListingInfo *dp)
{
	for (FTSENT *p = dp->first_entry; p != nullptr; p = p->fts_link) {
		if (p->fts_number == NOTSHOWN)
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
		if (d->link_target != nullptr)
			printed += std::string(" -> ") + d->link_target;
		else if (d->link_error != 0)
			printed += " -> error " + std::to_string(d->link_error);
		printed += "\n";
	}
}

// Prepares the children of path in the long format; "gone" is removed
// after its status was read. Returns what the printer saw.
std::string
preparedchildren(const std::string &path, size_t *shown)
{
	char *argv[] = {const_cast<char *>(path.c_str()), nullptr};
	FTS *fts = fts_open(argv, FTS_PHYSICAL, nullptr);
	FTSENT *p;

	printed.clear();
	if (fts == nullptr || (p = fts_read(fts)) == nullptr)
		return "fts failed";
	FTSENT *children = fts_children(fts, 0);
	unlink((path + "/gone").c_str());
	preparelisting(p, children);
	*shown = 0;
	for (FTSENT *c = children; c != nullptr; c = c->fts_link)
		*shown += c->fts_number != NOTSHOWN;
	fts_close(fts);
	return printed;
}

TEST_F(XattrBatchTest, LongFormatRecordsAreTheSame)
{
	std::string user = "user @";
	for (const std::string &n : usernames(dir))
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
			dir.file("gone");
			poolmode = POOL_NEVER;
			size_t shown, hits = xattrbatchhits;
			std::string serial = preparedchildren(dir.path, &shown);
			EXPECT_EQ(hits, xattrbatchhits);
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

			dir.file("gone");
			poolmode = POOL_ALWAYS;
			EXPECT_EQ(serial, preparedchildren(dir.path, &shown));
			// Every shown entry was answered through the batch
			// (where there are threads at all): the entries
			// named ahead are the ones listed.
			EXPECT_EQ(usablecpus() > 1 ? shown : 0,
				  xattrbatchhits - hits);
		}
	}
	settings = Settings{};
}

} // namespace
