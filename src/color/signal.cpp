// Restoring the terminal when the listing is interrupted.
#include <csignal>
#include <unistd.h>

#include "color/color.h"
#include "color/sequence.h"

void
resetonsignal(int sig)
{
	struct sigaction dfl = {};
	sigset_t set;

	stopcolor(sig);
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
