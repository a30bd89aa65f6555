// The file systems the attribute tests run on, one case each, so that one
// that lacks a feature skips alone, and the check that skips a test where
// the file system lacks an attribute it needs.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/xattr.h>
#include <unistd.h>

#include "tempdir.h"

// 0 when the file system holding d takes attribute name on a regular file,
// else the errno it refused with. The scratch file is removed again.
inline int
attrerror(const TempDir &d, const char *name, const void *value, size_t size)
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
			GTEST_SKIP() << "the file system of " << (d).dir       \
				     << " does not take " << (name);           \
		ASSERT_EQ(0, attrerror_) << (d).dir << " " << (name) << ": "   \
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
		ASSERT_GE(dir->fd, 0)
		    << "cannot make a directory in " << GetParam() << ": "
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
