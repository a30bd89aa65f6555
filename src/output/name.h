// Name rendering: every name, path and link target reaches standard output
// through emitname, in the escape mode the options chose.
#pragma once

// Writes name in the active escape mode; returns the terminal columns used.
int emitname(const char *name);

// The three renderers emitname chooses from; each returns the columns used.
int rawname(const char *name);
int qmarkname(const char *name);
int escapename(const char *name);

// Columns a name of length bytes takes under the octal or C escapes, as an
// estimate for measuring a batch before anything is written.
unsigned escapedwidth(const char *name, int length);
