/*
 * The long format: total line, then per entry the mode, marker, links,
 * owner, group, size or device, time, name and link target. Widths come
 * from one measuring pass; the marker and the link target were read with
 * the status.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <grp.h>
#include <langinfo.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>
#include <wchar.h>

#include "floor.h"

/* 182 days: older times, and any time in the future, show the year. */
#define RECENT_WINDOW 15724800

/* Prints a batch in two passes: printlong first measures the entries for the column widths, then
   writes the lines. Both passes turn ids into names through owner and group, which keep their
   answers in the table names for the rest of the run, so the second pass finds them there. The
   first call of printtime fixes the clock, the month names and the day's place for the whole run.
   attributemarker works earlier, while the entries are being read. */
struct idname {
	uint32_t id;
	int isgroup;
	size_t len;
	char *text;
};

/* lastuser and lastgroup are indexes into this table because realloc may move it; for the same
   reason an entry's address holds only until the next lookup that adds one. */
static struct idname *names;
static size_t nnames, maxnames;
/* The last answers, since most entries of a directory share an owner. */
static size_t lastuser = (size_t)-1, lastgroup = (size_t)-1;
static time_t now;
static int dayfirst;
static char months[12][32];
static size_t monthlen[12];

/* A user and a group with the same number are separate entries. An id without a name is stored as
   its decimal text, so it too is asked for only once. */
static size_t
lookup(uint32_t id, int isgroup)
{
	struct idname *n;
	char buf[16384], num[16];
	const char *text = NULL;

	for (size_t i = 0; i < nnames; i++)
		if (names[i].id == id && names[i].isgroup == isgroup)
			return i;
	if (isgroup) {
		struct group gr, *res = NULL;

		if (getgrgid_r(id, &gr, buf, sizeof(buf), &res) == 0 && res)
			text = res->gr_name;
	} else {
		struct passwd pw, *res = NULL;

		if (getpwuid_r(id, &pw, buf, sizeof(buf), &res) == 0 && res)
			text = res->pw_name;
	}
	if (text == NULL) {
		snprintf(num, sizeof(num), "%u", id);
		text = num;
	}
	if (nnames == maxnames) {
		maxnames = maxnames ? maxnames * 2 : 16;
		names = realloc(names, maxnames * sizeof(*names));
		if (names == NULL) {
			fputs("floor: out of memory\n", stderr);
			exit(1);
		}
	}
	n = &names[nnames];
	n->id = id;
	n->isgroup = isgroup;
	n->len = strlen(text);
	n->text = strdup(text);
	if (n->text == NULL) {
		fputs("floor: out of memory\n", stderr);
		exit(1);
	}
	return nnames++;
}

static const struct idname *
owner(uint32_t uid)
{
	if (lastuser == (size_t)-1 || names[lastuser].id != uid)
		lastuser = lookup(uid, 0);
	return &names[lastuser];
}

static const struct idname *
group(uint32_t gid)
{
	if (lastgroup == (size_t)-1 || names[lastgroup].id != gid)
		lastgroup = lookup(gid, 1);
	return &names[lastgroup];
}

/* Writes exactly ten characters and no NUL; printlong adds the marker and a space behind them. The
   type is the top four bits: 0100644 >> 12 is 8, which gives '-'. A set-id or sticky bit shares
   the execute cell, in lower case if execute is set too: 04755 gives 's', 04644 gives 'S'. */
static void
modetext(uint32_t mode, char *p)
{
	static const char types[16] = {'?', 'p', 'c', '?', 'd', '?', 'b', '?',
				       '-', '?', 'l', '?', 's', '?', 'w', '?'};

	p[0] = types[(mode >> 12) & 0xf];
	p[1] = mode & 0400 ? 'r' : '-';
	p[2] = mode & 0200 ? 'w' : '-';
	p[3] = mode & 04000 ? (mode & 0100 ? 's' : 'S')
			    : (mode & 0100 ? 'x' : '-');
	p[4] = mode & 040 ? 'r' : '-';
	p[5] = mode & 020 ? 'w' : '-';
	p[6] =
	    mode & 02000 ? (mode & 010 ? 's' : 'S') : (mode & 010 ? 'x' : '-');
	p[7] = mode & 04 ? 'r' : '-';
	p[8] = mode & 02 ? 'w' : '-';
	p[9] = mode & 01000 ? (mode & 01 ? 't' : 'T') : (mode & 01 ? 'x' : '-');
}

/* Names that are not extended attributes here: ACLs and security labels. */
static int
notattribute(const char *n)
{
	return strcmp(n, "system.posix_acl_access") == 0 ||
	       strcmp(n, "system.posix_acl_default") == 0 ||
	       strcmp(n, "system.nfs4_acl") == 0 ||
	       strcmp(n, "security.selinux") == 0 ||
	       strncmp(n, "security.SMACK64", 16) == 0 ||
	       strcmp(n, "security.apparmor") == 0 ||
	       strcmp(n, "security.ima") == 0 || strcmp(n, "security.evm") == 0;
}

