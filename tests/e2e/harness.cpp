// Running the binary and comparing what it printed, for the end-to-end
// tests.

#include "harness.h"

#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <sched.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <sstream>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The binary and the shim this build made, unless the environment names
// others; ctest runs every case as its own process of this program.
static const bool builtpaths = [] {
	// The last argument 0 keeps a value that is already set, even an empty one, which is why run()
	// still tests for emptiness. As a static initializer this runs before main, so the tests'
	// getenv calls find the names set.
	setenv("OVIK_BINARY", OVIK_BUILT_BINARY, 0);
	setenv("OVIK_DIRSHIM", OVIK_BUILT_DIRSHIM, 0);
	setenv("OVIK_FAULTSHIM", OVIK_BUILT_FAULTSHIM, 0);
	return true;
}();

const char USAGE[] =
    "usage: ovik [-@ABCFGHILOPRSTUWXabcdefghiklmnopqrstuvwxy1%,] "
    "[--color=when]\n"
    "            [--depth=N] [--group-directories-first] [--hyperlink=when] "
    "[--json]\n"
    "            [--tree] [-D format] [file ...]\n"
    "       ovik --help | --version\n";

// The child's environment: nothing inherited but the sanitizers' own
// settings, which change how a sanitized build reports and not what ovik
// prints.
static std::vector<std::string>
buildenv(const std::vector<std::string> &env)
{
	std::vector<std::string> out = {"TZ=UTC", "LC_ALL=C"};

	for (const std::string &e : env) {
		// For a bare "TZ" there is no '=', so name is the whole entry: the default is erased and
		// nothing is added. "LC_ALL=C.UTF-8" first erases "LC_ALL=C" and is then appended.
		// Comparing with the '=' included keeps "LC" from matching "LC_ALL=C".
		size_t eq = e.find('=');
		std::string name = e.substr(0, eq);
		out.erase(std::remove_if(out.begin(), out.end(),
					 [&](const std::string &o) {
						 return o.compare(
							    0, name.size() + 1,
							    name + "=") == 0;
					 }),
			  out.end());
		if (eq != std::string::npos)
			out.push_back(e);
	}
	for (const char *name :
	     {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
		const char *v = getenv(name);
		if (v != nullptr)
			out.push_back(std::string(name) + "=" + v);
	}
	return out;
}

// Only async-signal-safe calls from here on: the child of fork().
[[noreturn]] static void
childexec(const RunOptions &opt, int outfd, int errfd, int failfd, int binfd,
	  const char *bin, char *const *argv, char *const *envp)
{
	int fd;

	if (opt.pty || opt.err_pty) {
		struct termios t;
		struct winsize ws = {opt.rows, opt.cols, 0, 0};

		// Without OPOST the bytes arrive as written, no "\r\n".
		if (tcgetattr(1, &t) == 0) {
			t.c_oflag &= ~OPOST;
			tcsetattr(1, TCSANOW, &t);
		}
		ioctl(1, TIOCSWINSZ, &ws);
	}
	if (opt.pty) {
		// forkpty left the terminal on descriptor 1.
	} else if (opt.dev_full) {
		if ((fd = open("/dev/full", O_WRONLY)) < 0 || dup2(fd, 1) < 0)
			goto fail;
	} else if (!opt.out_file.empty()) {
		if ((fd = open(opt.out_file.c_str(),
			       O_WRONLY | O_CREAT | O_TRUNC, 0644)) < 0 ||
		    dup2(fd, 1) < 0)
			goto fail;
	} else if (dup2(outfd, 1) < 0)
		goto fail;
	// forkpty left the terminal on descriptor 2.
	if (!opt.err_pty && dup2(opt.merge_stderr ? 1 : errfd, 2) < 0)
		goto fail;
	if ((fd = open("/dev/null", O_RDONLY)) < 0 || dup2(fd, 0) < 0)
		goto fail;
	for (fd = 3; fd < 4096; fd++)
		if (fd != failfd && fd != binfd)
			close(fd);
	if (opt.nofile > 0) {
		struct rlimit rl = {(rlim_t)opt.nofile, (rlim_t)opt.nofile};
		if (setrlimit(RLIMIT_NOFILE, &rl) != 0)
			goto fail;
	}
	if (!opt.binds.empty()) {
		if (unshare(CLONE_NEWNS) != 0 ||
		    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE,
			  nullptr) != 0)
			goto fail;
		for (const auto &b : opt.binds)
			if (mount(b.first.c_str(), b.second.c_str(), nullptr,
				  MS_BIND, nullptr) != 0)
				goto fail;
	}
	if (opt.drop_privileges && (setgroups(0, nullptr) != 0 ||
				    setgid(65534) != 0 || setuid(65534) != 0))
		goto fail;
	if (!opt.cwd.empty() && chdir(opt.cwd.c_str()) != 0)
		goto fail;
	// Through the descriptor opened before the drop, so the binary need
	// not be reachable by path for uid 65534.
	fexecve(binfd, argv, envp);
	execve(bin, argv, envp);
fail:
	fd = errno;
	if (write(failfd, &fd, sizeof fd) < 0)
		_exit(126);
	_exit(127);
}

