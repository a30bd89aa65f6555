// The tree walker: the classic fts interface, written for Linux.
//
// No chdir: every directory is opened relative to its parent's descriptor,
// read with getdents64 and its children queried with statx relative to that
// descriptor, so trees deeper than PATH_MAX are walked with a bounded number
// of open descriptors. fts_read returns null with errno 0 at the end of the
// walk and with errno set when the walk itself failed.
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "platform/xattr.h"

// Options of fts_open.
constexpr int FTS_COMFOLLOW = 0x001;	// follow symbolic links named as operands
constexpr int FTS_LOGICAL = 0x002;	// follow every symbolic link
constexpr int FTS_NOCHDIR = 0x004;	// accepted; the walker never changes directory
constexpr int FTS_NOSTAT = 0x008;	// no status records for children (with FTS_PHYSICAL)
constexpr int FTS_PHYSICAL = 0x010;	// never follow symbolic links
constexpr int FTS_SEEDOT = 0x020;	// return "." and ".."
constexpr int FTS_XDEV = 0x040;		// record devices; the caller prunes
constexpr int FTS_WHITEOUT = 0x080;	// accepted; Linux reports no whiteouts
constexpr int FTS_COMFOLLOWDIR = 0x400;	// follow an operand's link only to a directory
constexpr int FTS_BIRTHTIME = 0x1000;	// ours: also ask statx for the birth time
// Ours: what the comparison is, so that the walker can sort children by their
// names without calling it. FTS_NAMEORDER: for any two children, compar has
// the sign of strcoll on their names. With FTS_NAMEREVERSE instead: for any
// two children, FTS_NS ones included, the sign of strcoll with the names
// exchanged. FTS_BYTEORDER, with either: strcoll orders as strcmp does.
// Operands are always sorted with compar.
constexpr int FTS_NAMEORDER = 0x2000;
constexpr int FTS_NAMEREVERSE = 0x4000;
constexpr int FTS_BYTEORDER = 0x8000;
// Ours, with FTS_NAMEORDER or FTS_NAMEREVERSE: compar puts the children that
// are directories (fts_isdirectory) ahead of the others, and orders each of
// the two groups as those say. Alone it changes nothing.
constexpr int FTS_DIRSFIRST = 0x100000;
// Ours: the caller reads only st_mode and st_flags of children that are not
// directories, so those share one record per (mode, flags) pair of their
// batch instead of holding one each. Directories keep records of their own.
constexpr int FTS_MODEONLY = 0x10000;
// Ours: the caller asks for the attribute list of every child it lists (and
// its target, for a symbolic link): where the pool's threads make the status
// queries of a directory, each asks for those with the status, and
// fts_lists gives the answers. FTS_LISTDOTS: names beginning with a dot are
// listed too.
constexpr int FTS_LISTS = 0x20000;
constexpr int FTS_LISTDOTS = 0x40000;
// Where a list names an NFSv4 ACL, its value is read right after the list
// on the same thread (the caller needs it for every entry it lists); with
// FTS_LISTACLS the values of POSIX ACLs too.
constexpr int FTS_LISTACLS = 0x2000000;
// Ours: what the caller will read, so that on a slow file system (a network
// share, found by timing the first queries made on it) the walker can open,
// read and query the directories it will return next while the caller
// lists the current one. FTS_READAHEAD: the caller reads the children of
// every directory operand and enters every directory below that fts_read
// returns, except those whose names begin with a dot unless FTS_AHEADDOTS,
// and under FTS_XDEV those on another device. FTS_AHEADFLAT with it: the
// operands only, nothing below. The caller may still skip any directory:
// what was read ahead for it is dropped. Nothing the walk returns changes.
constexpr int FTS_READAHEAD = 0x200000;
constexpr int FTS_AHEADDOTS = 0x400000;
constexpr int FTS_AHEADFLAT = 0x800000;
// Ours, without a comparison function: a directory the walker reads itself
// is handed out one read of it at a time (fts_children gives the first
// chunk, fts_more the next ones), so that a caller that writes entries as
// they come holds only one read's worth. fts_read then visits only the
// children a walk acts on: directories, and those of kind FTS_DC, FTS_DNR,
// FTS_ERR and FTS_SLNONE, in the order they were read (none where the
// directory was marked FTS_SKIP before it was read: nothing is kept).
constexpr int FTS_STREAM = 0x1000000;
// Ours: fts_read visits only the children a walk acts on, as under
// FTS_STREAM, for a caller that lists each directory's children from
// fts_children and has nothing to do for the others.
constexpr int FTS_ACTEDON = 0x4000000;
constexpr int FTS_OPTIONMASK = 0x7f7f4ff;

