#!/usr/bin/env python3
"""Times ovik against the floor lister, side by side in the same run.

For every case: both programs' outputs are compared, each is run several
times alternately (medians of wall time and of peak memory as wait4 reports
it), and the system calls and io_uring operations of one more run of each
are counted in the kernel (perf stat; strace where perf cannot). One
Markdown table goes to standard output and to results/latest.md.

    ./run.py --quick        10,000 and 100,000 entries, 3 runs
    ./run.py                all sizes and the tree, 5 runs
    ./run.py --slowfs-only  only the rows through slowfs (FUSE, 1 ms per
                            attribute request)
    ./run.py --startup-only only the start-up rows (empty and ten-entry
                            directories, 50 pairs each)
    ./run.py --no-startup --no-features \
        --cases "--tree,--tree -l,--tree first byte,--depth=1 -R"
                            only the tree view's rows: --tree and --tree -l
                            idle and pinned, --tree's first byte on a pipe,
                            and the directories --depth=1 -R opens and reads
"""

import argparse
import contextlib
import datetime
import errno
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

BENCH = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(BENCH)
BUILD = os.path.join(REPO, "build-bench")
OVIK = os.path.join(BUILD, "ovik")
FLOOR = os.path.join(BENCH, "bin", "floor")
GEN = os.path.join(BENCH, "bin", "gen")
MEASURE = os.path.join(BENCH, "bin", "measure")
# Where the fixtures, the locale and the exported commits live: --data and
# --tmpfs, or OVIK_BENCH_DATA and OVIK_BENCH_TMPFS. The defaults exist on any
# machine with a checkout: the disk fixtures beside the benchmark's build
# (ignored by git), the tmpfs ones under /dev/shm.
DATA = os.environ.get("OVIK_BENCH_DATA") or os.path.join(BUILD, "data")
TMPFS = os.environ.get("OVIK_BENCH_TMPFS") or "/dev/shm/ovik-bench"
ROOTS = []
LOCALES = None
# Exported commits of ovik, built for measuring.
SOURCES = None


def set_roots(data, tmpfs):
    global ROOTS, LOCALES, SOURCES
    ROOTS = [("disk", data), ("tmpfs", tmpfs)]
    LOCALES = os.path.join(data, "locale")
    SOURCES = os.path.join(data, "src")
TREE_SIZE = 100000
SLOWFS = os.path.join(BENCH, "bin", "slowfs")
# The slow file system's fixture, its delay per attribute request, and the
# cases run there.
SLOW_SIZE = 10000
# The floor takes most of a minute per run there.
SLOW_RUNS = 3
SLOW_DELAY_US = 1000
# libfuse serves 10 requests at once by default, which caps any client at
# about ten times a serial one; a network file system serves many more.
SLOW_THREADS = 64
SLOW_CASES = ("-1 C", "-l", "colour -C")
# Where one CPU is all the process may use, a slow file system still wants
# the query threads: these flat cases run once more pinned to one CPU and
# once in a cgroup whose cpu.max allows one CPU.
SLOW_ONE_CPU_CASES = ("-l",)
QUOTA = "100000 100000"
# A tree of small directories through slowfs: too few entries in any one
# directory to share its queries, so what counts is reading the next
# directories while this one is printed. The floor takes about 13 s per
# -lR run there.
SLOW_TREE_DIRS = 400
SLOW_TREE_RUNS = 2
SLOW_TREE_CASES = ("-1R", "-lR")

# name, arguments, environment, fixture kind, feature ovik needs
CASES = [
    ("-1 C", ["-1"], {"LC_ALL": "C"}, "flat", None),
    ("-1 UTF-8", ["-1"], {"LC_ALL": "en_US.UTF-8", "LOCPATH": "@locales"},
     "flat", None),
    ("-C", ["-C"], {"LC_ALL": "C", "COLUMNS": "120"}, "flat", None),
    ("-C UTF-8", ["-C"], {"LC_ALL": "en_US.UTF-8", "LOCPATH": "@locales",
                          "COLUMNS": "120"}, "flat", None),
    ("-l", ["-l"], {"LC_ALL": "C"}, "flat", "long"),
    ("colour -C", ["--color=always", "-C"], {"LC_ALL": "C", "COLUMNS": "120"},
     "flat", "colour"),
    ("-f", ["-f"], {"LC_ALL": "C"}, "flat", None),
    ("-1R", ["-1R"], {"LC_ALL": "C"}, "tree", None),
    ("-lR", ["-lR"], {"LC_ALL": "C"}, "tree", "long"),
    ("--tree", ["--tree"], {"LC_ALL": "C"}, "tree", "tree"),
    ("--tree -l", ["--tree", "-l"], {"LC_ALL": "C"}, "tree", "tree"),
]

# ovik against ovik: an option's cost over the listing it extends, on the
# flat fixture of 100,000 entries. name, arguments, the arguments compared
# with, environment, wall-time target, and whether it must make no system
# call per entry beyond the other's.
FEATURE_CASES = [
    ("--json vs -l", ["--json"], ["-l"], {"LC_ALL": "C"}, 1.20, True),
    ("--hyperlink -1 vs -1", ["--hyperlink=always", "-1"], ["-1"],
     {"LC_ALL": "C"}, 1.10, True),
    ("--hyperlink -C vs -C", ["--hyperlink=always", "-C"], ["-C"],
     {"LC_ALL": "C", "COLUMNS": "120"}, 1.10, True),
    ("--hyperlink -l vs -l", ["--hyperlink=always", "-l"], ["-l"],
     {"LC_ALL": "C"}, 1.10, True),
    ("--group-directories-first -1 vs -1",
     ["--group-directories-first", "-1"], ["-1"], {"LC_ALL": "C"}, None,
     False),
    ("--group-directories-first -l vs -l",
     ["--group-directories-first", "-l"], ["-l"], {"LC_ALL": "C"}, None,
     True),
]
FEATURE_SIZE = 100000

# Start-up: the listings users run most, of an empty and of a ten-entry
# directory, -1 and -l, in C and in UTF-8, to a pipe and to a file. One run
# is a millisecond, so each row is 50 pairs, the ratio taken pair by pair.
STARTUP_RUNS = 50
STARTUP_TARGET = 1.05
STARTUP_DIRS = ("empty", "ten")
STARTUP_ARGS = (("-1", ["-1"]), ("-l", ["-l"]))
STARTUP_LOCALES = (("C", {"LC_ALL": "C"}),
                   ("UTF-8", {"LC_ALL": "en_US.UTF-8",
                              "LOCPATH": "@locales"}))
STARTUP_OUTPUTS = ("pipe", "file")
# The ten entries: names of both scripts, sizes, times in both forms.
STARTUP_FILES = (("Makefile", 612, 400), ("README.md", 2048, 30),
                 ("main.c", 15360, 2), ("notes.txt", 0, 900),
                 ("photo 2023-07-14.jpg", 204800, 500),
                 ("report-2024-03.pdf", 51200, 700), ("todo", 35, 1),
                 ("Überblick.txt", 300, 100), ("дневник.md", 1500, 60),
                 ("日本語.txt", 90, 10))

TIME_TARGET = 1.15
LONG_TARGET = 1.10
# CPU time (user + system) on local file systems, every row.
CPU_TARGET = 1.10
# Wall time pinned to one CPU, and the cases held closer there.
PINNED_TARGET = 1.10
PINNED_SHORT_TARGET = 1.05
PINNED_SHORT = ("-1 C", "-1 UTF-8", "-C", "-f", "--tree", "--tree -l")
# Wall time while a spinning process runs on every CPU.
LOADED_TARGET = 1.05
LOADED_CASES = ("-l", "colour -C")
# With idle CPUs --tree -l, whose lines wait for the whole tree, must take
# less time than the floor's one thread.
TREE_LONG_TARGET = 1.00
# Below the floor: -l on 100,000 local entries (with idle CPUs), and the
# slow file system, idle, pinned and under the quota alike: -l at least 20
# times faster, colour at least 10, -lR on the small tree at least 10, and
# -1R there no slower and, with the next directories read ahead, at least
# three times faster.
BELOW_TARGET = 0.60
SLOW_TARGETS = {("-l", "flat"): [0.05], ("colour -C", "flat"): [0.10],
                ("-lR", "smalltree"): [0.10],
                ("-1R", "smalltree"): [1.0, 0.33]}
SLOW_LABELS = {0.33: "3× faster with read-ahead"}
# Peak memory at 1,000,000 entries; other rows are shown for information.
MEMORY_TARGETS = {"-1 C": 2.0, "-1 UTF-8": 2.0, "-C": 2.0, "-C UTF-8": 2.0,
                  "-f": 2.0, "-l": 1.6}

# Status and attribute queries, as system calls or as io_uring operations.
STAT_CALLS = {"statx", "newfstatat", "fstatat64", "lstat", "stat", "fstat",
              "uring_statx"}
LIST_CALLS = {"listxattr", "llistxattr", "flistxattr", "listxattrat",
              "syscall_465", "syscall_0x1d1"}
LINK_CALLS = {"readlinkat", "readlink"}


