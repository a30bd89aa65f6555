// Restoring the terminal when the listing is interrupted.
#include <cerrno>
#include <csignal>
#include <unistd.h>

#include "color/color.h"
#include "color/sequence.h"

// No stdio in a handler: the end sequence goes straight to the descriptor,
// ahead of whatever is still buffered.
static void
writereset(void)
{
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

void
resetonsignal(int sig)
{
	struct sigaction dfl = {};
	sigset_t set;

	writereset();
	dfl.sa_handler = SIG_DFL;
	sigemptyset(&dfl.sa_mask);
	sigaction(sig, &dfl, nullptr);
	kill(getpid(), sig);
	// The signal is blocked while its handler runs; let it through now,
	// so the process ends here and never returns to the listing.
	sigemptyset(&set);
	sigaddset(&set, sig);
	sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void
installresethandlers(void)
{
	static const int sigs[] = {SIGINT, SIGQUIT};
	struct sigaction sa = {};

	sa.sa_handler = resetonsignal;
	sa.sa_flags = SA_RESTART;
	sigemptyset(&sa.sa_mask);
	// One reset even when both signals come; and a reader that has gone
	// away must not turn the death by sig into one by SIGPIPE.
	sigaddset(&sa.sa_mask, SIGINT);
	sigaddset(&sa.sa_mask, SIGQUIT);
	sigaddset(&sa.sa_mask, SIGPIPE);
	for (int sig : sigs) {
		struct sigaction old;

		// A signal ignored by whoever started us (a background job,
		// nohup) stays ignored.
		if (sigaction(sig, nullptr, &old) == 0 &&
		    old.sa_handler == SIG_IGN)
			continue;
		sigaction(sig, &sa, nullptr);
	}
}
