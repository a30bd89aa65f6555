// Which colour class an entry belongs to.
#include <sys/stat.h>

#include "color/color.h"
#include "color/sequence.h"
#include "platform/flags.h"

// Maps mode and flag bits to a colour class, which pickcolor turns into a prepared start sequence,
// or null for none; the file type is decided first, so execute bits matter just for what the
// switch leaves over.
int
colorclass(uint32_t mode, uint32_t flags)
{
	switch (mode & S_IFMT) {
	case S_IFDIR:
		// Mode 01777 gives class_dir_sticky, 0777 gives class_dir_open.
		if (mode & S_IWOTH)
			return (mode & S_ISVTX) ? class_dir_sticky
						: class_dir_open;
		return class_dir;
	case S_IFLNK:
		return class_symlink;
	case S_IFSOCK:
		return class_socket;
	case S_IFIFO:
		return class_fifo;
	case S_IFBLK:
		return class_blockdev;
	case S_IFCHR:
		return class_chardev;
	}
	if (mode & (S_IXUSR | S_IXGRP | S_IXOTH)) {
		if (mode & S_ISUID)
			return class_setuid;
		if (mode & S_ISGID)
			return class_setgid;
		return class_exec;
	}
	if (flags & SF_DATALESS)
		return class_dataless;
	return -1;
}

const Sequence *
pickcolor(uint32_t mode, uint32_t flags)
{
	int cls = colorclass(mode, flags);

	return cls < 0 ? nullptr : classcolor((ColorClass)cls);
}
