// Preloaded into ovik by the fault-injection tests: makes one kind of call
// fail with a chosen errno, at the first call or a later one. Controlled by
// the environment:
//   FAULTSHIM_CALL   the call: openat, getdents64, statx, listxattrat,
//                    getxattrat, llistxattr, lgetxattr, readlinkat, fstatat,
//                    fstat, getpwuid_r, getgrgid_r, or write (to stdout)
//   FAULTSHIM_ERRNO  the error number, in decimal
//   FAULTSHIM_AT     which matching call fails first, counted from 1
//                    (default 1)
//   FAULTSHIM_TIMES  how many matching calls fail from there (default 1;
//                    0: every one)
//   FAULTSHIM_NAME   when set, only calls on this name match (the last path
//                    component; for the lookups, the id in decimal)
//   FAULTSHIM_LOG    a file that gets one line per failed call ("call name"),
//                    so a test can tell the fault really happened
//
// Two more settings, with or without a fault, make a local tree behave like
// a remote one:
//   FAULTSHIM_DELAY_US  every openat, getdents64, statx, listxattrat,
//                    getxattrat, llistxattr, lgetxattr and readlinkat sleeps
//                    this many microseconds before the real call, on
//                    whichever thread makes it; at exit the log gets one
//                    line "delayed N" with the number of calls delayed,
//                    then "main CALL N" for each call the main thread made
//                    (delayed) N times, so that a test can tell which
//                    calls waited on the threads
//   FAULTSHIM_ONREAD    a name (one component): as soon as the first
//                    getdents64 on a directory of that name has returned,
//                    before ovik has its entries, the tree is changed as
//   FAULTSHIM_CHANGE    says, once: "rmdir:PATH" or "rename:FROM:TO", paths
//                    relative to ovik's working directory; the log gets
//                    "onread NAME" and "changed" with the result (0 or an
//                    errno)
//   FAULTSHIM_STOP      "NAME:N": just before the N-th getdents64 on a
//                    directory of that name, the process stops itself
//                    (SIGSTOP), so that a test can see what it has
//                    written by then, and goes on when continued
//
// openat is also caught under the names large-file and fortified builds
// call. The C library's own calls (the name service reading its files, stdio
// flushing its buffer) do not go through these symbols, so write faults are
// made by a seccomp filter that hands each write to standard output to a
// thread of the shim, which lets it through or fails it.
// The fortified headers define some of these calls inline; the shim must
// define them itself.
#undef _FORTIFY_SOURCE
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <mutex>
#include <pthread.h>
#include <csignal>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace
{

struct Fault {
	const char *call;
	const char *name;
	const char *log;
	int error;
	long at;
	long times;
	std::atomic<long> seen; // matching calls so far, from any thread
};

Fault fault = {nullptr, nullptr, nullptr, 0, 1, 1, {0}};

// The delay mode and the hook that changes the tree.
long delayus = 0;
std::atomic<long> delayed{0};
const char *onread = nullptr;
const char *change = nullptr;
// FAULTSHIM_STOP, split; plain bytes, set before any constructor of this
// file would run.
char stopname[256];
long stopat = 0;
std::atomic<long> stopseen{0};

long
numberfrom(const char *var, long dflt)
{
	const char *v = getenv(var);

	return v != nullptr && *v != '\0' ? strtol(v, nullptr, 10) : dflt;
}

__attribute__((constructor)) void
readsettings(void)
{
	fault.call = getenv("FAULTSHIM_CALL");
	fault.name = getenv("FAULTSHIM_NAME");
	fault.log = getenv("FAULTSHIM_LOG");
	fault.error = int(numberfrom("FAULTSHIM_ERRNO", EIO));
	fault.at = numberfrom("FAULTSHIM_AT", 1);
	fault.times = numberfrom("FAULTSHIM_TIMES", 1);
	delayus = numberfrom("FAULTSHIM_DELAY_US", 0);
	onread = getenv("FAULTSHIM_ONREAD");
	change = getenv("FAULTSHIM_CHANGE");
	const char *stop = getenv("FAULTSHIM_STOP");
	const char *colon = stop != nullptr ? strrchr(stop, ':') : nullptr;
	if (colon != nullptr) {
		snprintf(stopname, sizeof(stopname), "%.*s", int(colon - stop),
			 stop);
		stopat = strtol(colon + 1, nullptr, 10);
	}
}

const char *
lastcomponent(const char *path)
{
	const char *slash = path != nullptr ? strrchr(path, '/') : nullptr;

	return slash != nullptr && slash[1] != '\0' ? slash + 1 : path;
}

void
logfault(const char *call, const char *name)
{
	if (fault.log == nullptr)
		return;
	int saved = errno;
	int fd = open(fault.log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
		      0644);
	if (fd >= 0) {
		char line[512];
		int n = snprintf(line, sizeof(line), "%s %s\n", call,
				 name != nullptr ? name : "");
		if (n > 0 && write(fd, line, size_t(n) < sizeof(line)
							? size_t(n)
							: sizeof(line) - 1) < 0)
			n = 0;
		close(fd);
	}
	errno = saved;
}

// The delayed calls, by name, that the main thread made.
const char *const DELAYEDCALLS[] = {"openat",	   "getdents64", "statx",
				    "listxattrat", "getxattrat", "llistxattr",
				    "lgetxattr",   "readlinkat"};
constexpr size_t NDELAYED = sizeof(DELAYEDCALLS) / sizeof(DELAYEDCALLS[0]);
std::atomic<long> onmain[NDELAYED];

// Sleeps out the delay of one call. nanosleep is safe on any thread, and
// the sleep is finished whatever signals arrive, so the real call always
// comes that much later.
void
slow(const char *call)
{
	if (delayus <= 0)
		return;
	int saved = errno;
	struct timespec ts = {delayus / 1000000, (delayus % 1000000) * 1000};
	while (nanosleep(&ts, &ts) != 0 && errno == EINTR)
		;
	delayed.fetch_add(1, std::memory_order_relaxed);
	if (gettid() == getpid())
		for (size_t i = 0; i < NDELAYED; i++)
			if (strcmp(call, DELAYEDCALLS[i]) == 0)
				onmain[i].fetch_add(1,
						    std::memory_order_relaxed);
	errno = saved;
}

__attribute__((destructor)) void
reportdelays(void)
{
	if (delayus <= 0)
		return;
	char n[64];
	snprintf(n, sizeof(n), "%ld", delayed.load());
	logfault("delayed", n);
	for (size_t i = 0; i < NDELAYED; i++) {
		snprintf(n, sizeof(n), "%s %ld", DELAYEDCALLS[i],
			 onmain[i].load());
		logfault("main", n);
	}
}

// The tree change of FAULTSHIM_CHANGE, made once the first read of the
// directory FAULTSHIM_ONREAD (at path) came back: its entries are all that
// ovik can know of what is in it, so whatever order it then queries them
// in, it finds the tree changed. A thread reading another directory of that
// name meanwhile waits for the change to be made.
void
changetree(const char *path)
{
	static std::mutex lock;
	static bool done = false;

	if (onread == nullptr || change == nullptr || path == nullptr ||
	    strcmp(lastcomponent(path), onread) != 0)
		return;
	std::lock_guard<std::mutex> hold(lock);
	if (done)
		return;
	done = true;
	int saved = errno, rc = -1;
	char action[4096];
	snprintf(action, sizeof(action), "%s", change);
	char *arg = strchr(action, ':');
	if (arg != nullptr) {
		*arg++ = '\0';
		char *to = strchr(arg, ':');
		if (strcmp(action, "rmdir") == 0)
			rc = rmdir(arg);
		else if (strcmp(action, "rename") == 0 && to != nullptr) {
			*to++ = '\0';
			rc = rename(arg, to);
		} else
			errno = EINVAL;
	} else
		errno = EINVAL;
	char result[16];
	snprintf(result, sizeof(result), "%d", rc == 0 ? 0 : errno);
	logfault("onread", onread);
	logfault("changed", result);
	errno = saved;
}

// Stops the process before the chosen read of the chosen directory.
void
stopbefore(const char *name)
{
	if (stopat <= 0 || name == nullptr ||
	    strcmp(stopname, lastcomponent(name)) != 0 ||
	    ++stopseen != stopat)
		return;
	int saved = errno;
	raise(SIGSTOP);
	errno = saved;
}

// Whether this call of `call` on `name` is one to fail; counts it.
bool
failing(const char *call, const char *name)
{
	if (fault.call == nullptr || strcmp(fault.call, call) != 0)
		return false;
	if (fault.name != nullptr &&
	    (name == nullptr || strcmp(lastcomponent(name), fault.name) != 0))
		return false;
	long n = ++fault.seen;
	if (n < fault.at || (fault.times > 0 && n >= fault.at + fault.times))
		return false;
	logfault(call, lastcomponent(name));
	return true;
}

template <typename Fn>
Fn
next(const char *symbol)
{
	return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, symbol));
}

