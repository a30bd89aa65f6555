// Owners, attributes, ACLs, file attributes, pinned clocks and the French
// locale for the long format's end-to-end tests.

#include "longfixture.h"

#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Clears the immutable and append-only attributes of path, so it can go.
static void
clearflags(const std::string &path)
{
	// O_NONBLOCK keeps the open from waiting on a FIFO that has no writer. A read-only descriptor
	// is enough for the flag ioctls.
	int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	int bits = 0;

	if (fd < 0)
		return;
	// FS_IOC_SETFLAGS replaces the whole set, so the current bits are read first and only these
	// two are dropped.
	if (ioctl(fd, FS_IOC_GETFLAGS, &bits) == 0) {
		bits &= ~(FS_IMMUTABLE_FL | FS_APPEND_FL);
		ioctl(fd, FS_IOC_SETFLAGS, &bits);
	}
	close(fd);
}

// This body runs before the destructor of the base Tree, so dir and path() still work here.
LongTree::~LongTree()
{
	for (const std::string &rel : flagged)
		clearflags(path(rel));
}

// Tries the real call on a scratch file. Making and removing that file moves the directory's
// modification time, so call this before settle().
std::string
LongTree::lacks(const std::string &what)
{
	const std::string probe = ".probe-" + what;
	std::string why;
	int rc;

	file(probe);
	if (what == "acl") {
		// A mask entry makes the ACL one the kernel must store.
		std::string blob =
		    aclblob({{TAG_USER_OBJ, PERM_R | PERM_W, NOID},
			     {TAG_GROUP_OBJ, PERM_R, NOID},
			     {TAG_MASK, PERM_R, NOID},
			     {TAG_OTHER, PERM_R, NOID}});
		rc = lsetxattr(path(probe).c_str(), "system.posix_acl_access",
			       blob.data(), blob.size(), 0);
	} else
		rc = lsetxattr(path(probe).c_str(), (what + ".probe").c_str(),
			       "1", 1, 0);
	// errno is saved first because statfs and the string building below may overwrite it.
	if (rc != 0) {
		int e = errno;
		struct statfs fs;
		char type[32] = "unknown";
		if (statfs(dir.c_str(), &fs) == 0)
			snprintf(type, sizeof type, "%#lx",
				 (unsigned long)fs.f_type);
		why = "the file system of " + dir + " (type " + type +
		      ") keeps no " +
		      (what == "acl" ? "access-control lists"
				     : what + ".* attributes") +
		      " for this process: " + strerror(e);
		// Anything but a refusal is the probe's own fault.
		if (e != EOPNOTSUPP && e != EPERM && e != EACCES)
			ADD_FAILURE() << why;
	}
	FIXTURE_CALL(unlink(path(probe).c_str()), probe);
	return why;
}

void
LongTree::own(const std::string &rel, uid_t uid, gid_t gid)
{
	// Linux drops the set-user-ID and set-group-ID bits of an executable when its owner changes,
	// so set such modes after this call.
	FIXTURE_CALL(lchown(path(rel).c_str(), uid, gid), rel);
}

void
LongTree::xattr(const std::string &rel, const std::string &name,
		const std::string &value)
{
	// The length is passed explicitly, so a value may be empty or contain NUL bytes.
	FIXTURE_CALL(lsetxattr(path(rel).c_str(), name.c_str(), value.data(),
			       value.size(), 0),
		     rel);
}

void
LongTree::acl(const std::string &rel, bool isdefault,
	      const std::vector<AclRow> &rows)
{
	std::string blob = aclblob(rows);
	const char *name =
	    isdefault ? "system.posix_acl_default" : "system.posix_acl_access";

	// Unlike own() and xattr(), this follows a final link, since Linux keeps no ACL on a symbolic
	// link itself.
	FIXTURE_CALL(
	    setxattr(path(rel).c_str(), name, blob.data(), blob.size(), 0),
	    rel);
}

void
LongTree::sparse(const std::string &rel, off_t size)
{
	file(rel);
	FIXTURE_CALL(truncate(path(rel).c_str(), size), rel);
}