/* Whether the stored access ACL holds more than owner, group and other. */
static int
extendedacl(int dfd, const char *name)
{
	unsigned char buf[4096];
	ssize_t n = sys_getxattr(dfd, name, "system.posix_acl_access",
				 (char *)buf, sizeof(buf));

	/* A 4-byte header comes first, then 8-byte entries: 28 bytes hold three, at 4, 12 and 20. A
	   failed query leaves n at -1 and the loop does not run. */
	for (ssize_t off = 4; off + 8 <= n; off += 8) {
		unsigned tag = buf[off] | buf[off + 1] << 8;

		if (tag == 0x02 || tag == 0x08 || tag == 0x10)
			return 1;
	}
	return 0;
}

char
attributemarker(int dfd, const char *name)
{
	char stackbuf[4096], *list = stackbuf;
	ssize_t n = sys_listxattr(dfd, name, stackbuf, sizeof(stackbuf));
	int attrs = 0, acl = 0;

	/* The list outgrew the stack buffer: ask for its size, then read it into the heap. If any of
	   this fails, n is negative and the marker is blank. */
	if (n < 0 && errno == ERANGE) {
		ssize_t want = sys_listxattr(dfd, name, NULL, 0);

		if (want > 0 && (list = malloc((size_t)want)) != NULL)
			n = sys_listxattr(dfd, name, list, (size_t)want);
	}
	for (ssize_t off = 0; off < n;) {
		const char *a = list + off;

		off += (ssize_t)strlen(a) + 1;
		if (!notattribute(a))
			attrs = 1;
		else if (strcmp(a, "system.posix_acl_default") == 0)
			acl = 1;
		else if (strcmp(a, "system.posix_acl_access") == 0 && !acl)
			acl = extendedacl(dfd, name);
	}
	if (list != stackbuf)
		free(list);
	return attrs ? '@' : acl ? '+' : ' ';
}

/* The locale's month names, padded to the widest, measured once. */
static void
loadmonths(void)
{
	size_t width[12], widest = 0;
	int ok = 1;

	for (int m = 0; m < 12; m++) {
		const char *s = nl_langinfo(ABMON_1 + m);
		mbstate_t st;
		size_t w = 0;

		memset(&st, 0, sizeof(st));
		for (const char *p = s; ok && *p != '\0';) {
			wchar_t wc;
			size_t n = mbrtowc(&wc, p, 6, &st);
			int cw = n < (size_t)-2 ? wcwidth(wc) : -1;

			/* One month that does not decode, or has no printable width, turns the padding off for
			   all twelve. */
			if (cw < 0)
				ok = 0;
			else
				w += (size_t)cw;
			p += n;
		}
		width[m] = w;
		if (w > widest)
			widest = w;
		monthlen[m] = strlen(s) < 16 ? strlen(s) : 16;
		memcpy(months[m], s, monthlen[m]);
	}
	for (int m = 0; ok && m < 12; m++) {
		/* Padding counts columns, not bytes: a name of 4 bytes and 3 columns beside a widest of 4
		   gets one space and a length of 5. */
		memset(months[m] + monthlen[m], ' ', widest - width[m]);
		monthlen[m] += widest - width[m];
	}
}

/* Prints 0 to 99 in two characters; lead stands in for a missing ten, so 7 is " 7" as a day and
   "07" as a minute. */
static void
two(int v, char lead)
{
	outchar(v >= 10 ? (char)('0' + v / 10) : lead);
	outchar((char)('0' + v % 10));
}

static void
printdate(const struct tm *tm)
{
	if (dayfirst) {
		two(tm->tm_mday, ' ');
		outchar(' ');
		outbytes(months[tm->tm_mon], monthlen[tm->tm_mon]);
	} else {
		outbytes(months[tm->tm_mon], monthlen[tm->tm_mon]);
		outchar(' ');
		two(tm->tm_mday, ' ');
	}
	outchar(' ');
}

/* The day comes first when the locale's date format names it first. */
static int
localedayfirst(void)
{
	/* The first conversion for a day or a month decides: "%d.%m.%Y" gives 1, "%Y-%m-%d" gives 0. */
	for (const char *p = nl_langinfo(D_FMT); *p != '\0'; p++) {
		if (p[0] != '%' || p[1] == '\0')
			continue;
		p++;
		if (*p == 'd' || *p == 'e')
			return 1;
		if (*p == 'm' || *p == 'b' || *p == 'B' || *p == 'h')
			return 0;
	}
	return 0;
}