// The name a directory descriptor stands for, for getdents64.
const char *
nameoffd(int fd, char *buf, size_t size)
{
	char link[64];

	snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
	ssize_t n = readlink(link, buf, size - 1);
	if (n < 0)
		return nullptr;
	buf[n] = '\0';
	return buf;
}

// Write faults: each write(1, ...) is decided here, on a thread the filter
// does not cover.
void *
decidewrites(void *arg)
{
	int listener = int(reinterpret_cast<intptr_t>(arg));

	for (;;) {
		struct seccomp_notif req;
		struct seccomp_notif_resp resp;

		memset(&req, 0, sizeof(req));
		if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &req) != 0) {
			if (errno == EINTR)
				continue;
			return nullptr;
		}
		memset(&resp, 0, sizeof(resp));
		resp.id = req.id;
		if (failing("write", nullptr)) {
			resp.error = -fault.error;
		} else {
			resp.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
		}
		ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &resp);
	}
}

// The listener comes from the filter, which the thread must be started
// before; the thread waits for it on a pipe.
int listenerpipe[2];

void *
startdeciding(void *)
{
	intptr_t listener;

	if (read(listenerpipe[0], &listener, sizeof(listener)) !=
	    sizeof(listener))
		return nullptr;
	return decidewrites(reinterpret_cast<void *>(listener));
}