bool
LongTree::fsflags(const std::string &rel, int bits)
{
	int f = open(path(rel).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	int now = 0;
	bool ok = false;

	if (f < 0)
		return false;
	if (ioctl(f, FS_IOC_GETFLAGS, &now) == 0) {
		now |= bits;
		ok = ioctl(f, FS_IOC_SETFLAGS, &now) == 0;
	}
	close(f);
	// Recorded only after success, whatever the bits were. A name listed twice is merely cleared
	// twice.
	if (ok)
		flagged.push_back(rel);
	return ok;
}

// Sets the times of everything below the directory open as fd, children
// before their directory, never following a link.
static void
settimes(int fd, const struct timespec *ts)
{
	std::vector<std::string> names;
	// closedir() also closes the descriptor given to fdopendir(), and fd is still needed for the
	// *at calls below, so the stream gets a duplicate.
	int dfd = dup(fd);
	DIR *d = dfd >= 0 ? fdopendir(dfd) : nullptr;

	if (d == nullptr) {
		if (dfd >= 0)
			close(dfd);
		return;
	}
	struct dirent *e;
	while ((e = readdir(d)) != nullptr)
		if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
			names.push_back(e->d_name);
	// Closed before the descent, so each level of recursion holds one descriptor rather than two.
	closedir(d);
	for (const std::string &n : names) {
		struct stat st;
		if (fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
		    S_ISDIR(st.st_mode)) {
			int sub = openat(fd, n.c_str(),
					 O_RDONLY | O_DIRECTORY | O_NOFOLLOW |
					     O_CLOEXEC);
			if (sub >= 0) {
				// Reading a directory can move its access time, so the descent comes before the
				// directory's own times are set.
				settimes(sub, ts);
				close(sub);
			}
		}
		if (utimensat(fd, n.c_str(), ts, AT_SYMLINK_NOFOLLOW) != 0)
			ADD_FAILURE() << "fixture: times of '" << visible(n)
				      << "': " << strerror(errno);
	}
}

// Linux refuses explicit times on immutable or append-only files, so call this before fsflags()
// sets those bits.
void
LongTree::settle(time_t when)
{
	struct timespec ts[2] = {{when, 0}, {when, 0}};
	int f = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

	if (f < 0) {
		ADD_FAILURE()
		    << "fixture: open " << dir << ": " << strerror(errno);
		return;
	}
	settimes(f, ts);
	close(f);
	FIXTURE_CALL(utimensat(AT_FDCWD, dir.c_str(), ts, 0), dir);
}

std::vector<std::string>
LongTree::xattrnames(const std::string &rel) const
{
	std::vector<std::string> names;
	char buf[65536];
	// On failure n is -1, the loop does not run and the result is empty.
	ssize_t n = llistxattr(path(rel).c_str(), buf, sizeof buf);

	for (ssize_t off = 0; off < n;) {
		std::string name(buf + off);
		// Names are packed with a NUL after each: "user.a" takes 7 bytes, so the next name starts
		// 7 further on.
		off += (ssize_t)name.size() + 1;
		// rfind() with position 0 can match only at the start, which makes this a prefix test.
		if (name.rfind("system.posix_acl_", 0) != 0)
			names.push_back(name);
	}
	return names;
}

int
LongTree::opendeep(const std::string &rel, const std::string &name,
		   int depth) const
{
	int f = open(path(rel).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

	for (int i = 0; i < depth && f >= 0; i++) {
		int next =
		    openat(f, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		// The parent is closed whether or not the child opened. A failed openat leaves -1 in f,
		// which ends the loop and is returned.
		close(f);
		f = next;
	}
	return f;
}

time_t
LongTree::birth(const std::string &rel) const
{
	struct statx sx;

	// statx can succeed without supplying a birth time, so the returned mask is checked as well.
	if (statx(AT_FDCWD, path(rel).c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME,
		  &sx) != 0 ||
	    (sx.stx_mask & STATX_BTIME) == 0)
		return -1;
	return (time_t)sx.stx_btime.tv_sec;
}

int
LongTree::sizewidth(const std::vector<std::string> &rels) const
{
	long long most = 0;

	// Sizes 5 and 1234 give 4. An empty list gives 1, the width of "0".
	for (const std::string &r : rels)
		most = std::max(most, (long long)lstat(r).st_size);
	return (int)std::to_string(most).size();
}

std::string
LongTree::links(const std::string &rel) const
{
	return std::to_string((unsigned long long)lstat(rel).st_nlink);
}

ShmTree::ShmTree() : LongTree(placeon(TMPFS_MAGIC)) {}

std::string
utc(const char *format, time_t t)
{
	char buf[128];
	struct tm tm;

	if (gmtime_r(&t, &tm) == nullptr)
		return "(time out of range)";
		// The format is the caller's, as with ovik's own -D.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
	size_t n = strftime(buf, sizeof buf, format, &tm);
#pragma GCC diagnostic pop
	// When the text does not fit, strftime returns 0 and leaves buf unspecified, so using n gives
	// an empty string.
	return std::string(buf, n);
}

std::string
num(long long v, int width)
{
	char buf[64];

	// The width is only a minimum: num(7, 3) gives "  7", while num(1234, 2) gives all four
	// digits.
	snprintf(buf, sizeof buf, "%*lld", width, v);
	return buf;
}

// The seconds of the precise clock, which ovik reads for "now"; time()
// can still be a second behind it for a moment after the second turns.
static time_t
clockseconds()
{
	struct timespec ts;

	clock_gettime(CLOCK_REALTIME, &ts);
	return ts.tv_sec;
}

RunResult
runnow(const std::vector<std::string> &args,
       const std::vector<std::string> &env, const RunOptions &opt,
       const std::function<void(time_t)> &setup, time_t *now)
{
	RunResult r;

	// A busy machine can make a run straddle a second now and then; one
	// that never stops doing so is reported rather than judged.
	for (int attempt = 0; attempt < 20; attempt++) {
		*now = clockseconds();
		// Runs again on every attempt, so setup must cope with what its earlier calls left behind.
		setup(*now);
		r = run(args, env, opt);
		// The same second before and after means ovik read that one too. A run that failed is
		// returned at once, without a retry.
		if (clockseconds() == *now || !r.failure.empty())
			return r;
	}
	r.failure = "the clock moved on during each of 20 runs, so the "
		    "second ovik read is not known";
	return r;
}