// Does a single read per call, so run() can alternate between the two outputs. An interrupted or
// empty read leaves *open alone, and the caller polls again.
static void
drain(int fd, std::string *into, bool *open)
{
	char buf[65536];
	ssize_t n = read(fd, buf, sizeof buf);

	if (n > 0)
		into->append(buf, (size_t)n);
	else if (n == 0 || (errno != EINTR && errno != EAGAIN))
		*open = false; // EOF, or EIO once a pty's slave side is gone
}

RunResult
run(const std::vector<std::string> &args, const std::vector<std::string> &env,
    const RunOptions &opt)
{
	RunResult r;
	const char *bin = getenv("OVIK_BINARY");

	if (bin == nullptr || *bin == '\0') {
		r.failure = "OVIK_BINARY is empty";
		return r;
	}
	std::vector<std::string> envs = buildenv(env);
	std::vector<std::string> argvs = {opt.argv0};
	argvs.insert(argvs.end(), args.begin(), args.end());
	std::vector<char *> argv, envp;
	for (std::string &a : argvs)
		argv.push_back(a.data());
	argv.push_back(nullptr);
	for (std::string &e : envs)
		envp.push_back(e.data());
	envp.push_back(nullptr);

	int binfd = open(bin, O_RDONLY | O_CLOEXEC);
	if (binfd < 0) {
		r.failure =
		    std::string("cannot open ") + bin + ": " + strerror(errno);
		return r;
	}
	int outp[2] = {-1, -1}, errp[2] = {-1, -1}, failp[2] = {-1, -1};
	int master = -1;
	pid_t pid = -1;
	if (pipe2(errp, O_CLOEXEC) != 0 || pipe2(failp, O_CLOEXEC) != 0 ||
	    (!opt.pty && !opt.dev_full && pipe2(outp, O_CLOEXEC) != 0))
		r.failure = std::string("pipe: ") + strerror(errno);
	else if (opt.pty || opt.err_pty) {
		struct winsize ws = {opt.rows, opt.cols, 0, 0};
		pid = forkpty(&master, nullptr, nullptr, &ws);
	} else
		pid = fork();
	if (r.failure.empty() && pid < 0)
		r.failure = std::string("fork: ") + strerror(errno);
	if (!r.failure.empty()) {
		for (int fd : {binfd, outp[0], outp[1], errp[0], errp[1],
			       failp[0], failp[1]})
			if (fd >= 0)
				close(fd);
		return r;
	}
	if (pid == 0)
		childexec(opt, outp[1], errp[1], failp[1], binfd, bin,
			  argv.data(), envp.data());
	close(binfd);
	close(errp[1]);
	close(failp[1]);
	if (outp[1] >= 0)
		close(outp[1]);

	int outfd = opt.pty ? master : outp[0];
	int errfd = opt.err_pty && !opt.pty ? master : errp[0];
	bool outopen = outfd >= 0, erropen = true;
	time_t deadline = time(nullptr) + opt.timeout;
	while (outopen || erropen) {
		struct pollfd p[2] = {{outopen ? outfd : -1, POLLIN, 0},
				      {erropen ? errfd : -1, POLLIN, 0}};
		int left = (int)(deadline - time(nullptr));
		if (left <= 0) {
			r.hung = true;
			kill(pid, SIGKILL);
			break;
		}
		if (poll(p, 2, left * 1000) < 0 && errno != EINTR)
			break;
		if (p[0].revents != 0)
			drain(outfd, &r.out, &outopen);
		// A reader that stops early, as head(1) does.
		if (outopen && opt.read_limit > 0 &&
		    r.out.size() >= opt.read_limit) {
			close(outfd);
			outfd = -1;
			outopen = false;
		}
		if (p[1].revents != 0)
			drain(errfd, &r.err, &erropen);
	}
	int st = 0;
	while (waitpid(pid, &st, 0) < 0 && errno == EINTR)
		;
	if (WIFEXITED(st))
		r.status = WEXITSTATUS(st);
	else if (WIFSIGNALED(st))
		r.signal = WTERMSIG(st);
	int code;
	if (read(failp[0], &code, sizeof code) == (ssize_t)sizeof code)
		r.failure =
		    std::string("could not start ovik: ") + strerror(code);
	if (outfd >= 0)
		close(outfd);
	if (errfd != errp[0])
		close(errfd);
	close(errp[0]);
	close(failp[0]);
	if (!opt.out_file.empty())
		r.out = slurp(opt.out_file);
	return r;
}

