/*
 * Parses the whole string with strtoll, then checks its range; the verdict reaches the caller
 * through the return value, errno and errstrp.
 */
#include "platform/strtonum.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

long long
strtonum(const char *numstr, long long minval, long long maxval,
	 const char **errstrp)
{
	const char *errstr = nullptr;
	long long value = 0;
	char *end;
	int saved = errno;

	if (minval > maxval || numstr == nullptr) {
		errstr = "invalid";
		errno = EINVAL;
	} else {
		// Cleared so that ERANGE below can only come from strtoll, telling overflow from a genuine
		// LLONG_MIN or LLONG_MAX.
		errno = 0;
		value = strtoll(numstr, &end, 10);
		if (end == numstr || *end != '\0') {
			errstr = "invalid";
			errno = EINVAL;
		} else if ((value == LLONG_MIN && errno == ERANGE) || value < minval) {
			errstr = "too small";
			errno = ERANGE;
		} else if ((value == LLONG_MAX && errno == ERANGE) || value > maxval) {
			errstr = "too large";
			errno = ERANGE;
		} else {
			errno = saved;
		}
	}
	if (errstrp != nullptr)
		*errstrp = errstr;
	return errstr != nullptr ? 0 : value;
}
