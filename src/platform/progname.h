// The program name in diagnostics.
#pragma once

// Replaces argv[0] by its base name, so that the option parser's own
// diagnostics start with the same "ovik: " as every other message, however
// the program was invoked.
void setprogname(char **argv);