__attribute__((constructor)) void
filterwrites(void)
{
	const char *call = getenv("FAULTSHIM_CALL");
	if (call == nullptr || strcmp(call, "write") != 0)
		return;
	pthread_t thread;
	if (pipe(listenerpipe) != 0 ||
	    pthread_create(&thread, nullptr, startdeciding, nullptr) != 0)
		abort();
	pthread_detach(thread);

	struct sock_filter code[] = {
	    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
	    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_write, 0, 3),
	    BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
		     offsetof(struct seccomp_data, args[0])),
	    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, STDOUT_FILENO, 0, 1),
	    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
	    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
	};
	struct sock_fprog prog = {sizeof(code) / sizeof(code[0]), code};
	if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
		abort();
	long listener = syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER,
				SECCOMP_FILTER_FLAG_NEW_LISTENER, &prog);
	if (listener < 0)
		abort();
	intptr_t fd = listener;
	if (write(listenerpipe[1], &fd, sizeof(fd)) != sizeof(fd))
		abort();
}

} // namespace

extern "C" {

int
openat(int dirfd, const char *path, int flags, ...)
{
	static auto real = next<int (*)(int, const char *, int, ...)>("openat");
	mode_t mode = 0;

	if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
		va_list ap;
		va_start(ap, flags);
		mode = mode_t(va_arg(ap, unsigned));
		va_end(ap);
	}
	slow("openat");
	if (failing("openat", path)) {
		errno = fault.error;
		return -1;
	}
	return real(dirfd, path, flags, mode);
}

int
openat64(int dirfd, const char *path, int flags, ...)
{
	static auto real = next<int (*)(int, const char *, int, ...)>("openat64");
	mode_t mode = 0;

	if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
		va_list ap;
		va_start(ap, flags);
		mode = mode_t(va_arg(ap, unsigned));
		va_end(ap);
	}
	slow("openat");
	if (failing("openat", path)) {
		errno = fault.error;
		return -1;
	}
	return real(dirfd, path, flags, mode);
}

// What fortified builds call when the flags are not known at compile time.
int
__openat_2(int dirfd, const char *path, int flags)
{
	static auto real = next<int (*)(int, const char *, int)>("__openat_2");

	slow("openat");
	if (failing("openat", path)) {
		errno = fault.error;
		return -1;
	}
	return real(dirfd, path, flags);
}

int
__openat64_2(int dirfd, const char *path, int flags)
{
	static auto real = next<int (*)(int, const char *, int)>("__openat64_2");

	slow("openat");
	if (failing("openat", path)) {
		errno = fault.error;
		return -1;
	}
	return real(dirfd, path, flags);
}

