// The colour scheme parser, the class of each kind of entry, and the ANSI
// sequences written around names.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "capture.h"
#include "color/color.h"
#include "color/sequence.h"
#include "core/settings.h"
#include "platform/flags.h"
#include "platform/tree.h"

namespace
{

struct Colour {
	int fore, back, bold;
};

bool
operator==(const Colour &a, const PaletteEntry &b)
{
	return a.fore == b.fore && a.back == b.back && a.bold == b.boldface;
}

// "exfxcxdxbxegedabagacadah" read by hand.
const Colour defaults[class_count] = {
    {4, -1, 0}, {5, -1, 0}, {2, -1, 0}, {3, -1, 0}, {1, -1, 0}, {4, 6, 0},
    {4, 3, 0},	{0, 1, 0},  {0, 6, 0},	{0, 2, 0},  {0, 3, 0},	{0, 7, 0},
};

// A scheme and what it gives: the first classes as listed, the rest as in
// the default scheme, and the whole standard error.
struct SchemeCase {
	const char *value;
	std::vector<Colour> head;
	std::string err;
};

std::string
warning(const std::string &text)
{
	return std::string(program_invocation_short_name) + ": " + text + "\n";
}

std::string
digits()
{
	return warning("OVIKCOLORS should use characters a-h instead of 0-9 "
		       "(see the manual page)");
}

std::string
invalid(const std::string &shown)
{
	return warning("invalid character '" + shown +
		       "' in OVIKCOLORS env var");
}

class ColourTest : public ::testing::Test
{
      protected:
	Settings saved = settings;

