// Batched statx through io_uring against plain statx on the same names: the
// same errors and the same answers, one batch after another.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/uring.h"
#include "tempdir.h"

namespace
{

// The fields a listing uses, as one comparable line.
std::string
describe(int error, const struct statx *sx)
{
	// On an error sx is never read, so callers may pass null with a nonzero error.
	if (error != 0)
		return "error " + std::to_string(error);
	char buf[256];
	// The returned mask is part of the text, so two answers that filled different fields differ
	// even where the values agree.
	snprintf(buf, sizeof buf,
		 "mode %o ino %llu nlink %u uid %u gid %u size %llu blocks %llu "
		 "mtime %lld.%u mask %x",
		 sx->stx_mode, (unsigned long long)sx->stx_ino, sx->stx_nlink,
		 sx->stx_uid, sx->stx_gid, (unsigned long long)sx->stx_size,
		 (unsigned long long)sx->stx_blocks,
		 (long long)sx->stx_mtime.tv_sec, sx->stx_mtime.tv_nsec,
		 sx->stx_mask);
	return buf;
}

std::string
plain(int dirfd, const char *path, int flags, unsigned mask)
{
	struct statx sx;

	if (statx(dirfd, path, flags, mask, &sx) != 0)
		return describe(errno, nullptr);
	return describe(0, &sx);
}

class Uring : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		// A skip here keeps the test body from running, but TearDown still runs; dirfd is then
		// still -1 and nothing is closed.
		if (!uringready())
			GTEST_SKIP() << "io_uring is not available here";
		ASSERT_GE(top.fd, 0) << strerror(top.error);
		// One level down, so that ".." is ours too: tests running
		// beside this one change /tmp at any time.
		ASSERT_EQ(0, mkdirat(top.fd, "w", 0755));
		dirfd = openat(top.fd, "w", O_RDONLY | O_DIRECTORY);
		ASSERT_GE(dirfd, 0);
		int fd = openat(dirfd, "file", O_WRONLY | O_CREAT, 0640);
		ASSERT_GE(fd, 0);
		ASSERT_EQ(5, write(fd, "hello", 5));
		close(fd);
		ASSERT_EQ(0, mkdirat(dirfd, "dir", 0755));
		ASSERT_EQ(0, symlinkat("file", dirfd, "link"));
		ASSERT_EQ(0, symlinkat("nosuch", dirfd, "dangling"));
		// A link to itself: following it fails with ELOOP, while AT_SYMLINK_NOFOLLOW describes the
		// link.
		ASSERT_EQ(0, symlinkat("loop", dirfd, "loop"));
	}

	void TearDown() override
	{
		if (dirfd >= 0)
			close(dirfd);
	}

	TempDir top;
	int dirfd = -1;
};

TEST_F(Uring, AnswersAsPlainStatx)
{
	// Longer than the 255 bytes Linux allows for one name, hence ENAMETOOLONG below.
	std::string longname(300, 'n');
	const char *const names[] = {
	    "file", "dir", "link", "dangling", "loop", "missing",
	    "file/x", longname.c_str(), ".", "..",
	};
	const size_t n = sizeof names / sizeof names[0];
	const struct {
		int flags;
		unsigned mask;
	} cases[] = {
	    {AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS},
	    {AT_NO_AUTOMOUNT, STATX_BASIC_STATS},
	    {AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME},
	    {AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO},
	};
	for (const auto &c : cases) {
		UringQuery q[n];
		for (size_t i = 0; i < n; i++)
			q[i].path = names[i];
		// True although some names fail: an entry's failure is reported in its own q[i].error, not
		// by the call.
		ASSERT_TRUE(uringstatx(dirfd, c.flags, c.mask, q, n));
		std::string want, got;
		for (size_t i = 0; i < n; i++) {
			// Names are cut to 20 characters in the text, so the 300-byte name appears as the 20
			// n's looked up below.
			want += std::string(names[i], 0, 20) + ": " +
				plain(dirfd, names[i], c.flags, c.mask) + "\n";
			got += std::string(names[i], 0, 20) + ": " +
			       describe(q[i].error, uringanswer(i)) + "\n";
		}
		EXPECT_EQ(want, got) << c.flags << " " << c.mask;
		// The cases differ where they should.
		auto fails = [&](const std::string &name, int error) {
			// The newline ends the number: without it "error 2" (ENOENT) would also match the
			// start of "error 20" (ENOTDIR).
			return got.find(name + ": " + describe(error, nullptr) +
					"\n") != std::string::npos;
		};
		EXPECT_TRUE(fails("missing", ENOENT)) << got;
		EXPECT_TRUE(fails(std::string(20, 'n'), ENAMETOOLONG));
		EXPECT_TRUE(fails("file/x", ENOTDIR));
	}
}

TEST_F(Uring, FullBatchesOneAfterAnother)
{
	const char *const names[] = {"file", "dir", "missing"};
	for (int round = 0; round < 3; round++) {
		UringQuery q[URING_BATCH];
		// The names shift by one each round: slot 0 asks for "file", then "dir", then "missing".
		// An answer left over from the round before would therefore not match.
		for (size_t i = 0; i < URING_BATCH; i++)
			q[i].path = names[(i + round) % 3];
		ASSERT_TRUE(uringstatx(dirfd, AT_SYMLINK_NOFOLLOW,
				       STATX_BASIC_STATS, q, URING_BATCH));
		for (size_t i = 0; i < URING_BATCH; i++)
			ASSERT_EQ(plain(dirfd, q[i].path, AT_SYMLINK_NOFOLLOW,
					STATX_BASIC_STATS),
				  describe(q[i].error, uringanswer(i)))
			    << round << " " << i;
	}
	// Too many for one batch, and a descriptor that is not open.
	UringQuery q[1] = {{"file", 0}};
	// The count alone must cause the refusal, since q holds a single entry.
	EXPECT_FALSE(uringstatx(dirfd, 0, STATX_BASIC_STATS, q,
				URING_BATCH + 1));
	// The path is relative, so the bad descriptor matters; the batch itself is accepted and EBADF
	// lands in the entry.
	ASSERT_TRUE(uringstatx(-5, 0, STATX_BASIC_STATS, q, 1));
	EXPECT_EQ(EBADF, q[0].error);
	EXPECT_TRUE(uringready());
}

TEST_F(Uring, GivenUpForTheRestOfTheProcess)
{
	// In a child, so that the other tests keep the ring.
	pid_t pid = fork();
	if (pid == 0) {
		uringdisable();
		UringQuery q[1] = {{"file", 0}};
		bool refused = !uringready() &&
			       !uringstatx(dirfd, 0, STATX_BASIC_STATS, q, 1);
		// _exit leaves without running the exit handlers or flushing the stdio buffers inherited
		// from the parent; the exit status alone carries the result.
		_exit(refused ? 0 : 1);
	}
	ASSERT_GT(pid, 0);
	int status;
	ASSERT_EQ(pid, waitpid(pid, &status, 0));
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	// The child disabled the ring in its own copy of the memory, so the parent must still report
	// it ready.
	EXPECT_TRUE(uringready());
}

} // namespace
