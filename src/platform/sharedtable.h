// A small cache from a key of a few words to a record made once and shared
// by every entry with that key (the walker's mode-only status records, the
// detail records of a batch). Open addressing with linear probing over a
// fixed table: past SLOTS keys an entry just gets a record of its own, so a
// full table costs memory, never a wrong record.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Key: a trivially copyable record with operator==. All zero is empty.
template <typename Key, typename Record, unsigned SLOTS>
struct SharedTable {
	static_assert(std::has_single_bit(SLOTS), "a power of two");
	struct Slot {
		Record *record; // null while the slot is free
		Key key;
	};
	Slot slots[SLOTS];
};

// The slot for key, whose hash mixes its words: the one holding its record,
// a free one to keep its record in (record null), or null when every slot
// holds another key.
template <typename Key, typename Record, unsigned SLOTS>
typename SharedTable<Key, Record, SLOTS>::Slot *
sharedslot(SharedTable<Key, Record, SLOTS> *t, const Key &key, uint32_t hash)
{
	constexpr int BITS = std::countr_zero(SLOTS);
	// The high bits of a multiplicative hash are its well-mixed ones.
	uint32_t start = BITS == 0 ? 0 : (hash * 0x9e3779b1u) >> (32 - BITS);

	for (unsigned i = 0; i < SLOTS; i++) {
		auto *slot = &t->slots[(start + i) & (SLOTS - 1)];

		if (slot->record == nullptr || slot->key == key)
			return slot;
	}
	return nullptr;
}

// Empties the table; the records themselves belong to their arena.
template <typename Key, typename Record, unsigned SLOTS>
void
sharedclear(SharedTable<Key, Record, SLOTS> *t)
{
	memset(static_cast<void *>(t), 0, sizeof(*t));
}
