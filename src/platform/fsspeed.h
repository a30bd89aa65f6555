// What a walk learns of the speed of each file system it meets, by device:
// its first queries there are timed, and the verdict then holds for every
// directory on that file system for the rest of the walk, so that a tree of
// small directories on a network share gets threads from its first
// directories on, and a local disk is not timed again in each directory.
#pragma once

#include <cstdint>

enum FsVerdict : unsigned char { FS_UNKNOWN, FS_FAST, FS_SLOW };

// Timed queries that settle a verdict: it is their majority's, so that one
// query held up by the scheduler or a cold cache decides nothing alone.
constexpr unsigned FS_SAMPLES = 8;

// File systems remembered at once; a walk that meets more (-R over / with
// its pseudo file systems) forgets the oldest and times it again if it
// comes back.
constexpr unsigned FS_DEVICES = 32;

struct FsSpeed {
	uint64_t dev;
	unsigned char slow, fast; // timed queries so far of either kind
	FsVerdict verdict;
};

// All zero is an empty table.
struct FsSpeedTable {
	FsSpeed fs[FS_DEVICES];
	unsigned used;	 // slots filled
	unsigned oldest; // the slot to reuse next when all are
};

// What is known of dev.
FsVerdict fsverdict(const FsSpeedTable *t, uint64_t dev);

// Whether some file system is known to be slow.
bool fsanyslow(const FsSpeedTable *t);

// Counts one query on dev that took ns nanoseconds (slow beyond
// poolslowns, see pool.h) and returns the verdict after it.
FsVerdict fssample(FsSpeedTable *t, uint64_t dev, long long ns);
