// Reading one directory's names for the walker: getdents64 into the handle's
// large buffer, each name copied once into the level's arena. The entries
// are made afterwards, in the order in which they will be listed.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <endian.h>
#include <unistd.h>

#include "platform/tree_impl.h"

// One getdents64 call takes thousands of names.
constexpr size_t DENTSIZE = 256 * 1024;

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

int
readnames(FTS *sp, int fd, Arena *arena, NameList *nl)
{
	FtsPrivate *priv = sp->fts_priv;
	bool seedot = (sp->fts_options & FTS_SEEDOT) != 0;
	size_t size = nl->keyed ? sizeof(NameKey) : sizeof(char *);

	nl->n = 0;
	if (priv->dents == nullptr) {
		priv->dents = static_cast<char *>(malloc(DENTSIZE));
		if (priv->dents == nullptr)
			return NOROOM;
		priv->dentsize = DENTSIZE;
	}
	for (;;) {
		ssize_t got = getdents64(fd, priv->dents, priv->dentsize);

		if (got < 0)
			return errno != 0 ? errno : EIO;
		if (got == 0)
			return 0;
		// Sized from the first read, a small directory needs one
		// block for its items and one chunk for its names.
		if (nl->items == nullptr) {
			nl->cap = size_t(got) / MINRECORD + 1;
			nl->items = blockalloc(nl->cap * size);
			if (nl->items == nullptr)
				return NOROOM;
			arenahint(arena, size_t(got));
		}
		for (ssize_t off = 0; off < got;) {
			const struct dirent64 *d =
			    reinterpret_cast<const struct dirent64 *>(
				priv->dents + off);
			off += d->d_reclen;
			if (!seedot && isdotname(d->d_name))
				continue;
			// The type byte goes just before the name.
			size_t len = strlen(d->d_name);
			char *rec = arenabytes(arena, len + 2);
			if (rec == nullptr ||
			    (nl->n == nl->cap && !growitems(nl, size)))
				return NOROOM;
			rec[0] = char(d->d_type);
			memcpy(rec + 1, d->d_name, len + 1);
			additem(nl, rec + 1, len);
		}
	}
}
