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

std::string
placeon(long magic)
{
	for (const std::string &p : {tmpdir(), std::string("/tmp"),
				     std::string("/var/tmp"),
				     std::string("/dev/shm")}) {
		struct statfs fs;
		if (statfs(p.c_str(), &fs) == 0 && fs.f_type == magic &&
		    access(p.c_str(), W_OK) == 0)
			return p;
	}
	return "";
}

// Without its directory a fixture would make its entries at the root: the
// test stops here instead (GoogleTest reports the exception as a failure).
Tree::Tree() : Tree(tmpdir())
{
	if (dir.empty())
		throw std::runtime_error("fixture: mkdtemp in " + tmpdir() +
					 ": " + strerror(error));
}

Tree::Tree(const std::string &parent) : TempDir(parent, "ovik-e2e")
{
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

	o.cwd = dir;
	return o;
}

RunOptions
Tree::unprivileged() const
{
	RunOptions o = opts();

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
		ADD_FAILURE() << "fixture: create '" << visible(rel)
			      << "': " << strerror(errno);
		return;
	}
	std::string chunk(65536, 'x');
	for (off_t left = size; left > 0;) {
		size_t n =
		    left < (off_t)chunk.size() ? (size_t)left : chunk.size();
		if (write(f, chunk.data(), n) != (ssize_t)n) {
			ADD_FAILURE()
			    << "fixture: write '" << visible(rel) << "'";
			break;
		}
		left -= (off_t)n;
	}
	close(f);
	FIXTURE_CALL(::chmod(path(rel).c_str(), mode), rel);
}

void
Tree::mkdir(const std::string &rel, mode_t mode)
{
	FIXTURE_CALL(::mkdir(path(rel).c_str(), 0700), rel);
	FIXTURE_CALL(::chmod(path(rel).c_str(), mode), rel);
}

void
Tree::symlink(const std::string &target, const std::string &rel)
{
	FIXTURE_CALL(::symlink(target.c_str(), path(rel).c_str()), rel);
}

void
Tree::fifo(const std::string &rel)
{
	FIXTURE_CALL(::mkfifo(path(rel).c_str(), 0644), rel);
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
	FIXTURE_CALL(bind(f, (struct sockaddr *)&sa, sizeof sa), rel);
	close(f);
}

void
Tree::hardlink(const std::string &existing, const std::string &rel)
{
	FIXTURE_CALL(::link(path(existing).c_str(), path(rel).c_str()), rel);
}

bool
Tree::device(const std::string &rel, mode_t mode, dev_t dev)
{
	if (mknod(path(rel).c_str(), mode, dev) != 0) {
		// EINVAL: a number the file system cannot store.
		if (errno != EPERM && errno != EINVAL)
			ADD_FAILURE() << "fixture: mknod '" << visible(rel)
				      << "': " << strerror(errno);
		return false;
	}
	FIXTURE_CALL(::chmod(path(rel).c_str(), mode & 07777), rel);
	return true;
}

void
Tree::chmod(const std::string &rel, mode_t mode)
{
	FIXTURE_CALL(::chmod(path(rel).c_str(), mode), rel);
}

void
Tree::times(const std::string &rel, time_t asec, long ansec, time_t msec,
	    long mnsec)
{
	struct timespec ts[2] = {{asec, ansec}, {msec, mnsec}};

	FIXTURE_CALL(
	    utimensat(AT_FDCWD, path(rel).c_str(), ts, AT_SYMLINK_NOFOLLOW),
	    rel);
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

	if (f >= 0) {
		close(f);
		FIXTURE_CALL(unlink(path(name).c_str()), name);
		return "";
	}
	std::string why = "the file system of " + dir + " refuses the name '" +
			  visible(name) + "': " + strerror(errno);
	if (errno != EILSEQ && errno != EINVAL)
		ADD_FAILURE() << why;
	return why;
}

void
Tree::deep(const std::string &rel, const std::string &name, int depth)
{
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
