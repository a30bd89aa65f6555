// The shared-record cache: a key finds the record made for it, never one
// made for another key, however the hashes collide and however many keys
// there are.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/sharedtable.h"

namespace
{

struct Key {
	uint32_t a, b;
	bool operator==(const Key &) const = default;
};

struct Record {
	Key made;
};

// Looks key up as the users do, making its record on a miss; returns the
// record and whether it was shared.
template <unsigned N>
Record *
lookup(SharedTable<Key, Record, N> *t, Record *pool, int *made, Key key,
       uint32_t hash, bool *hit)
{
	auto *slot = sharedslot(t, key, hash);

	*hit = sharedhit(slot, key);
	if (*hit)
		return slot->record;
	Record *r = &pool[(*made)++];
	r->made = key;
	slot->record = r;
	slot->key = key;
	return r;
}

TEST(SharedTable, AKeyGetsOnlyItsOwnRecord)
{
	// Every key on one home slot, and on spread ones; more keys than
	// slots, each asked for three times.
	for (bool collide : {true, false}) {
		SharedTable<Key, Record, 8> t{};
		Record pool[200];
		int made = 0;

		for (int round = 0; round < 3; round++)
			for (uint32_t k = 0; k < 40; k++) {
				Key key{k, k * 7 + 1};
				bool hit;
				Record *r = lookup(&t, pool, &made, key,
						   collide ? 5 : k, &hit);

				ASSERT_EQ(key, r->made)
				    << k << (collide ? " colliding" : "");
			}
	}
	// A few colliding keys all stay shared.
	SharedTable<Key, Record, 8> t{};
	Record pool[16];
	int made = 0;
	for (int round = 0; round < 2; round++)
		for (uint32_t k = 0; k < 4; k++) {
			bool hit;

			lookup(&t, pool, &made, Key{k, 0}, 9, &hit);
			EXPECT_EQ(round == 1, hit) << k;
		}
	EXPECT_EQ(4, made);
	sharedclear(&t);
	bool hit;
	lookup(&t, pool, &made, Key{0, 0}, 9, &hit);
	EXPECT_FALSE(hit);
}

} // namespace
