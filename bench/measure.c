/*
 * Runs one command with its standard output sent to a file and prints what
 * the kernel accounted for it: wall time, peak resident memory (wait4's
 * ru_maxrss), user and system time, and how it ended.
 *
 *	measure [-g CGROUP] [-p] OUTFILE command [argument ...]
 * prints: wall_ns maxrss_kib user_us sys_us status [first_ns]
 *
 * With -g the command runs in the cgroup v2 directory CGROUP: the child
 * moves itself there before it executes the command, so that the quota
 * holds from its first instruction and this helper stays outside.
 *
 * With -p the command writes to a pipe that this helper copies to OUTFILE,
 * and first_ns is when its first byte could be read (-1: it wrote none):
 * the time a user waits for the first line.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long
nanos(void)
{
	struct timespec ts;

	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int
main(int argc, char **argv)
{
	struct rusage ru;
	long long start, end;
	int status, out, procs = -1, piped = 0, pipefd[2] = {-1, -1};
	long long first = -1;
	pid_t pid, parent;

	if (argc >= 3 && strcmp(argv[1], "-g") == 0) {
		char path[4096];

		snprintf(path, sizeof(path), "%s/cgroup.procs", argv[2]);
		procs = open(path, O_WRONLY | O_CLOEXEC);
		if (procs < 0) {
			perror(path);
			return 2;
		}
		argc -= 2;
		argv += 2;
	}
	if (argc >= 3 && strcmp(argv[1], "-p") == 0) {
		piped = 1;
		argc--;
		argv++;
	}
	if (argc < 3) {
		fputs("usage: measure [-g CGROUP] OUTFILE command [argument "
		      "...]\n",
		      stderr);
		return 2;
	}
	out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	if (out < 0) {
		perror(argv[1]);
		return 2;
	}
	if (piped && pipe2(pipefd, O_CLOEXEC) != 0) {
		perror("pipe");
		return 2;
	}
	parent = getpid();
	start = nanos();
	pid = fork();
	if (pid < 0) {
		perror("fork");
		return 2;
	}
	if (pid == 0) {
		int in = open("/dev/null", O_RDONLY);

		/* A runner that is stopped kills this helper: the command must
		 * not go on using a file system that is being unmounted. */
		if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 ||
		    getppid() != parent)
			_exit(126);

		if (in < 0 || dup2(in, 0) < 0 ||
		    dup2(piped ? pipefd[1] : out, 1) < 0)
			_exit(126);
		if (procs >= 0 && dprintf(procs, "%d\n", (int)getpid()) < 0) {
			perror("measure: cgroup.procs");
			_exit(125);
		}
		execvp(argv[2], argv + 2);
		perror(argv[2]);
		_exit(127);
	}
	if (piped) {
		char buf[65536];
		ssize_t n;

		close(pipefd[1]);
		while ((n = read(pipefd[0], buf, sizeof(buf))) > 0) {
			if (first < 0)
				first = nanos() - start;
			if (write(out, buf, (size_t)n) != n) {
				perror(argv[1]);
				return 2;
			}
		}
	}
	if (wait4(pid, &status, 0, &ru) != pid) {
		perror("wait4");
		return 2;
	}
	end = nanos();
	printf("%lld %ld %lld %lld %d", end - start, ru.ru_maxrss,
	       (long long)ru.ru_utime.tv_sec * 1000000 + ru.ru_utime.tv_usec,
	       (long long)ru.ru_stime.tv_sec * 1000000 + ru.ru_stime.tv_usec,
	       WIFEXITED(status) ? WEXITSTATUS(status)
				 : 128 + WTERMSIG(status));
	if (piped)
		printf(" %lld", first);
	putchar('\n');
	return 0;
}
