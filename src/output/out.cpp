// Gathering the printers' output; see out.h.
#include "output/out.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <stdio_ext.h>

#include "platform/largebuffer.h"

LARGEBUFFER static char outspace[OUTSIZE];
OutBuffer outbuf = {0, 0, false, outspace};
int outerror;

void
outstart(void)
{
	if (outbuf.depth++ == 0)
		outbuf.perline = __flbf(stdout) != 0;
}

void
outstop(void)
{
	if (outbuf.depth > 0 && --outbuf.depth == 0)
		outflush();
}

// Hands n bytes to stdout in pieces that stdio copies into its buffer, never
// one that it would write past the buffer: stdio then writes exactly what
// it would for bytes given one by one, and after a failed write the last
// bytes still wait in its buffer, so the final flush fails again and
// reports why.
static void
handover(const char *bytes, size_t n)
{
	size_t size = __fbufsize(stdout);

	// Before its first byte stdio may have no buffer yet: one byte makes
	// it set one up.
	if (size == 0 && n > 0) {
		putc_unlocked(*bytes, stdout);
		bytes++;
		n--;
		size = __fbufsize(stdout);
	}
	if (size <= 1) {
		fwrite_unlocked(bytes, 1, n, stdout);
		outnoteerror();
		return;
	}
	while (n > 0) {
		size_t pending = __fpending(stdout);
		size_t room = pending < size ? size - pending : 0;
		// A full buffer is flushed first; then less than its size
		// goes in by copying.
		size_t piece = room > 0 ? room : size - 1;

		if (piece > n)
			piece = n;
		size_t done = fwrite_unlocked(bytes, 1, piece, stdout);
		outnoteerror();
		// A failed write empties stdio's buffer and the bytes go on
		// into it, as they would one by one; a buffer still full
		// takes nothing more.
		if (done < piece && __fpending(stdout) >= size)
			return;
		bytes += done;
		n -= done;
	}
}

bool outshared;
static bool shareddecided;

void
outdecideshared(void)
{
	shareddecided = false;
}

static void
decideshared(void)
{
	struct stat out, err;

	outshared = fstat(STDOUT_FILENO, &out) == 0 &&
		    fstat(STDERR_FILENO, &err) == 0 && out.st_dev == err.st_dev &&
		    out.st_ino == err.st_ino;
	shareddecided = true;
}

void
outbeforemessage(void)
{
	if (!shareddecided)
		decideshared();
	if (!outshared)
		return;
	outflush();
	fflush_unlocked(stdout);
	outnoteerror();
}

void
outflush(void)
{
	if (outbuf.len > 0)
		handover(outbuf.bytes, outbuf.len);
	outbuf.len = 0;
}

void
outslow(const void *bytes, size_t n)
{
	outflush();
	if (outbuf.depth > 0 && n <= OUTSIZE) {
		memcpy(outbuf.bytes, bytes, n);
		outbuf.len = n;
	} else {
		handover(static_cast<const char *>(bytes), n);
	}
}

void
outfill(char c, size_t n)
{
	char run[64];

	if (outbuf.depth > 0 && n <= OUTSIZE - outbuf.len) {
		memset(outbuf.bytes + outbuf.len, c, n);
		outbuf.len += n;
		return;
	}
	memset(run, c, sizeof(run));
	for (; n > sizeof(run); n -= sizeof(run))
		outbytes(run, sizeof(run));
	outbytes(run, n);
}

int
outprintf(const char *format, ...)
{
	char buf[64];
	va_list ap, again;
	int n;

	va_start(ap, format);
	va_copy(again, ap);
	n = vsnprintf(buf, sizeof(buf), format, ap);
	if (n >= 0 && (size_t)n < sizeof(buf)) {
		outbytes(buf, (size_t)n);
	} else if (n >= 0) {
		outflush();
		n = vprintf(format, again);
	}
	va_end(again);
	va_end(ap);
	return n > 0 ? n : 0;
}
