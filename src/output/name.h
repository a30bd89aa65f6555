// Name rendering: every name, path and link target reaches standard output
// through emitname, in the escape mode the options chose.
#pragma once

#include <cstddef>

// Writes name in the active escape mode; returns the terminal columns used.
int emitname(const char *name);

// emitname for a name of len bytes (its strlen), which need not be scanned
// for its end.
int emitnamelen(const char *name, size_t len);

// emitnamelen where the columns are not wanted (one name per line, the long
// format): the bytes as they are when no escape or replacement applies.
void putname(const char *name, size_t len);

// The three renderers emitname chooses from; each returns the columns used.
int rawname(const char *name);
int qmarkname(const char *name);
int escapename(const char *name);

// The columns emitnamelen would return for name, of len bytes, in the
// active escape mode, without writing anything: what the layouts measure.
int namewidth(const char *name, size_t len);

// True when, in the active mode and locale, no name takes more columns than
// it has bytes (as-is and '?' names in UTF-8 and C): a batch's widest name
// is then never one shorter in bytes than the widest so far.
bool namewidthatmostlen(void);

// How a name is rendered: as it is, with '?' for what cannot be shown, or
// with the octal or C escapes (the settings say which).
enum NameStyle { NAME_RAW, NAME_QMARK, NAME_ESCAPED };

// A rendered name in memory: bytes, NUL-terminated, of len bytes; grown as
// needed, kept by its owner for reuse.
struct NameText {
	char *bytes;
	size_t len;
	size_t size;
};

// Renders name into text in the given style, as emitname would write it.
// Allocation failure ends the run.
void rendertext(const char *name, NameStyle style, NameText *text);

// True when text is printable ASCII that every style but the escapes writes
// unchanged.
bool plaintext(const char *text);

// The style emitname uses now, and the one standard output would use on a
// terminal with the options given: '?' unless -w or -v asked for raw names
// or -b or -B for escapes.
NameStyle activestyle(void);
NameStyle terminalstyle(void);

// The name as a diagnostic on standard error shows it: when standard error
// is a terminal, rendered as standard output renders names there; else its
// bytes unchanged. The text is valid until the next call.
const char *diagname(const char *name);

// An owner, group or ACL qualifier name as the listing shows it: rendered
// in the active style. The result lives until exit, and the same name gives
// the same pointer, so records that share names can be compared by them.
const char *idname(const char *name);
