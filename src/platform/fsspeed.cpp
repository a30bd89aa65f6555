// The walk's memory of how fast each file system answers.
#include "platform/fsspeed.h"

#include "platform/pool.h"

static FsSpeed *
find(const FsSpeedTable *t, uint64_t dev)
{
	for (unsigned i = 0; i < t->used; i++)
		if (t->fs[i].dev == dev)
			return const_cast<FsSpeed *>(&t->fs[i]);
	return nullptr;
}

FsVerdict
fsverdict(const FsSpeedTable *t, uint64_t dev)
{
	const FsSpeed *f = find(t, dev);

	return f != nullptr ? f->verdict : FS_UNKNOWN;
}

bool
fsanyslow(const FsSpeedTable *t)
{
	for (unsigned i = 0; i < t->used; i++)
		if (t->fs[i].verdict == FS_SLOW)
			return true;
	return false;
}

FsVerdict
fssample(FsSpeedTable *t, uint64_t dev, long long ns)
{
	FsSpeed *f = find(t, dev);

	if (f == nullptr) {
		unsigned slot = t->used;
		if (slot == FS_DEVICES) {
			slot = t->oldest;
			t->oldest = (t->oldest + 1) % FS_DEVICES;
		} else {
			t->used++;
		}
		f = &t->fs[slot];
		*f = FsSpeed{dev, 0, 0, FS_UNKNOWN};
	}
	if (f->verdict != FS_UNKNOWN)
		return f->verdict;
	if (poolslow(1, ns))
		f->slow++;
	else
		f->fast++;
	if (f->slow > FS_SAMPLES / 2)
		f->verdict = FS_SLOW;
	else if (f->fast > FS_SAMPLES / 2)
		f->verdict = FS_FAST;
	return f->verdict;
}
static_assert(FS_SAMPLES == POOL_PROBE, "the probe and the verdict agree");
