// Private to the tree walker: the handle's state and the helpers its source
// files share. Nothing outside src/platform/tree*.cpp and the walker's tests
// includes this.
#pragma once

#include <climits>

#include "platform/arena.h"
#include "platform/fsspeed.h"
#include "platform/sharedtable.h"
#include "platform/tree.h"
#include "platform/xattr_impl.h"

// What the walker's helpers return, beside 0 and an errno, when the walker's
// own memory ran out: that alone ends the walk. An errno, ENOMEM included,
// comes from the kernel and is one directory's or one entry's failure.
constexpr int NOROOM = -1;
// What readnamesfrom returns when a directory holds more names than asked.
constexpr int TOOMANY = -2;

// Bits of FTSENT::fts_flags; FTS_MARKED (0x80) is the caller's.
constexpr unsigned char FLAG_FOLLOWED = 0x1; // operand reached through its link
constexpr unsigned char FLAG_UNREAD =
    0x2; // fts_children failed: next is FTS_DNR
constexpr unsigned char FLAG_IDENT = 0x4; // st_dev and st_ino are known
constexpr unsigned char FLAG_SKIP = 0x8;  // fts_set(FTS_SKIP) on it
constexpr unsigned char FLAG_LISTED = 0x10; // its ChildLists follow its status
constexpr unsigned char FLAG_AHEAD =
    0x20; // visited, or considered for reading ahead

// A directory read ahead (treeahead.cpp), and the read-ahead of a walk.
struct Ahead;
struct AheadState;

// One directory on the way from the operand down to the current directory.
// Its descriptor is its entry's fts_dirfd.
struct TreeLevel {
	FTSENT *dir;
	uint32_t pathlen; // of its path, which the path buffer begins with
	uint32_t prefix;  // where its children's names begin in that buffer
	FTSENT *children; // the chain read from it, or null
	Arena arena;	  // holds the children and their names
	Arena *threadarenas; // per thread of the pool (POOL_MAX + 1), for the
			     // children's answers and shared records; or null
	uint64_t fddev;	  // identity of the descriptor, taken when it is
	uint64_t fdino;	  // closed early, to check a reopened one against
	int hashnext;	  // next level in the same bucket of the cycle table
	bool read;	  // children have been read at least once
	bool nameonly;	  // and only their names
	uint64_t aheadid; // names this level for what is read ahead below it
	FTSENT *aheadnext; // the next child to consider reading ahead
	Ahead *ahead;	  // what was read ahead of it, while its children live
	// Under FTS_STREAM, while it is handed out one read at a time: the
	// chunk's entries live in chunk, rewound for each read; the children
	// fts_read will visit are copied into arena as they come.
	bool streaming;
	bool streamstart; // no chunk read yet
	Arena chunk;
	FTSENT **keeptail; // where the next kept child goes; null when the
			   // level was read whole
};

// Under FTS_MODEONLY the children of one batch that are not directories
// share a status record for each (mode, flags) pair; a batch has a handful.
struct StatusKey {
	uint32_t mode, flags;
	bool operator==(const StatusKey &) const = default;
};
constexpr unsigned STATUS_SLOTS = 32;
using StatusTable = SharedTable<StatusKey, FileStatus, STATUS_SLOTS>;

// Where a mode-only child's record comes from: the arena that holds the
// records, and the table of shared ones.
struct RecordCache {
	Arena *arena;
	StatusTable *shared;
};