std::string
visible(const std::string &s)
{
	std::string v;
	char buf[8];

	// The unsigned type keeps bytes from 0x80 up from turning negative, so 0x9b becomes "\x9b". A
	// backslash is doubled to tell a literal one from an escape.
	for (unsigned char c : s) {
		if (c == '\\')
			v += "\\\\";
		else if (c == '\t')
			v += "\\t";
		else if (c == '\n')
			v += "\\n";
		else if (c == '\r')
			v += "\\r";
		else if (c == 033)
			v += "\\e";
		else if (c < 0x20 || c >= 0x7f) {
			snprintf(buf, sizeof buf, "\\x%02x", c);
			v += buf;
		} else
			v += (char)c;
	}
	return v;
}

std::string
arglabel(const std::vector<std::string> &args)
{
	std::string label;

	for (const std::string &a : args) {
		if (!label.empty())
			label += " ";
		label += visible(a);
	}
	return label;
}

// Lines keep their newline, so "a\nb" gives "a\n" and "b", and a missing final newline shows up as
// a difference.
static std::vector<std::string>
splitlines(const std::string &s)
{
	std::vector<std::string> lines;
	size_t start = 0;

	while (start < s.size()) {
		size_t nl = s.find('\n', start);
		if (nl == std::string::npos) {
			lines.push_back(s.substr(start));
			break;
		}
		lines.push_back(s.substr(start, nl - start + 1));
		start = nl + 1;
	}
	return lines;
}

