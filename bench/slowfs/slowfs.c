/*
 * slowfs: a read-only pass-through file system (libfuse3) that delays every
 * attribute request (getattr, and so every lookup, getxattr, listxattr) by
 * a fixed time, standing in for a file system whose status queries travel
 * over a network. Nothing is cached by the kernel, so every run pays again.
 *
 *	slowfs SOURCE MOUNTPOINT [-o delay_us=1000] [-o nfs4_acl] [-f]
 *	       [-o max_threads=N]
 *
 * With nfs4_acl every entry below the mount point also lists the attribute
 * system.nfs4_acl, with the same three-entry ACL (OWNER@, GROUP@,
 * EVERYONE@), as an NFSv4 client shows every file of a server with ACLs.
 *
 * Requests run on libfuse's worker threads, so queries sent in parallel
 * (several threads, or io_uring) overlap their delays.
 */
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

struct slowopts {
	char *source;
	unsigned delay_us;
	int nfs4_acl;
};

static struct slowopts opts = {NULL, 1000, 0};
static int sourcefd = -1;

#define OPT(t, p)                                                              \
	{                                                                      \
		t, offsetof(struct slowopts, p), 1                             \
	}
static const struct fuse_opt optspec[] = {
    OPT("delay_us=%u", delay_us),
    OPT("nfs4_acl", nfs4_acl),
    FUSE_OPT_END,
};

static void
delay(void)
{
	struct timespec ts;

	ts.tv_sec = opts.delay_us / 1000000;
	ts.tv_nsec = (long)(opts.delay_us % 1000000) * 1000;
	while (nanosleep(&ts, &ts) != 0 && errno == EINTR)
		;
}

/* FUSE paths begin with "/": relative to the source directory instead. */
static const char *
rel(const char *path)
{
	while (*path == '/')
		path++;
	return *path != '\0' ? path : ".";
}

/* /proc/self/fd names the source entry for the calls without an *at form. */
static void
procpath(char *buf, size_t size, const char *path)
{
	snprintf(buf, size, "/proc/self/fd/%d/%s", sourcefd, rel(path));
}

static void *
slow_init(struct fuse_conn_info *conn, struct fuse_config *cfg)
{
	(void)conn;
	cfg->use_ino = 1;
	cfg->entry_timeout = 0;
	cfg->attr_timeout = 0;
	cfg->negative_timeout = 0;
	return NULL;
}

static int
slow_getattr(const char *path, struct stat *st, struct fuse_file_info *fi)
{
	(void)fi;
	delay();
	if (fstatat(sourcefd, rel(path), st, AT_SYMLINK_NOFOLLOW) != 0)
		return -errno;
	return 0;
}

static int
slow_readlink(const char *path, char *buf, size_t size)
{
	ssize_t n = readlinkat(sourcefd, rel(path), buf, size - 1);

	if (n < 0)
		return -errno;
	buf[n] = '\0';
	return 0;
}

static int
slow_opendir(const char *path, struct fuse_file_info *fi)
{
	int fd = openat(sourcefd, rel(path), O_RDONLY | O_DIRECTORY);
	DIR *d;

	if (fd < 0)
		return -errno;
	d = fdopendir(fd);
	if (d == NULL) {
		int error = errno;

		close(fd);
		return -error;
	}
	fi->fh = (uint64_t)(uintptr_t)d;
	return 0;
}

/* Names and types only: a type costs nothing, attributes cost the delay. */
static int
slow_readdir(const char *path, void *buf, fuse_fill_dir_t fill, off_t off,
	     struct fuse_file_info *fi, enum fuse_readdir_flags flags)
{
	DIR *d = (DIR *)(uintptr_t)fi->fh;
	struct dirent *e;

	(void)path;
	(void)off;
	(void)flags;
	rewinddir(d);
	while ((e = readdir(d)) != NULL) {
		struct stat st;

		memset(&st, 0, sizeof(st));
		st.st_ino = e->d_ino;
		st.st_mode = (mode_t)DTTOIF(e->d_type);
		if (fill(buf, e->d_name, &st, 0, 0) != 0)
			break;
	}
	return 0;
}

static int
slow_releasedir(const char *path, struct fuse_file_info *fi)
{
	(void)path;
	closedir((DIR *)(uintptr_t)fi->fh);
	return 0;
}

