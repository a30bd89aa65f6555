#include "fusemount.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"

namespace
{

constexpr long FUSE_MAGIC = 0x65735546;

// Whether the directory at is a mount of its own, on another device than
// its parent: the fixtures may be on FUSE already (exFAT through
// exfat-fuse).
bool
ownmount(const std::string &at)
{
	struct stat self, parent;

	return stat(at.c_str(), &self) == 0 &&
	       stat((at + "/..").c_str(), &parent) == 0 &&
	       self.st_dev != parent.st_dev;
}

} // namespace

FuseMount::FuseMount(const std::string &what,
		     const std::vector<std::string> &argv,
		     const std::string &mountpoint, const std::string &log)
    : at(mountpoint)
{
	std::vector<char *> args;
	for (const std::string &a : argv)
		args.push_back(const_cast<char *>(a.c_str()));
	args.push_back(nullptr);
	pid = fork();
	if (pid < 0) {
		why = std::string("fork: ") + strerror(errno);
		return;
	}
	if (pid == 0) {
		int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
			      0644);
		if (fd >= 0) {
			dup2(fd, 1);
			dup2(fd, 2);
		}
		execv(args[0], args.data());
		_exit(127);
	}
	// A bounded wait for the mount, not a measure of anything.
	for (int i = 0; i < 1000 && !mounted; i++) {
		struct statfs fs;
		int st;

		if (statfs(at.c_str(), &fs) == 0 && fs.f_type == FUSE_MAGIC &&
		    ownmount(at))
			mounted = true;
		else if (waitpid(pid, &st, WNOHANG) == pid) {
			pid = -1;
			why = what + " could not mount: " + slurp(log);
			return;
		} else
			usleep(10000);
	}
	if (!mounted)
		why = what + " did not mount within 10 s: " + slurp(log);
}

FuseMount::~FuseMount()
{
	if (mounted && umount2(at.c_str(), 0) != 0 &&
	    umount2(at.c_str(), MNT_DETACH) != 0)
		ADD_FAILURE() << "umount " << at << ": " << strerror(errno);
	if (pid < 0)
		return;
	// The file system's process ends when its mount goes.
	if (!mounted)
		kill(pid, SIGTERM);
	int st;
	for (int i = 0; i < 1000; i++) {
		if (waitpid(pid, &st, WNOHANG) == pid)
			return;
		usleep(10000);
	}
	kill(pid, SIGKILL);
	waitpid(pid, &st, 0);
}
