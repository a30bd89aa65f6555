// Fixture trees for the end-to-end tests: fresh temporary directories and
// the entries in them.

#include "harness.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/vfs.h>
#include <sys/xattr.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// statfs's f_type of every FUSE file system.
const long FUSE_MAGIC = 0x65735546;

// Whether error says that the file system at path cannot do what the
// step asked, rather than that the fixture asked it wrongly.
bool
cannotdo(const std::string &step, const std::string &path, int error)
{
	bool naming = step == "create" || step == "mkdir" ||
		      step == "symlink" || step == "mkfifo" || step == "link" ||
		      step == "bind" || step == "mknod";
	bool sizing = step == "write" || step.rfind("truncate", 0) == 0;

	// exfat-fuse's answer to a name it refuses: the directory is there.
	if (error == ENOENT && (step == "create" || step == "mkdir")) {
		struct stat st;
		std::string dir = path.substr(0, path.rfind('/') + 1);
		return !dir.empty() && path[0] == '/' &&
		       stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
	}
	switch (error) {
	case EPERM:	 // vfat: links, owners, modes it cannot hold
	case ENOSYS:	 // FUSE drivers without the operation
	case EOPNOTSUPP: // (ENOTSUP too)
		return true;
	case EINVAL: // vfat: a name it refuses
	case EILSEQ:
		return naming;
	case EFBIG: // exFAT has no sparse files
	case ENOSPC:
		return sizing;
	case EIO: {
		// exfat-fuse's answer to special files.
		struct statfs fs;
		if (!naming)
			return false;
		std::string dir = path.substr(0, path.rfind('/') + 1);
		if (dir.empty() || statfs(dir.c_str(), &fs) != 0)
			dir = tmpdir();
		return statfs(dir.c_str(), &fs) == 0 && fs.f_type == FUSE_MAGIC;
	}
	}
	return false;
}

void
skipwith(const std::string &why)
{
	GTEST_SKIP() << why;
}

} // namespace

bool
testskipped()
{
	const testing::TestInfo *info =
	    testing::UnitTest::GetInstance()->current_test_info();

	if (info == nullptr)
		return false;
	const testing::TestResult *r = info->result();
	for (int i = 0; i < r->total_part_count(); i++)
		if (r->GetTestPartResult(i).skipped())
			return true;
	return false;
}

void
fixturefailed(const std::string &step, const std::string &rel, int error)
{
	if (testskipped())
		return;
	std::string text =
	    "fixture: " + step + " on '" + visible(rel) + "': " + strerror(error);
	if (cannotdo(step, rel, error))
		skipwith("the file system cannot do it: " + text);
	else
		ADD_FAILURE() << text;
}

void
fixturenotkept(const std::string &why)
{
	if (!testskipped())
		skipwith("the file system does not keep it: " + why);
}

// Builds the directory trees that the end-to-end tests list. A Tree owns a fresh temporary
// directory, its methods add entries by names relative to it, and path joins those names to the
// directory and throws when there is none. Modes are set by a separate chmod where the umask could
// cut them, and the read-back methods give tests the values the file system really chose. Failed
// system calls are mostly recorded as test failures, so later steps still run.
std::string
placeon(long magic)
{
	// Candidates are tried in order, so the configured temporary directory wins over the fixed
	// ones when both match.
	for (const std::string &p : {tmpdir(), std::string("/tmp"),
				     std::string("/var/tmp"),
				     std::string("/dev/shm")}) {
		struct statfs fs;
		if (statfs(p.c_str(), &fs) == 0 && fs.f_type == magic &&
		    access(p.c_str(), W_OK) == 0)
			return p;
	}
	// An empty string means no candidate has that type and is writable, so callers must test for
	// it.
	return "";
}

// Without its directory a fixture would make its entries at the root: the
// test stops here instead (GoogleTest reports the exception as a failure).
Tree::Tree() : Tree(tmpdir())
{
	// The delegated constructor has finished by now, so throwing here still runs the destructor.
	if (dir.empty())
		throw std::runtime_error("fixture: mkdtemp in " + tmpdir() +
					 ": " + strerror(error));
}

