// The long format: its printer, the size and time fields and the ACL lines.
// Everything writes through the buffered standard output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "output/records.h"
#include "platform/acl.h"

// The long-format printer: the total line of a directory, then one line per
// shown entry with its attribute and ACL lines.
void printdetail(const ListingInfo *dp);

// A byte count right-aligned in width columns and one space: plain, grouped
// with the locale's thousands separator, or human-readable.
void printbytes(int width, int64_t bytes);

// Display columns of bytes grouped as printbytes groups it with the comma
// option; the separator may be a multibyte character.
int groupedwidth(int64_t bytes);

// The time field of when and one space, recent or not as judged against the
// clock read at the first call.
void printstamp(int64_t when);

// printstamp judged against now instead of the clock.
void printstampat(int64_t when, int64_t now);

// The locale's abbreviated name of month 0 to 11; aborts on any other.
const char *monthname(unsigned month);

// Forgets the facts the time field learns once per run (the clock, the
// day-month order, the month widths and the formats with the month written
// in), for a process that changes its locale or time zone.
void resetfields(void);

// n in decimal, right-aligned in width columns, and one space: the bytes
// of "%*lld " and "%*llu ". printudecimal returns the columns written.
void printdecimal(int width, int64_t n);
int printudecimal(int width, uint64_t n);

// The lines of an entry's ACL; mode decides between directory and file
// words.
void listacl(acl_t acl, uint32_t mode);
