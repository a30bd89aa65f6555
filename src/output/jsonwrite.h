// The pieces of a JSON Lines listing, written through the gathered output.
// Every text from outside (names, paths, link targets, owners, attribute
// names) goes out as a JSON string that any parser accepts; a text that is
// not valid UTF-8 gets a second member, its key with "_hex" appended,
// holding its exact bytes in hexadecimal, so that nothing is lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "output/out.h"

// A literal piece of JSON, such as a key with its quotes and colon.
#define JSONLIT(text) outbytes(text, sizeof(text) - 1)

// Writes the contents of a JSON string for len bytes of text (no quotes):
// valid UTF-8 as it is, with control characters, DEL, the C1 controls, the
// line and paragraph separators, quotes and backslashes escaped; what is
// not valid UTF-8 as U+FFFD, one for each stray byte or cut-off start of a
// sequence, as the usual decoders replace them. Returns whether the text
// was valid UTF-8.
bool jsonchars(const char *text, size_t len);

// Every character outside ASCII written as \uXXXX (a pair of them beyond
// U+FFFF) by jsonchars: for a terminal in a locale that is not UTF-8, which
// would show UTF-8 bytes as other characters, some of them C1 controls. The
// text is the same to any JSON reader.
extern bool jsonascii;

// The lowercase hexadecimal digits of len bytes (no quotes).
void jsonhex(const char *bytes, size_t len);

// ,"key":"text" and, when text is not valid UTF-8, ,"key_hex":"..."; key
// is plain ASCII. first leaves out the leading comma.
void jsontext(const char *key, const char *text, size_t len,
	      bool first = false);

// As jsontext, for a path made of a directory's path and a name joined by
// one "/" (none when dir already ends in one); dirlen 0 gives name alone.
void jsonpath(const char *key, const char *dir, size_t dirlen,
	      const char *name, size_t len, bool first = false);

// n in decimal, and the same signed.
void jsondecimal(uint64_t n);
void jsonsigneddecimal(int64_t n);

// A time as nanoseconds since the epoch, exact for every time a timespec
// holds (beyond 64 bits too).
void jsonnanoseconds(const struct timespec &t);

// A member with a number: piece is its literal start, ,"key": or "key":
// for the first, so that the common members cost one copy each.
template <size_t N>
inline void
jsonunsigned(const char (&piece)[N], uint64_t n)
{
	outbytes(piece, N - 1);
	jsondecimal(n);
}

template <size_t N>
inline void
jsonsigned(const char (&piece)[N], int64_t n)
{
	outbytes(piece, N - 1);
	jsonsigneddecimal(n);
}

template <size_t N>
inline void
jsontime(const char (&piece)[N], const struct timespec &t)
{
	outbytes(piece, N - 1);
	jsonnanoseconds(t);
}
