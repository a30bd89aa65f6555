// Writing the colour sequences: in line with the printers' other output,
// or, from the signal handler, straight to the descriptor.
#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "color/color.h"
#include "color/sequence.h"
#include "output/out.h"

void
startcolor(ColorClass cls)
{
	const Sequence *s = &startseq[cls];

	if (s->len > 0)
		outbytes(s->bytes, s->len);
}

void
stopcolor(int sig)
{
	if (sig == 0) {
		if (stopseq.len > 0)
			outbytes(stopseq.bytes, stopseq.len);
		return;
	}
	// From the signal handler: no stdio, straight to the descriptor,
	// ahead of whatever is still buffered.
	const char *p = stopseq.bytes;
	size_t left = stopseq.len;
	int interrupted = 0;
	while (left > 0) {
		ssize_t n = write(STDOUT_FILENO, p, left);
		if (n < 0) {
			// A few retries: the process is about to die anyway.
			if (errno == EINTR && ++interrupted < 8)
				continue;
			break;
		}
		p += n;
		left -= (size_t)n;
	}
}
