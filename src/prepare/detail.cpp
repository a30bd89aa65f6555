// The long-format detail of one entry, gathered while its batch is measured:
// one attribute-list query per entry, the ACL read only when it is listed
// and shown, and everything kept in one block.
#include "prepare/detail.h"
#include "prepare/detail_impl.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <err.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "core/settings.h"
#include "output/name.h"
#include "output/warnings.h"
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

// The entry's extended ACL when it has at least one entry, else null; from
// the values known where the walk read them.
static acl_t
readacl(int dirfd, const char *name, unsigned present,
	const XattrAclValues *known)
{
	acl_t acl = acl_from_values_np(dirfd, name, present, known);
	acl_entry_t entry;

	if (acl != nullptr &&
	    acl_get_entry(acl, ACL_FIRST_ENTRY, &entry) != 0) {
		acl_free(acl);
		acl = nullptr;
	}
	return acl;
}

// An NFSv4 ACL, read whether or not its entries are shown: unlike a POSIX
// ACL it may be stored with no entries, and a value that does not decode is
// reported. Null when there is none to show or mark.
static acl_t
readnfs4acl(const FTSENT *p, int dirfd, const char *name,
	    const XattrAclValues *known)
{
	acl_t acl = readacl(dirfd, name, XATTR_ACL_NFS4, known);

	if (acl == nullptr) {
		int error = errno;

		if (error == EBADMSG)
			warnentrytext(p->fts_name, "malformed NFSv4 ACL");
		else if (error != ENOENT && error != ENODATA &&
			 error != ENOTSUP)
			warnentry(p->fts_name, error);
	}
	return acl;
}

// Errors of an attribute list that only say there is none: a file system
// without attributes, or a file removed since its status was read.
static bool
noattributes(int error)
{
	return error == ENOTSUP || error == ENODATA || error == ENOENT;
}

// The name of an owner or a group, from last when it is the id asked for
// last; lookup is user_from_uid or group_from_gid, named by what when it
// fails.
static const char *
nameof(uint32_t id, IdMemo::Last *last, const char *(*lookup)(uid_t, int),
       const char *what)
{
	const char *name;
	// JSON carries the id apart, so an id without a name has an empty
	// name there, and names go out as their bytes, not rendered.
	bool json = settings.json_output;

	if (last->have && last->id == id)
		return last->name;
	if ((name = lookup(id, json)) == nullptr) {
		if (!json || errno != 0)
			err(1, "%s", what);
		name = "";
	}
	warnlookups();
	last->have = true;
	last->id = id;
	last->name = json ? name : idname(name);
	return last->name;
}

void
gatherdetail(const FTSENT *p, DetailFacts *f, IdMemo *memo,
	     int (*lister)(int, const char *, XattrList *),
	     ssize_t (*linker)(int, const char *, char *, size_t),
	     const XattrAclValues *known)
{
	const FileStatus *sp = p->fts_statp;
	int dirfd = fts_entryfd(p);
	const char *name = p->fts_accpath;

	memset(f, 0, offsetof(DetailFacts, target));
	f->entry = p;
	if (settings.numeric_ids) {
		f->owner = decimalid(sp->st_uid, f->uidbuf);
		f->group = decimalid(sp->st_gid, f->gidbuf);
	} else {
		f->owner = nameof(sp->st_uid, &memo->owner, user_from_uid,
				  "user_from_uid");
		f->group = nameof(sp->st_gid, &memo->group, group_from_gid,
				  "group_from_gid");
	}
	if (settings.show_flags)
		f->flags = flagstext(sp->st_flags, &f->ownedflags);

	// A file whose attributes cannot be listed (gone, or on a file system
	// without them) simply has none; any other failure is reported, or its
	// line would claim it has none.
	if (lister(dirfd, name, &f->list) != 0) {
		int error = errno;

		memset(&f->list, 0, sizeof(f->list));
		if (!noattributes(error))
			warnentry(p->fts_name, error);
	}
	// Right after its list, as the walk reads both where it asked for them.
	if (S_ISLNK(sp->st_mode)) {
		f->link = true;
		f->targetlen = linker(dirfd, name, f->target, sizeof(f->target));
		f->targeterror = f->targetlen < 0 ? errno : 0;
	}
	// JSON lists the names whenever the list was read; their sizes cost a
	// query each and come only with -@.
	if (f->list.count > 0 && (settings.show_xattrs || settings.json_output)) {
		f->count = f->list.count;
		f->nameslen = f->list.length;
	}
	if ((f->list.acls & XATTR_ACL_NFS4) != 0) {
		f->acl = readnfs4acl(p, dirfd, name, known);
		f->hasacl = f->acl != nullptr;
		if (!settings.show_acl && f->acl != nullptr) {
			acl_free(f->acl);
			f->acl = nullptr;
		}
	} else if (f->list.acls != 0) {
		// The kernel stores an access ACL only when it says more than
		// the mode bits, and a default ACL is extended by definition,
		// so the list alone decides the marker unless the entries are
		// to be shown.
		if (settings.show_acl) {
			f->acl = readacl(dirfd, name, f->list.acls, known);
			f->hasacl = f->acl != nullptr;
		} else {
			f->hasacl = true;
		}
	}
	if (f->list.count > 0)
		f->marker = '@';
	else if (f->hasacl)
		f->marker = '+';
	else
		f->marker = ' ';
	if (settings.dataless && (sp->st_flags & SF_DATALESS) != 0)
		f->marker = '%';

	// Names from the user and group cache live until exit, and so does
	// "-": only texts made here are copied into the record.
	if (settings.numeric_ids) {
		f->ownerlen = strlen(f->owner) + 1;
		f->grouplen = strlen(f->group) + 1;
	}
	if (f->flags != nullptr && f->flags == f->ownedflags)
		f->flagslen = strlen(f->flags) + 1;
}

