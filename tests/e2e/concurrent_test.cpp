// A tree that changes while it is listed: entries renamed, exchanged,
// removed and created between the directory read, the status query and the
// link read. Whatever the timing, ovik must not crash, must report what
// vanished by its name, and must print no line that is true of no file.

#include "harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace
{

// Every name a kind of entry ever has, and what each kind may look like: a
// name never changes its kind, so a line's type tells whether it is true.
constexpr int SUBDIRS = 4, FILES = 8, LINKS = 4;
const long long SIZES[] = {0, 3, 50, 700};

std::string
pick(const char *prefix, int n)
{
	return prefix + std::to_string(n);
}

// One step of the mutator on the tree under root: rename, exchange, remove
// or create a file, a link or an empty directory, within one directory or
// across two, or exchange two whole directories.
void
mutate(const std::string &root, std::mt19937 &rng)
{
	auto any = [&](int n) { return (int)(rng() % (unsigned)n); };
	std::string dir = root + "/" + pick("s", any(SUBDIRS)) + "/";
	std::string other = root + "/" + pick("s", any(SUBDIRS)) + "/";
	std::string f1 = pick("f", any(FILES)), f2 = pick("f", any(FILES));
	std::string l1 = pick("l", any(LINKS)), l2 = pick("l", any(LINKS));
	int fd, rc = 0;

	// Failures are expected (the entry is not there, or is there
	// already) and change nothing: rc is not looked at.
	switch (any(11)) {
	case 0:
		rc = rename((dir + f1).c_str(), (dir + f2).c_str());
		break;
	case 1:
		rc = renameat2(AT_FDCWD, (dir + f1).c_str(), AT_FDCWD,
			       (dir + f2).c_str(), RENAME_EXCHANGE);
		break;
	case 2:
		rc = unlink((dir + f1).c_str());
		break;
	case 3:
	case 4:
		// Its size passes through 0 to one of SIZES, both sizes a
		// file of this tree has.
		if ((fd = open((dir + f1).c_str(),
			       O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
			       0644)) >= 0) {
			rc = ftruncate(fd, SIZES[any(4)]);
			close(fd);
		}
		break;
	case 5:
		rc = rename((dir + f1).c_str(), (other + f2).c_str());
		break;
	case 6:
		rc = symlink(pick("target", any(LINKS)).c_str(),
			     (dir + l1).c_str());
		break;
	case 7:
		if (any(2) == 0)
			rc = unlink((dir + l1).c_str());
		else
			rc = rename((dir + l1).c_str(), (dir + l2).c_str());
		break;
	case 8:
		rc = mkdir((dir + "n").c_str(), 0755);
		break;
	case 9:
		rc = rmdir((dir + "n").c_str());
		break;
	case 10:
		rc = renameat2(AT_FDCWD, dir.c_str(), AT_FDCWD, other.c_str(),
			       RENAME_EXCHANGE);
		break;
	}
	(void)rc;
}

std::vector<std::string>
lines(const std::string &text)
{
	std::vector<std::string> out;
	std::istringstream in(text);
	std::string line;

	while (std::getline(in, line))
		out.push_back(line);
	return out;
}

// A name of the given kind: the prefix and one digit below count.
bool
named(const std::string &name, char prefix, int count)
{
	return name.size() == 2 && name[0] == prefix && name[1] >= '0' &&
	       name[1] < '0' + count;
}

bool
digits(const std::string &s)
{
	return !s.empty() &&
	       s.find_first_not_of("0123456789") == std::string::npos;
}

// What is wrong with one line of `ovik -lR -D - t` of the changing tree, or
// "" when some entry of the tree has been just that.
std::string
misfit(const std::string &line)
{
	if (line.empty() || line == "t:" ||
	    (line.compare(0, 6, "total ") == 0 && digits(line.substr(6))))
		return "";
	if (line.size() >= 5 && line.compare(0, 2, "t/") == 0 &&
	    named(line.substr(2, 2), 's', SUBDIRS) &&
	    (line.substr(4) == ":" || line.substr(4) == "/n:"))
		return "";

	std::istringstream in(line);
	std::string mode, links, owner, group, size, when, name, arrow, target;
	in >> mode >> links >> owner >> group >> size >> when >> name;
	if (!in || (mode.size() != 10 && mode.size() != 11) || !digits(links) ||
	    !digits(size) || when != "-")
		return "not a line of the listing";
	const char type = mode[0];
	bool linked = false;
	if (in >> arrow) {
		if (arrow != "->" || !(in >> target))
			return "not a line of the listing";
		linked = true;
	}
	if (named(name, 'f', FILES)) {
		// A file unlinked or renamed over between the name's lookup
		// and the reading of its status has no links left.
		if (type != '-' || linked || (links != "1" && links != "0"))
			return "a file's name on another kind of entry";
		for (long long s : SIZES)
			if (std::to_string(s) == size)
				return "";
		return "a size no file had";
	}
	if (named(name, 'l', LINKS)) {
		if (type != 'l')
			return "a link's name on another kind of entry";
		// A link removed before its target was read ends after its
		// name; the message says why.
		if (linked && !(target.size() == 7 &&
				target.compare(0, 6, "target") == 0 &&
				named("l" + target.substr(6), 'l', LINKS)))
			return "a target no link had";
		return "";
	}
	if (named(name, 's', SUBDIRS) || name == "n")
		return type == 'd' && !linked
			   ? ""
			   : "a directory's name on another kind";
	return "a name no entry had";
}

// What is wrong with one line of standard error, or "" when it names, by a
// name or path of the tree, an entry that vanished.
std::string
badmessage(const std::string &line)
{
	const std::string head = "ovik: ", tail = ": No such file or directory";

	if (line.empty())
		return "";
	if (line.size() <= head.size() + tail.size() ||
	    line.compare(0, head.size(), head) != 0 ||
	    line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
		return "not a message about a vanished entry";
	std::istringstream path(
	    line.substr(head.size(), line.size() - head.size() - tail.size()));
	std::string part, last;
	while (std::getline(path, part, '/')) {
		if (!(part == "t" || part == "n" || named(part, 's', SUBDIRS) ||
		      named(part, 'f', FILES) || named(part, 'l', LINKS)))
			return "a path outside the tree";
		last = part;
	}
	return last == "t" ? "the tree itself reported gone" : "";
}

TEST(Concurrent, TreeChangingWhileListed)
{
	Tree t;
	const std::string root = t.path("t");
	t.mkdir("t");
	for (int s = 0; s < SUBDIRS; s++) {
		const std::string d = "t/" + pick("s", s) + "/";
		t.mkdir(d);
		for (int f = 0; f < FILES; f += 2)
			t.file(d + pick("f", f), SIZES[f % 4]);
		for (int l = 0; l < LINKS; l += 2)
			t.symlink(pick("target", l), d + pick("l", l));
	}

	// The still tree passes, and the checks catch what they are for.
	RunResult still = run({"-lR", "-D", "-", "t"}, {}, t.opts());
	ASSERT_FALSE(runbroken("still", still));
	EXPECT_EQ(0, still.status);
	EXPECT_EQ("", still.err);
	for (const std::string &l : lines(still.out))
		EXPECT_EQ("", misfit(l)) << visible(l);
	for (const char *wrong : {
		 "lrw-r--r--  1 root  root  3 - f1",
		 "-rw-r--r--  1 root  root  4 - f1",
		 "drwxr-xr-x  2 root  root  40 - l2",
		 "-rw-r--r--  1 root  root  3 - g1",
		 "lrwxrwxrwx  1 root  root  7 - l1 -> elsewhere",
	     })
		EXPECT_NE("", misfit(wrong)) << wrong;
	EXPECT_NE("", badmessage("ovik: t/s1/f9: No such file or directory"));
	EXPECT_NE("", badmessage("ovik: fts_read: Cannot allocate memory"));

	std::atomic<bool> stop{false};
	std::atomic<long> steps{0};
	std::thread mutator([&] {
		std::mt19937 rng(12345);
		// Bounded, should the runs below never end.
		for (long i = 0; i < 50000000 && !stop; i++) {
			mutate(root, rng);
			steps++;
		}
	});

	const int RUNS = 60;
	int messages = 0;
	for (int i = 0; i < RUNS; i++) {
		RunResult r = run({"-lR", "-D", "-", "t"}, {}, t.opts());
		const std::string label = "run " + std::to_string(i);
		if (runbroken(label, r))
			break;
		EXPECT_TRUE(r.status == 0 || r.status == 1)
		    << label << ": exit status " << r.status;
		for (const std::string &l : lines(r.out)) {
			std::string why = misfit(l);
			EXPECT_EQ("", why) << label << ": " << visible(l);
		}
		// A link whose target could not be read is reported after an
		// empty line and leaves the status alone; any other message
		// sets it to 1, and nothing else does.
		bool afterblank = false, counted = false;
		for (const std::string &l : lines(r.err)) {
			std::string why = badmessage(l);
			EXPECT_EQ("", why) << label << ": " << visible(l);
			if (!l.empty()) {
				messages++;
				counted = counted || !afterblank;
			}
			afterblank = l.empty();
		}
		EXPECT_EQ(counted ? 1 : 0, r.status)
		    << label << ": " << visible(r.err);
	}
	stop = true;
	mutator.join();
	std::cout << "[          ] " << RUNS << " listings over " << steps
		  << " changes; " << messages << " entries reported gone\n";
}

} // namespace
