// Unsorted listings print every entry, "." and ".." included, in the order
// the kernel returns them. That order belongs to the file system (tmpfs
// returns the dots first, ext4 hashes them in among the other names), so
// the test reads it with readdir and compares ovik with it, on each kind of
// file system it can find here.

#include "harness.h"

#include <sys/vfs.h>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

#include <cstdlib>

constexpr long EXT4_MAGIC = 0xEF53;
constexpr long TMPFS_MAGIC = 0x01021994;

// A writable directory on a file system of that type, or "".
static std::string
placeof(long magic)
{
	const char *tmpdir = getenv("TMPDIR");
	char cwd[4096];
	std::vector<std::string> places = {"/tmp", "/var/tmp", "/dev/shm"};

	if (tmpdir != nullptr && *tmpdir != '\0')
		places.insert(places.begin(), tmpdir);
	if (getcwd(cwd, sizeof cwd) != nullptr)
		places.push_back(cwd);
	for (const std::string &p : places) {
		struct statfs fs;
		if (statfs(p.c_str(), &fs) == 0 && fs.f_type == magic &&
		    access(p.c_str(), W_OK) == 0)
			return p;
	}
	return "";
}

// The names of dir, one per line, as readdir returns them.
static std::string
kernelorder(const std::string &dir)
{
	std::string out;
	DIR *d = opendir(dir.c_str());

	if (d == nullptr) {
		ADD_FAILURE() << "opendir " << dir << ": " << strerror(errno);
		return out;
	}
	while (struct dirent *e = readdir(d))
		out += std::string(e->d_name) + "\n";
	closedir(d);
	return out;
}

static int
removeone(const char *path, const struct stat *, int, struct FTW *)
{
	return remove(path);
}

struct PlacedTree {
	std::string dir;

	explicit PlacedTree(const std::string &parent)
	{
		std::string tmpl = parent + "/ovik-order-XXXXXX";
		if (mkdtemp(tmpl.data()) == nullptr) {
			ADD_FAILURE() << "mkdtemp in " << parent << ": "
				      << strerror(errno);
			return;
		}
		dir = tmpl;
	}
	~PlacedTree()
	{
		if (!dir.empty() &&
		    nftw(dir.c_str(), removeone, 16, FTW_DEPTH | FTW_PHYS) != 0)
			ADD_FAILURE() << "cannot remove " << dir;
	}
};

static void
checkplace(long magic, const char *what)
{
	std::string parent = placeof(magic);
	if (parent.empty())
		GTEST_SKIP() << "no writable " << what << " directory here";
	PlacedTree t(parent);
	ASSERT_FALSE(t.dir.empty());

	// Enough names of every kind that a hashed directory puts the dots
	// somewhere among them.
	std::string d = t.dir + "/d";
	FIXTURE_CALL(mkdir(d.c_str(), 0755), d);
	for (int i = 0; i < 40; i++) {
		std::string name = d + "/" + (i % 3 == 0 ? ".h" : "f") +
				   std::to_string(i * 7919 % 1000);
		int fd = open(name.c_str(), O_CREAT | O_WRONLY, 0644);
		if (fd < 0)
			ADD_FAILURE() << "open " << name << ": "
				      << strerror(errno);
		else
			close(fd);
	}
	FIXTURE_CALL(symlink("f0", (d + "/link").c_str()), d + "/link");
	FIXTURE_CALL(mkdir((d + "/sub").c_str(), 0755), d + "/sub");
	for (const char *name : {"z", "a", "m", ".q", "b2"}) {
		std::string p = d + "/sub/" + name;
		FIXTURE_CALL(mkdir(p.c_str(), 0755), p);
	}

	std::string top = kernelorder(d), sub = kernelorder(d + "/sub");
	// Under -R the subdirectories come after their parent's names, in
	// the order they were read, each holding only its dots.
	std::string tree = sub;
	for (size_t at = 0, nl; (nl = sub.find('\n', at)) != std::string::npos;
	     at = nl + 1) {
		std::string name = sub.substr(at, nl - at);
		if (name != "." && name != "..")
			tree += "\nd/sub/" + name + ":\n" +
				kernelorder(d + "/sub/" + name);
	}
	RunOptions opt;
	opt.cwd = t.dir;
	const Case cases[] = {
	    {"-f", {"-f", "d"}, {}, top, "", 0},
	    {"-r changes nothing", {"-fr", "d"}, {}, top, "", 0},
	    {"-t changes nothing", {"-ft1", "d"}, {}, top, "", 0},
	    {"-R: each directory in its own order", {"-fR", "d/sub"}, {}, tree,
	     "", 0},
	};
	for (const Case &c : cases)
		check(c, opt);
}

TEST(DirOrder, Ext4)
{
	checkplace(EXT4_MAGIC, "ext4");
}

TEST(DirOrder, Tmpfs)
{
	checkplace(TMPFS_MAGIC, "tmpfs");
}