// Unlike the default constructor, this one does not throw when no directory could be made: dir
// stays empty and the caller must check it.
Tree::Tree(const std::string &parent) : TempDir(parent, "ovik-e2e")
{
	// The mask belongs to the whole process and is inherited by its children.
	umask(022);
	if (dir.empty())
		return;
	// A default ACL on the parent would give every entry an ACL and
	// other modes than the tests ask for.
	for (const char *acl :
	     {"system.posix_acl_default", "system.posix_acl_access"})
		if (removexattr(dir.c_str(), acl) != 0 && errno != ENODATA &&
		    errno != EOPNOTSUPP)
			ADD_FAILURE() << "fixture: remove " << acl << " of "
				      << dir << ": " << strerror(errno);
	// mkdtemp makes the directory 0700, which would shut out a run under another user. With an
	// access ACL still in place, chmod would set its mask, not the plain group bits.
	FIXTURE_CALL(::chmod(dir.c_str(), 0755), dir);
}

std::string
Tree::path(const std::string &rel) const
{
	// Never a path from the root, whatever a caller forgot to check.
	if (dir.empty())
		throw std::logic_error("fixture: '" + visible(rel) +
				       "' in a tree that could not be made");
	return dir + "/" + rel;
}

RunOptions
Tree::opts() const
{
	RunOptions o;

	// Running inside the tree keeps the temporary name out of arguments and expected output.
	o.cwd = dir;
	return o;
}

RunOptions
Tree::unprivileged() const
{
	RunOptions o = opts();

	// Root passes permission checks, so tests of denied access need another user. Without root
	// there is nothing to drop.
	o.drop_privileges = geteuid() == 0;
	return o;
}

RunOptions
Tree::terminal(unsigned short cols) const
{
	RunOptions o = opts();

	o.pty = true;
	o.cols = cols;
	return o;
}

