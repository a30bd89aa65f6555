// Fetching ahead along a batch's chain. The chain is in listing order while
// the names lie where the directory read put them, so each name read in
// chain order would wait for memory; asking for it a few entries early hides
// that wait.
#pragma once

#include "platform/tree.h"

// How many entries ahead of the one being worked on its name is fetched.
constexpr int LOOKAHEAD = 12;

// Fetches the name (and, with status, the status record) of p, the entry
// LOOKAHEAD places ahead, and returns the one after it; null stays null.
static inline const FTSENT *
stepahead(const FTSENT *p, bool status)
{
	if (p == nullptr)
		return nullptr;
	__builtin_prefetch(p->fts_name);
	if (status)
		__builtin_prefetch(p->fts_statp);
	// The entry after it is read at the next step: its lines are asked
	// for now, so that walking ahead does not wait for each in turn.
	const FTSENT *next = p->fts_link;
	if (next != nullptr) {
		const char *at = reinterpret_cast<const char *>(next);

		__builtin_prefetch(at);
		__builtin_prefetch(at + sizeof(FTSENT) - 1);
	}
	return next;
}

// The entry LOOKAHEAD places after first, with every entry before it
// already fetched.
static inline const FTSENT *
startahead(const FTSENT *first, bool status)
{
	const FTSENT *p = first;

	for (int i = 0; i < LOOKAHEAD && p != nullptr; i++)
		p = stepahead(p, status);
	return p;
}
