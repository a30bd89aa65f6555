// Warnings about what a listing could not show as it is: each sets the
// exit status, and the run goes on.
#pragma once

// After a user or group lookup: warns, once per run for each database, that
// the database could not be asked, and sets the exit status, since an id
// was then shown as its number.
void warnlookups(void);

// A problem with one entry (error an errno): warns with its name as
// messages show names, and sets the exit status; the rest is still listed.
void warnentry(const char *name, int error);

// The same, with a text of its own in place of an errno's.
void warnentrytext(const char *name, const char *text);
