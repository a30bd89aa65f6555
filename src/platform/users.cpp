// User and group names through getpwuid_r/getgrgid_r, each id asked once:
// a directory service can take seconds to answer, also to say that an id
// has no name, so that answer is kept too.
#include "platform/users.h"
#include "platform/users_impl.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include "platform/arena.h"

// One known id: its name, or its decimal text when it has none.
struct KnownId {
	const char *text; // null: the slot is empty
	uint32_t id;
	bool named;
};

// Open addressing with linear probing, at most half full.
struct IdCache {
	KnownId *slots;
	size_t mask; // slot count - 1, a power of two
	size_t used;
	KnownId *last; // the slot of the previous answer
};

constexpr size_t CACHE_FIRST = 64;
// Texts are never freed, so they are cut from chunks of at least this.
constexpr size_t TEXT_FIRST = 16 * 1024;
constexpr size_t LOOKUPMAX = 64 * 1024 * 1024;
// An interrupted lookup is asked again this often, then counts as failed.
constexpr int LOOKUPRETRIES = 8;

// The first lookup that failed, for the caller to report once.
struct LookupFailure {
	uint32_t id;
	int error;
	bool failed;
	bool taken;
};

static IdCache usercache;
static IdCache groupcache;
static Arena texts = {nullptr, TEXT_FIRST};
static LookupFailure userfailure;
static LookupFailure groupfailure;

// The buffer getpwuid_r and getgrgid_r fill, shared and kept between calls.
static char *lookupbuf;
static size_t lookupsize;

// The slot where the search for id starts.
static size_t
idhome(const IdCache *c, uint32_t id)
{
	// Fibonacci hashing spreads consecutive ids over the table.
	return size_t((uint64_t(id) * 0x9E3779B97F4A7C15ULL) >> 32) & c->mask;
}

static KnownId *
findslot(IdCache *c, uint32_t id)
{
	if (c->last != nullptr && c->last->id == id)
		return c->last;
	if (c->slots == nullptr)
		return nullptr;
	for (size_t i = idhome(c, id);; i = (i + 1) & c->mask) {
		KnownId *s = &c->slots[i];

		if (s->text == nullptr)
			return nullptr;
		if (s->id == id)
			return s;
	}
}

// Room for one more slot; false when memory runs out.
static bool
makeroom(IdCache *c)
{
	if (c->slots != nullptr && (c->used + 1) * 2 <= c->mask + 1)
		return true;

	size_t count = c->slots == nullptr ? CACHE_FIRST : (c->mask + 1) * 2;
	KnownId *slots = static_cast<KnownId *>(calloc(count, sizeof(KnownId)));
	if (slots == nullptr)
		return false;

	KnownId *old = c->slots;
	size_t oldcount = old == nullptr ? 0 : c->mask + 1;
	c->slots = slots;
	c->mask = count - 1;
	for (size_t i = 0; i < oldcount; i++) {
		if (old[i].text == nullptr)
			continue;
		size_t j = idhome(c, old[i].id);
		while (slots[j].text != nullptr)
			j = (j + 1) & c->mask;
		slots[j] = old[i];
	}
	free(old);
	c->last = nullptr;
	return true;
}

static const char *
pooltext(const char *text, size_t len)
{
	char *p = arenabytes(&texts, len + 1);

	if (p != nullptr) {
		memcpy(p, text, len);
		p[len] = '\0';
	}
	return p;
}

static KnownId *
addslot(IdCache *c, uint32_t id, const char *text, bool named)
{
	if (!makeroom(c))
		return nullptr;
	const char *copy = pooltext(text, strlen(text));
	if (copy == nullptr)
		return nullptr;

	size_t i = idhome(c, id);
	while (c->slots[i].text != nullptr)
		i = (i + 1) & c->mask;
	c->slots[i].text = copy;
	c->slots[i].id = id;
	c->slots[i].named = named;
	c->used++;
	return &c->slots[i];
}

static bool
growlookupbuf(size_t size)
{
	char *p = static_cast<char *>(realloc(lookupbuf, size));

	if (p == nullptr)
		return false;
	lookupbuf = p;
	lookupsize = size;
	return true;
}