static int
slow_open(const char *path, struct fuse_file_info *fi)
{
	int fd;

	if ((fi->flags & O_ACCMODE) != O_RDONLY)
		return -EROFS;
	fd = openat(sourcefd, rel(path), O_RDONLY);
	if (fd < 0)
		return -errno;
	fi->fh = (uint64_t)fd;
	return 0;
}

static int
slow_read(const char *path, char *buf, size_t size, off_t off,
	  struct fuse_file_info *fi)
{
	ssize_t n = pread((int)fi->fh, buf, size, off);

	(void)path;
	return n < 0 ? -errno : (int)n;
}

static int
slow_release(const char *path, struct fuse_file_info *fi)
{
	(void)path;
	close((int)fi->fh);
	return 0;
}

/* XDR: a count, then type, flag, mask and a padded who per entry. */
static const unsigned char nfs4acl[] = {
    0, 0, 0, 3,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0x16, 0, 0xa7, 0, 0, 0, 6,
    'O', 'W', 'N', 'E', 'R', '@', 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0x12, 0, 0xa1, 0, 0, 0, 6,
    'G', 'R', 'O', 'U', 'P', '@', 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0, 0xa1, 0, 0, 0, 9,
    'E', 'V', 'E', 'R', 'Y', 'O', 'N', 'E', '@', 0, 0, 0,
};
static const char nfs4name[] = "system.nfs4_acl";

static int
hasnfs4acl(const char *path)
{
	return opts.nfs4_acl && strcmp(rel(path), ".") != 0;
}

static int
slow_getxattr(const char *path, const char *name, char *value, size_t size)
{
	char p[PATH_MAX + 64];
	ssize_t n;

	delay();
	if (strcmp(name, nfs4name) == 0 && hasnfs4acl(path)) {
		if (size == 0)
			return (int)sizeof(nfs4acl);
		if (size < sizeof(nfs4acl))
			return -ERANGE;
		memcpy(value, nfs4acl, sizeof(nfs4acl));
		return (int)sizeof(nfs4acl);
	}
	procpath(p, sizeof(p), path);
	n = lgetxattr(p, name, value, size);
	return n < 0 ? -errno : (int)n;
}

static int
slow_listxattr(const char *path, char *list, size_t size)
{
	char p[PATH_MAX + 64];
	ssize_t n;

	delay();
	procpath(p, sizeof(p), path);
	n = llistxattr(p, list, size);
	if (n < 0)
		return -errno;
	if (!hasnfs4acl(path))
		return (int)n;
	/* The source's names, then the ACL's. */
	if (size == 0)
		return (int)(n + sizeof(nfs4name));
	if ((size_t)n + sizeof(nfs4name) > size)
		return -ERANGE;
	memcpy(list + n, nfs4name, sizeof(nfs4name));
	return (int)(n + sizeof(nfs4name));
}

static const struct fuse_operations slowops = {
    .init = slow_init,
    .getattr = slow_getattr,
    .readlink = slow_readlink,
    .opendir = slow_opendir,
    .readdir = slow_readdir,
    .releasedir = slow_releasedir,
    .open = slow_open,
    .read = slow_read,
    .release = slow_release,
    .getxattr = slow_getxattr,
    .listxattr = slow_listxattr,
};

/* The first operand is the source; libfuse takes the rest. */
static int
takesource(void *data, const char *arg, int key, struct fuse_args *out)
{
	(void)data;
	(void)out;
	if (key == FUSE_OPT_KEY_NONOPT && opts.source == NULL) {
		opts.source = strdup(arg);
		return 0;
	}
	return 1;
}

int
main(int argc, char **argv)
{
	struct fuse_args args = FUSE_ARGS_INIT(argc, argv);
	int status;

	if (fuse_opt_parse(&args, &opts, optspec, takesource) != 0)
		return 1;
	if (opts.source == NULL) {
		fprintf(stderr, "usage: slowfs SOURCE MOUNTPOINT "
				"[-o delay_us=N] [-o nfs4_acl] [fuse options]\n");
		return 2;
	}
	sourcefd = open(opts.source, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (sourcefd < 0) {
		perror(opts.source);
		return 1;
	}
	/* Read-only; no permission checks, which would query the parent too. */
	fuse_opt_add_arg(&args, "-oro,fsname=slowfs");
	status = fuse_main(args.argc, args.argv, &slowops, NULL);
	fuse_opt_free_args(&args);
	return status;
}