struct FtsPrivate {
	FTSENT root; // parent of the operands, level -1
	Arena operandarena;
	FTSENT *operands;  // sorted chain
	TreeLevel *levels; // levels[0 .. depth-1], index = fts_level
	int depth;
	int levelcap;
	int *hashheads; // cycle table over the levels: levelcap buckets
	int fdlow;	// shallowest level whose descriptor is open
	int fdcap;	// most level descriptors open at once; 0 until needed
	char *path;	// path of the entry last returned
	size_t pathcap;
	char *dents; // getdents64 buffer
	size_t dentsize;
	void *sortbuf; // merge sort scratch, sortcap bytes
	size_t sortcap;
	unsigned statmask;
	int failure;  // errno of a walk that cannot go on, or 0
	bool started; // fts_read has been called
	bool nostat;  // FTS_NOSTAT in effect
	bool modeonly; // FTS_MODEONLY in effect
	// Whether queries are timed to learn each file system's speed: only
	// when the speed can decide something (the pool, the read-ahead).
	bool timed;
	bool lists;    // FTS_LISTS in effect
	bool listdots; // FTS_LISTDOTS
	unsigned aclvalues; // XATTR_ACL_* whose values are read with a list
	Arena *batcharena; // holds the records of the batch being made
	StatusTable shared; // of that batch
	FsSpeedTable speed; // what the walk has found of each file system
	AheadState *ahead;  // the read-ahead, once a slow file system needs it
	Ahead *taken;	    // read ahead for takenfor, which is not pushed yet
	FTSENT *takenfor;
	bool partial;	   // the last chunk's read nearly filled the buffer
	FTSENT *streamhead; // the first chunk of the directory last read
	FTSENT *aheadops; // the next operand to consider reading ahead
	uint64_t levelids; // the last id given to a level
	int maxlevel = INT_MAX; // deepest level of a directory to enter
};

// The soft limit on open descriptors (1024 where it cannot be read).
size_t softfilelimit(void);
// The most level descriptors a walk keeps open: from the soft limit.
int descriptorbudget(void);

// The shared record of entries that were not stat'ed; all zero, never written.
extern FileStatus zerostatus;

// The length of p's path: an operand's is its name, a child's its name
// after its directory's path. p is an operand or a child of a level that is
// pushed.
inline size_t
pathlenof(const FtsPrivate *priv, const FTSENT *p)
{
	return p->fts_level == 0
		   ? p->fts_namelen
		   : priv->levels[p->fts_level - 1].prefix + p->fts_namelen;
}

// What the walk's caller acts on when fts_read visits a child: directories,
// and those in error or dangling links. The rest a streamed directory need
// not keep, and under FTS_ACTEDON fts_read passes over.
inline bool
visited(const FTSENT *p)
{
	switch (p->fts_info) {
	case FTS_D:
	case FTS_DC:
	case FTS_DNR:
	case FTS_ERR:
	case FTS_SLNONE:
		return true;
	default:
		return false;
	}
}

