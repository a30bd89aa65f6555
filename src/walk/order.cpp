// The order of every batch. entryorder settles what does not depend on the
// chosen sort; the comparators call nothing but strcoll.
#include <clocale>
#include <cstring>
#include <strings.h>

#include "core/settings.h"
#include "walk/walk.h"

int
entryorder(const FTSENT **a, const FTSENT **b)
{
	const FTSENT *pa = *a, *pb = *b;

	// Directories ahead, in every batch but that of the operands that are
	// listed under their own headers; an entry without status is none.
	if (settings.group_dirs &&
	    (pa->fts_level != 0 || settings.dirs_as_files)) {
		bool da = fts_isdirectory(pa), db = fts_isdirectory(pb);

		if (da != db)
			return da ? -1 : 1;
	}
	// Among the operands, directories are listed after everything else.
	if (pa->fts_level == 0 && !settings.dirs_as_files) {
		bool da = pa->fts_info == FTS_D, db = pb->fts_info == FTS_D;

		if (da != db)
			return da ? 1 : -1;
	}
	// A name order takes in everything; the others put what they cannot
	// sort after the rest, by name. Each of the two groups is then in one
	// order, which the merge sort needs to give any order at all.
	bool na = fts_unstated(pa), nb = fts_unstated(pb);
	if (na || nb) {
		if (settings.sortfn == bynamerev)
			return bynamerev(pa, pb);
		if (na && nb)
			return byname(pa, pb);
		if (settings.sortfn != byname)
			return na ? 1 : -1;
	}
	return settings.sortfn(pa, pb);
}

bool
bytecollationname(const char *name)
{
	// glibc's C.UTF-8 collates by code point, which for UTF-8 is the
	// order of bytes; it is spelt as the user wrote it.
	return name != nullptr &&
	       (strcmp(name, "C") == 0 || strcmp(name, "POSIX") == 0 ||
		strcasecmp(name, "C.UTF-8") == 0 ||
		strcasecmp(name, "C.utf8") == 0);
}

bool
bytecollation(void)
{
	static int known = -1;

	if (known < 0)
		known = bytecollationname(setlocale(LC_COLLATE, nullptr));
	return known != 0;
}

int
byname(const FTSENT *a, const FTSENT *b)
{
	return strcoll(a->fts_name, b->fts_name);
}

int
bynamerev(const FTSENT *a, const FTSENT *b)
{
	return strcoll(b->fts_name, a->fts_name);
}

// Newer first; equal times by name, descending when same_sort is set.
static inline int
bytime(FileTime ta, FileTime tb, const FTSENT *a, const FTSENT *b)
{
	if (tb.tv_sec > ta.tv_sec)
		return 1;
	if (tb.tv_sec < ta.tv_sec)
		return -1;
	if (tb.tv_nsec > ta.tv_nsec)
		return 1;
	if (tb.tv_nsec < ta.tv_nsec)
		return -1;
	if (settings.same_sort)
		return strcoll(b->fts_name, a->fts_name);
	return strcoll(a->fts_name, b->fts_name);
}

int
bymtime(const FTSENT *a, const FTSENT *b)
{
	return bytime(a->fts_statp->st_mtim, b->fts_statp->st_mtim, a, b);
}

int
bymtimerev(const FTSENT *a, const FTSENT *b)
{
	return bymtime(b, a);
}

int
byatime(const FTSENT *a, const FTSENT *b)
{
	return bytime(a->fts_statp->st_atim, b->fts_statp->st_atim, a, b);
}

int
byatimerev(const FTSENT *a, const FTSENT *b)
{
	return byatime(b, a);
}

int
bybtime(const FTSENT *a, const FTSENT *b)
{
	return bytime(a->fts_statp->st_birthtim, b->fts_statp->st_birthtim, a, b);
}

int
bybtimerev(const FTSENT *a, const FTSENT *b)
{
	return bybtime(b, a);
}

int
byctime(const FTSENT *a, const FTSENT *b)
{
	return bytime(a->fts_statp->st_ctim, b->fts_statp->st_ctim, a, b);
}

int
byctimerev(const FTSENT *a, const FTSENT *b)
{
	return byctime(b, a);
}

int
bysize(const FTSENT *a, const FTSENT *b)
{
	if (b->fts_statp->st_size > a->fts_statp->st_size)
		return 1;
	if (b->fts_statp->st_size < a->fts_statp->st_size)
		return -1;
	return strcoll(a->fts_name, b->fts_name);
}

int
bysizerev(const FTSENT *a, const FTSENT *b)
{
	return bysize(b, a);
}
