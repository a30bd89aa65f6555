// The long-format detail of one entry, gathered while its batch is measured:
// one attribute-list query per entry, the ACL read only when it is listed
// and shown, and everything kept in one allocation.
#include "prepare/detail.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <err.h>

#include "front/settings.h"
#include "platform/flags.h"
#include "platform/users.h"
#include "platform/xattr.h"

// Decimal text of id into buf (at least 11 bytes); returns buf.
static const char *
decimalid(uint32_t id, char *buf)
{
	char digits[10];
	int n = 0;

	do {
		digits[n++] = (char)('0' + id % 10);
		id /= 10;
	} while (id != 0);
	for (int i = 0; i < n; i++)
		buf[i] = digits[n - 1 - i];
	buf[n] = '\0';
	return buf;
}

// The flags text, "-" when no flag has a name. *owned is set to the text to
// free afterwards, if any.
static const char *
flagstext(uint32_t flags, char **owned)
{
	*owned = nullptr;
	// The common case needs no allocation: no flag at all.
	if (flags == 0)
		return "-";
	if ((*owned = fflagstostr(flags)) == nullptr)
		err(1, "fflagstostr");
	return **owned == '\0' ? "-" : *owned;
}

// The entry's extended ACL when it has at least one entry, else null.
static acl_t
readacl(int dirfd, const char *name, unsigned present)
{
	acl_t acl = acl_get_link_np(dirfd, name, ACL_TYPE_EXTENDED, present);
	acl_entry_t entry;

	if (acl != nullptr &&
	    acl_get_entry(acl, ACL_FIRST_ENTRY, &entry) != 0) {
		acl_free(acl);
		acl = nullptr;
	}
	return acl;
}

EntryDetail *
builddetail(const FTSENT *p)
{
	const FileStatus *sp = p->fts_statp;
	int dirfd = fts_entryfd(p);
	const char *name = p->fts_accpath;
	char uidbuf[16], gidbuf[16];
	const char *owner, *group, *flags = nullptr;
	char *ownedflags = nullptr;
	XattrList list;
	acl_t acl = nullptr;
	bool hasacl = false;
	size_t ownerlen = 0, grouplen = 0, flagslen = 0, nameslen = 0, size;
	int32_t count = 0;

	if (settings.numeric_ids) {
		owner = decimalid(sp->st_uid, uidbuf);
		group = decimalid(sp->st_gid, gidbuf);
	} else {
		if ((owner = user_from_uid(sp->st_uid, 0)) == nullptr)
			err(1, "user_from_uid");
		if ((group = group_from_gid(sp->st_gid, 0)) == nullptr)
			err(1, "group_from_gid");
	}
	if (settings.show_flags)
		flags = flagstext(sp->st_flags, &ownedflags);

	// A file whose attributes cannot be listed (gone, or on a file system
	// without them) simply has none.
	if (listxattrat(dirfd, name, &list) != 0)
		memset(&list, 0, sizeof(list));
	if (list.count > 0 && settings.show_xattrs) {
		count = list.count;
		nameslen = list.length;
	}
	// Names from the user and group cache live until exit, and so does
	// "-": only texts made here are copied into the record.
	if (settings.numeric_ids) {
		ownerlen = strlen(owner) + 1;
		grouplen = strlen(group) + 1;
	}
	if (flags != nullptr && flags == ownedflags)
		flagslen = strlen(flags) + 1;
	// The sizes come first, where int32_t is aligned; the names keep one
	// spare terminator so a list cut short still ends in NUL.
	size = sizeof(EntryDetail) + (size_t)count * sizeof(int32_t) +
	       ownerlen + grouplen + flagslen + (count > 0 ? nameslen + 1 : 0);
	char *block = static_cast<char *>(calloc(1, size));
	if (block == nullptr)
		err(1, "malloc");
	EntryDetail *d = reinterpret_cast<EntryDetail *>(block);
	char *tail = block + sizeof(EntryDetail);

	if (count > 0) {
		d->attr_sizes = reinterpret_cast<int32_t *>(tail);
		tail += (size_t)count * sizeof(int32_t);
	}
	d->owner_text = owner;
	d->group_text = group;
	d->flags_text = flags;
	if (ownerlen > 0) {
		d->owner_text =
		    static_cast<char *>(memcpy(tail, owner, ownerlen));
		tail += ownerlen;
		d->group_text =
		    static_cast<char *>(memcpy(tail, group, grouplen));
		tail += grouplen;
	}
	if (flagslen > 0) {
		d->flags_text =
		    static_cast<char *>(memcpy(tail, flags, flagslen));
		tail += flagslen;
	}
	free(ownedflags);

	if (count > 0) {
		memcpy(tail, list.names, nameslen);
		d->attr_names = tail;
		// The count of names is bounded by the bytes copied.
		const char *n = tail, *end = tail + nameslen;
		int32_t i = 0;

		while (i < count && n < end) {
			ssize_t vsize = xattrsizeat(dirfd, name, n);

			d->attr_sizes[i++] =
			    vsize < 0 ? -1
				      : (vsize > INT32_MAX ? INT32_MAX
							   : (int32_t)vsize);
			n += strlen(n) + 1;
		}
		d->attr_count = i;
	}
	if (list.acls != 0) {
		// The kernel stores an access ACL only when it says more than
		// the mode bits, and a default ACL is extended by definition,
		// so the list alone decides the marker unless the entries are
		// to be shown.
		if (settings.show_acl) {
			acl = readacl(dirfd, name, list.acls);
			hasacl = acl != nullptr;
		} else {
			hasacl = true;
		}
	}
	d->acl_handle = acl;

	if (list.count > 0)
		d->marker = '@';
	else if (hasacl)
		d->marker = '+';
	else
		d->marker = ' ';
	if (settings.dataless && (sp->st_flags & SF_DATALESS) != 0)
		d->marker = '%';
	return d;
}

void
freedetail(EntryDetail *detail)
{
	if (detail == nullptr)
		return;
	if (detail->acl_handle != nullptr)
		acl_free(detail->acl_handle);
	free(detail);
}
