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

// Entries named to the pool at a time: the lister takes their answers once
// all are in, then names the next window. Larger windows gained nothing on
// local files or slow ones.
constexpr size_t XBATCH_WINDOW = 4096;

// Lists asked for that were the batch's next entry, since the process
// began: tests see from it that the caller asked in the batch's order.
extern size_t xattrbatchhits;
