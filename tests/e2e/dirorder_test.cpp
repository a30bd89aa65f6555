// Unsorted listings print every entry, "." and ".." included, in the order
// the kernel returns them. That order belongs to the file system (tmpfs
// returns the dots first, ext4 hashes them in among the other names), so
// the listing is compared with readdir's order on each kind of file system
// found here.

#include "harness.h"

#include <linux/magic.h>

static void
checkplace(long magic, const char *what)
{
	Tree t(placeon(magic));
	if (t.dir.empty())
		GTEST_SKIP() << "no writable " << what << " directory here";

	// Enough names that a hashed directory puts the dots somewhere
	// among them.
	t.mkdir("d");
	for (int i = 0; i < 40; i++)
		t.file(std::string("d/") + (i % 3 == 0 ? ".h" : "f") +
		       std::to_string(i * 7919 % 1000));
	t.symlink("f0", "d/link");
	t.mkdir("d/sub");
	for (const char *name : {"z", "a", "m", ".q", "b2"})
		t.mkdir(std::string("d/sub/") + name);

	// Under -R each subdirectory comes after its parent's names, in the
	// order it was read, holding only its own dots.
	std::string sub = t.entries("d/sub"), tree = sub;
	for (size_t at = 0, nl; (nl = sub.find('\n', at)) != std::string::npos;
	     at = nl + 1) {
		std::string name = sub.substr(at, nl - at);
		if (name != "." && name != "..")
			tree += "\nd/sub/" + name + ":\n" +
				t.entries("d/sub/" + name);
	}
	const Case cases[] = {
	    {"-f", {"-f", "d"}, {}, t.entries("d"), "", 0},
	    {"-r changes nothing", {"-fr", "d"}, {}, t.entries("d"), "", 0},
	    {"-t changes nothing", {"-ft1", "d"}, {}, t.entries("d"), "", 0},
	    {"-R: each directory in its own order", {"-fR", "d/sub"}, {}, tree,
	     "", 0},
	};
	for (const Case &c : cases)
		check(c, t.opts());
}

TEST(DirOrder, Ext4)
{
	checkplace(EXT4_SUPER_MAGIC, "ext4");
}

TEST(DirOrder, Tmpfs)
{
	checkplace(TMPFS_MAGIC, "tmpfs");
}