// A unified-diff-like view: the common head and tail are cut down to three
// lines of context, the rest marked '-' (expected) and '+' (actual).
static std::string
diffview(const std::string &want, const std::string &got)
{
	std::vector<std::string> a = splitlines(want), b = splitlines(got);
	size_t head = 0, tail = 0;

	while (head < a.size() && head < b.size() && a[head] == b[head])
		head++;
	// The bounds stop a line from counting in both head and tail. For "x\n" against "x\nx\n", head
	// is 1 and tail 0, so the second x is shown as added.
	while (tail < a.size() - head && tail < b.size() - head &&
	       a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
		tail++;
	std::string v = "    --- expected\n    +++ actual\n";
	// With 10 equal lines at the start, from is 7: seven are summed up and three printed.
	size_t from = head > 3 ? head - 3 : 0;
	if (from > 0)
		v += "    (" + std::to_string(from) + " equal lines)\n";
	for (size_t i = from; i < head; i++)
		v += "     " + visible(a[i]) + "\n";
	size_t shown = 0;
	// Both loops share the counter: at most 60 expected lines, then actual lines until the total
	// is 120.
	for (size_t i = head; i < a.size() - tail && shown < 60; i++, shown++)
		v += "    -" + visible(a[i]) + "\n";
	for (size_t i = head; i < b.size() - tail && shown < 120; i++, shown++)
		v += "    +" + visible(b[i]) + "\n";
	if (shown >= 60)
		v += "    (difference cut short)\n";
	for (size_t i = 0; i < tail && i < 3; i++)
		v += "     " + visible(a[a.size() - tail + i]) + "\n";
	return v;
}

// The order of the tests matters: a failed start also leaves an exit status, and a hung run was
// killed, so it has a signal set too.
bool
runbroken(const std::string &label, const RunResult &r)
{
	if (!r.failure.empty()) {
		ADD_FAILURE() << label << ": " << r.failure;
		return true;
	}
	if (r.hung) {
		ADD_FAILURE()
		    << label << ": HANG: no end after the time limit; "
		    << "killed.\n    stdout: " << visible(r.out.substr(0, 2000))
		    << "\n    stderr: " << visible(r.err.substr(0, 2000));
		return true;
	}
	if (r.signal != 0) {
		ADD_FAILURE()
		    << label << ": CRASH: killed by signal " << r.signal << " ("
		    << strsignal(r.signal) << ")"
		    << "\n    stdout: " << visible(r.out.substr(0, 2000))
		    << "\n    stderr: " << visible(r.err.substr(0, 2000));
		return true;
	}
	return false;
}

void
checkresult(const std::string &label, const RunResult &r,
	    const std::string &out, const std::string &err, int status)
{
	if (runbroken(label, r))
		return;
	// The fixture could not be built as the case expects.
	if (testskipped())
		return;
	if (r.out != out)
		ADD_FAILURE() << label << ": stdout differs\n"
			      << diffview(out, r.out);
	if (r.err != err)
		ADD_FAILURE() << label << ": stderr differs\n"
			      << diffview(err, r.err);
	if (r.status != status)
		ADD_FAILURE() << label << ": exit status " << r.status
			      << ", expected " << status;
}

void
check(const Case &c, const RunOptions &opt)
{
	std::string label = c.label;

	// Appends only: GCC 12 warns falsely (-Wrestrict) on "text" + string.
	label += " [ovik";
	for (const std::string &a : c.args) {
		label += " '";
		label += visible(a);
		label += "'";
	}
	label += "]";
	for (const std::string &e : c.env) {
		label += " ";
		label += visible(e);
	}
	checkresult(label, run(c.args, c.env, opt), c.out, c.err, c.status);
}

std::string
username(uid_t uid)
{
	const struct passwd *pw = getpwuid(uid);

	return pw != nullptr ? pw->pw_name : std::to_string(uid);
}

std::string
groupname(gid_t gid)
{
	const struct group *gr = getgrgid(gid);

	return gr != nullptr ? gr->gr_name : std::to_string(gid);
}

std::vector<std::string>
namecolumn(const std::vector<std::string> &texts)
{
	size_t width = 0;
	std::vector<std::string> out;

	// The width is in bytes: "ab" and "root" give a width of 4, so "ab" gets four spaces and
	// "root" two.
	for (const std::string &t : texts)
		width = std::max(width, t.size());
	for (const std::string &t : texts)
		out.push_back(t + std::string(width - t.size() + 2, ' '));
	return out;
}

bool
canbind()
{
	// Tried once per process and remembered. The attempt runs in a forked child, so this process
	// keeps its own namespace, and _exit skips the exit handlers and stdio buffers inherited from
	// the parent.
	static const bool able = [] {
		if (geteuid() != 0)
			return false;
		pid_t pid = fork();
		if (pid == 0)
			_exit(unshare(CLONE_NEWNS) == 0 &&
				      mount(nullptr, "/", nullptr,
					    MS_REC | MS_PRIVATE, nullptr) == 0 &&
				      mount("/dev/null", "/dev/null", nullptr,
					    MS_BIND, nullptr) == 0
				  ? 0
				  : 1);
		int st = 0;
		if (pid < 0)
			return false;
		while (waitpid(pid, &st, 0) < 0 && errno == EINTR)
			;
		return WIFEXITED(st) && WEXITSTATUS(st) == 0;
	}();
	return able;
}

std::string
slurp(const std::string &path)
{
	std::ifstream in(path);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

std::vector<std::string>
shimenvironment(const std::string &log)
{
	const char *shim = getenv("OVIK_FAULTSHIM");
	const char *asan = getenv("ASAN_OPTIONS");
	std::vector<std::string> env = {
	    std::string("LD_PRELOAD=") + (shim ? shim : ""),
	    // A sanitized ovik wants its runtime loaded first; the shim has
	    // none.
	    std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
		":verify_asan_link_order=0",
	    "FAULTSHIM_LOG=" + log};
	return env;
}

std::vector<std::string>
sections(const std::string &out)
{
	std::vector<std::string> v;
	size_t at = 0;

	while (at < out.size()) {
		size_t end = out.find("\n\n", at);
		if (end == std::string::npos) {
			v.push_back(out.substr(at));
			break;
		}
		v.push_back(out.substr(at, end + 1 - at));
		at = end + 2;
	}
	return v;
}

std::string
uriencode(const std::string &s, bool keepslash)
{
	std::string out;

	for (unsigned char c : s) {
		bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
			    (c >= '0' && c <= '9') || c == '-' || c == '.' ||
			    c == '_' || c == '~' || (c == '/' && keepslash);
		if (keep) {
			out += (char)c;
		} else {
			char hex[4];

			snprintf(hex, sizeof hex, "%%%02X", c);
			out += hex;
		}
	}
	return out;
}

std::string
urihost()
{
	char name[HOST_NAME_MAX + 1];

	if (gethostname(name, sizeof name) != 0)
		return "";
	name[sizeof name - 1] = '\0';
	return uriencode(name, false);
}

std::string
realdir(const Tree &t)
{
	char *r = realpath(t.dir.c_str(), nullptr);
	std::string s = r != nullptr ? r : "";

	free(r);
	return s;
}
