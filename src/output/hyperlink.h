// Terminal hyperlinks around the printed names (--hyperlink): each name is
// wrapped in an OSC 8 sequence whose URI is file://HOST/PATH, the entry's
// absolute path with every byte but the unreserved ones and '/'
// percent-encoded, so that no byte of a name reaches the terminal raw
// inside the sequence.
#pragma once

#include <cstddef>

#include "platform/tree.h"

// Sets up the links of one batch before its printer runs: the operands
// (dir null), or the children of dir, whose encoded path is made here once
// for all of them. The host and, when a path is relative, the working
// directory are read at the first call.
void linkbatch(const FTSENT *dir);

// Writes the opening sequence for p, an entry of the batch last set up;
// false when no absolute path can be made for it (the working directory
// cannot be read) and nothing was written.
bool linkopen(const FTSENT *p);

// Writes the closing sequence after a name linkopen opened.
void linkclose(void);

// Appends to out the bytes of text with each byte outside the unreserved
// characters (A-Z a-z 0-9 - . _ ~), and '/' unless keepslash, as %XX in
// uppercase hexadecimal; out needs room for 3 * len bytes. Returns the end.
char *percentencode(char *out, const char *text, size_t len, bool keepslash);