def sh(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def build(args):
    """Builds the floor, and ovik in build-bench: by default from the last
    commit, exported apart, so that other people's unfinished edits in the
    work tree are not what is measured."""
    sh(["make", "-s", "-C", BENCH, "-j4"])
    source = REPO
    if not args.worktree:
        commit = subprocess.run(["git", "-C", REPO, "rev-parse", "--short",
                                 "HEAD"], capture_output=True, text=True,
                                check=True).stdout.strip()
        source = os.path.join(SOURCES, commit)
        if not os.path.exists(source):
            os.makedirs(source + ".partial", exist_ok=True)
            archive = subprocess.Popen(["git", "-C", REPO, "archive", commit],
                                       stdout=subprocess.PIPE)
            sh(["tar", "-x", "-C", source + ".partial"], stdin=archive.stdout)
            if archive.wait() != 0:
                sys.exit("run: git archive failed")
            os.rename(source + ".partial", source)
        args.measured = commit
    else:
        args.measured = "the work tree"
    cache = os.path.join(BUILD, "CMakeCache.txt")
    if os.path.exists(cache):
        with open(cache) as f:
            home = re.search(r"^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$", f.read(),
                             re.M)
        if home is None or home.group(1) != source:
            os.unlink(cache)
            sh(["rm", "-rf", os.path.join(BUILD, "CMakeFiles")])
    sh(["cmake", "-S", source, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release",
        "-DOVIK_TESTS=OFF"], stdout=subprocess.DEVNULL)
    sh(["cmake", "--build", BUILD, "-j4", "--target", "ovik"],
       stdout=subprocess.DEVNULL)


def ensure_locale():
    target = os.path.join(LOCALES, "en_US.utf8")
    if os.path.exists(os.path.join(target, "LC_COLLATE")):
        return
    os.makedirs(LOCALES, exist_ok=True)
    r = subprocess.run(["localedef", "-i", "en_US", "-f", "UTF-8", target])
    if not os.path.exists(os.path.join(target, "LC_COLLATE")):
        sys.exit("run: cannot build en_US.UTF-8 (status %d); "
                 "install Debian's locales package (./setup)" % r.returncode)


def fixture(root, kind, size):
    name = "%s-%d" % (kind, size)
    path = os.path.join(root, name)
    os.makedirs(root, exist_ok=True)
    sh([GEN, kind, path, str(size)])
    manifest = {}
    with open(path + ".manifest") as f:
        for line in f:
            key, _, value = line.strip().partition("=")
            manifest[key] = value
    return path, manifest


def filesystem(path):
    best, kind = "", "?"
    with open("/proc/self/mounts") as f:
        for line in f:
            fields = line.split()
            mnt = fields[1]
            if path.startswith(mnt) and len(mnt) > len(best):
                best, kind = mnt, fields[2]
    return kind


def environment(extra):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    env.update(extra)
    if env.get("LOCPATH") == "@locales":
        env["LOCPATH"] = LOCALES
    return env


def measure(cmd, env, out="/dev/null", cgroup=None, cpu=None):
    """One run; out "|" is a pipe the helper reads to its end (and throws
    away). cpu pins the helper and so the command, without a taskset of its
    own in the time."""
    group = ["-g", cgroup] if cgroup else []
    target = ["-p", "/dev/null"] if out == "|" else [out]
    pin = (lambda: os.sched_setaffinity(0, {cpu})) if cpu is not None \
        else None
    r = subprocess.run([MEASURE] + group + target + cmd, env=env,
                       capture_output=True, text=True, preexec_fn=pin)
    if r.returncode != 0 or not r.stdout:
        sys.exit("run: cannot measure %s: %s" % (cmd, r.stderr))
    # With -p a sixth figure follows: the first byte's time.
    fields = [int(x) for x in r.stdout.split()]
    wall, rss, user, system, status = fields[:5]
    return {"wall": wall / 1e6, "rss": rss / 1024.0, "cpu": (user + system)
            / 1e3, "status": status, "stderr": r.stderr}


# Calls this strace cannot name yet, by their x86_64 and aarch64 number.
NUMBERED = {"syscall_0x1d0": "getxattrat", "syscall_0x1d1": "listxattrat"}
CALL_LINE = re.compile(r"^(?:\d+ +)?([a-z0-9_]+)\(")


def count_calls(cmd, env):
    """Counts the calls of one run by name. strace -c leaves out the calls it
    has no name for (listxattrat among them), so the whole trace is read,
    with raw arguments to keep strace quick."""
    with tempfile.NamedTemporaryFile("r", suffix=".strace",
                                     dir="/dev/shm") as log:
        subprocess.run(["strace", "-f", "-qq", "-e", "raw=all", "-e",
                        "verbose=none", "-o", log.name, "--"] + cmd,
                       env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        calls = {}
        for line in log:
            m = CALL_LINE.match(line)
            if m:
                name = NUMBERED.get(m.group(1), m.group(1))
                calls[name] = calls.get(name, 0) + 1
        return calls


# io_uring operations counted apart, by the tracepoint's opcode name.
URING_OPS = (("uring_statx", "STATX"), ("uring_getxattr", "GETXATTR"))


def count_uring_ops(cmd, env):
    """Counts the io_uring operations of one run (the system calls show only
    the io_uring_enter calls that carry them) on the kernel's
    io_uring_submit_req tracepoint, filtered by opcode. Returns None without
    perf."""
    events = [("io_uring:io_uring_submit_req", 'op_str == "%s"' % op)
              for _, op in URING_OPS]
    events.append(("io_uring:io_uring_submit_req", None))
    counts = perf_counts(cmd, env, events)
    if counts is None:
        return None
    ops = {name: n for (name, _), n in zip(URING_OPS, counts)}
    ops["uring_other"] = counts[-1] - sum(counts[:-1])
    return ops


# System calls counted one by one in the kernel; the rest are only summed.
COUNTED_CALLS = ("statx", "newfstatat", "listxattrat", "llistxattr",
                 "listxattr", "getxattrat", "lgetxattr", "readlinkat",
                 "readlink", "getdents64", "io_uring_enter")
TRACEFS = "/sys/kernel/tracing/events"


def perf_counts(cmd, env, events):
    """perf stat of one run: the count of each (event, filter) pair, in
    order, or None when perf cannot count them."""
    args = []
    for event, filt in events:
        args += ["-e", event]
        if filt:
            args += ["--filter", filt]
    with tempfile.NamedTemporaryFile("r", suffix=".perf",
                                     dir="/dev/shm") as out:
        try:
            r = subprocess.run(["perf", "stat", "-x", ",", "-o", out.name]
                               + args + ["--"] + cmd, env=env,
                               stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        except FileNotFoundError:
            return None
        counts = []
        for line in out:
            fields = line.split(",")
            if len(fields) > 2 and ":" in fields[2]:
                counts.append(int(fields[0]) if fields[0].isdigit() else 0)
    if r.returncode != 0 or len(counts) != len(events):
        return None
    return counts


def count_calls_perf(cmd, env):
    """Counts the calls of one run in the kernel, from the system-call
    tracepoints, at no cost to the run: a program that adapts to slow
    status queries behaves as in the timed runs. Returns None without
    perf or tracefs."""
    names = [n for n in COUNTED_CALLS
             if os.path.exists(os.path.join(TRACEFS, "syscalls",
                                            "sys_enter_" + n))]
    events = [("raw_syscalls:sys_enter", None)]
    events += [("syscalls:sys_enter_" + n, None) for n in names]
    counts = perf_counts(cmd, env, events)
    if counts is None:
        return None
    calls = dict(zip(names, counts[1:]))
    calls["other"] = counts[0] - sum(counts[1:])
    if calls.get("io_uring_enter"):
        ops = count_uring_ops(cmd, env)
        if ops is None:
            calls["uring_uncounted"] = 1
        else:
            calls.update(ops)
    return calls


def summarise_calls(calls, entries):
    def pick(names):
        return sum(n for name, n in calls.items() if name in names)

    total = sum(calls.values())
    return {"stat": pick(STAT_CALLS),
            "statx": calls.get("statx", 0) + calls.get("uring_statx", 0),
            "uring": sum(n for name, n in calls.items()
                         if name.startswith("uring_")
                         and name != "uring_uncounted"),
            "list": pick(LIST_CALLS),
            "link": pick(LINK_CALLS), "total": total,
            "per": total / entries,
            "uncounted": "uring_uncounted" in calls}


def compare(a, b):
    with open(a, "rb") as f:
        x = f.read()
    with open(b, "rb") as f:
        y = f.read()
    if x == y:
        return "identical"
    xl, yl = x.split(b"\n"), y.split(b"\n")
    if sorted(xl) == sorted(yl):
        return "same lines, other order"
    for i, (p, q) in enumerate(zip(xl, yl)):
        if p != q:
            return "DIFFERS at line %d" % (i + 1)
    return "DIFFERS in length (%d/%d lines)" % (len(xl), len(yl))


def probe(feature):
    """Whether ovik has the feature a case needs, in this build."""
    env = environment({"LC_ALL": "C"})
    if feature == "long":
        r = subprocess.run([OVIK, "-ld", "/"], env=env, capture_output=True)
        return r.returncode == 0 and r.stdout.startswith(b"d")
    if feature == "colour":
        r = subprocess.run([OVIK, "--color=always", "-d", "/"], env=env,
                           capture_output=True)
        return r.returncode == 0 and b"\x1b[" in r.stdout
    if feature == "tree":
        # --tree and --depth came together: an empty directory's tree is
        # its root line.
        with tempfile.TemporaryDirectory(dir="/dev/shm") as empty:
            r = subprocess.run([OVIK, "--tree", "--depth=0", empty],
                               env=env, capture_output=True)
        return r.returncode == 0 and r.stdout == empty.encode() + b"\n"
    return True


# Constant calls of a run (the operand, the C library's own files) that are
# not per entry.
SLACK = 8


def time_target(name, size):
    if name == "-1 C" and size >= 1000000:
        return TIME_TARGET
    if name == "-1 UTF-8" or name in ("-1R", "-lR"):
        return TIME_TARGET
    if name == "-l" and size >= 1000000:
        return LONG_TARGET
    if name == "--tree -l":
        return TREE_LONG_TARGET
    return None


def call_checks(name, size, oc, fc, entries, links):
    """The system-call targets of one row, as (label, met) pairs. The floor
    makes exactly one statx per entry in the long format; ovik may add one
    for the operand. Other status calls are the C library's own (locale and
    database files), the same few in both programs."""
    if name == "-1 C" and size >= 1000000:
        return [("no stat", oc["stat"] - fc["stat"] <= SLACK)]
    if name == "-l" and size >= 100000:
        return [("1 stat", fc["statx"] == entries
                 and 0 <= oc["statx"] - entries <= 1),
                ("1 list", abs(oc["list"] - entries) <= 1),
                ("1 readlink/link", oc["link"] == links)]
    return []


def fmt_calls(c):
    text = "%.2f/%.2f/%.3f · %.2f" % (c["stat_pe"], c["list_pe"],
                                       c["link_pe"], c["per"])
    if c["uncounted"]:
        text += " (io_uring operations not counted: no perf)"
    elif c["uring"]:
        text += " (%.2f through io_uring)" % (c["uring_pe"])
    return text


def usable_cpus():
    return sorted(os.sched_getaffinity(0))


def loadavg():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def spinners(n):
    """n processes that spin until killed: a machine with no idle CPU."""
    return [subprocess.Popen(["sh", "-c", "while :; do :; done"])
            for _ in range(n)]


def mode_label(pin=None, load=0, cgroup=None):
    if pin is not None:
        return "pinned, cpu %d" % pin
    if load:
        return "%d spinning" % load
    if cgroup:
        return "cpu.max %s" % QUOTA
    return "idle"


def run_case(case, path, manifest, size, args, cmpdir, fs=None, runs=None,
             pin=None, load=0, cgroup=None, kind=None):
    name, opts, extra_env, case_kind, feature = case
    kind = kind or case_kind
    entries = int(manifest["entries"]) + (2 if "-f" in opts else 0)
    links = int(manifest["links"])
    env = environment(extra_env)
    mode = mode_label(pin, load, cgroup)
    row = {"case": name, "size": size, "kind": kind,
           "fs": fs or filesystem(path), "entries": entries, "mode": mode,
           "pinned": pin is not None, "loaded": load > 0,
           "quota": cgroup is not None, "local": fs is None, "bad_exit": []}
    if feature and not probe(feature):
        row["missing"] = True
        return row
    prefix = ["taskset", "-c", str(pin)] if pin is not None else []
    ovik = prefix + [OVIK] + opts + [path]
    floor = prefix + [FLOOR] + opts + [path]

    # The comparison run doubles as the warm-up of the page cache.
    oo, fo = os.path.join(cmpdir, "ovik.out"), os.path.join(cmpdir, "floor.out")
    o = measure(ovik, env, oo, cgroup)
    f = measure(floor, env, fo, cgroup)
    row["check"] = compare(oo, fo)
    if row["check"] != "identical":
        # The runs are seconds apart: an entry whose time crosses the
        # 182-day boundary between them changes form. Once more, the other
        # way round, tells such a crossing from a real difference.
        first = row["check"]
        f = measure(floor, env, fo, cgroup)
        o = measure(ovik, env, oo, cgroup)
        row["check"] = compare(oo, fo)
        if row["check"] == "identical":
            row["check"] = "identical on the second try (first: %s)" % first
    if o["status"] != 0 or f["status"] != 0:
        row["check"] += " (exit %d/%d)" % (o["status"], f["status"])
    os.unlink(oo)
    os.unlink(fo)

    times = {"ovik": [], "floor": []}
    # Small fixtures take milliseconds: more runs steady their medians.
    if runs is None:
        runs = args.runs * (3 if entries < 50000 else 1)
    row["runs"] = runs
    busy = spinners(load)
    try:
        for i in range(runs):
            order = [("ovik", ovik), ("floor", floor)]
            if i % 2:
                order.reverse()
            for who, cmd in order:
                t = measure(cmd, env, cgroup=cgroup)
                if t["status"] != 0:
                    row["bad_exit"].append("%s exit %d" % (who, t["status"]))
                times[who].append(t)
        row["load"] = loadavg()
    finally:
        for b in busy:
            b.kill()
            b.wait()
    for who in ("ovik", "floor"):
        row[who + "_ms"] = statistics.median(t["wall"] for t in times[who])
        row[who + "_cpu"] = statistics.median(t["cpu"] for t in times[who])
        row[who + "_mib"] = statistics.median(t["rss"] for t in times[who])
    # Each ratio is taken pair by pair, the two runs of a pair next to
    # each other, so that a change of the machine's load between pairs
    # moves both; its quartiles show the noise.
    row["ratio"], *row["ratio_q"] = pairspread(times["ovik"], times["floor"],
                                               "wall")
    row["cpu_ratio"], *row["cpu_q"] = pairspread(times["ovik"],
                                                 times["floor"], "cpu")
    row["mem_ratio"] = row["ovik_mib"] / row["floor_mib"]

    extra = []
    if args.counts and not row["pinned"] and not row["loaded"] and \
            not row["quota"]:
        for who, cmd in (("ovik", ovik), ("floor", floor)):
            calls = None
            if args.counter == "perf":
                calls = count_calls_perf(cmd, env)
            if calls is None:
                calls = count_calls(cmd, env)
                if any(name.startswith("io_uring") for name in calls):
                    ops = count_uring_ops(cmd, env)
                    if ops is None:
                        calls["uring_uncounted"] = 1
                    else:
                        calls.update(ops)
            c = summarise_calls(calls, entries)
            c["stat_pe"] = c["stat"] / entries
            c["list_pe"] = c["list"] / entries
            c["link_pe"] = c["link"] / entries
            c["uring_pe"] = c["uring"] / entries
            row[who + "_calls"] = c
        extra = call_checks(name, size, row["ovik_calls"],
                            row["floor_calls"], entries, links)
    if row["local"]:
        extra.append(("cpu ≤ %.2f" % CPU_TARGET,
                      row["cpu_ratio"] <= CPU_TARGET))
    target = None
    if fs is not None:
        bounds = SLOW_TARGETS.get((name, kind), [])
        for bound in bounds:
            extra.append((slow_label(bound), row["ratio"] <= bound))
        if bounds:
            row["shown_target"] = ", ".join("≤ %.2f" % b for b in bounds)
    elif row["pinned"]:
        target = PINNED_SHORT_TARGET if name in PINNED_SHORT \
            else PINNED_TARGET
    elif row["loaded"]:
        target = LOADED_TARGET
    else:
        target = time_target(name, size)
        if name == "-l" and size == 100000:
            target = BELOW_TARGET
    mem = MEMORY_TARGETS.get(name) if size >= 1000000 and row["local"] \
        and not row["pinned"] and not row["loaded"] else None
    row["mem_target"] = mem
    if mem is not None:
        extra.append(("mem ≤ %.1f" % mem, row["mem_ratio"] <= mem))
    row["per_entry"] = (row["ovik_mib"] * 1048576 / entries,
                        row["floor_mib"] * 1048576 / entries)
    row["target"] = target
    row["extra"] = extra
    return row


# -f writes a directory's entries as it reads them, and --tree writes each
# line as the walk returns it: the time to the first byte on a pipe, the
# wall time and the peak memory; for -f at 1,000,000 entries and at 10,000
# (memory must not grow with the directory), for --tree on the tree.
FIRST_CASE = "-f first byte"
TREE_FIRST_CASE = "--tree first byte"
FIRST_SIZES = (10000, 1000000)
FIRST_TARGET_MS = 10.0
# name, arguments, fixture kind, sizes, feature ovik needs
FIRST_CASES = ((FIRST_CASE, ["-f"], "flat", FIRST_SIZES, None),
               (TREE_FIRST_CASE, ["--tree"], "tree", (TREE_SIZE,), "tree"))


def measure_first(cmd, env, out="/dev/null"):
    r = subprocess.run([MEASURE, "-p", out] + cmd, env=env,
                       capture_output=True, text=True)
    if r.returncode != 0 or not r.stdout:
        sys.exit("run: cannot measure %s: %s" % (cmd, r.stderr))
    wall, rss, user, system, status, first = (int(x)
                                              for x in r.stdout.split())
    return {"wall": wall / 1e6, "rss": rss / 1024.0,
            "cpu": (user + system) / 1e3, "status": status,
            "first": first / 1e6 if first >= 0 else float("inf")}


def first_rows(roots, args, cmpdir, wanted, pin=None):
    rows = []
    env = environment({"LC_ALL": "C"})
    prefix = ["taskset", "-c", str(pin)] if pin is not None else []
    for name, opts, kind, sizes, feature in FIRST_CASES:
        if name not in wanted:
            continue
        if feature and not probe(feature):
            rows.append({"case": name, "kind": kind, "size": sizes[0],
                         "missing": True})
            continue
        for size in sizes:
            for _, root in roots:
                rows.append(first_row(name, opts, kind, size, root, env,
                                      prefix, args, cmpdir, pin))
                print("run: %s %s %s done" % (name, size, rows[-1]["fs"]),
                      file=sys.stderr, flush=True)
    return rows


def first_row(name, opts, kind, size, root, env, prefix, args, cmpdir,
              pin):
    path, _ = fixture(root, kind, size)
    ovik = prefix + [OVIK] + opts + [path]
    floor = prefix + [FLOOR] + opts + [path]
    oo = os.path.join(cmpdir, "ovik.out")
    fo = os.path.join(cmpdir, "floor.out")
    measure_first(ovik, env, oo)
    measure_first(floor, env, fo)
    row = {"case": name, "kind": kind, "size": size, "fs": filesystem(path),
           "mode": mode_label(pin), "check": compare(oo, fo)}
    os.unlink(oo)
    os.unlink(fo)
    runs = args.runs * (3 if size < 50000 else 1)
    times = {"ovik": [], "floor": []}
    for i in range(runs):
        order = [("ovik", ovik), ("floor", floor)]
        if i % 2:
            order.reverse()
        for who, cmd in order:
            times[who].append(measure_first(cmd, env))
    for who in ("ovik", "floor"):
        for key in ("first", "wall", "rss"):
            vals = sorted(t[key] for t in times[who])
            row["%s_%s" % (who, key)] = statistics.median(vals)
            row["%s_%s_range" % (who, key)] = (vals[0], vals[-1])
        row[who + "_bad"] = sum(t["status"] != 0 for t in times[who])
    row["ratio"], *row["ratio_q"] = pairspread(times["ovik"],
                                               times["floor"], "first")
    row["runs"] = runs
    return row


def first_table(rows):
    small = {r["fs"]: r["ovik_rss"] for r in rows
             if r["kind"] == "flat" and r["size"] == min(FIRST_SIZES)
             and not r.get("missing")}
    out = ["| case | entries | fs | run | ovik first byte ms (range) | floor "
           "first byte ms | first byte ratio | ovik / floor wall ms "
           "| ovik / floor MiB | ovik MiB / at %s | output | verdict |"
           % "{:,}".format(min(FIRST_SIZES)),
           "|---|---|---|---|---|---|---|---|---|---|---|---|"]
    for r in rows:
        entries = "tree {:,}".format(r["size"]) if r["kind"] == "tree" \
            else "{:,}".format(r["size"])
        if r.get("missing"):
            out.append("| %s | %s | | | not built |%s"
                       % (r["case"], entries, " |" * 8))
            continue
        met = [r["ovik_first"] <= FIRST_TARGET_MS]
        grow = "—"
        if r["kind"] == "flat" and r["fs"] in small:
            g = r["ovik_rss"] / small[r["fs"]]
            grow = "%.2f" % g
            if r["size"] != min(FIRST_SIZES):
                # Independent of the directory: within 10% of the small
                # one.
                met.append(g <= 1.10)
        bad = r["ovik_bad"] + r["floor_bad"]
        verdict = "met" if all(met) and not bad else "NOT met"
        if bad:
            verdict += " (%d failed runs)" % bad
        out.append("| {} | {} | {} | {} | {:.2f} ({:.2f}–{:.2f}) | {:.2f} | "
                   "{:.2f} ({:.2f}–{:.2f}) | {:.1f} / {:.1f} "
                   "| {:.1f} / {:.1f} | {} | {} | {} |"
                   .format(r["case"], entries, r["fs"], r["mode"],
                           r["ovik_first"], r["ovik_first_range"][0],
                           r["ovik_first_range"][1], r["floor_first"],
                           r["ratio"], r["ratio_q"][0], r["ratio_q"][1],
                           r["ovik_wall"], r["floor_wall"], r["ovik_rss"],
                           r["floor_rss"], grow, r["check"], verdict))
    return "\n".join(out)


# --depth: the directories a walk limited to N levels opens and reads,
# against those its listing shows, on the tree. name, arguments, N.
DEPTH_CASES = (("--depth=1 -R", ["--depth=1", "-R"], 1),)
# Opens of a directory to read it; the query threads' O_PATH handles read
# nothing.
DIR_OPEN_FILTER = "(flags & 0x%x) && !(flags & 0x%x)" % (os.O_DIRECTORY,
                                                         os.O_PATH)
# perf script's lines of the three tracepoints, and strace's.
TRACE_OPEN = re.compile(r"sys_enter_openat: dfd: 0x([0-9a-f]+), filename: "
                        r"0x[0-9a-f]+ \"(.*)\", flags: (\S+),")
TRACE_OPENED = re.compile(r"sys_exit_(?:openat|fcntl|dup): 0x([0-9a-f]+)$")
TRACE_DUP = re.compile(r"sys_enter_(?:fcntl|dup): fd(?:up)?: 0x([0-9a-f]+)"
                       r"(?:, cmd: 0x([0-9a-f]+))?")
# fcntl's commands that return a copy of the descriptor.
F_DUPFD, F_DUPFD_CLOEXEC = 0, 1030
TRACE_READ = re.compile(r"sys_enter_getdents64: fd: 0x([0-9a-f]+),")
TRACE_TID = re.compile(r"^\s*\S.*?\s(\d+) \[\d+\]")
STRACE_READ = re.compile(r"getdents64\(\d+<(.*)>, ")
STRACE_OPENED = re.compile(r"^openat\(.*\) = \d+<(.*)>$")


def dir_calls_perf(cmd, env):
    """The opens of directories to read (openat with O_DIRECTORY, without
    O_PATH) and the getdents64 calls of one run, counted in the kernel, or
    None without perf."""
    counts = perf_counts(cmd, env, [("syscalls:sys_enter_openat",
                                     DIR_OPEN_FILTER),
                                    ("syscalls:sys_enter_getdents64", None)])
    return None if counts is None else {"opens": counts[0],
                                        "reads": counts[1]}


def trace_perf(cmd, env, tmp):
    """The directories one run opened to read and read, by path, from the
    kernel's openat and getdents64 tracepoints (perf record writes them to
    a buffer and stops nothing, so the run is timed as it would be): each
    descriptor's path is its parent descriptor's and the name, or that of
    the descriptor it copies. None where perf cannot record them or the
    kernel gives no names."""
    data = os.path.join(tmp, "perf.data")
    try:
        r = subprocess.run(["perf", "record", "-q", "-m", "1024", "-o", data,
                            "-e", "syscalls:sys_enter_openat", "-e",
                            "syscalls:sys_exit_openat", "-e",
                            "syscalls:sys_enter_fcntl", "-e",
                            "syscalls:sys_exit_fcntl", "-e",
                            "syscalls:sys_enter_dup", "-e",
                            "syscalls:sys_exit_dup", "-e",
                            "syscalls:sys_enter_getdents64", "--"] + cmd,
                           env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        if r.returncode != 0:
            return None
        script = subprocess.run(["perf", "script", "-i", data],
                                capture_output=True, errors="replace")
    except FileNotFoundError:
        return None
    if script.returncode != 0:
        return None
    fds, pending = {}, {}
    opened, read, named = [], [], False
    cwd = os.getcwd()
    for line in script.stdout.splitlines():
        tid = TRACE_TID.match(line)
        tid = tid.group(1) if tid else None
        m = TRACE_OPEN.search(line)
        if m:
            named = True
            dfd, name, flags = int(m.group(1), 16), m.group(2), m.group(3)
            base = cwd if dfd == 0xffffff9c else fds.get(dfd)
            path = None if base is None else os.path.normpath(
                os.path.join(base, name))
            pending[tid] = (path, "O_DIRECTORY" in flags and
                            "O_PATH" not in flags)
            continue
        m = TRACE_DUP.search(line)
        if m:
            if m.group(2) is None or int(m.group(2), 16) in (
                    F_DUPFD, F_DUPFD_CLOEXEC):
                pending[tid] = (fds.get(int(m.group(1), 16)), False)
            continue
        m = TRACE_OPENED.search(line)
        if m and tid in pending:
            path, todir = pending.pop(tid)
            fd = int(m.group(1), 16)
            if fd < 0x80000000:
                fds[fd] = path
                if todir:
                    opened.append(path)
            continue
        m = TRACE_READ.search(line)
        if m:
            read.append(fds.get(int(m.group(1), 16)))
    if not named:
        return None
    return opened, read


def trace_strace(cmd, env, tmp):
    """The same from strace -y, one file a thread so that no call is split
    over two lines. strace stops the program at every call, and ovik takes
    a file system whose queries are slow for a network one: read ahead, it
    behaves otherwise than in the timed runs."""
    prefix = os.path.join(tmp, "strace")
    try:
        subprocess.run(["strace", "-ff", "-qq", "-y", "-e",
                        "trace=openat,getdents64", "-o", prefix, "--"] + cmd,
                       env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    except FileNotFoundError:
        return None
    opened, read = [], []
    for name in os.listdir(tmp):
        if not name.startswith("strace."):
            continue
        with open(os.path.join(tmp, name), errors="replace") as f:
            for line in f:
                line = line.rstrip("\n")
                m = STRACE_READ.search(line)
                if m:
                    read.append(m.group(1))
                    continue
                m = STRACE_OPENED.match(line)
                if m and "O_DIRECTORY" in line and "O_PATH" not in line:
                    opened.append(m.group(1))
    return opened, read


def dir_trace(cmd, env, root, counter):
    """Which directories one run opened to read and read: (how many, the
    deepest level) of each, levels counted from the operand (0), paths
    outside it left out, with the calls and the tracer."""
    real = os.path.realpath(root)
    with tempfile.TemporaryDirectory(dir="/dev/shm") as tmp:
        got, tracer = None, "perf"
        if counter == "perf":
            got = trace_perf(cmd, env, tmp)
        if got is None:
            got, tracer = trace_strace(cmd, env, tmp), "strace"
    if got is None:
        return None
    found = {"opens": len(got[0]), "reads": len(got[1]), "tracer": tracer,
             "unknown": sum(p is None for p in got[1])}

    def levels(paths):
        out = {}
        for p in paths:
            if p is None:
                continue
            rel = os.path.relpath(os.path.realpath(p), real)
            if rel == ".":
                out[p] = 0
            elif not rel.startswith(".."):
                out[p] = rel.count("/") + 1
        return out

    for key, paths in (("opened", got[0]), ("read", got[1])):
        lv = levels(paths)
        found[key] = (len(lv), max(lv.values()) if lv else -1)
    return found


def tree_levels(path, deepest):
    """The directories at each level of the tree from 0 to deepest, links
    not followed."""
    counts, current = [], [path]
    for level in range(deepest + 1):
        counts.append(len(current))
        if level == deepest:
            break
        below = []
        for d in current:
            with os.scandir(d) as it:
                below += [e.path for e in it
                          if e.is_dir(follow_symlinks=False)]
        current = below
    return counts


def depth_rows(roots, args, cmpdir, wanted):
    rows = []
    env = environment({"LC_ALL": "C"})
    for name, opts, depth in DEPTH_CASES:
        if name not in wanted:
            continue
        if not probe("tree"):
            rows.append({"case": name, "depth": depth, "missing": True})
            continue
        for _, root in roots:
            path, _ = fixture(root, "tree", TREE_SIZE)
            rows.append(depth_row(name, opts, depth, path, env, args,
                                  cmpdir))
            print("run: %s %s done" % (name, rows[-1]["fs"]),
                  file=sys.stderr, flush=True)
    return rows


def depth_row(name, opts, depth, path, env, args, cmpdir, fs=None,
              entries="tree %dk" % (TREE_SIZE // 1000)):
    cmds = {"ovik": [OVIK] + opts + [path], "floor": [FLOOR] + opts + [path]}
    out = {who: os.path.join(cmpdir, who + ".out") for who in cmds}
    status = [measure(cmds[who], env, out[who])["status"] for who in cmds]
    row = {"case": name, "depth": depth, "fs": fs or filesystem(path),
           "entries": entries,
           "check": compare(out["ovik"], out["floor"])}
    if any(status):
        row["check"] += " (exit %d/%d)" % tuple(status)
    # One listing of the operand, then one under a header, after an empty
    # line, for each directory entered (no name is empty).
    with open(out["ovik"], "rb") as f:
        row["shown"] = 1 + f.read().split(b"\n")[:-1].count(b"")
    for f in out.values():
        os.unlink(f)
    levels = tree_levels(path, depth + 1)
    row["entered"] = sum(levels[:depth + 1])
    row["below"] = levels[depth + 1]
    for who, cmd in cmds.items():
        calls = dir_calls_perf(cmd, env) if args.counter == "perf" else None
        trace = dir_trace(cmd, env, path, args.counter)
        if calls is None and trace is not None:
            calls = {"opens": trace["opens"], "reads": trace["reads"]}
        row[who + "_calls"] = calls
        row[who + "_trace"] = trace
    return row


def depth_table(rows):
    out = ["| case | entries | fs | directories shown (levels 0 to N) "
           "| below the limit (level N + 1), listed only "
           "| ovik: opens with O_DIRECTORY / getdents64 "
           "| floor: opens / getdents64 "
           "| directories read (deepest level), ovik / floor "
           "| directories opened (deepest level), ovik / floor "
           "| output | verdict |",
           "|---|---|---|---:|---:|---|---|---|---|---|---|"]
    for r in rows:
        if r.get("missing"):
            out.append("| %s | %s | | not built |%s"
                       % (r["case"], r.get("entries", ""), " |" * 7))
            continue

        def calls(who):
            c = r[who + "_calls"]
            return "—" if c is None else "%d / %d" % (c["opens"], c["reads"])

        def dirs(who, key):
            t = r[who + "_trace"]
            return "—" if t is None else "%d (%d)" % t[key]

        parts = []
        t = r["ovik_trace"]
        if t is None:
            parts.append("not traced (no perf or strace)")
        else:
            if t["tracer"] != "perf":
                parts.append("traced by " + t["tracer"])
            if t["unknown"]:
                parts.append("**%d reads of unknown descriptors**"
                             % t["unknown"])
            # Read: exactly the directories shown, none below the limit;
            # opened: none that is not read.
            parts.append("none below read " + (
                "met" if t["read"][0] == r["shown"] and
                t["read"][1] <= r["depth"] else "**missed**"))
            parts.append("none below opened " + (
                "met" if t["opened"][1] <= r["depth"] else "**missed**"))
        if r["shown"] != r["entered"]:
            parts.append("**%d shown of %d at levels 0 to %d**"
                         % (r["shown"], r["entered"], r["depth"]))
        out.append("| %s | %s | %s | %d | %d | %s | %s | %s / %s "
                   "| %s / %s | %s | %s |"
                   % (r["case"], r["entries"], r["fs"], r["shown"],
                      r["below"], calls("ovik"), calls("floor"),
                      dirs("ovik", "read"), dirs("floor", "read"),
                      dirs("ovik", "opened"), dirs("floor", "opened"),
                      r["check"], ", ".join(parts)))
    return "\n".join(out)


def slow_label(bound):
    if bound in SLOW_LABELS:
        return SLOW_LABELS[bound]
    if bound >= 1:
        return "no slower"
    return "%d× faster" % round(1 / bound)


def feature_row(case, path, manifest, args, pin=None):
    """One option against the listing it extends, both ovik, alternating."""
    name, opts, base, extra_env, target, samecalls = case
    entries = int(manifest["entries"])
    env = environment(extra_env)
    prefix = ["taskset", "-c", str(pin)] if pin is not None else []
    cmds = {"with": prefix + [OVIK] + opts + [path],
            "without": prefix + [OVIK] + base + [path]}
    row = {"case": name, "fs": filesystem(path), "entries": entries,
           "mode": "idle" if pin is None else "pinned, cpu %d" % pin,
           "target": target, "bad_exit": [], "extra": []}
    for who in ("with", "without"):
        if measure(cmds[who], env)["status"] != 0:
            row["missing"] = True
            return row
    times = {"with": [], "without": []}
    runs = args.runs * 2
    for i in range(runs):
        order = ["with", "without"] if i % 2 == 0 else ["without", "with"]
        for who in order:
            t = measure(cmds[who], env)
            if t["status"] != 0:
                row["bad_exit"].append("%s exit %d" % (who, t["status"]))
            times[who].append(t)
    row["load"] = loadavg()
    for who in ("with", "without"):
        row[who + "_ms"] = statistics.median(t["wall"] for t in times[who])
        row[who + "_cpu"] = statistics.median(t["cpu"] for t in times[who])
    row["ratio"], *row["ratio_q"] = pairspread(times["with"],
                                               times["without"], "wall")
    row["cpu_ratio"], *row["cpu_q"] = pairspread(times["with"],
                                                 times["without"], "cpu")
    row["calls"] = None
    if args.counts and pin is None:
        per = {}
        for who in ("with", "without"):
            calls = None
            if args.counter == "perf":
                calls = count_calls_perf(cmds[who], env)
            if calls is None:
                calls = count_calls(cmds[who], env)
            per[who] = summarise_calls(calls, entries)
        row["calls"] = per
        if samecalls:
            # The calls made for entries; the writes follow the bytes of
            # output instead, and the rest are a run's own few.
            extra = sum(per["with"][k] - per["without"][k]
                        for k in ("stat", "list", "link"))
            row["extra"].append(("no call per entry", extra <= SLACK))
    return row


def feature_table(rows):
    out = ["| option | entries | fs | run | load | with ms | without ms "
           "| ratio | target | cpu ms with / without | cpu ratio "
           "| stat+list+link of all calls, with / without | verdict |",
           "|---|---|---|---|---:|---:|---:|---:|---:|---|---:|---|---|"]
    for r in rows:
        if r.get("missing"):
            out.append("| %s | %dk | %s | %s | | not built |%s"
                       % (r["case"], r["entries"] // 1000, r["fs"],
                          r["mode"], " |" * 7))
            continue
        target = "≤ %.2f" % r["target"] if r["target"] is not None else "—"
        calls = "—"
        if r["calls"]:
            calls = " / ".join(
                "%d+%d+%d of %d" % tuple(r["calls"][who][k] for k in
                                         ("stat", "list", "link", "total"))
                for who in ("with", "without"))
        out.append("| %s | %dk | %s | %s | %s | %.1f | %.1f | %s | %s "
                   "| %.1f / %.1f | %s | %s | %s |"
                   % (r["case"], r["entries"] // 1000, r["fs"], r["mode"],
                      r["load"], r["with_ms"], r["without_ms"],
                      withq(r, "ratio", "ratio_q"),
                      target, r["with_cpu"], r["without_cpu"],
                      withq(r, "cpu_ratio", "cpu_q"), calls, verdict(r)))
    return "\n".join(out)


def mounted(path):
    """Whether path is a mount point, from the kernel's table: a FUSE mount
    whose server died answers no status query."""
    with open("/proc/self/mounts") as f:
        return any(line.split()[1] == path for line in f)


def unmount(mnt):
    for cmd in (["fusermount3", "-u", mnt], ["fusermount3", "-uz", mnt],
                ["umount", "-l", mnt]):
        if not mounted(mnt):
            return
        subprocess.run(cmd, stderr=subprocess.DEVNULL)
    if mounted(mnt):
        print("run: cannot unmount %s" % mnt, file=sys.stderr)


@contextlib.contextmanager
def slowfs_mount(source, name, args):
    """slowfs over source at DATA/name, unmounted however the rows end."""
    mnt = os.path.join(ROOTS[0][1], name)
    os.makedirs(mnt, exist_ok=True)
    # Left over by a run that was killed.
    unmount(mnt)
    sh([SLOWFS, source, mnt, "-o", "delay_us=%d" % SLOW_DELAY_US,
        "-o", "max_threads=%d" % args.slowfs_threads])
    try:
        yield mnt
    finally:
        unmount(mnt)


class Skip(Exception):
    pass


def cgroup2_root():
    with open("/proc/self/mounts") as f:
        for line in f:
            fields = line.split()
            if fields[2] == "cgroup2":
                return fields[1]
    return None


def read_words(path):
    try:
        with open(path) as f:
            return f.read().split()
    except OSError:
        return []


def write_file(path, text):
    with open(path, "w") as f:
        f.write(text)


def cpu_on_v1():
    """Whether the cpu controller is bound to a cgroup v1 hierarchy."""
    try:
        with open("/proc/cgroups") as f:
            for line in f:
                fields = line.split()
                if fields and fields[0] == "cpu":
                    return fields[1] != "0"
    except OSError:
        pass
    return False


@contextlib.contextmanager
def quota_cgroup():
    """A cgroup v2 whose cpu.max allows one CPU, for the measured processes
    (slowfs stays outside); removed afterwards, and the cpu controller
    disabled again where it was enabled for it. Raises Skip with the reason
    where the machine does not allow one."""
    root = cgroup2_root()
    if root is None:
        raise Skip("no cgroup v2 file system is mounted")
    own = None
    with open("/proc/self/cgroup") as f:
        for line in f:
            if line.startswith("0::"):
                own = line[3:].strip()
    if own is None:
        raise Skip("this process is in no cgroup v2")
    own = os.path.normpath(root + "/" + own)
    # A cgroup with processes cannot give its controllers to children,
    # except the root: the quota's cgroup goes beside this one, or under the
    # root.
    parent = own if own == os.path.normpath(root) else os.path.dirname(own)
    control = os.path.join(parent, "cgroup.subtree_control")
    enabled = False
    if "cpu" not in read_words(control):
        if "cpu" not in read_words(os.path.join(parent,
                                                "cgroup.controllers")):
            why = "the cpu controller is not available in %s" % parent
            if cpu_on_v1():
                why += " (it is bound to a cgroup v1 hierarchy)"
            raise Skip(why)
        try:
            write_file(control, "+cpu")
        except OSError as e:
            raise Skip("cannot enable the cpu controller in %s: %s"
                       % (control, e.strerror))
        enabled = True
    group = os.path.join(parent, "ovik-bench-quota-%d" % os.getpid())
    try:
        try:
            os.mkdir(group)
            write_file(os.path.join(group, "cpu.max"), QUOTA)
        except OSError as e:
            raise Skip("cannot make %s with cpu.max %s: %s"
                       % (group, QUOTA, e.strerror))
        yield group
    finally:
        if os.path.isdir(group):
            try:
                os.rmdir(group)
            except OSError as e:
                if e.errno == errno.EBUSY and os.path.exists(
                        os.path.join(group, "cgroup.kill")):
                    write_file(os.path.join(group, "cgroup.kill"), "1")
                    for _ in range(50):
                        if not read_words(os.path.join(group,
                                                       "cgroup.procs")):
                            break
                        time.sleep(0.1)
                    os.rmdir(group)
                else:
                    print("run: cannot remove %s: %s" % (group, e.strerror),
                          file=sys.stderr)
        if enabled:
            try:
                write_file(control, "-cpu")
            except OSError:
                pass


def slow_rows(cases, args, cmpdir, pin):
    """The short and long listings of a small flat fixture through slowfs,
    where every attribute request waits SLOW_DELAY_US, and the recursive
    ones of the tree of small directories."""
    fs = "slowfs %g ms, %d threads" % (SLOW_DELAY_US / 1000,
                                       args.slowfs_threads)
    rows = []

    def done(row):
        rows.append(row)
        print("run: %s %s %s %s done" % (row["case"], size_label(row), fs,
                                         row["mode"]),
              file=sys.stderr, flush=True)

    sh(["make", "-s", "-C", os.path.join(BENCH, "slowfs")])
    flat = [c for c in cases if c[0] in SLOW_CASES]
    if flat:
        source, manifest = fixture(ROOTS[0][1], "flat", args.slowfs_size)
        with slowfs_mount(source, "slowfs-mnt", args) as mnt:
            for case in flat:
                variants = ["idle"]
                if case[0] in SLOW_ONE_CPU_CASES:
                    variants += ["pinned", "quota"]
                for v in variants:
                    if v not in args.modes or (v == "pinned" and
                                               not args.pinned):
                        continue
                    if v != "quota":
                        done(run_case(case, mnt, manifest, args.slowfs_size,
                                      args, cmpdir, fs=fs,
                                      runs=min(args.runs, SLOW_RUNS),
                                      pin=pin if v == "pinned" else None))
                        continue
                    try:
                        with quota_cgroup() as group:
                            row = run_case(case, mnt, manifest,
                                           args.slowfs_size, args, cmpdir,
                                           fs=fs,
                                           runs=min(args.runs, SLOW_RUNS),
                                           cgroup=group)
                    except Skip as e:
                        row = {"case": case[0], "size": args.slowfs_size,
                               "kind": "flat", "fs": fs,
                               "mode": mode_label(cgroup=True),
                               "skipped": str(e)}
                        print("run: %s slowfs under cpu.max %s SKIPPED: %s"
                              % (case[0], QUOTA, e), file=sys.stderr,
                              flush=True)
                        rows.append(row)
                        continue
                    done(row)
    tree = [c for c in cases if c[0] in SLOW_TREE_CASES]
    named = args.cases.split(",") if args.cases else None
    depths = [c for c in DEPTH_CASES if named is None or c[0] in named]
    if tree or depths:
        source, manifest = fixture(ROOTS[0][1], "smalltree",
                                   args.slowfs_tree_dirs)
        with slowfs_mount(source, "slowfs-tree-mnt", args) as mnt:
            for case in tree:
                for v in ("idle", "pinned"):
                    if v not in args.modes or (v == "pinned" and
                                               not args.pinned):
                        continue
                    done(run_case(case, mnt, manifest, args.slowfs_tree_dirs,
                                  args, cmpdir, fs=fs,
                                  runs=min(args.runs, SLOW_TREE_RUNS),
                                  pin=pin if v == "pinned" else None,
                                  kind="smalltree"))
            # Read ahead there, the walk must still stop at the limit.
            env = environment({"LC_ALL": "C"})
            for name, opts, depth in depths:
                if not probe("tree"):
                    continue
                args.slow_depths.append(depth_row(
                    name, opts, depth, mnt, env, args, cmpdir, fs=fs,
                    entries="small tree, %d dirs" % args.slowfs_tree_dirs))
                print("run: %s %s done" % (name, fs), file=sys.stderr,
                      flush=True)
    return rows


def profile(case, root, size, args):
    """perf record -g of ovik on one case; prints the top symbols."""
    name, opts, extra_env, kind, _ = case
    path, _ = fixture(root, kind, size)
    env = environment(extra_env)
    with tempfile.TemporaryDirectory(dir="/dev/shm") as tmp:
        data = os.path.join(tmp, "perf.data")
        with open(os.devnull, "w") as null:
            sh(["perf", "record", "-q", "-g", "-e", args.profile_event,
                "-o", data, "--", OVIK] + opts + [path], env=env,
               stdout=null, stderr=subprocess.DEVNULL)
        report = subprocess.run(["perf", "report", "-i", data, "--stdio",
                                 "--no-children", "-g", "none",
                                 "--percent-limit", "1"],
                                capture_output=True, text=True).stdout
    print("## %s, %s entries, %s, %s\n" % (name, size, filesystem(path),
                                           args.profile_event))
    print("\n".join(l for l in report.splitlines()
                    if l.strip() and not l.startswith("#")))
    print()


def startup_fixture(root):
    """The empty and the ten-entry directory, the same every time: fixed
    names, sizes and ages (days before the fixture was made)."""
    base = os.path.join(root, "startup")
    done = base + ".manifest"
    paths = {d: os.path.join(base, d) for d in STARTUP_DIRS}
    if os.path.exists(done):
        return paths
    partial = base + ".partial"
    if os.path.exists(partial):
        sh(["rm", "-rf", partial])
    os.makedirs(os.path.join(partial, "empty"))
    os.makedirs(os.path.join(partial, "ten"))
    now = int(time.time())
    for name, size, days in STARTUP_FILES:
        f = os.path.join(partial, "ten", name)
        with open(f, "wb") as h:
            h.write(b"x" * size)
        t = now - days * 86400
        os.utime(f, (t, t))
    os.utime(os.path.join(partial, "ten"), (now, now))
    if os.path.exists(base):
        sh(["rm", "-rf", base])
    os.rename(partial, base)
    with open(done, "w") as f:
        f.write("entries=%d\n" % len(STARTUP_FILES))
    return paths


def pairspread(a, b, key):
    """The median and quartiles of a[i][key] / b[i][key] over the pairs."""
    values = [x[key] / max(y[key], 0.001) for x, y in zip(a, b)]
    if len(values) < 2:
        return values[0], values[0], values[0]
    return spread(values)


def spread(values):
    """The median, and the quartiles around it, of per-pair ratios."""
    q = statistics.quantiles(values, n=4)
    return statistics.median(values), q[0], q[2]


def startup_row(dirname, path, argname, opts, locname, locenv, output,
                cmpdir, pin):
    env = environment(locenv)
    row = {"dir": dirname, "args": argname, "locale": locname,
           "output": output, "bad_exit": []}
    oo, fo = os.path.join(cmpdir, "ovik.out"), os.path.join(cmpdir, "floor.out")
    ovik, floor = [OVIK] + opts + [path], [FLOOR] + opts + [path]
    o = measure(ovik, env, oo, cpu=pin)
    f = measure(floor, env, fo, cpu=pin)
    row["check"] = compare(oo, fo)
    if o["status"] != 0 or f["status"] != 0:
        row["check"] += " (exit %d/%d)" % (o["status"], f["status"])
    out = "|" if output == "pipe" else oo
    pairs = []
    for i in range(STARTUP_RUNS):
        order = [("ovik", ovik), ("floor", floor)]
        if i % 2:
            order.reverse()
        got = {}
        for who, cmd in order:
            t = measure(cmd, env, out if who == "ovik" else
                        ("|" if output == "pipe" else fo), cpu=pin)
            if t["status"] != 0:
                row["bad_exit"].append("%s exit %d" % (who, t["status"]))
            got[who] = t
        pairs.append(got)
    for f_ in (oo, fo):
        if os.path.exists(f_):
            os.unlink(f_)
    row["load"] = loadavg()
    for who in ("ovik", "floor"):
        row[who + "_ms"] = statistics.median(p[who]["wall"] for p in pairs)
        row[who + "_cpu"] = statistics.median(p[who]["cpu"] for p in pairs)
    row["ratio"] = spread([p["ovik"]["wall"] / p["floor"]["wall"]
                           for p in pairs])
    # CPU times come in microseconds; a run's is never zero in practice.
    row["cpu_ratio"] = spread([p["ovik"]["cpu"] / max(p["floor"]["cpu"],
                                                      0.001) for p in pairs])
    return row


def startup_rows(args, cmpdir, pin):
    rows = []
    paths = startup_fixture(args.data)
    for dirname in STARTUP_DIRS:
        for argname, opts in STARTUP_ARGS:
            for locname, locenv in STARTUP_LOCALES:
                for output in STARTUP_OUTPUTS:
                    rows.append(startup_row(dirname, paths[dirname], argname,
                                            opts, locname, locenv, output,
                                            cmpdir, pin))
                    print("run: start-up %s %s %s %s done"
                          % (dirname, argname, locname, output),
                          file=sys.stderr, flush=True)
    return rows


def startup_table(rows):
    out = ["| directory | case | locale | output | load | ovik ms | floor ms "
           "| wall ratio (quartiles) | cpu ms ovik / floor "
           "| cpu ratio (quartiles) | target | output | verdict |",
           "|---|---|---|---|---:|---:|---:|---|---|---|---:|---|---|"]
    for r in rows:
        parts = []
        for label, (median, _, _) in (("wall", r["ratio"]),
                                      ("cpu", r["cpu_ratio"])):
            parts.append(label + (" met" if median <= STARTUP_TARGET
                                  else " **missed**"))
        if r["bad_exit"]:
            parts.append("**%s**" % ", ".join(sorted(set(r["bad_exit"]))))
        out.append("| %s | %s | %s | %s | %s | %.2f | %.2f "
                   "| %.2f (%.2f–%.2f) | %.2f / %.2f | %.2f (%.2f–%.2f) "
                   "| ≤ %.2f | %s | %s |"
                   % ((r["dir"], r["args"], r["locale"], r["output"],
                       r["load"], r["ovik_ms"], r["floor_ms"])
                      + r["ratio"] + (r["ovik_cpu"], r["floor_cpu"])
                      + r["cpu_ratio"]
                      + (STARTUP_TARGET, r["check"], ", ".join(parts))))
    return "\n".join(out)


def verdict(row):
    parts = []
    if row["target"] is not None:
        parts.append("wall " + ("met" if row["ratio"] <= row["target"]
                                else "**missed**"))
    for label, ok in row["extra"]:
        parts.append(label + (" met" if ok else " **missed**"))
    if row["bad_exit"]:
        parts.append("**%s**" % ", ".join(sorted(set(row["bad_exit"]))))
    return ", ".join(parts) or "—"


def withq(row, key, qkey):
    """A ratio and, where it was taken pair by pair, its quartiles."""
    if qkey not in row:
        return "%.2f" % row[key]
    return "%.2f (%.2f–%.2f)" % (row[key], row[qkey][0], row[qkey][1])


def size_label(row):
    n = row["size"]
    if row["kind"] == "smalltree":
        return "small tree, %d dirs" % n
    text = "1M" if n == 1000000 else "%dk" % (n // 1000)
    return ("tree %s" % text) if row["kind"] == "tree" else text


def table(rows, args):
    out = []
    out.append("| case | entries | fs | run | load | ovik ms | floor ms "
               "| ratio | target | cpu ms ovik / floor | cpu ratio "
               "| peak MiB ovik / floor | bytes/entry ovik / floor "
               "| mem ratio "
               "| calls/entry ovik: stat/list/link · all "
               "| calls/entry floor | output | verdict |")
    out.append("|---|---|---|---|---:|---:|---:|---:|---:|---|---:|---|---|"
               "---:|---|---|---|---|")
    for r in rows:
        if r.get("missing") or r.get("skipped"):
            why = "skipped: %s" % r["skipped"] if r.get("skipped") \
                else "not built"
            out.append("| %s | %s | %s | %s | | %s |%s"
                       % (r["case"], size_label(r), r["fs"], r["mode"], why,
                          " |" * 12))
            continue
        target = "≤ %.2f" % r["target"] if r["target"] is not None else "—"
        target = r.get("shown_target", target)
        counted = args.counts and "ovik_calls" in r
        oc = fmt_calls(r["ovik_calls"]) if counted else "—"
        fc = fmt_calls(r["floor_calls"]) if counted else "—"
        out.append("| %s | %s | %s | %s | %s | %.1f | %.1f | %s | %s "
                   "| %.1f / %.1f | %s | %.1f / %.1f | %.0f / %.0f "
                   "| %.2f | %s | %s | %s | %s |"
                   % (r["case"], size_label(r), r["fs"], r["mode"],
                      r["load"], r["ovik_ms"], r["floor_ms"],
                      withq(r, "ratio", "ratio_q"),
                      target, r["ovik_cpu"], r["floor_cpu"],
                      withq(r, "cpu_ratio", "cpu_q"),
                      r["ovik_mib"], r["floor_mib"], r["per_entry"][0],
                      r["per_entry"][1], r["mem_ratio"], oc, fc, r["check"],
                      verdict(r)))
    return "\n".join(out)


def machine(args):
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    return ("%s, %d cores (%d usable by the runner), kernel %s, load %s, "
            "ovik at %s" % (
                datetime.datetime.now(datetime.timezone.utc).strftime(
                    "%Y-%m-%d %H:%M UTC"), os.cpu_count(),
                len(usable_cpus()), os.uname().release, load,
                args.measured))


def main():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawTextHelpFormatter)
    p.add_argument("--quick", action="store_true",
                   help="10,000 and 100,000 entries, 3 runs")
    p.add_argument("--runs", type=int, help="timed runs of each program")
    p.add_argument("--cases", help="comma-separated case names to run: "
                   "those of the main table (\"-1 C\", ..., \"-lR\", "
                   "\"--tree\", \"--tree -l\"), of the features, \"%s\", "
                   "\"%s\" and \"%s\""
                   % (FIRST_CASE, TREE_FIRST_CASE, DEPTH_CASES[0][0]))
    p.add_argument("--sizes", help="comma-separated flat sizes")
    p.add_argument("--fs", help="disk or tmpfs (default both)")
    p.add_argument("--no-counts", dest="counts", action="store_false",
                   help="skip the system-call counts")
    p.add_argument("--counter", choices=("perf", "strace"), default="perf",
                   help="count system calls in the kernel with perf stat "
                   "(default), or from an strace of the whole run; perf "
                   "falls back to strace where it cannot count")
    p.add_argument("--no-build", dest="build", action="store_false",
                   help="use the programs as they are built")
    p.add_argument("--worktree", action="store_true",
                   help="build ovik from the work tree, not the last commit")
    p.add_argument("--profile", action="store_true",
                   help="perf record -g of ovik on the chosen cases instead "
                   "of timing")
    p.add_argument("--slowfs", action="store_true",
                   help="also run -1, -l and colour -C (-l pinned and under "
                   "a cpu.max quota too) through slowfs (FUSE, 1 ms per "
                   "attribute request), and -1R and -lR (and the "
                   "directories --depth=1 -R reads) on a tree of small "
                   "directories there")
    p.add_argument("--slowfs-only", action="store_true",
                   help="only the slowfs rows (with --cases, only theirs)")
    p.add_argument("--modes", default="idle,pinned,loaded,quota",
                   help="comma-separated kinds of run to keep: idle, "
                   "pinned, loaded (spinning processes), quota (cpu.max); "
                   "default all")
    p.add_argument("--slowfs-threads", type=int, default=SLOW_THREADS,
                   help="requests slowfs serves at once (default %d)"
                   % SLOW_THREADS)
    p.add_argument("--slowfs-size", type=int, default=SLOW_SIZE,
                   help="entries of the slowfs fixture (default %d)"
                   % SLOW_SIZE)
    p.add_argument("--slowfs-tree-dirs", type=int, default=SLOW_TREE_DIRS,
                   help="directories of the slowfs small tree (default %d)"
                   % SLOW_TREE_DIRS)
    p.add_argument("--profile-event", default="cycles",
                   help="the event to profile: cycles (default), or "
                   "page-faults for where memory is first touched")
    p.add_argument("--no-features", dest="features", action="store_false",
                   help="leave out the rows of ovik's own options against "
                   "the listings they extend")
    p.add_argument("--first-byte", action="store_true",
                   help="only the rows of the time to the first byte and "
                   "peak memory: -f (case \"%s\") and --tree (case "
                   "\"%s\"); with --cases, those named there"
                   % (FIRST_CASE, TREE_FIRST_CASE))
    p.add_argument("--readme", action="store_true",
                   help="also put the table into README.md")
    p.add_argument("--output", default=os.path.join(BENCH, "results",
                                                    "latest.md"))
    p.add_argument("--no-pinned", dest="pinned", action="store_false",
                   help="leave out the rows pinned to one CPU")
    p.add_argument("--pin-cpu", type=int,
                   help="the CPU of the pinned rows (default the last one "
                   "the runner may use)")
    p.add_argument("--no-loaded", dest="loaded", action="store_false",
                   help="leave out the rows run beside a spinning process "
                   "on every CPU")
    p.add_argument("--startup-only", action="store_true",
                   help="only the start-up rows: an empty and a ten-entry "
                   "directory, -1 and -l, C and UTF-8, to a pipe and to a "
                   "file, %d pairs each, pinned to the pinned rows' CPU"
                   % STARTUP_RUNS)
    p.add_argument("--no-startup", dest="startup", action="store_false",
                   help="leave out the start-up rows")
    p.add_argument("--data", default=DATA,
                   help="directory of the disk fixtures, the locale and the "
                   "exported commits (default $OVIK_BENCH_DATA, else "
                   "build-bench/data)")
    p.add_argument("--tmpfs", default=TMPFS,
                   help="directory on tmpfs for the tmpfs fixtures (default "
                   "$OVIK_BENCH_TMPFS, else /dev/shm/ovik-bench)")
    # Case names begin with a dash, which argparse takes for an option:
    # "--cases -l,-1R" is read as "--cases=-l,-1R".
    argv = sys.argv[1:]
    for i in range(len(argv) - 1):
        if argv[i] == "--cases":
            argv[i:i + 2] = ["--cases=" + argv[i + 1]]
            break
    args = p.parse_args(argv)
    if args.slowfs_only:
        args.slowfs = True
    args.modes = args.modes.split(",")
    # Killed, the runner still unmounts slowfs and removes its cgroup.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    set_roots(os.path.abspath(args.data), os.path.abspath(args.tmpfs))
    if args.runs is None:
        # Eleven pairs put a difference of 5% outside the noise of a
        # shared machine.
        args.runs = 3 if args.quick else 11
    sizes = [10000, 100000] if args.quick else [10000, 100000, 1000000]
    if args.sizes:
        sizes = [int(s) for s in args.sizes.split(",")]
    cases = CASES
    if args.cases:
        wanted = args.cases.split(",")
        cases = [c for c in CASES if c[0] in wanted]
    roots = [r for r in ROOTS if args.fs in (None, r[0])]
    if args.startup_only:
        cases = []
        args.features = args.slowfs = False

    args.measured = "the build as it is"
    if args.build:
        build(args)
    ensure_locale()
    if args.profile:
        for case in cases:
            for size in ([TREE_SIZE] if case[3] == "tree" else sizes):
                for _, root in roots:
                    profile(case, root, size, args)
        return
    starts = []
    if (args.startup or args.startup_only) and not args.slowfs_only:
        with tempfile.TemporaryDirectory(dir="/dev/shm") as startdir:
            starts = startup_rows(args, startdir, args.pin_cpu
                                  if args.pin_cpu is not None
                                  else usable_cpus()[-1])
    header = machine(args)
    rows = []
    pin = args.pin_cpu if args.pin_cpu is not None else usable_cpus()[-1]
    with tempfile.TemporaryDirectory(dir="/dev/shm") as cmpdir:
        for case in ([] if args.slowfs_only or args.first_byte else cases):
            case_sizes = [TREE_SIZE] if case[3] == "tree" else sizes
            for size in case_sizes:
                for _, root in roots:
                    path, manifest = fixture(root, case[3], size)
                    variants = [{}] if "idle" in args.modes else []
                    # One CPU, and no idle CPU: at 100,000 entries and
                    # on the tree.
                    if args.pinned and "pinned" in args.modes and \
                            (size == 100000 or case[3] == "tree"):
                        variants.append({"pin": pin})
                    if args.loaded and "loaded" in args.modes and \
                            case[0] in LOADED_CASES and size == 100000:
                        variants.append({"load": len(usable_cpus())})
                    for v in variants:
                        row = run_case(case, path, manifest, size, args,
                                       cmpdir, **v)
                        rows.append(row)
                        print("run: %s %s %s %s done"
                              % (case[0], size_label(row), row["fs"],
                                 row["mode"]), file=sys.stderr, flush=True)
        # The depth rows of the slowfs small tree, made with its mount.
        args.slow_depths = []
        if args.slowfs and not args.first_byte:
            rows += slow_rows(cases, args, cmpdir, pin)
        first = []
        named = args.cases.split(",") if args.cases else None
        wanted = [c[0] for c in FIRST_CASES
                  if named is None or c[0] in named]
        if args.first_byte and not wanted:
            wanted = [c[0] for c in FIRST_CASES]
        if args.first_byte or (not args.slowfs_only and
                               not args.startup_only):
            first = first_rows(roots, args, cmpdir, wanted)
        depths = []
        if not (args.slowfs_only or args.startup_only or args.first_byte):
            depths = depth_rows(roots, args, cmpdir,
                                [c[0] for c in DEPTH_CASES
                                 if named is None or c[0] in named])
        depths += args.slow_depths
    features = []
    if args.features and not args.slowfs_only and not args.first_byte:
        for case in FEATURE_CASES:
            if args.cases and case[0] not in args.cases.split(","):
                continue
            for _, root in roots:
                path, manifest = fixture(root, "flat", FEATURE_SIZE)
                for p in ([None, pin] if args.pinned else [None]):
                    features.append(feature_row(case, path, manifest, args,
                                                pin=p))
                    print("run: %s %s done" % (case[0], features[-1]["fs"]),
                          file=sys.stderr, flush=True)
    if args.first_byte:
        text = ("Measured %s; %d timed runs of each program (%d below "
                "50,000 entries), alternating; times are medians, ratios the median (and quartiles) of the pairs' ratios; output to a pipe "
                "read by bin/measure.\n\n%s\n"
                % (header, args.runs, args.runs * 3, first_table(first)))
        print(text)
        return
    slow = ""
    if args.slowfs:
        slow = ", on slowfs %d (the small tree %d)" % (
            min(args.runs, SLOW_RUNS), min(args.runs, SLOW_TREE_RUNS))
    if rows:
        text = ("Measured %s; %d timed runs of each program (%d below 50,000 "
                "entries%s), alternating; times are medians, ratios the median (and quartiles) of the pairs' ratios.\n\n%s\n"
                % (header, args.runs, args.runs * 3, slow, table(rows, args)))
    else:
        text = "Measured %s.\n" % header
    if starts:
        text += ("\nStart-up, pinned to cpu %d, %d pairs each (alternating; "
                 "the ratio taken pair by pair, its median and quartiles):"
                 "\n\n%s\n" % (pin, STARTUP_RUNS, startup_table(starts)))
    if features:
        text += ("\novik's own options against the listings they extend, "
                 "%d timed runs of each, alternating; ratios the median (and quartiles) of the pairs':\n\n%s\n"
                 % (args.runs * 2, feature_table(features)))
    if first:
        text += ("\n-f written as the directory is read, and --tree as the "
                 "walk returns its entries: the time to the first byte on a "
                 "pipe (target ≤ %.0f ms; the floor's for information) and "
                 "peak memory (for -f independent of the directory's "
                 "size):\n\n%s\n" % (FIRST_TARGET_MS, first_table(first)))
    if depths:
        text += ("\nThe directories a walk limited by --depth opens and "
                 "reads, against those its listing shows (one run each; "
                 "calls counted by perf stat, directories named by the "
                 "kernel's openat and getdents64 tracepoints, levels from "
                 "the operand's 0; on slowfs, directories are read "
                 "ahead):\n\n%s\n"
                 % depth_table(depths))
    print(text)
    os.makedirs(os.path.dirname(args.output), exist_ok=True)
    with open(args.output, "w") as f:
        f.write(text)
    if args.readme:
        readme = os.path.join(BENCH, "README.md")
        with open(readme) as f:
            old = f.read()
        start, end = "<!-- table -->\n", "<!-- end of table -->"
        head, _, rest = old.partition(start)
        _, _, tail = rest.partition(end)
        with open(readme, "w") as f:
            f.write(head + start + text + end + tail)


if __name__ == "__main__":
    main()