// Whether a name is "." or "..".
inline bool
isdotname(const char *name)
{
	return name[0] == '.' &&
	       (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// treedir.cpp: a directory's entries.

// A fresh entry in the arena with its name copied behind it and, when
// withstatus, room for a status record; null when out of memory.
FTSENT *newentry(Arena *a, const char *name, size_t len, bool withstatus);

// Reads the directory of level lv into lv->children (sorted, stat'ed as the
// options say). Returns 0, an errno or NOROOM; on failure no children are
// kept.
int readchildren(FTS *sp, TreeLevel *lv, bool nameonly);

// Under FTS_STREAM: the children of the level's next read, the kept ones
// copied for fts_read; null at the end (the kept chain is then the level's
// children). Returns 0, an errno or NOROOM.
int readchunk(FTS *sp, TreeLevel *lv, FTSENT **chunk);

// treestatus.cpp: one entry's status.

// Stats p (its fts_accpath relative to dirfd), following links when follow,
// and sets its kind, status record, device and serial number. A child of a
// mode-only batch comes with no record (null) and is given one here.
// Returns 0, or NOROOM when no record could be had for it.
int statentry(FTS *sp, int dirfd, FTSENT *p, bool follow);

// Sets p's kind and status from the answer to its statx (error 0) or the
// errno it failed with, as statentry does; a mode-only child's record comes
// from cache. Returns 0, or NOROOM.
int setstatus(FTS *sp, int dirfd, FTSENT *p, bool follow, int error,
	      const struct statx *sx, RecordCache *cache);

// Follows an operand that is a symbolic link when it leads to a directory.
void followdirectory(FTS *sp, FTSENT *p);

// Without status records the walk still needs to know which children are
// directories and, for those it enters, their device and serial number,
// kept in a status record of their own from the arena. Returns 0, an errno
// when the entry cannot be stat'ed, or NOROOM.
int typeentry(FTS *sp, int dirfd, FTSENT *p, Arena *arena);

// The device and serial number of the directory open as fd, from what the
// kernel holds of it; false when they cannot be had.
bool descriptoridentity(int fd, uint64_t *dev, uint64_t *ino);

// Finds the device and serial number of a child that the directory entry's
// type says is a directory (no status records); it becomes FTS_DC on a
// cycle, FTS_DNR when it cannot be stat'ed (gone, or its directory not
// searchable), FTS_NSOK when it is no longer a directory. Returns 0, or
// NOROOM when no status record could be had for it.
int identifydirectory(FTS *sp, FTSENT *p);

// Closes what was opened or read ahead for p, a directory below the
// operands that will not be entered after all (skipped, or the walk ends).
void releaseentry(FtsPrivate *priv, FTSENT *p);

// treequery.cpp: the children's queries on the pool.

// Stats n entries laid out stride bytes apart from first, on workers of the
// pool's threads, grain at a claim. Returns 0, or NOROOM.
int statmany(FTS *sp, TreeLevel *lv, char *first, size_t n, size_t stride,
	     int workers, size_t grain);

// Under FTS_LISTS, on the thread (self, the pool's numbering) that has just
// stat'ed p: its attribute list and, for a link, its target, while the
// kernel has its inode at hand (asked for later, they cost a fifth more).
// The answers are kept in the thread's arena of the level. Where no room can
// be had, nothing: the caller asks itself.
void listchild(const FtsPrivate *priv, TreeLevel *lv, FTSENT *p, int self,
	       int fd);

// Frees the children of a level, their names and the answers of its lists.
void freechildren(TreeLevel *lv);

// The answers of a child that has no attributes, no ACL and no target.
extern const ChildLists nolists;

// A thread's buffers for askchildlists.
struct ListBuffers {
	char names[XATTR_LISTMAX];
	char target[XATTR_TARGETMAX];
	char values[2 * XATTR_ACLMAX];
};

// Asks for the attribute list of name (relative to fd), for a link its
// target, and the values of the ACLs in aclvalues that the list names,
// into the caller's buffers. Returns whether the answers need keeping
// (anything but nolists).
bool askchildlists(int fd, const char *name, bool link, unsigned aclvalues,
		   ChildLists *a, ListBuffers *buf);

// A copy of the answers in the arena (nolists where there is nothing to
// keep), or null when out of memory.
const ChildLists *keepchildlists(const ChildLists *a, bool keep,
				 Arena *arena);

// The bytes keepchildlists takes of the arena for the answers.
size_t keptbytes(const ChildLists *a, bool keep);

// Hangs answers on p, after its status record.
void setchildlists(FTSENT *p, const ChildLists *answers);

// Whether a query that took ns nanoseconds, made in a directory on dev,
// was slow; counts it towards dev's verdict while that is unknown.
void sampledevice(FtsPrivate *priv, uint64_t dev, const struct timespec *start);


// treeread.cpp: one directory's names, read whole before any entry is made,
// so that the entries can be laid out in the order they will be listed.

// The names of one directory: records of a d_type byte, the name and its
// terminator, in the level's arena; items[] points at each name, "." and
// ".." first, the rest in the order the kernel returned them. With keys,
// each item is a NameKey.
struct NameList {
	void *items; // a block from blockalloc
	size_t n;
	size_t cap; // items that fit
	bool keyed;
};

// A name and its first sixteen bytes as two big-endian numbers, zero-padded:
// comparing keys compares those bytes as strcmp would. Long shared
// beginnings are common ("IMG_2024", "report-final-"), and every name read
// past the keys is a cache miss.
struct NameKey {
	uint64_t key[2];
	const char *name;
};

// The handle's buffer for getdents64, made on first use; false when out of
// memory.
bool reservedents(FtsPrivate *priv);

// After a read that filled more than half of it, the handle's buffer is
// made the large one, so that a large directory takes few reads.
void growdents(FtsPrivate *priv, size_t got);

// Reads every name of the directory open as fd. Returns 0, an errno or
// NOROOM; the list's block is the caller's to free or adopt either way.
int readnames(FTS *sp, int fd, Arena *arena, NameList *nl);

// The same with the caller's buffer for getdents64, prefix bytes of the
// caller's before each name's type byte, and at most limit names: beyond
// them, TOOMANY.
int readnamesfrom(int fd, bool seedot, char *dents, size_t dentsize,
		  Arena *arena, NameList *nl, size_t prefix, size_t limit);

// One getdents64 call's names, as readnamesfrom reads them, into an empty
// list; *got is what the call returned (0 at the end of the directory).
int readnamesonce(int fd, bool seedot, char *dents, size_t dentsize,
		  Arena *arena, NameList *nl, size_t *got);

// Gives a list read without keys its keys; false when out of memory.
bool keynames(NameList *nl);

// The name of item i.
inline const char *
itemname(const NameList *nl, size_t i)
{
	return nl->keyed ? static_cast<const NameKey *>(nl->items)[i].name
			 : static_cast<const char *const *>(nl->items)[i];
}

// treesort.cpp: the merge sorts.

// Sorts a chain of n entries with the handle's comparison; returns the new
// head, or null when out of memory.
FTSENT *sortchain(FTS *sp, FTSENT *head, size_t n);

// Sorts the list's names as the FTS_NAMEORDER options say (by key when it
// has keys, else by strcoll), into the order sortchain would give their
// entries. Returns false when out of memory.
bool sortnames(FTS *sp, NameList *nl);

// Gives back a large sort scratch once a directory is sorted.
void trimsort(FtsPrivate *priv);

// treelevel.cpp: the stack of open directories.

// Whether a directory on the current path has this device and serial number.
bool isancestor(const FtsPrivate *priv, uint64_t dev, uint64_t ino);

// Opens dir (the next level below the current one) and pushes it. Returns 0,
// an errno or NOROOM; on failure nothing is pushed.
int pushlevel(FTS *sp, FTSENT *dir);

// Opens dir (the next level below the current one, or a directory about to
// become it) relative to its parent within the descriptor budget, timing
// the lookup while its file system's speed is unknown. Returns the
// descriptor or minus an errno.
int openlevel(FTS *sp, FTSENT *dir);

// Pops the deepest level, freeing its children and closing its descriptor,
// after making sure its parent's descriptor is open. Returns 0 or an errno
// (the tree moved under the walk); on failure nothing is popped.
int poplevel(FTS *sp);

// Closes every level's descriptor and frees everything the levels hold.
int closelevels(FTS *sp);

// Makes room for a path of len bytes and its terminator; false when out of
// memory.
bool reservepath(FtsPrivate *priv, size_t len);

// treeahead.cpp: reading ahead on slow file systems.

// Directories the walks of the process have taken from the read-ahead, for
// the tests.
extern size_t aheadtakes;

// Starts reading ahead, where the walk is on a slow file system and
// FTS_READAHEAD says what it will enter, the directories it will read
// next. On the walk's own thread.
void aheadschedule(FTS *sp);

// What was read ahead of dir (an operand, or a child of the deepest level),
// finished and taken out of the read-ahead; null when nothing was.
Ahead *aheadtake(FTS *sp, FTSENT *dir);

// Forgets what was read ahead below the level that is being left.
void aheaddrop(FTS *sp, uint64_t levelid);

// Frees a directory read ahead, closing its descriptor where it still has it.
void aheadfree(Ahead *r);

// Stops the read-ahead's threads and frees everything it holds.
void aheadclose(FTS *sp);

// What a taken directory gives the walk: its descriptor (moved to the
// caller), the error of opening it, its identity, its names, and its
// children's answers.
int aheadopened(Ahead *r, int *error);
bool aheadidentity(const Ahead *r, uint64_t *dev, uint64_t *ino);
// Its names, moved to the caller; false when it has none (the caller reads
// them itself, from the start: restart says so). An error of reading them
// is in *error.
bool aheadnames(Ahead *r, NameList *nl, int *error, bool *restart);
// Whether its children's status was asked, and the answer for one of its
// names: the statx result (or the errno in *error) and the lists, or null
// when they were not asked.
bool aheadanswered(const Ahead *r);
const struct statx *aheadanswer(const char *name, int *error,
				const ChildLists **lists, bool *listed);
uint64_t aheadid(const Ahead *r);