	void SetUp() override
	{
		settings.ansi_fallback = 1;
		buildstopsequence();
	}
	void TearDown() override { settings = saved; }
};

TEST_F(ColourTest, SchemeParser)
{
	const Colour H = {7, 7, 1};
	const SchemeCase cases[] = {
	    {nullptr, {}, ""},
	    {"", {}, ""},
	    {"Gxfx", {{6, -1, 1}, {5, -1, 0}}, ""},
	    // one capital makes the whole class bold, in either place
	    {"aBAb", {{0, 1, 1}, {0, 1, 1}}, ""},
	    {"xXXx", {{-1, -1, 0}, {-1, -1, 0}}, ""},
	    {"hgfedcbaHGFEDCBA",
	     {{7, 6, 0},
	      {5, 4, 0},
	      {3, 2, 0},
	      {1, 0, 0},
	      {7, 6, 1},
	      {5, 4, 1},
	      {3, 2, 1},
	      {1, 0, 1}},
	     ""},
	    {"40", {{4, 0, 0}}, digits()},
	    // the digit warning comes once per call
	    {"4012", {{4, 0, 0}, {1, 2, 0}}, digits()},
	    {"7xa6", {{7, -1, 0}, {0, 6, 0}}, digits()},
	    {"8x", {{-1, -1, 0}}, invalid("8")},
	    {"9Z", {{-1, -1, 0}}, invalid("9") + invalid("Z")},
	    {"iIyY",
	     {{-1, -1, 0}, {-1, -1, 0}},
	     invalid("i") + invalid("I") + invalid("y") + invalid("Y")},
	    {"8_4x",
	     {{-1, -1, 0}, {4, -1, 0}},
	     invalid("8") + invalid("_") + digits()},
	    // odd length: the last half pair's background is the NUL
	    {"exf", {{4, -1, 0}, {5, -1, 0}}, invalid("\\000")},
	    {"1", {{1, -1, 0}}, digits() + invalid("\\000")},
	    // bytes that are not printable are shown, not written raw
	    {"x\033\xc3\xa9",
	     {{-1, -1, 0}, {-1, -1, 0}},
	     invalid("\\033") + invalid("\\303") + invalid("\\251")},
	    // the first 24 characters count; what follows is not read
	    {"HhHhHhHhHhHhHhHhHhHhHhHh99",
	     {H, H, H, H, H, H, H, H, H, H, H, H},
	     ""},
	};

	for (const SchemeCase &c : cases) {
		const char *label = c.value != nullptr ? c.value : "(unset)";

		for (PaletteEntry &pe : palette)
			pe = {9, 9, 9};
		std::string err = capturestderr([&] { loadpalette(c.value); });
		EXPECT_EQ(c.err, err) << label;
		for (int i = 0; i < class_count; i++) {
			const Colour &want =
			    (size_t)i < c.head.size() ? c.head[i] : defaults[i];
			EXPECT_TRUE(want == palette[i])
			    << label << ", class " << i << ": expected "
			    << want.fore << "," << want.back << "," << want.bold
			    << ", got " << palette[i].fore << ","
			    << palette[i].back << "," << palette[i].boldface;
		}
	}
}

TEST_F(ColourTest, DigitWarningOncePerCall)
{
	std::string err = capturestderr([] {
		loadpalette("44");
		loadpalette("4444");
	});
	EXPECT_EQ(digits() + digits(), err);
}

TEST(ColourClass, ByMode)
{
	const struct {
		uint32_t mode;
		uint32_t flags;
		int cls;
	} cases[] = {
	    {S_IFDIR | 0755, 0, class_dir},
	    {S_IFDIR | 01755, 0, class_dir},
	    {S_IFDIR | 0777, 0, class_dir_open},
	    {S_IFDIR | 0002, 0, class_dir_open},
	    {S_IFDIR | 01777, 0, class_dir_sticky},
	    {S_IFDIR | 01002, 0, class_dir_sticky},
	    {S_IFDIR | 06755, SF_DATALESS, class_dir},
	    {S_IFLNK | 0777, 0, class_symlink},
	    {S_IFLNK | 0000, 0, class_symlink},
	    {S_IFSOCK | 0755, 0, class_socket},
	    {S_IFIFO | 0644, 0, class_fifo},
	    {S_IFBLK | 0660, 0, class_blockdev},
	    {S_IFCHR | 0666, 0, class_chardev},
	    {S_IFCHR | 04755, 0, class_chardev},
	    {S_IFREG | 0755, 0, class_exec},
	    {S_IFREG | 0100, 0, class_exec},
	    {S_IFREG | 0010, 0, class_exec},
	    {S_IFREG | 0001, 0, class_exec},
	    {S_IFREG | 04755, 0, class_setuid},
	    {S_IFREG | 06755, 0, class_setuid},
	    {S_IFREG | 02755, 0, class_setgid},
	    {S_IFREG | 01755, 0, class_exec},
	    {S_IFREG | 04644, 0, -1},
	    {S_IFREG | 02644, 0, -1},
	    {S_IFREG | 0644, 0, -1},
	    {S_IFREG | 0644, SF_DATALESS, class_dataless},
	    {S_IFREG | 0755, SF_DATALESS, class_exec},
	    {S_IFREG | 0644, SF_IMMUTABLE | UF_NODUMP, -1},
	    {S_IFWHT | 0755, 0, class_exec},
	    {S_IFWHT | 0644, 0, -1},
	    {0, 0, -1},
	};

	for (const auto &c : cases)
		EXPECT_EQ(c.cls, colorclass(c.mode, c.flags))
		    << std::oct << "mode 0" << c.mode << std::hex << " flags 0x"
		    << c.flags;
}

// With the fixed ANSI sequences: what goes before and after a name.
TEST_F(ColourTest, AnsiSequences)
{
	const struct {
		const char *scheme;
		uint32_t mode;
		const char *out;
	} cases[] = {
	    {nullptr, S_IFDIR | 0755, "\33[;34mN\33[m"},
	    {nullptr, S_IFREG | 04755, "\33[;30;41mN\33[m"},
	    {nullptr, S_IFBLK | 0600, "\33[;34;46mN\33[m"},
	    {nullptr, S_IFREG | 0644, "N"},
	    {"Ex", S_IFDIR | 0755, "\33[1;34mN\33[m"},
	    {"xx", S_IFDIR | 0755, "\33[mN\33[m"},
	    {"Xa", S_IFDIR | 0755, "\33[;40mN\33[m"},
	    {"xH", S_IFDIR | 0755, "\33[1;47mN\33[m"},
	};

	for (const auto &c : cases) {
		std::string err = capturestderr([&] { loadpalette(c.scheme); });
		std::string out = capturestdout([&] {
			const Sequence *start = pickcolor(c.mode, 0);
			if (start != nullptr)
				fwrite(start->bytes, 1, start->len, stdout);
			fputs("N", stdout);
			if (start != nullptr)
				fwrite(stopcolor()->bytes, 1, stopcolor()->len,
				       stdout);
		});
		EXPECT_EQ(c.out, out) << (c.scheme ? c.scheme : "(default)")
				      << std::oct << " mode 0" << c.mode;
		EXPECT_EQ("", err);
	}
}

// From the signal handler the reset goes straight to the descriptor, ahead
// of what is still in the stream's buffer, and the process dies by the
// signal, so the buffered bytes never follow.
TEST_F(ColourTest, ResetFromHandlerSkipsTheBuffer)
{
	std::string err = capturestderr([] { loadpalette(nullptr); });
	int fds[2];
	ASSERT_EQ(0, pipe(fds));
	fflush(stdout);
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		dup2(fds[1], STDOUT_FILENO);
		const Sequence *start = classcolor(class_dir);
		fwrite(start->bytes, 1, start->len, stdout);
		fputs("name", stdout);
		signal(SIGINT, resetonsignal);
		raise(SIGINT);
		_exit(3);
	}
	close(fds[1]);
	std::string out;
	char buf[256];
	ssize_t n;
	while ((n = read(fds[0], buf, sizeof(buf))) > 0)
		out.append(buf, (size_t)n);
	close(fds[0]);
	int status = 0;
	ASSERT_EQ(pid, waitpid(pid, &status, 0));
	EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT)
	    << "status " << status;
	EXPECT_EQ("", err);
	EXPECT_EQ("\33[m", out);
}

} // namespace
