// Private to the platform layer and its unit tests.
#pragma once

#include <cstddef>

#include "platform/xattr.h"

// The kernel never lists more than 64 KiB of names.
constexpr size_t XATTR_LISTMAX = 65536;

// With on, the attribute calls behave as on a kernel without the *xattrat
// system calls and take the path through /proc/self/fd; off tries the *at
// calls again.
void xattrusefallback(bool on);

// listxattrat into the caller's buffer of XATTR_LISTMAX bytes, where
// list->names then points: safe on any thread with a buffer of its own.
int listxattrinto(int dirfd, const char *name, char *buf, XattrList *list);

// Whether a batch's lists are answered by worker threads, and by how many.
// On cached local files a list costs about 2.5 µs, several times the rest
// of the lister's work on an entry, so it takes four workers to keep ahead
// of it; below a few hundred entries waking them gains too little for the
// time they burn. On a slow file system every list is a wait, and the
// waits overlap as far as the file system serves requests at once. So
// XBATCH_AUTO gives XBATCH_FEW workers to a batch of at least XBATCH_MIN
// entries, and XBATCH_MANY to any batch of more than 2 * XBATCH_PROBE
// entries whose first XBATCH_PROBE lists, asked by the lister itself, took
// more than xattrslowns (50 µs) each on average. Tests force either path
// (XBATCH_ALWAYS gives XBATCH_MANY workers every entry from the first).
enum XattrBatchMode { XBATCH_AUTO, XBATCH_ALWAYS, XBATCH_NEVER };
extern XattrBatchMode xattrbatchmode;
extern long xattrslowns;
constexpr size_t XBATCH_MIN = 512;
constexpr size_t XBATCH_PROBE = 8;
constexpr int XBATCH_FEW = 4;
constexpr int XBATCH_MANY = 32;

// Entries named to the workers at a time. They answer ahead of the lister
// by up to two windows: the one it takes answers from and the next. More
// than this gained nothing, on local files or slow ones.
constexpr size_t XBATCH_WINDOW = 1024;

// The worker threads made so far; they are kept for the process.
int xattrworkers(void);

// Lists asked for that were the batch's next entry, since the process
// began: tests see from it that the caller asked in the batch's order.
extern size_t xattrbatchhits;
