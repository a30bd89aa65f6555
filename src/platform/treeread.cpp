// Reading one directory's names for the walker: getdents64 into the handle's
// large buffer, each name copied once into the level's arena. The entries
// are made afterwards, in the order in which they will be listed.
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <endian.h>
#include <unistd.h>

#include "platform/tree_impl.h"

// One getdents64 call takes thousands of names.
constexpr size_t DENTSIZE = 256 * 1024;
// The buffer a walk starts with: enough for a short listing, whose heap it
// then leaves within the pages already written (each new page is a fault);
// a read that fills half of it brings the large one.
constexpr size_t DENTSTART = 2 * 1024;

// A record of the kernel's takes at least this many bytes.
constexpr size_t MINRECORD = 24;

// Eight bytes of the name from off on, as a big-endian number padded with
// zeros past its end.
static uint64_t
keyat(const char *name, size_t len, size_t off)
{
	uint64_t key = 0;

	if (len >= off + 8) {
		memcpy(&key, name + off, 8);
		return be64toh(key);
	}
	for (size_t i = off; i < off + 8; i++)
		key = key << 8 | (i < len ? (unsigned char)name[i] : 0);
	return key;
}

static bool
growitems(NameList *nl, size_t size)
{
	size_t cap = nl->cap * 2;
	void *items = blockgrow(nl->items, cap * size);

	if (items == nullptr)
		return false;
	nl->items = items;
	nl->cap = cap;
	return true;
}

// Appends a name. Unsorted listings show the kernel's order, and the kernel
// returns "." and ".." wherever the directory keeps them (first on tmpfs,
// among the others on ext4), so they are not moved.
static void
additem(NameList *nl, const char *name, size_t len)
{
	size_t at = nl->n++;

	if (nl->keyed)
		static_cast<NameKey *>(nl->items)[at] =
		    NameKey{{keyat(name, len, 0), keyat(name, len, 8)}, name};
	else
		static_cast<const char **>(nl->items)[at] = name;
}

// The names of one getdents64 buffer of got bytes, appended to the list
// (its items block made on the first one). Returns 0, NOROOM or TOOMANY.
static inline __attribute__((always_inline)) int
takenames(const char *dents, size_t got, bool seedot, Arena *arena,
	  NameList *nl, size_t size, size_t prefix, size_t limit)
{
	// Sized from the first read, a small directory needs one block for
	// its items and one chunk for its names.
	if (nl->items == nullptr) {
		nl->cap = got / MINRECORD + 1;
		nl->items = blockalloc(nl->cap * size);
		if (nl->items == nullptr)
			return NOROOM;
		arenahint(arena, got + nl->cap * prefix);
	}
	for (size_t off = 0; off < got;) {
		const struct dirent64 *d =
		    reinterpret_cast<const struct dirent64 *>(dents + off);
		off += d->d_reclen;
		if (!seedot && isdotname(d->d_name))
			continue;
		if (nl->n == limit)
			return TOOMANY;
		// The type byte goes just before the name, the caller's bytes
		// before that.
		size_t len = strlen(d->d_name);
		char *rec = arenabytes(arena, prefix + len + 2);
		if (rec == nullptr || (nl->n == nl->cap && !growitems(nl, size)))
			return NOROOM;
		rec += prefix;
		rec[0] = char(d->d_type);
		memcpy(rec + 1, d->d_name, len + 1);
		additem(nl, rec + 1, len);
	}
	return 0;
}

// Reads every name of the directory open as fd; with priv, into the
// handle's buffer, made the large one once a read fills half of it.
static int
readall(int fd, bool seedot, FtsPrivate *priv, char *dents, size_t dentsize,
	Arena *arena, NameList *nl, size_t prefix, size_t limit)
{
	size_t size = nl->keyed ? sizeof(NameKey) : sizeof(char *);

	nl->n = 0;
	for (;;) {
		if (priv != nullptr) {
			dents = priv->dents;
			dentsize = priv->dentsize;
		}
		ssize_t got = getdents64(fd, dents, dentsize);

		if (got < 0)
			return errno != 0 ? errno : EIO;
		if (got == 0)
			return 0;
		int error = takenames(dents, size_t(got), seedot, arena, nl,
				      size, prefix, limit);
		if (error != 0)
			return error;
		if (priv != nullptr)
			growdents(priv, size_t(got));
	}
}

int
readnamesfrom(int fd, bool seedot, char *dents, size_t dentsize, Arena *arena,
	      NameList *nl, size_t prefix, size_t limit)
{
	return readall(fd, seedot, nullptr, dents, dentsize, arena, nl, prefix,
		       limit);
}

int
readnamesonce(int fd, bool seedot, char *dents, size_t dentsize, Arena *arena,
	      NameList *nl, size_t *got)
{
	ssize_t n = getdents64(fd, dents, dentsize);

	nl->n = 0;
	*got = 0;
	if (n < 0)
		return errno != 0 ? errno : EIO;
	*got = size_t(n);
	if (n == 0)
		return 0;
	return takenames(dents, size_t(n), seedot, arena, nl,
			 nl->keyed ? sizeof(NameKey) : sizeof(char *), 0,
			 SIZE_MAX);
}

bool
reservedents(FtsPrivate *priv)
{
	if (priv->dents == nullptr) {
		priv->dents = static_cast<char *>(malloc(DENTSTART));
		if (priv->dents == nullptr)
			return false;
		priv->dentsize = DENTSTART;
	}
	return true;
}

void
growdents(FtsPrivate *priv, size_t got)
{
	if (got <= priv->dentsize / 2 || priv->dentsize >= DENTSIZE)
		return;
	// Nothing in the buffer needs keeping; without the memory the small
	// one serves.
	char *large = static_cast<char *>(malloc(DENTSIZE));
	if (large == nullptr)
		return;
	free(priv->dents);
	priv->dents = large;
	priv->dentsize = DENTSIZE;
}

int
readnames(FTS *sp, int fd, Arena *arena, NameList *nl)
{
	FtsPrivate *priv = sp->fts_priv;

	if (!reservedents(priv))
		return NOROOM;
	return readall(fd, (sp->fts_options & FTS_SEEDOT) != 0, priv, nullptr,
		       0, arena, nl, 0, SIZE_MAX);
}

bool
keynames(NameList *nl)
{
	if (nl->keyed || nl->n == 0) {
		nl->keyed = true;
		return true;
	}
	void *items = blockgrow(nl->items, nl->n * sizeof(NameKey));
	if (items == nullptr)
		return false;
	// From the last down: key i covers only pointers i and above, which
	// have been read.
	const char *const *names = static_cast<const char *const *>(items);
	NameKey *keys = static_cast<NameKey *>(items);
	for (size_t i = nl->n; i-- > 0;) {
		const char *name = names[i];
		size_t len = strlen(name);

		keys[i] = NameKey{{keyat(name, len, 0), keyat(name, len, 8)},
				  name};
	}
	nl->items = items;
	nl->cap = nl->n;
	nl->keyed = true;
	return true;
}
