// The bytes that start and end colours, expanded once when colour turns on:
// no entry pays for tgoto and tputs, and the signal handler has nothing left
// to do but write bytes.
#pragma once

#include <cstddef>

#include "color/color.h"

extern Sequence startseq[class_count];
extern Sequence stopseq;

// The terminal's capability strings, null when absent; they stay valid until
// exit.
extern const char *cap_fg;	 // AF, set foreground
extern const char *cap_bg;	 // AB, set background
extern const char *cap_normal;	 // me, end all modes
extern const char *cap_bold;	 // md, bold
extern const char *cap_defcolor; // op, or oc without op: default colours

// Expands the end sequence for the capabilities or the ANSI fallback.
void buildstopsequence(void);

// Expands every class's start sequence from palette.
void buildstartsequences(void);

// Installs resetonsignal for SIGINT and SIGQUIT, unless a signal was
// inherited as ignored.
void installresethandlers(void);
