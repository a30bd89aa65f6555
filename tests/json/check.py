#!/usr/bin/env python3
"""The JSON Lines listing as a program reads it: every line parses with
Python's json module, every name, path and link target decodes back to its
exact bytes (names with every byte from 1 to 255 among them), and every
figure equals what os.lstat (os.stat when links are followed) reports.

Usage: check.py OVIK
"""
import errno
import json
import os
import stat
import subprocess
import sys
import tempfile

OVIK = sys.argv[1]
failures = []


def fail(message):
    failures.append(message)


def run(args, cwd=None):
    env = {"LC_ALL": "C.UTF-8", "TZ": "UTC", "PATH": "/usr/bin:/bin"}
    done = subprocess.run([OVIK] + args, cwd=cwd, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return done.returncode, done.stdout, done.stderr


def parse(out, what):
    """The objects of a listing; the bytes must be strict UTF-8 with no
    control byte but the line ends."""
    try:
        text = out.decode("utf-8")
    except UnicodeDecodeError as e:
        fail(f"{what}: output is not UTF-8: {e}")
        return []
    if any(ord(c) < 0x20 and c != "\n" for c in text):
        fail(f"{what}: a control character reached the output")
    if text and not text.endswith("\n"):
        fail(f"{what}: the last line has no end")
    objects = []
    for n, line in enumerate(text.splitlines(), 1):
        try:
            objects.append(json.loads(line))
        except ValueError as e:
            fail(f"{what}: line {n} does not parse: {e}: {line!r}")
    return objects


def exact(obj, key):
    """The bytes a text member stands for."""
    if key + "_hex" in obj:
        raw = bytes.fromhex(obj[key + "_hex"])
        # The text member is the readable form, one U+FFFD per bad byte.
        if obj[key] != raw.decode("utf-8", "replace"):
            fail(f"{key}: text {obj[key]!r} is not the readable form of {raw!r}")
        return raw
    return obj[key].encode("utf-8")


TYPES = {
    stat.S_IFREG: "file", stat.S_IFDIR: "directory", stat.S_IFLNK: "symlink",
    stat.S_IFIFO: "fifo", stat.S_IFSOCK: "socket", stat.S_IFCHR: "char-device",
    stat.S_IFBLK: "block-device",
}


def compare(obj, path, follow, what):
    st = os.stat(path) if follow else os.lstat(path)
    want = {
        "type": TYPES.get(stat.S_IFMT(st.st_mode), "unknown"),
        "mode": st.st_mode, "mode_string": stat.filemode(st.st_mode),
        "inode": st.st_ino, "device": st.st_dev, "links": st.st_nlink,
        "uid": st.st_uid, "gid": st.st_gid, "size": st.st_size,
        "blocks": st.st_blocks, "atime": st.st_atime_ns,
        "mtime": st.st_mtime_ns, "ctime": st.st_ctime_ns,
    }
    if stat.S_ISCHR(st.st_mode) or stat.S_ISBLK(st.st_mode):
        want["rdev"] = st.st_rdev
    elif "rdev" in obj:
        fail(f"{what}: {path!r}: rdev on a file that is no device")
    for key, value in want.items():
        if obj.get(key) != value:
            fail(f"{what}: {path!r}: {key} is {obj.get(key)!r}, lstat says {value!r}")
    if stat.S_ISLNK(st.st_mode):
        if exact(obj, "target") != os.readlink(path):
            fail(f"{what}: {path!r}: target {obj.get('target')!r}")
    elif "target" in obj:
        fail(f"{what}: {path!r}: a target on a file that is no link")


def hostile_names():
    names = set()
    for b in range(1, 256):
        if b == ord("/"):
            continue
        names.add(b"b" + bytes([b]) + b"e")
        if b != ord("."):
            names.add(bytes([b]))
    # Sequences that look like UTF-8 and are not, and some that are.
    names.update([b"\xc3\xa9t\xc3\xa9", b"cut\xc3", b"\xed\xa0\x80surrogate",
                  b"\xf4\x90\x80\x80big", b"\xc0\xafoverlong", b"\xe2\x80\xa8sep",
                  b"\xc2\x9b31mcsi", b"\xf0\x9f\x98\x80", b"\xf0\x9f\x98cut", b"\xe2\x82\xe2\x82\xac", b"\x1b]8;;x\x07osc"])
    return names


# What a file system answers to a name, a link or a file it cannot make:
# EILSEQ and EINVAL (vfat), ENOENT (exfat-fuse), EPERM, ENOSYS, EOPNOTSUPP.
REFUSED = (errno.EILSEQ, errno.EINVAL, errno.ENOENT, errno.EPERM, errno.ENOSYS,
           errno.EOPNOTSUPP)


def sparse(path):
    with open(path, "wb") as f:
        f.truncate(1 << 30)


def main():
    top = tempfile.mkdtemp(prefix="ovik-json.")
    root = os.path.join(top, "tree").encode()
    os.mkdir(root)
    # vfat and exFAT refuse many of the names, and links, FIFOs and
    # sparse files: what the file system cannot make is left out, and said.
    cannot = []
    refused = 0
    # exfat-fuse refuses some bytes that are not UTF-8 and takes others
    # (an overlong sequence), after which the directory cannot be read:
    # where the file system wants UTF-8, only valid UTF-8 is offered.
    utf8only = False
    try:
        open(os.path.join(root, b"probe\xff"), "wb").close()
        os.unlink(os.path.join(root, b"probe\xff"))
    except OSError as e:
        if e.errno not in REFUSED:
            raise
        utf8only = True
    for name in hostile_names():
        if utf8only:
            try:
                name.decode("utf-8")
            except UnicodeDecodeError:
                refused += 1
                continue
        try:
            with open(os.path.join(root, name), "wb") as f:
                f.write(b"x" * (len(name) % 7))
        except OSError as e:
            if e.errno not in REFUSED:
                raise
            refused += 1
    if refused:
        cannot.append(f"{refused} of the names")
    sub = os.path.join(root, b"sub\xffdir")
    try:
        os.mkdir(sub)
    except OSError as e:
        if e.errno not in REFUSED:
            raise
        sub = os.path.join(root, b"subdir")
        os.mkdir(sub)
    open(os.path.join(sub, b"inner"), "wb").close()
    special = (
        ("symbolic links", lambda: (
            os.symlink(b"target\xfe\x1b[0m", os.path.join(root, b"link-bad")),
            os.symlink(os.path.basename(sub), os.path.join(root, b"link-dir")),
            os.symlink(b"missing", os.path.join(root, b"link-dangling")))),
        ("FIFOs", lambda: os.mkfifo(os.path.join(root, b"fifo"))),
        ("hard links", lambda: os.link(os.path.join(root, b"bAe"),
                                       os.path.join(root, b"hard"))),
        ("sparse files", lambda: sparse(os.path.join(root, b"sparse"))),
    )
    for what, make in special:
        try:
            make()
        except OSError as e:
            if e.errno not in REFUSED + (errno.EIO, errno.ENOSPC, errno.EFBIG):
                raise
            cannot.append(what)
    # Some make a failed special file a plain one: keep what is there.
    if os.path.lexists(os.path.join(root, b"sparse")):
        open(os.path.join(root, b"sparse"), "ab").close()
    else:
        open(os.path.join(root, b"sparse"), "wb").close()
    chr_made = False
    if os.geteuid() == 0:
        # The largest major and minor numbers; XFS keeps fewer bits and
        # refuses them, and then a smaller number still shows the field.
        for major, minor in ((4095, 1048575), (4095, 262143)):
            try:
                os.mknod(os.path.join(root, b"chr"), 0o600 | stat.S_IFCHR,
                         os.makedev(major, minor))
                chr_made = True
                break
            except OSError as e:
                if e.errno not in REFUSED + (errno.EIO,):
                    raise
                # exfat-fuse leaves a plain file where mknod failed.
                if os.path.lexists(os.path.join(root, b"chr")):
                    os.unlink(os.path.join(root, b"chr"))
                print("check.py: device %d,%d refused here" % (major, minor),
                      file=sys.stderr)
    # Times before the epoch and past 2^63 nanoseconds, where the file
    # system keeps them.
    os.utime(os.path.join(root, b"bAe"), ns=(-1500000000 * 10**9 + 123, 1))
    try:
        os.utime(os.path.join(root, b"sparse"), ns=(10**19 + 7, 32503680000 * 10**9 + 999999999))
    except OSError:
        pass
    xattrs = True
    try:
        os.setxattr(os.path.join(root, b"fifo"), b"user.\xffbad", b"1234", follow_symlinks=False)
    except OSError:
        pass
    try:
        os.setxattr(os.path.join(root, b"sparse"), b"user.ok", b"12345")
    except OSError:
        xattrs = False

    # Reading a link's target for the first time may update its access
    # time; once read, the listing and lstat see the same.
    for link in (b"link-bad", b"link-dir", b"link-dangling"):
        if os.path.islink(os.path.join(root, link)):
            os.readlink(os.path.join(root, link))

    # The names as the file system keeps them: vfat and exFAT fold case
    # and drop trailing dots.
    expected = set(os.listdir(root))
    if cannot:
        print("note: this file system cannot make " + ", ".join(cannot) +
              "; those cases were left out")

    for args, follow in ((["--json", "-a"], False), (["--json", "-a", "-L"], True),
                         (["--json", "-a", "-@", "-e"], False)):
        what = " ".join(args)
        status, out, err = run(args + [root.decode("utf-8", "surrogateescape")])
        if status != 0 or err:
            fail(f"{what}: exit {status}, stderr {err!r}")
        objects = parse(out, what)
        if not objects or objects[0].get("directory") != root.decode():
            fail(f"{what}: the first object is not the directory's header")
        seen = set()
        for obj in objects[1:]:
            name = exact(obj, "name")
            seen.add(name)
            want_path = root + b"/" + name
            if exact(obj, "path") != want_path:
                fail(f"{what}: path {obj.get('path')!r} for {name!r}")
            if name in (b".", b".."):
                continue
            compare(obj, want_path, follow and name != b"link-dangling", what)
            if "-@" in args:
                st_path = want_path
                follows = follow and name != b"link-dangling"
                try:
                    listed = os.listxattr(st_path, follow_symlinks=follows)
                except OSError:
                    listed = []
                got = [(exact(x, "name"), x.get("size")) for x in obj.get("xattrs", [])]
                want = [(os.fsencode(a), len(os.getxattr(st_path, a, follow_symlinks=follows)))
                        for a in listed]
                if sorted(got) != sorted(want):
                    fail(f"{what}: {name!r}: xattrs {got!r}, the file has {want!r}")
        # Following links leaves out those whose target is missing.
        want_names = expected - ({b"link-bad", b"link-dangling"} if follow else set())
        if seen != want_names | {b".", b".."}:
            fail(f"{what}: names differ: missing {sorted(want_names - seen)[:5]!r}, "
                 f"extra {sorted(seen - want_names - {b'.', b'..'})[:5]!r}")

    # A directory's header before its entries, with -R.
    status, out, err = run(["--json", "-R", sub.decode("utf-8", "surrogateescape")])
    objects = parse(out, "--json -R")
    if len(objects) != 2 or "directory" not in objects[0]:
        fail(f"--json -R: {objects!r}")
    elif exact(objects[0], "directory") != sub or exact(objects[1], "path") != sub + b"/inner":
        fail(f"--json -R: {objects!r}")
    if not xattrs:
        print("note: no user attributes on this file system; their sizes were not compared")

    subprocess.run(["rm", "-rf", top])
    for f in failures[:40]:
        print(f)
    if failures:
        print(f"{len(failures)} failures")
        return 1
    return 0


sys.exit(main())
