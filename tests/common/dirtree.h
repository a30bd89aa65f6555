// Reading and removing the trees the tests make, shared by the unit and
// the end-to-end suites.
#pragma once

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The names in directory dirfd in the order the kernel returns them, with
// "." and ".." where it puts them when dots is set. errno is nonzero
// afterwards when the directory could not be read to its end.
inline std::vector<std::string>
dirnames(int dirfd, bool dots = false)
{
	std::vector<std::string> names;
	int fd = openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	DIR *d = fd >= 0 ? fdopendir(fd) : nullptr;

	if (d == nullptr) {
		int error = errno;
		if (fd >= 0)
			close(fd);
		errno = error;
		return names;
	}
	for (;;) {
		errno = 0;
		struct dirent *e = readdir(d);
		if (e == nullptr)
			break;
		if (dots || (strcmp(e->d_name, ".") != 0 &&
			     strcmp(e->d_name, "..") != 0))
			names.push_back(e->d_name);
	}
	int error = errno;
	closedir(d);
	errno = error;
	return names;
}

// Removes path and everything under it with a few descriptors at most,
// since a path beyond PATH_MAX cannot be named: down into one subdirectory
// at a time, removing the rest, and back up through "..". Directories are made
// searchable on the way, for trees a test locked. Returns "" or the first
// thing that failed; a path or an entry that is not there (some tests remove
// entries while ovik runs) is nothing to do.
inline std::string
removetree(const std::string &path)
{
	// The names from path down to the current directory.
	std::vector<std::string> down;
	auto failed = [&](const char *what, const std::string &name) {
		return std::string(what) + " " + path + ", " +
		       std::to_string(down.size()) + " levels down, " + name +
		       ": " + strerror(errno);
	};
	int cur = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW |
					 O_CLOEXEC);

	if (cur < 0)
		return errno == ENOENT ? "" : failed("open", path);
	std::string error;
	while (error.empty()) {
		std::string sub;

		std::vector<std::string> names = dirnames(cur);
		if (errno != 0) {
			error = failed("read", ".");
			break;
		}
		for (const std::string &name : names) {
			struct stat st;

			if (fstatat(cur, name.c_str(), &st,
				    AT_SYMLINK_NOFOLLOW) == 0 &&
			    S_ISDIR(st.st_mode))
				sub = name;
			else if (unlinkat(cur, name.c_str(), 0) != 0 &&
				 errno != ENOENT) {
				error = failed("unlink", name);
				break;
			}
		}
		if (!error.empty())
			break;
		if (!sub.empty()) {
			if (fchmodat(cur, sub.c_str(), 0700, 0) != 0) {
				error = failed("chmod", sub);
				break;
			}
			int next = openat(cur, sub.c_str(),
					  O_RDONLY | O_DIRECTORY | O_NOFOLLOW |
					      O_CLOEXEC);
			if (next < 0) {
				error = failed("open", sub);
				break;
			}
			close(cur);
			cur = next;
			down.push_back(sub);
			continue;
		}
		if (down.empty())
			break;
		int up = openat(cur, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		if (up < 0) {
			error = failed("open", "..");
			break;
		}
		close(cur);
		cur = up;
		std::string done = down.back();
		down.pop_back();
		if (unlinkat(cur, done.c_str(), AT_REMOVEDIR) != 0)
			error = failed("rmdir", done);
	}
	close(cur);
	if (error.empty() && rmdir(path.c_str()) != 0)
		error = failed("rmdir", path);
	return error;
}
