// Temporary trees of the unit tests: a fresh directory on the file system a
// test names, removed with everything in it, however deep, when it goes; and
// the file systems the attribute tests run on, one case each, so that one
// that lacks a feature skips alone.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "dirtree.h"

// A fresh directory under parent, open as fd, removed with everything in it
// at the end of its scope. When it could not be made, path is empty, fd is
// -1 and error says why.
struct TempDir {
	std::string path;
	int fd = -1;
	int error = 0;

	explicit TempDir(const std::string &parent = "/tmp")
	{
		std::string tmpl = parent + "/ovik-unit-XXXXXX";

		if (mkdtemp(tmpl.data()) == nullptr) {
			error = errno;
			return;
		}
		path = tmpl;
		fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		if (fd < 0)
			error = errno;
	}
	TempDir(const TempDir &) = delete;
	TempDir &operator=(const TempDir &) = delete;
	~TempDir()
	{
		if (fd >= 0)
			close(fd);
		if (!path.empty()) {
			EXPECT_EQ("", removetree(path));
		}
	}
	std::string at(const std::string &name) const
	{
		return path + "/" + name;
	}
	std::string operator/(const std::string &name) const
	{
		return at(name);
	}
	// An empty regular file.
	void file(const std::string &name) const
	{
		int f = open(at(name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC,
			     0644);

		EXPECT_GE(f, 0) << at(name) << ": " << strerror(errno);
		if (f >= 0)
			close(f);
	}
};

// 0 when the file system holding d takes attribute name on a regular file,
// else the errno it refused with. The scratch file is removed again.
inline int
attrerror(const TempDir &d, const char *name, const void *value,
	  size_t size)
{
	std::string probe = d.at(".attr-probe");
	int f = open(probe.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);

	if (f < 0)
		return errno;
	close(f);
	int error = 0;
	if (lsetxattr(probe.c_str(), name, value, size, 0) != 0)
		error = errno;
	if (unlink(probe.c_str()) != 0 && error == 0)
		error = errno;
	return error;
}

// Skips the test, visibly, where the file system holding d lacks what
// attribute name needs (it says EOPNOTSUPP); any other refusal fails it.
#define SKIP_WITHOUT_ATTR(d, name, value, size)                                \
	do {                                                                   \
		int attrerror_ = attrerror((d), (name), (value), (size));      \
		if (attrerror_ == EOPNOTSUPP)                                  \
			GTEST_SKIP() << "the file system of " << (d).path      \
				     << " does not take " << (name);           \
		ASSERT_EQ(0, attrerror_) << (d).path << " " << (name) << ": "  \
					 << strerror(attrerror_);              \
	} while (0)

// A test of each file system the attribute code meets on a typical system:
// /tmp (ext4 here) and /dev/shm (tmpfs). Each file gives its suite a class
// of its own, derived from this, and instantiates it with FILESYSTEMS.
class OnFileSystem : public ::testing::TestWithParam<const char *>
{
      protected:
	std::unique_ptr<TempDir> dir;

	void SetUp() override
	{
		dir = std::make_unique<TempDir>(GetParam());
		if (dir->error == ENOENT)
			GTEST_SKIP() << GetParam() << " does not exist here";
		ASSERT_GE(dir->fd, 0) << "cannot make a directory in "
				      << GetParam() << ": "
				      << strerror(dir->error);
	}
	void TearDown() override { dir.reset(); }
};

// The parameters of an OnFileSystem suite, and its case names ("tmp",
// "devshm").
inline const char *const FILESYSTEMS[] = {"/tmp", "/dev/shm"};

inline std::string
filesystemname(const ::testing::TestParamInfo<const char *> &info)
{
	std::string name;

	for (const char *c = info.param; *c != '\0'; c++)
		if (*c != '/')
			name += *c;
	return name;
}
