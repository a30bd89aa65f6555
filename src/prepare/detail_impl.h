// Between gathering an entry's facts and laying its record out: the batch
// learns a record's size and whether it may be shared before it carves it
// from its arena.
#pragma once

#include <cstddef>
#include <sys/types.h>

#include "platform/xattr.h"
#include "prepare/detail.h"

// What the queries found for one entry, before any record exists.
struct DetailFacts {
	const FTSENT *entry;
	const char *owner;
	const char *group;
	const char *flags;	// null unless show_flags
	char *ownedflags;	// the flags text to free, if made for this entry
	XattrList list;
	acl_t acl;		// held only with show_acl
	bool hasacl;
	char marker;
	int32_t count;		// attribute names kept in the record
	size_t nameslen, ownerlen, grouplen, flagslen; // bytes to copy
	char uidbuf[16], gidbuf[16];
	bool link;	    // a symbolic link: its target was read
	ssize_t targetlen;  // bytes of target, or -1
	int targeterror;    // errno when targetlen is -1
	// Last, so that clearing the facts for each entry leaves it alone.
	char target[XATTR_TARGETMAX];
};

// The last owner and group names looked up in a batch: neighbours in a
// listing mostly share them. The names live in the user and group cache.
struct IdMemo {
	struct Last {
		bool have;
		uint32_t id;
		const char *name;
	} owner, group;
};

// Runs every query for p, in the order whose first failure ends the process:
// owner, group, flags. memo answers repeated ids; lister lists the
// attributes and linker reads a link's target right after (listxattrat and
// readlinkat, or the walk's answers where it asked); known holds the ACL
// values the walk read with the list (null: none), the others are read here.
void gatherdetail(const FTSENT *p, DetailFacts *f, IdMemo *memo,
		  int (*lister)(int, const char *, XattrList *),
		  ssize_t (*linker)(int, const char *, char *, size_t),
		  const XattrAclValues *known);

// Bytes of the record for f, texts and attribute data included.
size_t detailsize(const DetailFacts *f);

// Lays the record out in block (detailsize bytes, aligned for pointers),
// reads the attribute value sizes, and hands f's ACL and texts to it.
EntryDetail *filldetail(void *block, DetailFacts *f);
