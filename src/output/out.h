// The printers' output. A listing line is a dozen small pieces, and every
// stdio call costs about a hundred instructions, so while a printer runs
// the pieces gather here and reach standard output in large writes. Outside
// a printer (the walk's headers, the tests' direct calls) every piece goes
// straight to stdout. The colour sequences come through here too. Anything
// a printer writes by other means (standard error, other stdio calls) must
// come after outflush.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

constexpr size_t OUTSIZE = 16384;

// The record is kept apart from its bytes, with the small variables a run
// writes anyway: a listing that prints a line writes the bytes' first page
// and nothing more.
struct OutBuffer {
	size_t len;
	int depth;	// printers running; gathering while above 0
	bool perline;	// stdout is line-buffered: hand over every line
	char *bytes;	// OUTSIZE of them
};

extern OutBuffer outbuf;

// A printer begins and ends; outstop of the outermost hands everything over.
void outstart(void);
void outstop(void);

// Hands what has gathered to stdout's buffer.
void outflush(void);

// Whether standard output and standard error are the same file (a log
// written with 2>&1, a pipe both go to, one terminal): then a message must
// not land in the middle of a listing line that still waits in a buffer.
extern bool outshared;

// Has outshared decided at the first message: a run that writes none
// never asks what its two streams are.
void outdecideshared(void);

// Before a message on standard error: where the two streams share a file,
// everything the listing has produced reaches it first, so that the message
// stands between whole lines, in the order of events.
void outbeforemessage(void);

// The slow paths of outbytes and outchar: not gathering, or full.
void outslow(const void *bytes, size_t n);

static inline void
outbytes(const void *bytes, size_t n)
{
	if (outbuf.depth > 0 && n <= OUTSIZE - outbuf.len) {
		memcpy(outbuf.bytes + outbuf.len, bytes, n);
		outbuf.len += n;
	} else {
		outslow(bytes, n);
	}
}

static inline void
outchar(char c)
{
	if (outbuf.depth > 0 && outbuf.len < OUTSIZE)
		outbuf.bytes[outbuf.len++] = c;
	else
		outslow(&c, 1);
}

// The errno of the first write to stdout that failed, or 0: stdio keeps
// only a mark, and a later flush with nothing left to write reports none.
extern int outerror;

// Notes the errno when stdout has just been marked in error.
static inline void
outnoteerror(void)
{
	if (outerror == 0 && ferror_unlocked(stdout))
		outerror = errno != 0 ? errno : EIO;
}

// n copies of c.
void outfill(char c, size_t n);

// n in decimal, written backwards so that it ends just before end (20 bytes
// are room for any n); returns its first digit. Two digits a step: a JSON
// line writes a dozen numbers.
static inline char *
decimalbefore(char *end, uint64_t n)
{
	static const char pairs[] =
	    "00010203040506070809101112131415161718192021222324"
	    "25262728293031323334353637383940414243444546474849"
	    "50515253545556575859606162636465666768697071727374"
	    "75767778798081828384858687888990919293949596979899";

	while (n >= 100) {
		unsigned r = unsigned(n % 100);

		n /= 100;
		end -= 2;
		memcpy(end, pairs + 2 * r, 2);
	}
	if (n >= 10) {
		end -= 2;
		memcpy(end, pairs + 2 * n, 2);
	} else {
		*--end = char('0' + n);
	}
	return end;
}

// n in decimal with its sign, as decimalbefore (21 bytes are room for any
// n). The magnitude is taken in unsigned arithmetic: -INT64_MIN does not
// fit.
static inline char *
signeddecimalbefore(char *end, int64_t n)
{
	char *digits =
	    decimalbefore(end, n < 0 ? 0 - (uint64_t)n : (uint64_t)n);

	if (n < 0)
		*--digits = '-';
	return digits;
}

// printf into the gathered output: formatted on the stack and gathered in
// one piece, or, when longer, printed by stdio after what has gathered;
// returns the characters written.
__attribute__((format(printf, 1, 2))) int outprintf(const char *format, ...);

// The end of a line; on a terminal the line is shown at once, as stdio
// would show it.
static inline void
outnewline(void)
{
	outchar('\n');
	if (outbuf.perline)
		outflush();
}
