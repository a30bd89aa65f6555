// The chunk arena of the walker and the detail batch: pieces aligned and
// apart from each other across chunks, adopted blocks freed with it, and a
// rewind that keeps a small chunk and gives a large one back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/arena.h"

namespace
{

struct Piece {
	unsigned char *at;
	size_t n;
	unsigned char fill;
};

// Fills each piece with its own byte after all are carved, so that two
// pieces sharing memory show as a wrong byte.
void
checkapart(const std::vector<Piece> &pieces)
{
	for (const Piece &p : pieces)
		memset(p.at, p.fill, p.n);
	for (const Piece &p : pieces)
		for (size_t i = 0; i < p.n; i++)
			ASSERT_EQ(p.fill, p.at[i]) << "piece of " << p.n;
}

TEST(Arena, PiecesAreAlignedAndApartAcrossChunks)
{
	Arena a{};
	std::vector<Piece> pieces;

	// Odd sizes, some larger than a first chunk, mixing the two kinds.
	for (unsigned i = 0; i < 400; i++) {
		size_t n = (i * 37) % 1500 + 1;
		unsigned char *at;

		if (i % 3 == 0) {
			at = reinterpret_cast<unsigned char *>(
			    arenabytes(&a, n));
		} else {
			at = static_cast<unsigned char *>(arenaalloc(&a, n));
			ASSERT_NE(nullptr, at);
			EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(at) % 8) << n;
		}
		ASSERT_NE(nullptr, at);
		pieces.push_back({at, n, static_cast<unsigned char>(i)});
	}
	unsigned char *block = static_cast<unsigned char *>(blockalloc(100));
	ASSERT_NE(nullptr, block);
	EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 16);
	block = static_cast<unsigned char *>(blockgrow(block, 5000));
	ASSERT_NE(nullptr, block);
	arenaadopt(&a, block);
	pieces.push_back({block, 5000, 0xee});
	// Adopting leaves the chunk being filled as the one to fill.
	unsigned char *after = static_cast<unsigned char *>(arenaalloc(&a, 8));
	ASSERT_NE(nullptr, after);
	pieces.push_back({after, 8, 0xdd});
	checkapart(pieces);
	arenafree(&a);
	EXPECT_EQ(nullptr, a.chunks);
	EXPECT_EQ(0u, a.nextsize);
}

TEST(Arena, RewindKeepsASmallChunkAndGivesALargeOneBack)
{
	Arena a{};

	arenahint(&a, 4096);
	void *first = arenaalloc(&a, 100);
	ASSERT_NE(nullptr, first);
	ArenaChunk *chunk = a.chunks;
	arenarewind(&a, 64 * 1024);
	ASSERT_EQ(chunk, a.chunks);
	EXPECT_EQ(nullptr, a.chunks->next);
	// The kept chunk is empty again: the next piece is the first one.
	EXPECT_EQ(first, arenaalloc(&a, 100));

	// Filling past the kept chunk chains new ones; their newest is large.
	for (int i = 0; i < 200; i++)
		ASSERT_NE(nullptr, arenaalloc(&a, 4000));
	ASSERT_GT(a.chunks->size, size_t(64 * 1024));
	arenarewind(&a, 64 * 1024);
	EXPECT_EQ(nullptr, a.chunks);
	// An emptied arena is an empty one, and serves again.
	std::vector<Piece> pieces;
	for (unsigned i = 0; i < 50; i++) {
		auto *at = static_cast<unsigned char *>(arenaalloc(&a, 300));
		ASSERT_NE(nullptr, at);
		pieces.push_back({at, 300, static_cast<unsigned char>(i)});
	}
	checkapart(pieces);
	arenafree(&a);
}

} // namespace
