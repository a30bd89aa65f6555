// Locale facts glibc does not offer as items.
#pragma once

// The day-month order of the locale's date format: "dm" when the day comes
// first, else "md" (the C locale).
const char *d_md_order(void);

// The same answer for a date format in strftime syntax: "dm" when a day
// conversion (%d, %e) comes before any month conversion (%m, %b, %B, %h).
const char *dmorderof(const char *format);
