// A decimal number in [minval, maxval]. On failure returns 0, sets errno and
// points *errstrp at "invalid", "too small" or "too large"; on success
// *errstrp is null.
#pragma once

long long strtonum(const char *numstr, long long minval, long long maxval,
		   const char **errstrp);
