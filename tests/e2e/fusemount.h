// A FUSE file system of the tests' own, run in the foreground of a child
// process for as long as the mount lives.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct FuseMount {
	std::string at;
	pid_t pid = -1;
	bool mounted = false;
	std::string why; // why it is not mounted

	// Runs argv (the program first; its own output to log) and waits,
	// a bounded time, until mountpoint is a FUSE mount of its own. what
	// names the file system in why.
	FuseMount(const std::string &what, const std::vector<std::string> &argv,
		  const std::string &mountpoint, const std::string &log);
	// Unmounts and waits for the process; one that did not mount is
	// stopped.
	~FuseMount();
	FuseMount(const FuseMount &) = delete;
	FuseMount &operator=(const FuseMount &) = delete;
};
