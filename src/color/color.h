// Colour by file type: the terminal's capabilities or fixed ANSI sequences,
// the scheme from OVIKCOLORS, and the reset when the listing is interrupted.
#pragma once

#include <cstddef>
#include <cstdint>

// Index into palette, and the position of the class's letter pair in
// OVIKCOLORS.
enum ColorClass {
	class_dir, // directory not writable by others
	class_symlink,
	class_socket,
	class_fifo,
	class_exec, // executable, neither set-user-id nor set-group-id
	class_blockdev,
	class_chardev,
	class_setuid,	  // executable and set-user-id
	class_setgid,	  // executable and set-group-id, not set-user-id
	class_dir_sticky, // directory writable by others, sticky
	class_dir_open,	  // directory writable by others, not sticky
	class_dataless,	  // not executable, dataless flag set
	class_count
};

struct PaletteEntry {
	int fore;     // colour number 0-7, or -1 to leave the foreground alone
	int back;     // colour number 0-7, or -1 to leave the background alone
	int boldface; // 1 when the class is shown bold
};

extern PaletteEntry palette[class_count];

// The default scheme, two letters per class in ColorClass order.
extern const char defaultcolors[];

// Loads the terminal's colour capabilities, or the ANSI fallback when colour
// is forced and there is no description; when colour turns on, sets color_on,
// installs the SIGINT/SIGQUIT handler and loads the palette from OVIKCOLORS.
void setupcolor(void);

// Fills palette from value (null: the default scheme), warning on standard
// error about digits (once per call) and invalid characters, and prepares
// each class's start sequence for the active terminal or the ANSI fallback.
void loadpalette(const char *value);

// The bytes that start or end a colour, expanded once when colour turns on.
struct Sequence {
	char *bytes;
	size_t len;
};

// The class of an entry, or -1 when it gets no colour.
int colorclass(uint32_t mode, uint32_t flags);

// The sequence that starts the colour of the entry's class, or null when it
// gets no colour. The printers write it; colour writes nothing itself but
// the reset of an interrupted run.
const Sequence *pickcolor(uint32_t mode, uint32_t flags);

// The start sequence of one class.
const Sequence *classcolor(ColorClass cls);

// The sequence that ends a colour pickcolor started.
const Sequence *stopcolor(void);

// Handler for SIGINT and SIGQUIT: writes the end sequence straight to
// descriptor 1, ahead of anything still buffered, then dies by sig.
void resetonsignal(int sig);
