// Private to the platform layer and its unit tests.
#pragma once

// With on, the attribute calls behave as on a kernel without the *xattrat
// system calls and take the path through /proc/self/fd; off tries the *at
// calls again.
void xattrusefallback(bool on);
