// Name rendering: every name, path and link target reaches standard output
// through emitname, in the escape mode the options chose.
#pragma once

#include <cstddef>

// Writes name in the active escape mode; returns the terminal columns used.
int emitname(const char *name);

// emitname for a name of len bytes (its strlen), which need not be scanned
// for its end.
int emitnamelen(const char *name, size_t len);

// emitnamelen where the columns are not wanted (one name per line, the long
// format): the bytes as they are when no escape or replacement applies.
void putname(const char *name, size_t len);

// The three renderers emitname chooses from; each returns the columns used.
int rawname(const char *name);
int qmarkname(const char *name);
int escapename(const char *name);

// Columns a name of length bytes takes under the octal or C escapes, as an
// estimate for measuring a batch before anything is written.
unsigned escapedwidth(const char *name, int length);
