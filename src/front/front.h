// The entry point's steps, apart so the option rules can be tested.
#pragma once

#include <cstdint>

#include "core/settings.h"

// The level a --color or --hyperlink value asks for: always for no value;
// false for a value in no list.
bool requestvalue(const char *arg, Request *level);

// The depth limit a --depth value gives: digits only, a number too large for
// any walk being no limit; false for anything else.
bool depthvalue(const char *arg, int32_t *depth);

// Applies one option, as getopt_long returned it (a letter or an
// OptionCode), to settings and the walk options, as the option table says.
// Usage errors end the process.
void applyoption(int ch, const char *arg, int *walkopts);

// Whether standard output is a terminal, asked of the system once.
bool outputisterminal(void);

// Reads every environment variable ovik uses, once, into settings: the
// width (COLUMNS, or the terminal's), OVIK_SAMESORT, the colour variables,
// TERM, OVIKCOLORS and OVIK_COLWIDTHS. BLOCKSIZE is read where the block
// unit is derived, and the conformance variables by compat_mode, each once.
void readenvironment(void);

// Whether colour is wanted; when it is, sets up the terminal and, if that
// succeeds, color_on and pad_with_spaces.
void decidecolor(void);

// Whether names are linked: always, or for auto when standard output is a
// terminal; never with --json.
void decidehyperlink(void);

// What the options leave to be derived: the superuser default, the walk
// options, block_units, sortfn and printfn.
void derivesettings(int *walkopts);

// Runs the whole program; never returns.
[[noreturn]] void ovikmain(int argc, char **argv);

// Writes the usage message to standard error and exits 1.
[[noreturn]] void usage(void);

// Writes the usage message and one line per option to standard output.
void printhelp(void);
