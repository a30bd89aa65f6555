// The mode text of the long format.
#pragma once

#include <sys/types.h>

// Writes the eleven-character mode text of mode and a terminator into p
// (12 bytes): the type character, rwx for owner, group and other with
// s/S and t/T for the set-id and sticky bits, then a space.
void strmode(mode_t mode, char *p);