ssize_t
getdents64(int fd, void *buf, size_t size)
{
	static auto real = next<ssize_t (*)(int, void *, size_t)>("getdents64");
	char path[4096];
	const char *name = nameoffd(fd, path, sizeof(path));

	slow("getdents64");
	stopbefore(name);
	if (failing("getdents64", name)) {
		errno = fault.error;
		return -1;
	}
	ssize_t n = real(fd, buf, size);
	changetree(name);
	return n;
}

int
statx(int dirfd, const char *path, int flags, unsigned mask,
      struct statx *sx)
{
	static auto real =
	    next<int (*)(int, const char *, int, unsigned, struct statx *)>(
		"statx");

	slow("statx");
	if (failing("statx", path)) {
		errno = fault.error;
		return -1;
	}
	return real(dirfd, path, flags, mask, sx);
}

long
syscall(long nr, ...)
{
	static auto real = next<long (*)(long, ...)>("syscall");
	va_list ap;
	long a[6];

	va_start(ap, nr);
	for (long &x : a)
		x = va_arg(ap, long);
	va_end(ap);
	// The attribute calls without a C library wrapper: listxattrat and
	// getxattrat, (dirfd, path, ...).
	const char *call = nr == 465 ? "listxattrat" : nr == 464 ? "getxattrat"
								 : nullptr;
	if (call != nullptr)
		slow(call);
	if (call != nullptr &&
	    failing(call, reinterpret_cast<const char *>(a[1]))) {
		errno = fault.error;
		return -1;
	}
	return real(nr, a[0], a[1], a[2], a[3], a[4], a[5]);
}

ssize_t
llistxattr(const char *path, char *list, size_t size)
{
	static auto real =
	    next<ssize_t (*)(const char *, char *, size_t)>("llistxattr");

	slow("llistxattr");
	if (failing("llistxattr", path)) {
		errno = fault.error;
		return -1;
	}
	return real(path, list, size);
}

ssize_t
lgetxattr(const char *path, const char *name, void *value, size_t size)
{
	static auto real =
	    next<ssize_t (*)(const char *, const char *, void *, size_t)>(
		"lgetxattr");

	slow("lgetxattr");
	if (failing("lgetxattr", path)) {
		errno = fault.error;
		return -1;
	}
	return real(path, name, value, size);
}

ssize_t
readlinkat(int dirfd, const char *path, char *buf, size_t size)
{
	static auto real =
	    next<ssize_t (*)(int, const char *, char *, size_t)>("readlinkat");

	slow("readlinkat");
	if (failing("readlinkat", path)) {
		errno = fault.error;
		return -1;
	}
	return real(dirfd, path, buf, size);
}

int
fstatat(int dirfd, const char *path, struct stat *st, int flags)
{
	static auto real =
	    next<int (*)(int, const char *, struct stat *, int)>("fstatat");

	if (failing("fstatat", path)) {
		errno = fault.error;
		return -1;
	}
	return real(dirfd, path, st, flags);
}

int
fstat(int fd, struct stat *st)
{
	static auto real = next<int (*)(int, struct stat *)>("fstat");

	if (failing("fstat", nullptr)) {
		errno = fault.error;
		return -1;
	}
	return real(fd, st);
}

int
getpwuid_r(uid_t uid, struct passwd *pw, char *buf, size_t size,
	   struct passwd **result)
{
	static auto real = next<int (*)(uid_t, struct passwd *, char *, size_t,
					struct passwd **)>("getpwuid_r");
	char id[16];

	snprintf(id, sizeof(id), "%u", unsigned(uid));
	if (failing("getpwuid_r", id)) {
		*result = nullptr;
		return fault.error;
	}
	return real(uid, pw, buf, size, result);
}

int
getgrgid_r(gid_t gid, struct group *gr, char *buf, size_t size,
	   struct group **result)
{
	static auto real = next<int (*)(gid_t, struct group *, char *, size_t,
					struct group **)>("getgrgid_r");
	char id[16];

	snprintf(id, sizeof(id), "%u", unsigned(gid));
	if (failing("getgrgid_r", id)) {
		*result = nullptr;
		return fault.error;
	}
	return real(gid, gr, buf, size, result);
}

} // extern "C"
