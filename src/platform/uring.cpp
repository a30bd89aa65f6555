// One io_uring for the process, used only for batches of statx queries. The
// ring is set up on first use; when the kernel lacks io_uring, refuses it
// (disabled by sysctl, no memory, descriptor limit) or lacks the statx
// operation, or a submission ever fails, the walker asks plainly from then
// on.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/uring.h"

enum RingState { RING_UNTRIED, RING_READY, RING_GONE };

struct Ring {
	RingState state;
	int fd;
	void *sqmap; // the submission ring, and the completion ring with it
	size_t sqmapsize;
	void *cqmap; // the completion ring when mapped on its own, or null
	size_t cqmapsize;
	struct io_uring_sqe *sqes;
	size_t sqessize;
	unsigned *sqtail;
	unsigned sqmask;
	unsigned *sqarray;
	unsigned *cqhead;
	unsigned *cqtail;
	unsigned cqmask;
	struct io_uring_cqe *cqes;
};

static Ring ring;

// The answers of the batch in flight, reused by every batch.
static struct statx answers[URING_BATCH];

static int
ringsetup(unsigned entries, struct io_uring_params *p)
{
	return int(syscall(__NR_io_uring_setup, entries, p));
}

static int
ringenter(unsigned submit, unsigned wait)
{
	return int(syscall(__NR_io_uring_enter, ring.fd, submit, wait,
			   IORING_ENTER_GETEVENTS, nullptr, 0));
}

static unsigned *
at(void *map, unsigned off)
{
	return reinterpret_cast<unsigned *>(static_cast<char *>(map) + off);
}

static void
teardown(void)
{
	if (ring.sqes != nullptr)
		munmap(ring.sqes, ring.sqessize);
	if (ring.cqmap != nullptr)
		munmap(ring.cqmap, ring.cqmapsize);
	if (ring.sqmap != nullptr)
		munmap(ring.sqmap, ring.sqmapsize);
	if (ring.fd >= 0)
		close(ring.fd);
	ring = Ring{};
	ring.fd = -1;
	ring.state = RING_GONE;
}

// Whether the kernel says it can run statx through the ring.
static bool
hasstatx(void)
{
	constexpr unsigned nops = 256;
	alignas(struct io_uring_probe) unsigned char
	    mem[sizeof(struct io_uring_probe) +
		nops * sizeof(struct io_uring_probe_op)] = {};
	auto *probe = reinterpret_cast<struct io_uring_probe *>(mem);

	if (syscall(__NR_io_uring_register, ring.fd, IORING_REGISTER_PROBE,
		    probe, nops) != 0)
		return false;
	return probe->last_op >= IORING_OP_STATX &&
	       (probe->ops[IORING_OP_STATX].flags & IO_URING_OP_SUPPORTED) != 0;
}

