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

// One line of the long format, with leadlen bytes of lead written before the
// name (a tree's branches), and the attribute and ACL lines under it.
void printdetailline(const ListingInfo *dp, const FTSENT *p,
		     const EntryDetail *d, const char *lead, size_t leadlen);

// The target of the symbolic link p: the one read with its details or, where
// it was not, read now through its directory into buf (size bytes; a target
// longer than size - 1 bytes is cut there), so that a long path can neither
// be cut nor name another file. Null after a message on standard error when
// it cannot be read; midline starts the message on a line of its own.
const char *linktarget(const FTSENT *p, const EntryDetail *d, char *buf,
		       size_t size, bool midline);

// The seconds of the time the long format shows of sp: -u, -U, -c or the
// modification time.
int64_t shownseconds(const FileStatus *sp);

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
// The columns printudecimal(width, n) writes.
int udecimalcolumns(int width, uint64_t n);

// The lines of an entry's ACL; mode decides between directory and file
// words.
void listacl(acl_t acl, uint32_t mode);

// One entry of an ACL that names a user or a group, decoded: its number in
// the list, who (name null where it has none or numbers were asked for;
// who set instead of id and name where an NFSv4 entry names someone by
// text, special where that is OWNER@, EVERYONE@ and the like), "allow",
// "deny" or "unknown", and the words of its permissions followed by those
// of its inheritance flags.
struct AclLine {
	int index;
	bool is_user;
	bool inherited;
	bool special;
	uint32_t id;
	const char *name;
	const char *who; // the bytes as the file system gave them
	const char *kind;
	int perms;		// words[0 .. perms) are permissions
	int count;		// words[perms .. count) are flags
	const char *words[32];
};

// Calls each for every entry of acl that names someone, in order.
void eachaclline(acl_t acl, uint32_t mode,
		 void (*each)(const AclLine *, void *), void *context);
