// Entries chained as the walker chains a batch, built by hand so that the
// printers and the preparation can be driven without a file system.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/tree.h"

struct EntryChain {
	std::vector<FTSENT> ents;
	std::vector<FileStatus> stats;
	std::vector<std::string> names;

	// Room for n entries; the names are reserved so their texts never move.
	explicit EntryChain(size_t n) : ents(n), stats(n) { names.reserve(n); }

	// Entry i, zeroed, named, at level, with its own status record and
	// linked to entry i + 1; the caller fills in the rest.
	FTSENT &entry(size_t i, const char *name, short level)
	{
		FTSENT &e = ents[i];

		names.push_back(name);
		memset(&e, 0, sizeof(e));
		memset(&stats[i], 0, sizeof(stats[i]));
		e.fts_statp = &stats[i];
		e.fts_name = names.back().data();
		e.fts_namelen = names.back().size();
		e.fts_level = level;
		e.fts_link = i + 1 < ents.size() ? &ents[i + 1] : nullptr;
		return e;
	}

	FTSENT *first() { return ents.empty() ? nullptr : &ents[0]; }
};