size_t
detailsize(const DetailFacts *f)
{
	// The sizes come first, where int32_t is aligned; the names keep one
	// spare terminator so a list cut short still ends in NUL.
	return sizeof(EntryDetail) + (size_t)f->count * sizeof(int32_t) +
	       f->ownerlen + f->grouplen + f->flagslen +
	       (f->link && f->targetlen >= 0 ? (size_t)f->targetlen + 1 : 0) +
	       (f->count > 0 ? f->nameslen + 1 : 0);
}

EntryDetail *
filldetail(void *block, DetailFacts *f)
{
	EntryDetail *d = new (block) EntryDetail{};
	char *tail = static_cast<char *>(block) + sizeof(EntryDetail);

	bool sizes = f->count > 0 && settings.show_xattrs;

	if (sizes) {
		d->attr_sizes = reinterpret_cast<int32_t *>(tail);
		tail += (size_t)f->count * sizeof(int32_t);
	}
	d->owner_text = f->owner;
	d->group_text = f->group;
	d->flags_text = f->flags;
	if (f->ownerlen > 0) {
		d->owner_text =
		    static_cast<char *>(memcpy(tail, f->owner, f->ownerlen));
		tail += f->ownerlen;
		d->group_text =
		    static_cast<char *>(memcpy(tail, f->group, f->grouplen));
		tail += f->grouplen;
	}
	if (f->flagslen > 0) {
		d->flags_text =
		    static_cast<char *>(memcpy(tail, f->flags, f->flagslen));
		tail += f->flagslen;
	}
	free(f->ownedflags);
	f->ownedflags = nullptr;
	if (f->link) {
		d->link_error = f->targeterror;
		if (f->targetlen >= 0) {
			memcpy(tail, f->target, (size_t)f->targetlen);
			tail[f->targetlen] = '\0';
			d->link_target = tail;
			tail += f->targetlen + 1;
		}
	}

	if (f->count > 0) {
		int dirfd = fts_entryfd(f->entry);
		const char *name = f->entry->fts_accpath;

		memcpy(tail, f->list.names, f->nameslen);
		tail[f->nameslen] = '\0';
		d->attr_names = tail;
		// The count of names is bounded by the bytes copied.
		const char *n = tail, *end = tail + f->nameslen;
		int32_t i = 0;

		while (i < f->count && n < end) {
			if (sizes) {
				ssize_t vsize = xattrsizeat(dirfd, name, n);

				d->attr_sizes[i] =
				    vsize < 0 ? -1
					      : (vsize > INT32_MAX
						     ? INT32_MAX
						     : (int32_t)vsize);
			}
			i++;
			n += strlen(n) + 1;
		}
		d->attr_count = i;
	}
	d->acl_handle = f->acl;
	d->marker = f->marker;
	return d;
}
