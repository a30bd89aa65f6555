#include "platform/conform.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <err.h>

int
compat_mode(const char *, const char *)
{
	return getenv("OVIK_LEGACY") == nullptr ||
	       getenv("POSIXLY_CORRECT") != nullptr;
}

static constexpr long long MINBLOCK = 512;
static constexpr long long MAXBLOCK = 1024LL * 1024 * 1024;

// Parses BLOCKSIZE: optional white space, an optional sign, a decimal count
// and an optional unit letter; a missing or zero count before a unit means
// one of that unit. Returns 0 for malformed text; *big is set when the count
// does not fit at all (-1 for a huge negative count).
static int
parseblocksize(const char *text, long long *size, int *big)
{
	const char *p = text;
	int negative = 0;
	unsigned long long count = 0;
	int digits = 0, overflow = 0;

	*big = 0;
	while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
		p++;
	if (*p == '+' || *p == '-')
		negative = *p++ == '-';
	for (; *p >= '0' && *p <= '9'; p++, digits++) {
		if (count > (ULLONG_MAX - 9) / 10)
			overflow = 1;
		else
			count = count * 10 + (unsigned)(*p - '0');
	}
	long long unit = 1;
	switch (*p) {
	case 'k': case 'K': unit = 1024; p++; break;
	case 'm': case 'M': unit = 1024 * 1024; p++; break;
	case 'g': case 'G': unit = 1024 * 1024 * 1024; p++; break;
	}
	if (*p != '\0' || (digits == 0 && unit == 1))
		return 0;
	if (unit != 1 && count == 0 && !overflow)
		count = 1;
	if (overflow || count > (unsigned long long)MAXBLOCK * 2 / (unsigned long long)unit) {
		*big = negative ? -1 : 1;
		return 1;
	}
	*size = (long long)count * unit;
	if (negative)
		*size = -*size;
	return 1;
}

const char *(*getbsizeshow)(const char *text);

char *
getbsize(int *headerlenp, long *blocksizep)
{
	static char header[32];
	const char *text = getenv("BLOCKSIZE");
	long long size = 512;
	int big = 0;

	if (text != nullptr && *text != '\0') {
		if (!parseblocksize(text, &size, &big)) {
			warnx("%s: unknown blocksize",
			      getbsizeshow != nullptr ? getbsizeshow(text)
						      : text);
			size = 512;
		} else if (big < 0 || (big == 0 && size < MINBLOCK)) {
			warnx("minimum blocksize is 512");
			size = MINBLOCK;
		} else if (big > 0 || size > MAXBLOCK) {
			warnx("maximum blocksize is 1G");
			size = MAXBLOCK;
		}
	}
	// Written by hand: a listing that prints nothing else through printf
	// should not pay for its first call.
	char digits[24], *d = digits + sizeof(digits);
	unsigned long long n = (unsigned long long)size;
	do
		*--d = char('0' + n % 10);
	while ((n /= 10) != 0);
	int len = int(digits + sizeof(digits) - d);
	memcpy(header, d, size_t(len));
	memcpy(header + len, "-blocks", sizeof("-blocks"));
	len += int(sizeof("-blocks") - 1);
	if (headerlenp != nullptr)
		*headerlenp = len;
	*blocksizep = (long)size;
	return header;
}

int
sysctlbyname(const char *name, void *, size_t *, const void *, size_t)
{
	if (strcmp(name, "vfs.nspace.prevent_materialization") == 0)
		return 0;
	errno = ENOENT;
	return -1;
}
