// Entries that vanish between the walker's read of a directory's names and
// its queries of them, made to happen on the walker's real path: the test
// binary's getdents64 removes every entry it returns whose name the test's
// predicate picks, after the kernel has listed it.
#pragma once

// Picks the names to remove; null (the default) removes none.
extern bool (*vanishes)(const char *name);
