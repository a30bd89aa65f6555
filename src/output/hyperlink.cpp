// Terminal hyperlinks around the printed names. The opening sequence of an
// entry is kept in one buffer: the start and the host, made once; then the
// encoded path of the batch's directory, made once per batch; then the
// entry's encoded name, written over the last one's.
#include "output/hyperlink.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// POSIX leaves it undefined where there is no fixed limit.
#ifndef HOST_NAME_MAX
#define HOST_NAME_MAX 255
#endif

#include "output/out.h"
#include "platform/alloc.h"

static const char OPEN[] = "\033]8;;file://";
static const char CLOSE[] = "\033]8;;\033\\";

struct Unreserved {
	bool keep[256];

	constexpr Unreserved() : keep()
	{
		for (int c = 0; c < 256; c++)
			keep[c] = (c >= 'A' && c <= 'Z') ||
				  (c >= 'a' && c <= 'z') ||
				  (c >= '0' && c <= '9') || c == '-' ||
				  c == '.' || c == '_' || c == '~';
	}
};

static constexpr Unreserved unreserved;

static char *opening;	// the opening sequence being made
static size_t linksize;
static size_t linklen;
static size_t hostend;	// the start and the host: the part every link shares
static size_t prefixend; // with the batch's directory and '/'; 0 if none
static bool started;

static char *cwd;
static size_t cwdlen;
static int cwdstate;	// 0 not read yet, 1 read, -1 unreadable

char *
percentencode(char *out, const char *text, size_t len, bool keepslash)
{
	static const char hex[] = "0123456789ABCDEF";
	const unsigned char *s = (const unsigned char *)text;

	for (size_t i = 0; i < len; i++) {
		unsigned char c = s[i];

		if (unreserved.keep[c] || (c == '/' && keepslash)) {
			*out++ = (char)c;
		} else {
			out[0] = '%';
			out[1] = hex[c >> 4];
			out[2] = hex[c & 15];
			out += 3;
		}
	}
	return out;
}

// Room for n more bytes after linklen.
static void
reserve(size_t n)
{
	if (linklen + n <= linksize)
		return;
	size_t size = linksize > 0 ? linksize : 256;

	while (size < linklen + n)
		size *= 2;
	opening = (char *)xrealloc(opening, size);
	linksize = size;
}

static void
append(const char *bytes, size_t n)
{
	reserve(n);
	memcpy(opening + linklen, bytes, n);
	linklen += n;
}

// The path's segments, each as '/' and its encoded bytes; empty and "."
// segments are left out, which names the same file. ".." stays: through a
// symbolic link it is not the segment before it taken away.
static void
appendsegments(const char *text, size_t len)
{
	// Each byte takes at most three, and each segment adds one '/'.
	reserve(4 * len + 1);
	char *out = opening + linklen;
	size_t i = 0;

	while (i < len) {
		size_t start = i;

		while (i < len && text[i] != '/')
			i++;
		size_t n = i - start;

		if (n > 0 && !(n == 1 && text[start] == '.')) {
			*out++ = '/';
			out = percentencode(out, text + start, n, false);
		}
		i++;
	}
	linklen = (size_t)(out - opening);
}

// The working directory, read once and only when a relative path needs it.
static bool
readcwd(void)
{
	if (cwdstate != 0)
		return cwdstate > 0;
	size_t size = 256;

	cwdstate = -1;
	for (;;) {
		cwd = (char *)xrealloc(cwd, size);
		if (getcwd(cwd, size) != nullptr)
			break;
		if (errno != ERANGE) {
			free(cwd);
			cwd = nullptr;
			return false;
		}
		size *= 2;
	}
	// Anything but an absolute path (an unreachable directory) would
	// make a wrong link; none is better.
	if (cwd[0] != '/')
		return false;
	cwdlen = strlen(cwd);
	cwdstate = 1;
	return true;
}

// text made absolute against the working directory, appended as segments.
static bool
appendabsolute(const char *text, size_t len)
{
	if (len == 0 || text[0] != '/') {
		if (!readcwd())
			return false;
		appendsegments(cwd, cwdlen);
	}
	appendsegments(text, len);
	return true;
}

// The start and the host, once per run. The host is encoded as a whole,
// '/' too: it is one component of the URI, and no byte of it may reach
// the terminal raw.
static void
start(void)
{
	char host[HOST_NAME_MAX + 1];
	size_t len = 0;

	started = true;
	if (gethostname(host, sizeof(host)) == 0) {
		// A truncated name need not be terminated.
		host[sizeof(host) - 1] = '\0';
		len = strlen(host);
	}
	linklen = 0;
	append(OPEN, sizeof(OPEN) - 1);
	reserve(3 * len);
	linklen = (size_t)(percentencode(opening + linklen, host, len, false) -
			   opening);
	hostend = linklen;
}

void
linkbatch(const FTSENT *dir)
{
	if (!started)
		start();
	prefixend = 0;
	if (dir == nullptr)
		return;
	linklen = hostend;
	if (!appendabsolute(dir->fts_path, strlen(dir->fts_path)))
		return;
	append("/", 1);
	prefixend = linklen;
}

bool
linkopen(const FTSENT *p)
{
	if (p->fts_level == 0) {
		// An operand: its own text, made absolute. The buffer no
		// longer holds a directory's prefix.
		prefixend = 0;
		linklen = hostend;
		if (!appendabsolute(p->fts_name, p->fts_namelen))
			return false;
		if (linklen == hostend)
			append("/", 1);
	} else {
		if (prefixend == 0)
			return false;
		if (p->fts_namelen == 1 && p->fts_name[0] == '.') {
			// The directory itself, without the '/' after it; the
			// prefix stays as it is for the next entry.
			size_t n = prefixend - 1 > hostend ? prefixend - 1
							    : prefixend;

			outbytes(opening, n);
			outbytes("\033\\", 2);
			return true;
		}
		linklen = prefixend;
		reserve(3 * (size_t)p->fts_namelen + 2);
		linklen = (size_t)(percentencode(opening + linklen, p->fts_name,
						 p->fts_namelen, false) -
				   opening);
	}
	append("\033\\", 2);
	outbytes(opening, linklen);
	return true;
}

void
linkclose(void)
{
	outbytes(CLOSE, sizeof(CLOSE) - 1);
}
