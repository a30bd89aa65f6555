// The entry point's steps, apart so the option rules can be tested.
#pragma once

#include <getopt.h>

// What getopt_long is given: the option letters and the long options.
extern const char optstring[];
extern const struct option longopts[];

// The value of --color: 2 always (no value), 1 automatic, 0 never; -1 for
// a value in no list, which applyoption ends the run for.
int colorvalue(const char *arg);

// Applies one option character (or 128 for --color, 129 for --help, 130 for
// --version, 131 for --json, 132 for --hyperlink, whose values are those of
// --color, 133 for --group-directories-first) to settings and the walk
// options. Usage errors end the process.
void applyoption(int ch, const char *arg, int *walkopts);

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

[[noreturn]] void usage(void);