static void
printtime(int64_t when)
{
	struct tm tm;
	int recent;

	if (now == 0) {
		/* The precise clock, as ovik reads it. */
		struct timespec ts;
		clock_gettime(CLOCK_REALTIME, &ts);
		now = ts.tv_sec;
		dayfirst = localedayfirst();
		loadmonths();
	}
	recent = when > (int64_t)now - RECENT_WINDOW && when < (int64_t)now + 1;
	if (!localtimeof(when, &tm)) {
		outstr(recent ? "?? ?? ?? " : "?? ??  ?? ");
		return;
	}
	printdate(&tm);
	if (recent) {
		two(tm.tm_hour, '0');
		outchar(':');
		two(tm.tm_min, '0');
	} else {
		outchar(' ');
		outsnum((int64_t)tm.tm_year + 1900, 0);
	}
	outchar(' ');
}

static int
isdevice(uint32_t mode)
{
	return S_ISCHR(mode) || S_ISBLK(mode);
}

/* The device number as a 32-bit value widened with its sign. */
static uint64_t
devnum(uint64_t rdev)
{
	return (uint64_t)(int64_t)(int32_t)rdev;
}

/* Has to agree with what outhex prints: 0 is a plain "0", and 0x801 is three digits and the
   prefix, 5. */
static int
hexlen(uint64_t v)
{
	int n = 0;

	if (v == 0)
		return 1;
	for (; v != 0; v >>= 4)
		n++;
	return n + 2;
}

static void
outhex(uint64_t v, int width)
{
	char tmp[24];
	int n = 0;

	if (v == 0) {
		outnum(0, width);
		return;
	}
	for (; v != 0; v >>= 4)
		tmp[sizeof(tmp) - 1 - n++] = "0123456789abcdef"[v & 15];
	tmp[sizeof(tmp) - 1 - n++] = 'x';
	tmp[sizeof(tmp) - 1 - n++] = '0';
	for (int len = n; len < width; len++)
		outchar(' ');
	outbytes(tmp + sizeof(tmp) - n, (size_t)n);
}

void
printtarget(const char *name, const char *target, int32_t len, int error)
{
	if (len < 0) {
		outflush();
		fprintf(stderr, "\nfloor: %s: %s\n", name, strerror(error));
		return;
	}
	outstr(" -> ");
	outbytes(target, (size_t)len);
}

void
measurelong(struct longwidths *w, uint32_t mode, uint32_t nlink,
	    uint32_t uid, uint32_t gid, int64_t size, uint64_t dev)
{
	size_t len;

	if (nlink > w->maxlinks)
		w->maxlinks = nlink;
	if (size > w->maxsize)
		w->maxsize = size;
	if ((len = owner(uid)->len) > w->ownerw)
		w->ownerw = len;
	if ((len = group(gid)->len) > w->groupw)
		w->groupw = len;
	if (isdevice(mode) && hexlen(devnum(dev)) > w->devw)
		w->devw = hexlen(devnum(dev));
}

void
settlewidths(struct longwidths *w)
{
	int64_t m = w->maxsize;

	w->linkw = digits(w->maxlinks);
	w->sizew = digits((uint64_t)(m < 0 ? -m : m)) + (m < 0);
	if (w->devw > w->sizew)
		w->sizew = w->devw;
}

void
printfields(const struct longwidths *w, uint32_t mode, char marker,
	    uint32_t nlink, uint32_t uid, uint32_t gid, int64_t size,
	    uint64_t dev, int64_t mtime)
{
	char text[12];
	const struct idname *id;

	modetext(mode, text);
	text[10] = marker;
	text[11] = ' ';
	outbytes(text, 12);
	outnum(nlink, w->linkw);
	outchar(' ');
	id = owner(uid);
	outpadded(id->text, id->len, (int)w->ownerw);
	outstr("  ");
	id = group(gid);
	outpadded(id->text, id->len, (int)w->groupw);
	outstr("  ");
	if (isdevice(mode))
		outhex(devnum(dev), w->sizew);
	else
		outsnum(size, w->sizew);
	outchar(' ');
	printtime(mtime);
}

void
printlong(const struct batch *b)
{
	struct longwidths w = {0};
	uint64_t total = 0;

	for (size_t i = 0; i < b->count; i++) {
		const struct fent *e = b->ents[i];
		const struct fstatus *st = statusof(e);

		total += st->blocks;
		measurelong(&w, e->mode, st->nlink, st->uid, st->gid, st->size,
			    st->rdev);
	}
	settlewidths(&w);
	outstr("total ");
	outnum(total / run.block_units + (total % run.block_units != 0), 0);
	outchar('\n');

	for (size_t i = 0; i < b->count; i++) {
		const struct fent *e = b->ents[i];
		const struct fstatus *st = statusof(e);
		int started;

		printfields(&w, e->mode, st->marker, st->nlink, st->uid,
			    st->gid, st->size, st->rdev, st->mtime);
		started = run.color && startcolor(e->mode);
		outbytes(e->name, e->namelen);
		if (started)
			endcolor();
		if (S_ISLNK(e->mode))
			printtarget(e->name, st->target, st->targetlen,
				    st->targeterror);
		outchar('\n');
	}
}
