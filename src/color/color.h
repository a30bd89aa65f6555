// Colour by file type: the terminal's capabilities or fixed ANSI sequences,
// the scheme from OVIKCOLORS, and the reset when the listing is interrupted.
#pragma once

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

// The class of an entry, or -1 when it gets no colour.
int colorclass(uint32_t mode, uint32_t flags);

// Starts the colour of the entry's class; 1 if it started one, else 0.
int pickcolor(uint32_t mode, uint32_t flags);

// Writes the start sequence of one class through standard output.
void startcolor(ColorClass cls);

// Ends the colour: sig 0 through standard output, else (from the signal
// handler) straight to descriptor 1, ahead of anything still buffered.
void stopcolor(int sig);

// Handler for SIGINT and SIGQUIT: resets the terminal, then dies by sig.
void resetonsignal(int sig);
