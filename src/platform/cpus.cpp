// The CPUs the process may use: what its affinity mask allows, bounded by
// the CPU quotas of its cgroup and the cgroups above it. Containers and CI
// runners set either; a machine's count of processors says neither.
#include "platform/pool.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

// Opens a file of the cgroup hierarchy for reading, or null. Only a regular
// file: a FIFO or a device put there would hold the run or answer
// anything.
static FILE *
openregular(const char *path)
{
	int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	struct stat st;
	FILE *f;

	if (fd < 0)
		return nullptr;
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
	    (f = fdopen(fd, "r")) == nullptr) {
		close(fd);
		return nullptr;
	}
	return f;
}

// The CPUs a "cpu.max" file allows, rounded down and at least one, or 0
// when it sets no bound ("max", missing, unreadable).
static int
quotacpus(const char *file)
{
	FILE *f = openregular(file);
	char quota[32];
	unsigned long long period = 0;
	int cpus = 0;

	if (f == nullptr)
		return 0;
	if (fscanf(f, "%31s %llu", quota, &period) == 2 && period > 0 &&
	    strcmp(quota, "max") != 0) {
		char *end;
		unsigned long long q = strtoull(quota, &end, 10);

		if (*end == '\0') {
			unsigned long long n = q / period;

			cpus = n < 1 ? 1 : n > 1u << 20 ? 1 << 20 : int(n);
		}
	}
	fclose(f);
	return cpus;
}

int
usablecpusfrom(int maskcpus, const char *cgroupfile, const char *cgroupfs)
{
	int cpus = maskcpus < 1 ? 1 : maskcpus;
	FILE *f = openregular(cgroupfile);
	char line[PATH_MAX + 8], file[2 * PATH_MAX + 16];
	char *path = nullptr;

	if (f == nullptr)
		return cpus;
	// The unified hierarchy's line is "0::/path".
	while (fgets(line, sizeof(line), f) != nullptr) {
		if (strncmp(line, "0::/", 4) == 0) {
			path = line + 3;
			path[strcspn(path, "\n")] = '\0';
			break;
		}
	}
	fclose(f);
	if (path == nullptr || strstr(path, "/..") != nullptr)
		return cpus;
	// From the process's cgroup up to the mount's root, each one's quota.
	for (;;) {
		if (path[0] == '/' && path[1] == '\0')
			path[0] = '\0';
		snprintf(file, sizeof(file), "%s%s/cpu.max", cgroupfs, path);
		int q = quotacpus(file);

		if (q > 0 && q < cpus)
			cpus = q;
		if (path[0] == '\0')
			break;
		*strrchr(path, '/') = '\0';
	}
	return cpus;
}

// The CPUs of the affinity mask, in a set large enough for the machine.
static int
maskcpus(void)
{
	for (int size = 1024; size <= 1 << 20; size *= 2) {
		cpu_set_t *set = CPU_ALLOC(size_t(size));
		size_t bytes = CPU_ALLOC_SIZE(size_t(size));

		if (set == nullptr)
			return 1;
		if (sched_getaffinity(0, bytes, set) == 0) {
			int n = CPU_COUNT_S(bytes, set);

			CPU_FREE(set);
			return n;
		}
		CPU_FREE(set);
	}
	return 1;
}

int
usablecpus(void)
{
	static int cpus;

	if (cpus == 0)
		cpus = usablecpusfrom(maskcpus(), "/proc/self/cgroup",
				      "/sys/fs/cgroup");
	return cpus;
}
