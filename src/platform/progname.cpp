#include "platform/progname.h"

#include <cerrno>

void
setprogname(char **argv)
{
	// glibc's err and warn already print the base name; getopt_long prints
	// argv[0] as it is.
	if (argv[0] != nullptr)
		argv[0] = program_invocation_short_name;
}