static bool
setup(void)
{
	struct io_uring_params p{};

	ring.fd = -1;
	// Submitting all of a batch even when one entry is refused keeps the
	// count of completions to wait for simple; older kernels lack it.
	p.flags = IORING_SETUP_CLAMP | IORING_SETUP_SUBMIT_ALL;
	ring.fd = ringsetup(URING_BATCH, &p);
	if (ring.fd < 0 && errno == EINVAL) {
		p = io_uring_params{};
		p.flags = IORING_SETUP_CLAMP;
		ring.fd = ringsetup(URING_BATCH, &p);
	}
	if (ring.fd < 0 || p.sq_entries < URING_BATCH ||
	    p.cq_entries < URING_BATCH || !hasstatx())
		return false;

	ring.sqmapsize = p.sq_off.array + p.sq_entries * sizeof(unsigned);
	size_t cqsize =
	    p.cq_off.cqes + p.cq_entries * sizeof(struct io_uring_cqe);
	bool single = (p.features & IORING_FEAT_SINGLE_MMAP) != 0;
	if (single && cqsize > ring.sqmapsize)
		ring.sqmapsize = cqsize;
	void *sq = mmap(nullptr, ring.sqmapsize, PROT_READ | PROT_WRITE,
			MAP_SHARED | MAP_POPULATE, ring.fd, IORING_OFF_SQ_RING);
	if (sq == MAP_FAILED)
		return false;
	ring.sqmap = sq;
	void *cq = sq;
	if (!single) {
		cq = mmap(nullptr, cqsize, PROT_READ | PROT_WRITE,
			  MAP_SHARED | MAP_POPULATE, ring.fd,
			  IORING_OFF_CQ_RING);
		if (cq == MAP_FAILED)
			return false;
		ring.cqmap = cq;
		ring.cqmapsize = cqsize;
	}
	ring.sqessize = p.sq_entries * sizeof(struct io_uring_sqe);
	void *sqes = mmap(nullptr, ring.sqessize, PROT_READ | PROT_WRITE,
			  MAP_SHARED | MAP_POPULATE, ring.fd, IORING_OFF_SQES);
	if (sqes == MAP_FAILED)
		return false;
	ring.sqes = static_cast<struct io_uring_sqe *>(sqes);
	ring.sqtail = at(sq, p.sq_off.tail);
	ring.sqmask = *at(sq, p.sq_off.ring_mask);
	ring.sqarray = at(sq, p.sq_off.array);
	ring.cqhead = at(cq, p.cq_off.head);
	ring.cqtail = at(cq, p.cq_off.tail);
	ring.cqmask = *at(cq, p.cq_off.ring_mask);
	ring.cqes = reinterpret_cast<struct io_uring_cqe *>(
	    static_cast<char *>(cq) + p.cq_off.cqes);
	return true;
}

bool
uringready(void)
{
	if (ring.state == RING_UNTRIED) {
		if (setup())
			ring.state = RING_READY;
		else
			teardown();
	}
	return ring.state == RING_READY;
}

void
uringdisable(void)
{
	teardown();
}

const struct statx *
uringanswer(size_t i)
{
	return &answers[i];
}

// Takes every completion there is; returns how many.
static size_t
reap(UringQuery *q, size_t n)
{
	unsigned head = *ring.cqhead;
	unsigned tail = __atomic_load_n(ring.cqtail, __ATOMIC_ACQUIRE);
	size_t got = 0;

	for (; head != tail; head++, got++) {
		const struct io_uring_cqe *c = &ring.cqes[head & ring.cqmask];

		if (c->user_data < n)
			q[c->user_data].error = c->res < 0 ? -c->res : 0;
	}
	__atomic_store_n(ring.cqhead, head, __ATOMIC_RELEASE);
	return got;
}

bool
uringstatx(int dirfd, int flags, unsigned mask, UringQuery *q, size_t n)
{
	if (n > URING_BATCH || !uringready())
		return false;
	unsigned tail = *ring.sqtail;
	for (size_t i = 0; i < n; i++, tail++) {
		unsigned slot = tail & ring.sqmask;
		struct io_uring_sqe *e = &ring.sqes[slot];

		memset(e, 0, sizeof *e);
		e->opcode = IORING_OP_STATX;
		e->fd = dirfd;
		e->addr = uint64_t(uintptr_t(q[i].path));
		e->len = mask;
		e->off = uint64_t(uintptr_t(&answers[i]));
		e->statx_flags = uint32_t(flags);
		e->user_data = i;
		ring.sqarray[slot] = slot;
		q[i].error = EIO;
	}
	__atomic_store_n(ring.sqtail, tail, __ATOMIC_RELEASE);

	size_t unsent = n, done = 0;
	while (done < n) {
		int sent = ringenter(unsigned(unsent), unsigned(n - done));
		int error = errno;
		size_t got = reap(q, n);

		done += got;
		if (sent < 0) {
			// Interrupted, or the kernel short of memory for the
			// moment while answers are coming: asked again.
			if (error == EINTR ||
			    ((error == EAGAIN || error == EBUSY) && got > 0))
				continue;
			teardown();
			return false;
		}
		if (size_t(sent) > unsent || (sent == 0 && unsent > 0)) {
			teardown();
			return false;
		}
		unsent -= size_t(sent);
	}
	return true;
}
