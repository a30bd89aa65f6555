// The mode text: type character, permissions with the special bits, and the
// trailing space.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

#include "platform/mode.h"

// Runs strmode over a table of modes and compares the whole text, so the type character, the three
// permission groups and the special bits are checked together. A special bit shares the execute
// column: S_ISUID with 0755 gives "rws", with 0644 "rwS", the capital telling that execute is
// missing.
TEST(strmode, TypesPermissionsAndSpecialBits)
{
	const struct {
		mode_t mode;
		const char *text;
	} cases[] = {
	    {S_IFREG | 0644, "-rw-r--r-- "},
	    {S_IFREG | 0000, "---------- "},
	    {S_IFREG | 0777, "-rwxrwxrwx "},
	    {S_IFDIR | 0755, "drwxr-xr-x "},
	    {S_IFLNK | 0777, "lrwxrwxrwx "},
	    {S_IFCHR | 0620, "crw--w---- "},
	    {S_IFBLK | 0660, "brw-rw---- "},
	    {S_IFIFO | 0600, "prw------- "},
	    {S_IFSOCK | 0755, "srwxr-xr-x "},
	    {0160000 | 0000, "w--------- "},
	    {0 | 0644, "?rw-r--r-- "},
	    {S_IFREG | S_ISUID | 0755, "-rwsr-xr-x "},
	    {S_IFREG | S_ISUID | 0644, "-rwSr--r-- "},
	    {S_IFREG | S_ISGID | 0755, "-rwxr-sr-x "},
	    {S_IFREG | S_ISGID | 0745, "-rwxr-Sr-x "},
	    {S_IFDIR | S_ISVTX | 0777, "drwxrwxrwt "},
	    {S_IFDIR | S_ISVTX | 0776, "drwxrwxrwT "},
	    {S_IFREG | S_ISUID | S_ISGID | S_ISVTX | 0000, "---S--S--T "},
	    {S_IFREG | S_ISUID | S_ISGID | S_ISVTX | 0111, "---s--s--t "},
	    {S_IFREG | 0421, "-r---w---x "},
	};

	for (const auto &c : cases) {
		char buf[16];

		// Filled with '#' rather than zeros, so that the terminator at buf[11] has to come from
		// strmode and a write past it would change buf[12].
		memset(buf, '#', sizeof(buf));
		strmode(c.mode, buf);
		EXPECT_EQ(std::string(c.text), std::string(buf))
		    << std::oct << c.mode;
		// Eleven characters and the terminator, nothing beyond.
		EXPECT_EQ('\0', buf[11]) << std::oct << c.mode;
		EXPECT_EQ('#', buf[12]) << std::oct << c.mode;
	}
}