// Option of fts_children.
constexpr int FTS_NAMEONLY = 0x100;

// Instructions of fts_set.
constexpr int FTS_AGAIN = 1;
constexpr int FTS_FOLLOW = 2;
constexpr int FTS_NOINSTR = 3;
constexpr int FTS_SKIP = 4;

// Entry kinds (fts_info).
constexpr unsigned short FTS_D = 1;		// directory, pre-order
constexpr unsigned short FTS_DC = 2;		// directory that causes a cycle
constexpr unsigned short FTS_DEFAULT = 3;	// none of the other kinds
constexpr unsigned short FTS_DNR = 4;		// directory that cannot be read
constexpr unsigned short FTS_DOT = 5;		// "." or ".."
constexpr unsigned short FTS_DP = 6;		// directory, post-order
constexpr unsigned short FTS_ERR = 7;		// error; fts_errno says which
constexpr unsigned short FTS_F = 8;		// regular file
constexpr unsigned short FTS_INIT = 9;		// not yet classified
constexpr unsigned short FTS_NS = 10;		// no status record; fts_errno says why
constexpr unsigned short FTS_NSOK = 11;		// no status record asked for
constexpr unsigned short FTS_SL = 12;		// symbolic link
constexpr unsigned short FTS_SLNONE = 13;	// symbolic link whose target is missing
constexpr unsigned short FTS_W = 14;		// whiteout

// File type of a whiteout, for strmode and the type indicator; never seen on
// Linux.
#ifndef S_IFWHT
#define S_IFWHT 0160000
#endif

// A time of a status record: what statx gives, every second and nanosecond
// of it, in 12 bytes rather than a timespec's 16, so that the four times of
// a record cost 16 bytes less.
struct FileTime {
	int64_t tv_sec;
	uint32_t tv_nsec;
} __attribute__((packed, aligned(4)));

inline struct timespec
timespecof(FileTime t)
{
	struct timespec ts;

	ts.tv_sec = t.tv_sec;
	ts.tv_nsec = long(t.tv_nsec);
	return ts;
}

// The status record, filled from one statx call: 112 bytes. Times that the
// file system cannot report (the birth time on procfs, say) are the epoch;
// st_known says whether the birth time was reported. st_dev and
// st_ino identify an entry for the walk: a directory that fts_read returns
// as FTS_D has them even under FTS_NOSTAT, where nothing else is filled in.
struct FileStatus {
	uint64_t st_ino;
	uint64_t st_dev;
	uint64_t st_rdev;	// the Linux dev_t value, makedev(major, minor)
	int64_t st_size;
	int64_t st_blocks;	// 512-byte units
	FileTime st_atim;
	FileTime st_mtim;
	FileTime st_ctim;
	FileTime st_birthtim;
	uint32_t st_mode;
	uint32_t st_nlink;
	uint32_t st_uid;
	uint32_t st_gid;
	uint32_t st_flags;	// see flags.h; bit 30 (dataless) is never set on Linux
	uint32_t st_known;	// ST_KNOWN_BIRTH when st_birthtim was reported
};

constexpr uint32_t ST_KNOWN_BIRTH = 1;

// One entry: 64 bytes, so that a directory of a million names stays small.
// The fields a listing reads for every entry sit together at the end. The
// length of fts_path is not kept: the walker knows it from the levels above,
// and a caller that needs it takes strlen of the path, once per directory.
struct FTSENT {
	FTSENT *fts_parent;	// the directory this entry was read from
	char *fts_path;		// full path; see fts_read for how long it stays valid
	void *fts_pointer;	// the caller's
	FileStatus *fts_statp;	// never null; all zero where no status was asked for
	int fts_dirfd;		// private: this directory's descriptor, or -1
	int fts_errno;
	FTSENT *fts_link;	// next entry of the same batch
	uint32_t fts_namelen;
	short fts_level;	// 0 for operands, -1 for the root sentinel
	unsigned char fts_info;
	unsigned char fts_flags;	// private, but for FTS_MARKED
	// The walker never changes directory, so the name is always the path
	// to use relative to fts_entryfd().
	union {
		char *fts_name;		// last component; the whole text for an operand
		char *fts_accpath;
	};
};

