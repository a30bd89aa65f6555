/* The floor's output: one large buffer, written with write(2) when full. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <wchar.h>
#include <wctype.h>

#include "floor.h"

#define OUTSIZE (1024 * 1024)

static char outbuf[OUTSIZE];
static size_t outlen;
/* Where the buffer is flushed: its size, or less until the first flush. */
static size_t outlimit = OUTSIZE;

void
outflush(void)
{
	size_t off = 0;

	while (off < outlen) {
		ssize_t n = write(1, outbuf + off, outlen - off);

		if (n < 0) {
			if (errno == EINTR)
				continue;
			perror("floor: write");
			exit(1);
		}
		off += (size_t)n;
	}
	outlen = 0;
	outlimit = OUTSIZE;
}

void
outfirstflush(size_t n)
{
	if (n < OUTSIZE)
		outlimit = n;
}

void
outbytes(const char *s, size_t n)
{
	if (outlimit - outlen < n) {
		outflush();
		if (n > OUTSIZE) {
			size_t off = 0;

			while (off < n) {
				ssize_t w = write(1, s + off, n - off);

				if (w < 0) {
					perror("floor: write");
					exit(1);
				}
				off += (size_t)w;
			}
			return;
		}
	}
	memcpy(outbuf + outlen, s, n);
	outlen += n;
}

void
outstr(const char *s)
{
	outbytes(s, strlen(s));
}

void
outchar(char c)
{
	if (outlen >= outlimit)
		outflush();
	outbuf[outlen++] = c;
}

void
outline(const char *a, size_t alen, const char *b, size_t blen,
	const char *c, size_t clen)
{
	size_t n = alen + blen + clen + 1;
	char *p;

	if (outlimit - outlen < n) {
		outflush();
		if (n > OUTSIZE) {
			outbytes(a, alen);
			outbytes(b, blen);
			outbytes(c, clen);
			outchar('\n');
			return;
		}
	}
	p = outbuf + outlen;
	memcpy(p, a, alen);
	memcpy(p + alen, b, blen);
	memcpy(p + alen + blen, c, clen);
	p[n - 1] = '\n';
	outlen += n;
}

int
digits(uint64_t v)
{
	int n = 1;

	while (v >= 10) {
		v /= 10;
		n++;
	}
	return n;
}

static void
padto(int width, int len)
{
	while (len++ < width)
		outchar(' ');
}

void
outnum(uint64_t v, int width)
{
	char tmp[24];
	int n = 0;

	do {
		tmp[sizeof(tmp) - 1 - n++] = (char)('0' + v % 10);
		v /= 10;
	} while (v != 0);
	padto(width, n);
	outbytes(tmp + sizeof(tmp) - n, (size_t)n);
}

void
outsnum(int64_t v, int width)
{
	uint64_t mag = v < 0 ? -(uint64_t)v : (uint64_t)v;
	int len = digits(mag) + (v < 0);

	padto(width, len);
	if (v < 0)
		outchar('-');
	outnum(mag, 0);
}

void
outpadded(const char *s, size_t len, int width)
{
	outbytes(s, len);
	padto(width, (int)len);
}

/*
 * The columns a name takes: printable characters by their width, others
 * none, bytes that do not decode one each. ASCII needs no decoding, and in
 * a single-byte locale (C) every byte that is not an ASCII control is one
 * column.
 */
int
namecols(const char *name, size_t len)
{
	const unsigned char *p = (const unsigned char *)name;
	const unsigned char *end = p + len;
	static int singlebyte = -1;
	mbstate_t st;
	int cols = 0;

	if (singlebyte < 0)
		singlebyte = MB_CUR_MAX == 1;
	if (singlebyte) {
		for (; p < end; p++)
			cols += *p >= 0x20 && *p != 0x7f;
		return cols;
	}
	memset(&st, 0, sizeof(st));
	while (p < end) {
		wchar_t wc;
		size_t n;

		if (*p < 0x80) {
			cols += *p >= 0x20 && *p < 0x7f;
			p++;
			continue;
		}
		n = mbrtowc(&wc, (const char *)p,
			    (size_t)(end - p) < 6 ? (size_t)(end - p) : 6, &st);
		if (n == (size_t)-1) {
			cols++;
			p++;
			memset(&st, 0, sizeof(st));
		} else if (n == (size_t)-2) {
			cols += (int)(end - p);
			break;
		} else {
			if (iswprint((wint_t)wc))
				cols += wcwidth(wc);
			p += n;
		}
	}
	return cols;
}
