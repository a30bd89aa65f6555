// Writing the colour sequences.
#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "color/color.h"
#include "color/sequence.h"

void
startcolor(ColorClass cls)
{
	const Sequence *s = &startseq[cls];

	if (s->len > 0)
		fwrite_unlocked(s->bytes, 1, s->len, stdout);
}

void
stopcolor(int sig)
{
	if (sig == 0) {
		if (stopseq.len > 0)
			fwrite_unlocked(stopseq.bytes, 1, stopseq.len, stdout);
		return;
	}
	// From the signal handler: no stdio, straight to the descriptor,
	// ahead of whatever is still buffered.
	const char *p = stopseq.bytes;
	size_t left = stopseq.len;
	while (left > 0) {
		ssize_t n = write(STDOUT_FILENO, p, left);
		if (n < 0) {
			if (errno == EINTR)
				continue;
			break;
		}
		p += n;
		left -= (size_t)n;
	}
}