// What the C library answers for "this id has no entry": 0 with no record,
// or one of the error numbers its manual lists for a name that is not found.
static bool
isnotfound(int error)
{
	return error == 0 || error == ENOENT || error == ESRCH ||
	       error == EBADF || error == EPERM;
}

// What lookupname answers beside 1 (named) and 0 (no name).
constexpr int LOOKUP_FAILED = -1; // the database could not be asked
constexpr int LOOKUP_NOROOM = -2; // our own memory ran out

// Asks the database once. Returns 1 and the name in *name, 0 when the id has
// no name, LOOKUP_FAILED with the database's error in *failure, or
// LOOKUP_NOROOM.
static int
lookupname(uint32_t id, bool isuser, const char **name, int *failure)
{
	if (lookupbuf == nullptr) {
		long u = sysconf(_SC_GETPW_R_SIZE_MAX);
		long g = sysconf(_SC_GETGR_R_SIZE_MAX);
		long size = u > g ? u : g;

		if (!growlookupbuf(size > 0 ? size_t(size) : 1024))
			return LOOKUP_NOROOM;
	}
	for (int interrupted = 0;;) {
		int error;
		bool found;

		if (isuser) {
			struct passwd pw, *result = nullptr;

			error = getpwuid_r(uid_t(id), &pw, lookupbuf,
					   lookupsize, &result);
			found = error == 0 && result != nullptr &&
				pw.pw_name != nullptr;
			if (found)
				*name = pw.pw_name;
		} else {
			struct group gr, *result = nullptr;

			error = getgrgid_r(gid_t(id), &gr, lookupbuf,
					   lookupsize, &result);
			found = error == 0 && result != nullptr &&
				gr.gr_name != nullptr;
			if (found)
				*name = gr.gr_name;
		}
		if (found)
			return 1;
		if (error == EINTR && ++interrupted < LOOKUPRETRIES)
			continue;
		if (error == ERANGE) {
			// A group with many members can need far more than
			// the suggested size; a record beyond the cap is a
			// database gone wrong, not a name.
			if (lookupsize >= LOOKUPMAX) {
				*failure = ERANGE;
				return LOOKUP_FAILED;
			}
			if (!growlookupbuf(lookupsize * 2))
				return LOOKUP_NOROOM;
			continue;
		}
		if (isnotfound(error))
			return 0;
		*failure = error;
		return LOOKUP_FAILED;
	}
}

static const char *
namefromid(IdCache *c, uint32_t id, bool isuser, int noname)
{
	KnownId *s = findslot(c, id);

	if (s == nullptr) {
		const char *name = nullptr;
		char digits[16];
		int error = 0;
		int r = lookupname(id, isuser, &name, &error);

		if (r == LOOKUP_NOROOM) {
			errno = ENOMEM;
			return nullptr;
		}
		// A failed lookup is not asked again: with the name service
		// down, every entry would wait for it once more.
		if (r == LOOKUP_FAILED) {
			LookupFailure *f = isuser ? &userfailure : &groupfailure;

			if (!f->failed)
				*f = LookupFailure{id, error, true, false};
			r = 0;
		}
		if (r == 0) {
			snprintf(digits, sizeof(digits), "%u", unsigned(id));
			name = digits;
		}
		s = addslot(c, id, name, r == 1);
		if (s == nullptr) {
			errno = ENOMEM;
			return nullptr;
		}
	}
	c->last = s;
	if (!s->named && noname != 0) {
		errno = 0;
		return nullptr;
	}
	return s->text;
}

void
usersreset(size_t size)
{
	free(usercache.slots);
	free(groupcache.slots);
	usercache = IdCache{};
	groupcache = IdCache{};
	userfailure = LookupFailure{};
	groupfailure = LookupFailure{};
	growlookupbuf(size != 0 ? size : 1);
}

bool
takelookupfailure(bool user, uint32_t *id, int *error)
{
	LookupFailure *f = user ? &userfailure : &groupfailure;

	if (!f->failed || f->taken)
		return false;
	f->taken = true;
	*id = f->id;
	*error = f->error;
	return true;
}

const char *
user_from_uid(uid_t uid, int nouser)
{
	return namefromid(&usercache, uint32_t(uid), true, nouser);
}

const char *
group_from_gid(gid_t gid, int nogroup)
{
	return namefromid(&groupcache, uint32_t(gid), false, nogroup);
}
