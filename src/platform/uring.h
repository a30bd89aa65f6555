// Status queries sent to the kernel in batches through io_uring, where the
// kernel has it and allows it; raw system calls, no library.
#pragma once

#include <cstddef>
#include <sys/stat.h>

// Most queries one batch carries; the ring is sized for one batch.
constexpr size_t URING_BATCH = 256;

// One query of a batch: the name asked about, then the answer.
struct UringQuery {
	const char *path; // relative to the batch's directory descriptor
	int error;	  // 0, or the errno statx would have set
};

// Whether batches can be sent. The ring (one descriptor, kept for the
// process) is set up the first time this is asked; any refusal then, or any
// failure later, makes it false for the rest of the process.
bool uringready(void);

// Runs n (at most URING_BATCH) statx queries relative to dirfd with the
// given flags and mask and waits for all of them; the answer to query i is
// uringanswer(i) when its error is 0. Returns false when the ring failed:
// then no answer can be trusted and the queries are to be asked plainly.
bool uringstatx(int dirfd, int flags, unsigned mask, UringQuery *q, size_t n);

// The answer to query i of the last batch, until the next batch.
const struct statx *uringanswer(size_t i);

// Gives the ring up for the rest of the process, as a failure would.
void uringdisable(void);
