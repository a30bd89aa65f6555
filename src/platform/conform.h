// Start-up queries of the platform: conformance mode, the block size and the
// dataless-file control.
#pragma once

#include <cstddef>

// Non-zero when conformance mode is on: always, unless OVIK_LEGACY is present
// and POSIXLY_CORRECT is not. The arguments name the caller and the mode
// asked about, as callers elsewhere expect; they do not change the answer.
int compat_mode(const char *function, const char *mode);

// The block size in bytes from BLOCKSIZE (512 when unset or empty), warned
// about and clamped to 512 .. 1G when out of range or malformed. Stores it in
// *blocksizep and the length of the returned "N-blocks" header in
// *headerlenp.
char *getbsize(int *headerlenp, long *blocksizep);

// How getbsize shows the value of BLOCKSIZE in its warning: the caller's
// rendering (names on a terminal are shown so), or the text as it is when
// null.
extern const char *(*getbsizeshow)(const char *text);

// Linux has no dataless files, so the one control ovik sets,
// "vfs.nspace.prevent_materialization", succeeds without effect; any other
// name fails with ENOENT.
int sysctlbyname(const char *name, void *oldp, size_t *oldlenp,
		 const void *newp, size_t newlen);
