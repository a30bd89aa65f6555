/*
 * Colour for the floor: the fixed ANSI sequences used when no terminal
 * description is loaded, one start sequence per class built once.
 */
#define _GNU_SOURCE
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "floor.h"

/* Builds one escape sequence per class from a colour string, then writes the one that fits a
   file's mode. The order here is the order of the string's character pairs: class i reads
   characters 2i and 2i + 1, and the same number indexes seq and seqlen. loadcolors has to run
   before startcolor, and endcolor belongs only after a startcolor that returned 1. */
enum {
	C_DIR,
	C_LINK,
	C_SOCK,
	C_FIFO,
	C_EXEC,
	C_BLK,
	C_CHR,
	C_SUID,
	C_SGID,
	C_STICKY,
	C_OPEN,
	C_DATALESS,
	NCLASSES
};

static char seq[NCLASSES][16];
static size_t seqlen[NCLASSES];

static int
colornum(char c, int *bold)
{
	if (c >= '0' && c <= '7')
		return c - '0';
	if (c >= 'a' && c <= 'h')
		return c - 'a';
	if (c >= 'A' && c <= 'H') {
		*bold = 1;
		return c - 'A';
	}
	return -1;
}

void
loadcolors(const char *value)
{
	static const char defaults[] = "exfxcxdxbxegedabagacadah";
	size_t len = value != NULL ? strlen(value) : 0;

	for (int i = 0; i < NCLASSES; i++) {
		const char *pair =
		    len > (size_t)(2 * i) ? value + 2 * i : defaults + 2 * i;
		int bold = 0, fore, back, n;

		fore = colornum(pair[0], &bold);
		back = colornum(pair[1], &bold);
		/* The default pair "ex" gives "\33[;34m": e is 4, and x names no colour. The longest
		   result, "\33[1;37;47m", is 10 bytes and fits. */
		n = snprintf(seq[i], sizeof(seq[i]), "\33[%s", bold ? "1" : "");
		if (fore >= 0)
			n += snprintf(seq[i] + n, sizeof(seq[i]) - (size_t)n,
				      ";3%d", fore);
		if (back >= 0)
			n += snprintf(seq[i] + n, sizeof(seq[i]) - (size_t)n,
				      ";4%d", back);
		seq[i][n++] = 'm';
		seqlen[i] = (size_t)n;
	}
}

static int
classof(uint32_t mode)
{
	switch (mode & S_IFMT) {
	case S_IFDIR:
		if (mode & 0002)
			return (mode & 01000) ? C_STICKY : C_OPEN;
		return C_DIR;
	case S_IFLNK:
		return C_LINK;
	case S_IFSOCK:
		return C_SOCK;
	case S_IFIFO:
		return C_FIFO;
	case S_IFBLK:
		return C_BLK;
	case S_IFCHR:
		return C_CHR;
	}
	/* The set-id bits count only with an execute bit: 04755 is C_SUID, 04644 gets no colour. */
	if (mode & 0111) {
		if (mode & 04000)
			return C_SUID;
		if (mode & 02000)
			return C_SGID;
		return C_EXEC;
	}
	/* Linux has no dataless files. */
	return -1;
}

int
startcolor(uint32_t mode)
{
	int c = classof(mode);

	if (c < 0)
		return 0;
	outbytes(seq[c], seqlen[c]);
	return 1;
}

void
endcolor(void)
{
	outbytes("\33[m", 3);
}
