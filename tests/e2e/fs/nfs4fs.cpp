// nfs4fs: a read-only pass-through file system (libfuse3) that adds the
// attribute system.nfs4_acl to chosen entries, as an NFSv4 client shows a
// server's ACLs, so that a machine without NFS can test them.
//
//	nfs4fs SOURCE VALUES MOUNTPOINT [fuse options]
//
// The value for the entry at relative path P is the file VALUES/Q, where Q
// is P with every '/' replaced by '%'; an entry without such a file has no
// NFSv4 ACL. Everything else, the entries' other attributes included, is
// the source's.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{

const char ACLNAME[] = "system.nfs4_acl";
int sourcefd = -1, valuesfd = -1;

// FUSE paths begin with "/": relative to the source instead.
const char *
rel(const char *path)
{
	while (*path == '/')
		path++;
	return *path != '\0' ? path : ".";
}

std::string
procpath(const char *path)
{
	return "/proc/self/fd/" + std::to_string(sourcefd) + "/" + rel(path);
}

// The entry's value; false when it has none.
bool
aclvalue(const char *path, std::string *value)
{
	std::string key = rel(path);
	if (key == ".")
		return false;
	for (char &c : key)
		if (c == '/')
			c = '%';
	int fd = openat(valuesfd, key.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	char buf[4096];
	ssize_t n;
	value->clear();
	while ((n = read(fd, buf, sizeof(buf))) > 0)
		value->append(buf, size_t(n));
	close(fd);
	return n == 0;
}

// Answers an attribute request with bytes: their size when size is 0.
int
answer(const std::string &bytes, char *out, size_t size)
{
	if (size == 0)
		return int(bytes.size());
	if (size < bytes.size())
		return -ERANGE;
	memcpy(out, bytes.data(), bytes.size());
	return int(bytes.size());
}

void *
fsinit(struct fuse_conn_info *, struct fuse_config *cfg)
{
	cfg->use_ino = 1;
	cfg->entry_timeout = 0;
	cfg->attr_timeout = 0;
	cfg->negative_timeout = 0;
	return nullptr;
}

int
fsgetattr(const char *path, struct stat *st, struct fuse_file_info *)
{
	return fstatat(sourcefd, rel(path), st, AT_SYMLINK_NOFOLLOW) == 0
		   ? 0
		   : -errno;
}

int
fsreadlink(const char *path, char *buf, size_t size)
{
	ssize_t n = readlinkat(sourcefd, rel(path), buf, size - 1);

	if (n < 0)
		return -errno;
	buf[n] = '\0';
	return 0;
}

int
fsopendir(const char *path, struct fuse_file_info *fi)
{
	int fd = openat(sourcefd, rel(path), O_RDONLY | O_DIRECTORY);
	if (fd < 0)
		return -errno;
	DIR *d = fdopendir(fd);
	if (d == nullptr) {
		int error = errno;
		close(fd);
		return -error;
	}
	fi->fh = uint64_t(uintptr_t(d));
	return 0;
}

int
fsreaddir(const char *, void *buf, fuse_fill_dir_t fill, off_t,
	  struct fuse_file_info *fi, enum fuse_readdir_flags)
{
	DIR *d = reinterpret_cast<DIR *>(uintptr_t(fi->fh));
	struct dirent *e;

	rewinddir(d);
	while ((e = readdir(d)) != nullptr) {
		struct stat st {
		};
		st.st_ino = e->d_ino;
		st.st_mode = mode_t(DTTOIF(e->d_type));
		if (fill(buf, e->d_name, &st, 0, fuse_fill_dir_flags(0)) != 0)
			break;
	}
	return 0;
}

int
fsreleasedir(const char *, struct fuse_file_info *fi)
{
	closedir(reinterpret_cast<DIR *>(uintptr_t(fi->fh)));
	return 0;
}

int
fsgetxattr(const char *path, const char *name, char *value, size_t size)
{
	if (strcmp(name, ACLNAME) == 0) {
		std::string v;
		return aclvalue(path, &v) ? answer(v, value, size) : -ENODATA;
	}
	ssize_t n = lgetxattr(procpath(path).c_str(), name, value, size);
	return n < 0 ? -errno : int(n);
}

int
fslistxattr(const char *path, char *list, size_t size)
{
	static thread_local char names[65536];
	ssize_t n = llistxattr(procpath(path).c_str(), names, sizeof(names));
	// A source without attributes of its own (vfat, exFAT) still has
	// the ACLs served here.
	if (n < 0 && errno == EOPNOTSUPP)
		n = 0;
	if (n < 0)
		return -errno;
	std::string all(names, size_t(n)), v;
	if (aclvalue(path, &v))
		all.append(ACLNAME, sizeof(ACLNAME));
	return answer(all, list, size);
}

} // namespace

int
main(int argc, char **argv)
{
	if (argc < 4) {
		fprintf(stderr, "usage: nfs4fs SOURCE VALUES MOUNTPOINT "
				"[fuse options]\n");
		return 2;
	}
	sourcefd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	valuesfd = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (sourcefd < 0 || valuesfd < 0) {
		perror(sourcefd < 0 ? argv[1] : argv[2]);
		return 1;
	}
	struct fuse_operations ops {
	};
	ops.init = fsinit;
	ops.getattr = fsgetattr;
	ops.readlink = fsreadlink;
	ops.opendir = fsopendir;
	ops.readdir = fsreaddir;
	ops.releasedir = fsreleasedir;
	ops.getxattr = fsgetxattr;
	ops.listxattr = fslistxattr;

	// The program's name, then the mount point and libfuse's options.
	struct fuse_args args = FUSE_ARGS_INIT(0, nullptr);
	fuse_opt_add_arg(&args, argv[0]);
	for (int i = 3; i < argc; i++)
		fuse_opt_add_arg(&args, argv[i]);
	fuse_opt_add_arg(&args, "-oro,fsname=nfs4fs");
	int status = fuse_main(args.argc, args.argv, &ops, nullptr);
	fuse_opt_free_args(&args);
	return status;
}
