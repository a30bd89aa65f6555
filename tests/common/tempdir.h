// Temporary directories of the tests, shared by the unit and the end-to-end
// suites: a fresh directory under the parent a test names, removed with
// everything in it, however deep, when it goes.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "dirtree.h"

// $TMPDIR, or /tmp when it is unset or empty.
inline std::string
tmpdir()
{
	const char *t = getenv("TMPDIR");

	return t != nullptr && *t != '\0' ? t : "/tmp";
}

// A fresh directory parent/prefix-XXXXXX, open as fd, removed with
// everything in it at the end of its scope. When it could not be made (an
// empty parent makes none, rather than one at the root), dir is empty, fd
// is -1 and error says why.
struct TempDir {
	std::string dir;
	int fd = -1;
	int error = 0;

	explicit TempDir(const std::string &parent = "/tmp",
			 const std::string &prefix = "ovik-unit")
	{
		std::string tmpl = parent + "/" + prefix + "-XXXXXX";

		if (parent.empty()) {
			error = ENOENT;
			return;
		}
		if (mkdtemp(tmpl.data()) == nullptr) {
			error = errno;
			return;
		}
		dir = tmpl;
		fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		if (fd < 0)
			error = errno;
	}
	TempDir(const TempDir &) = delete;
	TempDir &operator=(const TempDir &) = delete;
	// A failure to remove the tree is a test failure while a test runs,
	// else (a tree kept until exit) a line on stderr.
	~TempDir()
	{
		if (fd >= 0)
			close(fd);
		if (dir.empty())
			return;
		// The test may have locked the top as well as what is below.
		std::string why = ::chmod(dir.c_str(), 0700) != 0
				      ? "chmod " + dir + ": " + strerror(errno)
				      : removetree(dir);
		if (why.empty())
			return;
		if (testing::UnitTest::GetInstance()->current_test_info() !=
		    nullptr)
			ADD_FAILURE() << "cleanup: " << why;
		else
			fprintf(stderr, "cleanup: %s\n", why.c_str());
	}
	std::string at(const std::string &name) const
	{
		return dir + "/" + name;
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
