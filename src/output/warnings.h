// Warnings about what a listing could not show as it is: each sets the
// exit status, and the run goes on.
#pragma once

// After a user or group lookup: warns, once per run for each database, that
// the database could not be asked, and sets the exit status, since an id
// was then shown as its number.
void warnlookups(void);
