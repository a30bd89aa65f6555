// A small cache from a key of a few words to a record made once and shared
// by every entry with that key (the walker's status records of a mode-only
// batch, the detail records of a batch). A slot is looked for a few steps
// from the key's home; past that the home slot takes the newer key, so that
// many keys cost a record each, never a wrong record nor a long search.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Key: a trivially copyable record with operator==. All zero is an empty
// table.
template <typename Key, typename Record, unsigned SLOTS>
struct SharedTable {
	static_assert(std::has_single_bit(SLOTS), "a power of two");
	struct Slot {
		Record *record; // null while the slot is free
		Key key;
	};
	Slot slots[SLOTS];
};

// The slot for key, whose hash the caller mixes from its words: when its
// record is there and its key is key, that is the shared record; else the
// caller makes one and keeps it and key there.
template <typename Key, typename Record, unsigned SLOTS>
typename SharedTable<Key, Record, SLOTS>::Slot *
sharedslot(SharedTable<Key, Record, SLOTS> *t, const Key &key, uint32_t hash)
{
	constexpr int BITS = std::countr_zero(SLOTS);
	constexpr unsigned PROBES = SLOTS < 8 ? SLOTS : 8;
	// The high bits of a multiplicative hash are its well-mixed ones.
	uint32_t home = BITS == 0 ? 0 : (hash * 0x9e3779b1u) >> (32 - BITS);

	for (unsigned i = 0; i < PROBES; i++) {
		auto *slot = &t->slots[(home + i) & (SLOTS - 1)];

		if (slot->record == nullptr || slot->key == key)
			return slot;
	}
	return &t->slots[home];
}

// Whether slot holds the record for key.
template <typename Slot, typename Key>
bool
sharedhit(const Slot *slot, const Key &key)
{
	return slot->record != nullptr && slot->key == key;
}

// Empties the table; the records themselves belong to their arena.
template <typename Key, typename Record, unsigned SLOTS>
void
sharedclear(SharedTable<Key, Record, SLOTS> *t)
{
	memset(static_cast<void *>(t), 0, sizeof(*t));
}