// The caller's bit of fts_flags, its one mark on an entry: the walker never
// sets, clears or reads it, and a copy of the entry keeps it.
constexpr unsigned char FTS_MARKED = 0x80;

// Whether the walk knows p to be a directory, before it is visited: from its
// status (its target's where a link is followed) or, without status records,
// from the directory entry's type or the walker's own query of it.
inline bool
fts_isdirectory(const FTSENT *p)
{
	return p->fts_info == FTS_D || p->fts_info == FTS_DC ||
	       p->fts_info == FTS_DOT;
}

// Whether p has no status to show or sort by: its query failed (FTS_NS), or
// it is an operand in error (FTS_ERR).
inline bool
fts_unstated(const FTSENT *p)
{
	return p->fts_info == FTS_NS || p->fts_info == FTS_ERR;
}

struct FtsPrivate;

struct FTS {
	FTSENT *fts_cur;	// the entry fts_read last returned
	FTSENT *fts_child;	// the chain fts_children last returned
	uint64_t fts_dev;	// device of the operand being walked (its st_dev)
	int fts_options;
	int (*fts_compar)(const FTSENT **, const FTSENT **);
	FtsPrivate *fts_priv;
};

// Opens a walk over the null-terminated operand list. Each operand is stat'ed
// and sorted with compar (none: command-line order). An operand that cannot
// be stat'ed is an FTS_NS entry, an empty one an FTS_ERR entry with ENOENT;
// neither fails the walk. Returns null with errno set on failure.
FTS *fts_open(char *const *argv, int options,
	      int (*compar)(const FTSENT **, const FTSENT **));

// Returns the next entry in pre-order (FTS_D), post-order (FTS_DP) or as a
// leaf, or null: errno 0 at the end, errno set when the walk failed. The
// returned entry's fts_path is valid until the next call.
FTSENT *fts_read(FTS *sp);

// Before the first fts_read: the sorted operand chain. On the current FTS_D
// entry: its children, read once, stat'ed (unless FTS_NOSTAT or
// FTS_NAMEONLY) and sorted; fts_read then descends into the same chain. Null
// with errno 0 for an empty directory, with errno set when it cannot be read
// (the next fts_read then returns the directory as FTS_DNR).
FTSENT *fts_children(FTS *sp, int options);

// Under FTS_STREAM, after fts_children on the current FTS_D entry: the
// children of the next read of it, at least one; null with errno 0 once the
// directory is read to its end, with errno set when a read fails (the next
// fts_read then returns the directory as FTS_DNR). Each chunk is valid
// until the next fts_more, fts_children or fts_read.
FTSENT *fts_more(FTS *sp);

// Under FTS_STREAM: whether the read that gave the chunk last returned came
// close to filling the buffer, so that more of the directory may well
// follow. A caller writing as it reads hands its output on before asking
// for the next chunk only then: a small directory costs no write of its own.
bool fts_partial(const FTS *sp);

// FTS_SKIP on the current FTS_D entry: its children are not visited.
int fts_set(FTS *sp, FTSENT *p, int instr);

// Tells the walker that the caller enters no directory below level (it skips
// those fts_read returns deeper), so that nothing is read ahead for them.
// Called before the first fts_children or fts_read.
void fts_depthlimit(FTS *sp, int level);

// Closes every descriptor and frees every entry.
int fts_close(FTS *sp);

// The directory descriptor through which p is reached by its fts_accpath:
// AT_FDCWD for an operand, its directory's descriptor for a child. Valid for
// the entries of the batch last returned, until the next fts_read or
// fts_children.
int fts_entryfd(const FTSENT *p);

// What the walk asked for a child along with its status, under FTS_LISTS:
// listxattrat's answer (list, or listerror), for a symbolic link
// readlinkat's into XATTR_TARGETMAX bytes (targetlen, or -1 and
// targeterror), and the ACL values readaclvalues read (acls).
struct ChildLists {
	XattrList list;
	int listerror;
	int targeterror;
	ssize_t targetlen;
	const char *target;
	XattrAclValues acls;
};

// The answers for p, or null when the walk did not ask for them (the
// caller then asks itself). Valid like fts_entryfd.
const ChildLists *fts_lists(const FTSENT *p);
