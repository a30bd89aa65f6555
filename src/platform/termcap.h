// The terminal library's termcap interface, loaded when colour first needs
// it: a listing without colour neither maps nor relocates it.
#pragma once

// Loads the library once; false when it cannot be loaded, which callers
// treat as a system without terminal descriptions.
bool termcap_load(void);

// The termcap calls of the loaded library; call only after termcap_load
// returned true.
int term_getent(char *entry, const char *name);
char *term_getstr(const char *id, char **area);
char *term_goto(const char *cap, int column, int row);
int term_puts(const char *str, int affected, int (*putc)(int));