void
Tree::file(const std::string &rel, off_t size, mode_t mode)
{
	int f = open(path(rel).c_str(),
		     O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

	if (f < 0) {
		fixturefailed("create", path(rel), errno);
		return;
	}
	std::string chunk(65536, 'x');
	for (off_t left = size; left > 0;) {
		size_t n =
		    left < (off_t)chunk.size() ? (size_t)left : chunk.size();
		if (write(f, chunk.data(), n) != (ssize_t)n) {
			fixturefailed("write", path(rel), errno);
			break;
		}
		left -= (off_t)n;
	}
	close(f);
	chmod(rel, mode);
}

void
Tree::mkdir(const std::string &rel, mode_t mode)
{
	if (::mkdir(path(rel).c_str(), 0700) != 0) {
		fixturefailed("mkdir", path(rel), errno);
		return;
	}
	chmod(rel, mode);
}

void
Tree::symlink(const std::string &target, const std::string &rel)
{
	if (::symlink(target.c_str(), path(rel).c_str()) != 0)
		fixturefailed("symlink", path(rel), errno);
}

void
Tree::fifo(const std::string &rel)
{
	if (::mkfifo(path(rel).c_str(), 0644) != 0)
		fixturefailed("mkfifo", path(rel), errno);
}

void
Tree::socket(const std::string &rel)
{
	struct sockaddr_un sa;
	std::string p = path(rel);
	int f = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

	memset(&sa, 0, sizeof sa);
	sa.sun_family = AF_UNIX;
	if (f < 0 || p.size() >= sizeof sa.sun_path) {
		ADD_FAILURE() << "fixture: socket '" << visible(rel) << "'";
		if (f >= 0)
			close(f);
		return;
	}
	memcpy(sa.sun_path, p.c_str(), p.size() + 1);
	if (bind(f, (struct sockaddr *)&sa, sizeof sa) != 0)
		fixturefailed("bind", p, errno);
	close(f);
}

void
Tree::hardlink(const std::string &existing, const std::string &rel)
{
	if (::link(path(existing).c_str(), path(rel).c_str()) != 0)
		fixturefailed("link", path(rel), errno);
}

bool
Tree::device(const std::string &rel, mode_t mode, dev_t dev)
{
	if (mknod(path(rel).c_str(), mode, dev) != 0) {
		// EINVAL: a number the file system cannot store.
		if (errno != EPERM && errno != EINVAL)
			fixturefailed("mknod", path(rel), errno);
		return false;
	}
	FIXTURE_CALL(::chmod(path(rel).c_str(), mode & 07777), rel);
	return true;
}

void
Tree::chmod(const std::string &rel, mode_t mode)
{
	struct stat st;

	if (::chmod(path(rel).c_str(), mode) != 0) {
		fixturefailed("chmod", path(rel), errno);
		return;
	}
	// vfat and exFAT take some modes and ignore the rest.
	if (::lstat(path(rel).c_str(), &st) == 0 &&
	    (st.st_mode & 07777) != (mode & 07777)) {
		char why[64];
		snprintf(why, sizeof why, "mode %04o, which reads back as %04o",
			 (unsigned)(mode & 07777), (unsigned)(st.st_mode & 07777));
		fixturenotkept(why + (" on '" + visible(rel) + "'"));
	}
}

void
Tree::times(const std::string &rel, time_t asec, long ansec, time_t msec,
	    long mnsec)
{
	struct timespec ts[2] = {{asec, ansec}, {msec, mnsec}};

	struct stat st;

	if (utimensat(AT_FDCWD, path(rel).c_str(), ts, AT_SYMLINK_NOFOLLOW) !=
	    0) {
		fixturefailed("utimensat", path(rel), errno);
		return;
	}
	// vfat keeps modification times to two seconds and access times to
	// the day, exFAT to the second.
	if (::lstat(path(rel).c_str(), &st) == 0 &&
	    (st.st_mtim.tv_sec != msec || st.st_mtim.tv_nsec != mnsec ||
	     st.st_atim.tv_sec != asec || st.st_atim.tv_nsec != ansec))
		fixturenotkept("the times set on '" + visible(rel) + "'");
}

void
Tree::mtime(const std::string &rel, time_t sec, long nsec)
{
	times(rel, sec, nsec, sec, nsec);
}

struct stat
Tree::lstat(const std::string &rel) const
{
	struct stat st;

	// After a failed lstat the caller gets zeros, not stale memory.
	memset(&st, 0, sizeof st);
	FIXTURE_CALL(::lstat(path(rel).c_str(), &st), rel);
	return st;
}

std::string
Tree::total(const std::vector<std::string> &rels, long long unit) const
{
	long long sum = 0;

	for (const std::string &r : rels)
		sum += (long long)lstat(r).st_blocks;
	// Rounds the sum up once, not each entry: 3 and 4 blocks at unit 2 give (7 + 1) / 2 = 4. A
	// hard link counts each time it is named.
	return "total " + std::to_string((sum + unit - 1) / unit) + "\n";
}

std::string
Tree::entries(const std::string &rel) const
{
	std::string names;
	DIR *d = opendir(path(rel).c_str());

	if (d == nullptr) {
		ADD_FAILURE() << "fixture: opendir '" << visible(rel)
			      << "': " << strerror(errno);
		return names;
	}
	// Names stay in the order readdir gives them, with . and .. included.
	while (struct dirent *e = readdir(d))
		names += std::string(e->d_name) + "\n";
	closedir(d);
	return names;
}

bool
Tree::typesknown(const std::string &rel) const
{
	DIR *d = opendir(path(rel).c_str());
	bool known = true;

	if (d == nullptr) {
		ADD_FAILURE() << "fixture: opendir '" << visible(rel)
			      << "': " << strerror(errno);
		return known;
	}
	while (struct dirent *e = readdir(d))
		if (e->d_type == DT_UNKNOWN)
			known = false;
	closedir(d);
	return known;
}

std::string
Tree::refuses(const std::string &name)
{
	int f = open(path(name).c_str(),
		     O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
	std::string why = "the file system of " + dir + " refuses the name '" +
			  visible(name) + "': ";

	if (f >= 0) {
		close(f);
		// vfat drops trailing dots and spaces: the entry is there
		// under another name.
		bool kept = false;
		if (DIR *d = opendir(dir.c_str())) {
			while (struct dirent *e = readdir(d))
				if (name == e->d_name)
					kept = true;
			closedir(d);
		}
		if (unlink(path(name).c_str()) != 0 && !kept)
			ADD_FAILURE() << "fixture: unlink '" << visible(name)
				      << "': " << strerror(errno);
		return kept ? "" : why + "it stores it under another name";
	}
	why += strerror(errno);
	// vfat says EINVAL, exfat-fuse ENOENT, fusefat EPERM.
	if (errno != EILSEQ && errno != EINVAL && errno != ENOENT &&
	    errno != EPERM)
		ADD_FAILURE() << why;
	return why;
}

void
Tree::deep(const std::string &rel, const std::string &name, int depth)
{
	// Each level is made relative to its parent's descriptor, so the full path may grow beyond
	// PATH_MAX.
	int f = open(path(rel).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

	for (int i = 0; i < depth && f >= 0; i++) {
		int next = -1;
		if (mkdirat(f, name.c_str(), 0755) == 0)
			next = openat(f, name.c_str(),
				      O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		if (next < 0)
			ADD_FAILURE() << "fixture: deep tree level " << i
				      << ": " << strerror(errno);
		close(f);
		// One level stays open at a time, which keeps great depths within the descriptor limit. A
		// failed level leaves -1 here and ends the loop.
		f = next;
	}
	if (f >= 0)
		close(f);
}

std::string
uslocale()
{
	return testlocale("en_US", "UTF-8");
}
