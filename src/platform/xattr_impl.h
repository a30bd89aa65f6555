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
