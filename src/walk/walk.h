// The walk over the operands and directories, and the order of every batch.
#pragma once

#include "platform/tree.h"

// Walks the count operands (a null-terminated list) with the given walker
// options, handing every batch to preparelisting. Ends the process on a
// walker failure.
void walktree(int count, char **operands, int options);

// The walker's comparison function: directories ahead of the rest under
// group_dirs, operand directories after the other operands, then
// settings.sortfn. Entries without status and entries in error go by it
// under byname and bynamerev; under a time or size order they come after
// the others, by name ascending among themselves.
int entryorder(const FTSENT **a, const FTSENT **b);

// Whether the collation of LC_COLLATE is the order of bytes (C, POSIX and
// C.UTF-8), decided from its name once.
bool bytecollation(void);

// Whether a collation of this name orders as strcmp does.
bool bytecollationname(const char *name);

int byname(const FTSENT *a, const FTSENT *b);
int bynamerev(const FTSENT *a, const FTSENT *b);
int bymtime(const FTSENT *a, const FTSENT *b);
int bymtimerev(const FTSENT *a, const FTSENT *b);
int byatime(const FTSENT *a, const FTSENT *b);
int byatimerev(const FTSENT *a, const FTSENT *b);
int bybtime(const FTSENT *a, const FTSENT *b);
int bybtimerev(const FTSENT *a, const FTSENT *b);
int byctime(const FTSENT *a, const FTSENT *b);
int byctimerev(const FTSENT *a, const FTSENT *b);
int bysize(const FTSENT *a, const FTSENT *b);
int bysizerev(const FTSENT *a, const FTSENT *b);
