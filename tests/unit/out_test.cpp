// The printers' gathered output: what reaches standard output is exactly
// the pieces in order, however they fall against the buffers, and a write
// that fails is still reported by the final flush.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "capture.h"
#include "output/out.h"

namespace
{

// One piece: text, or n copies of a character, or a newline.
struct Piece {
	char kind; // 't' text, 'f' fill, 'n' newline
	std::string text;
	size_t n;
};

std::string
expected(const std::vector<Piece> &pieces)
{
	std::string s;

	for (const Piece &p : pieces)
		s += p.kind == 't'   ? p.text
		     : p.kind == 'f' ? std::string(p.n, p.text[0])
				     : std::string("\n");
	return s;
}

void
emit(const std::vector<Piece> &pieces)
{
	for (const Piece &p : pieces) {
		if (p.kind == 't')
			outbytes(p.text.data(), p.text.size());
		else if (p.kind == 'f')
			outfill(p.text[0], p.n);
		else
			outnewline();
	}
}

TEST(Out, PiecesArriveInOrder)
{
	const std::string big(OUTSIZE + 123, 'b'), line(OUTSIZE - 1, 'l');
	const struct {
		const char *what;
		std::vector<Piece> pieces;
	} cases[] = {
	    {"nothing", {}},
	    {"small pieces",
	     {{'t', "total 3", 0}, {'n', "", 0}, {'t', "a", 0},
	      {'f', " ", 7}, {'t', "b", 0}, {'n', "", 0}}},
	    {"fills of every size",
	     {{'f', " ", 0}, {'f', "\t", 1}, {'f', " ", 63}, {'f', " ", 64},
	      {'f', " ", 65}, {'f', "x", OUTSIZE + 5}}},
	    {"a piece larger than the buffer", {{'t', "x", 0}, {'t', big, 0}}},
	    {"pieces that cross the buffer's end",
	     {{'t', line, 0}, {'t', "ab", 0}, {'t', line, 0}, {'n', "", 0}}},
	};
	for (const auto &c : cases) {
		std::string got = capturestdout([&] {
			outstart();
			emit(c.pieces);
			// A printer inside a printer hands nothing over early.
			outstart();
			outbytes("!", 1);
			outstop();
			outbytes("?", 1);
			outstop();
		});
		EXPECT_EQ(expected(c.pieces) + "!?", got) << c.what;
	}
}

TEST(Out, OutsideAPrinterEveryPieceGoesStraightToStdout)
{
	std::string got = capturestdout([] {
		outbytes("head", 4);
		// Written through stdio behind it: the order must hold.
		fputs(":", stdout);
		outchar('\n');
		outstart();
		outbytes("in", 2);
		outflush();
		fputs("|", stdout);
		outbytes("side", 4);
		outstop();
		fputs(".", stdout);
	});
	EXPECT_EQ("head:\nin|side.", got);
}

TEST(Out, AFailedWriteIsReportedAtTheEnd)
{
	int full = open("/dev/full", O_WRONLY);
	ASSERT_GE(full, 0);
	const std::string chunk(1000, 'x');

	for (size_t total : {(size_t)100, (size_t)5000, 3 * OUTSIZE + 17}) {
		fflush(stdout);
		int saved = dup(1);
		dup2(full, 1);
		outstart();
		for (size_t n = 0; n < total; n += chunk.size())
			outbytes(chunk.data(), chunk.size());
		outstop();
		errno = 0;
		int r = fflush(stdout);
		int e = errno;
		bool failed = ferror(stdout) != 0;
		clearerr(stdout);
		dup2(saved, 1);
		close(saved);
		EXPECT_EQ(EOF, r) << total;
		EXPECT_EQ(ENOSPC, e) << total;
		EXPECT_TRUE(failed) << total;
	}
	close(full);
}

// The first output of a stream that has no buffer yet, in a child so that
// its standard output can start afresh.
TEST(Out, AFailedFirstWriteIsReportedAtTheEnd)
{
	for (size_t total : {(size_t)100, (size_t)9000, 2 * OUTSIZE + 5}) {
		fflush(nullptr);
		pid_t pid = fork();
		ASSERT_GE(pid, 0);
		if (pid == 0) {
			if (freopen("/dev/full", "w", stdout) == nullptr)
				_exit(10);
			std::string text(total, 'x');
			outstart();
			outbytes(text.data(), text.size());
			outstop();
			errno = 0;
			int r = fflush(stdout);
			_exit(r == EOF && errno == ENOSPC ? 0 : 11);
		}
		int status = 0;
		ASSERT_EQ(pid, waitpid(pid, &status, 0));
		ASSERT_TRUE(WIFEXITED(status)) << total;
		EXPECT_EQ(0, WEXITSTATUS(status)) << total;
	}
}

} // namespace
