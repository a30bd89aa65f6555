// The JSON Lines printer. Every member comes from what the long format
// gathers anyway (the status record, the attribute list, the link target),
// so an object costs no query beyond the long line's.
#include "output/json.h"

#include <cstring>
#include <sys/stat.h>

#include "core/settings.h"
#include "output/jsonwrite.h"
#include "output/longformat.h"
#include "output/lookahead.h"
#include "output/out.h"
#include "platform/mode.h"

// Writes one line of JSON for each shown entry of a batch, and a one-member object naming a
// directory. printjson walks the chain and passes each shown entry, with its details or the shared
// NODETAIL, to printobject, which writes the members in a fixed order and leaves the lists to
// helpers. The first member of an object goes out without a comma and the later ones bring their
// own, so a new member belongs after the first. The bytes gather between outstart and outstop.
static const char *
typename_(uint32_t mode)
{
	switch (mode & S_IFMT) {
	case S_IFREG:
		return "\"file\"";
	case S_IFDIR:
		return "\"directory\"";
	case S_IFLNK:
		return "\"symlink\"";
	case S_IFIFO:
		return "\"fifo\"";
	case S_IFSOCK:
		return "\"socket\"";
	case S_IFCHR:
		return "\"char-device\"";
	case S_IFBLK:
		return "\"block-device\"";
	case S_IFWHT:
		return "\"whiteout\"";
	default:
		return "\"unknown\"";
	}
}

// ,"flags":["name",...] from the flags text, whose names are separated by
// commas; "-" stands for none.
static void
flagsmember(const char *text)
{
	JSONLIT(",\"flags\":[");
	if (text != nullptr && strcmp(text, "-") != 0) {
		const char *p = text;

		// "a,b" gives n = 1 twice, and the comma is stepped over between the two. A comma at the
		// very end adds no empty name, since the loop then finds the NUL.
		for (bool first = true; *p != '\0'; first = false) {
			size_t n = strcspn(p, ",");

			if (!first)
				outchar(',');
			outchar('"');
			jsonchars(p, n);
			outchar('"');
			p += n;
			if (*p == ',')
				p++;
		}
	}
	outchar(']');
}

// The names lie one after another, each ended by its NUL, and attr_sizes runs parallel to them.
// Without sizes the member is left out; a negative size becomes null.
static void
xattrsmember(const EntryDetail *d)
{
	const char *name = d->attr_names;

	JSONLIT(",\"xattrs\":[");
	for (int32_t i = 0; i < d->attr_count; i++) {
		size_t len = strlen(name);

		if (i > 0)
			outchar(',');
		outchar('{');
		jsontext("name", name, len, true);
		if (d->attr_sizes != nullptr) {
			if (d->attr_sizes[i] >= 0)
				jsonsigned(",\"size\":", d->attr_sizes[i]);
			else
				JSONLIT(",\"size\":null");
		}
		outchar('}');
		name += len + 1;
	}
	outchar(']');
}

// Carries the comma state from one callback to the next; it must start out true for each list.
struct AclContext {
	bool first;
};

static void
jsonaclline(const AclLine *line, void *context)
{
	AclContext *c = static_cast<AclContext *>(context);

	if (!c->first)
		outchar(',');
	c->first = false;
	outchar('{');
	jsonunsigned("\"index\":", (uint64_t)line->index);
	if (line->who != nullptr) {
		const char *key = line->is_user ? "user" : "group";

		jsontext(line->special ? "who" : key, line->who,
			 strlen(line->who));
	} else if (line->is_user) {
		jsonunsigned(",\"uid\":", line->id);
		if (line->name != nullptr)
			jsontext("user", line->name, strlen(line->name));
	} else {
		jsonunsigned(",\"gid\":", line->id);
		if (line->name != nullptr)
			jsontext("group", line->name, strlen(line->name));
	}
	JSONLIT(",\"type\":\"");
	outbytes(line->kind, strlen(line->kind));
	outchar('"');
	if (line->inherited)
		JSONLIT(",\"inherited\":true");
	else
		JSONLIT(",\"inherited\":false");
	JSONLIT(",\"perms\":[");
	for (int i = 0; i < line->count; i++) {
		if (i == line->perms)
			JSONLIT("],\"flags\":[");
		else if (i > 0)
			outchar(',');
		outchar('"');
		outbytes(line->words[i], strlen(line->words[i]));
		outchar('"');
	}
	if (line->perms == line->count)
		JSONLIT("],\"flags\":[");
	JSONLIT("]}");
}

// The path of p as the user would name it (an operand as given, a child
// under its directory's path, dirlen bytes), and the name the listing shows.
static void
pathmembers(const FTSENT *p, size_t dirlen)
{
	const FTSENT *dir = p->fts_parent;

	if (p->fts_level == 0 || dir == nullptr)
		jsontext("path", p->fts_name, p->fts_namelen, true);
	else
		jsonpath("path", dir->fts_path, dirlen, p->fts_name,
			 p->fts_namelen, true);
	jsontext("name", p->fts_name, p->fts_namelen);
}

static void
printobject(const FTSENT *p, const EntryDetail *d, size_t dirlen)
{
	const FileStatus *sp = p->fts_statp;
	char mode[12];
	char target[1025];
	const char *link = nullptr;

	// Read before the object begins, so that a message about it does not
	// land inside a line on a shared terminal.
	if (S_ISLNK(sp->st_mode))
		link = linktarget(p, d, target, sizeof(target), false);

	outchar('{');
	pathmembers(p, dirlen);
	JSONLIT(",\"type\":");
	const char *type = typename_(sp->st_mode);
	outbytes(type, strlen(type));
	jsonunsigned(",\"mode\":", sp->st_mode);
	strmode(sp->st_mode, mode);
	JSONLIT(",\"mode_string\":\"");
	outbytes(mode, 10);
	outchar('"');
	jsonunsigned(",\"inode\":", sp->st_ino);
	jsonunsigned(",\"device\":", sp->st_dev);
	jsonunsigned(",\"links\":", sp->st_nlink);
	jsonunsigned(",\"uid\":", sp->st_uid);
	if (!settings.numeric_ids && d->owner_text[0] != '\0')
		jsontext("owner", d->owner_text, strlen(d->owner_text));
	jsonunsigned(",\"gid\":", sp->st_gid);
	if (!settings.numeric_ids && d->group_text[0] != '\0')
		jsontext("group", d->group_text, strlen(d->group_text));
	jsonsigned(",\"size\":", sp->st_size);
	if (S_ISCHR(sp->st_mode) || S_ISBLK(sp->st_mode))
		jsonunsigned(",\"rdev\":", sp->st_rdev);
	jsonsigned(",\"blocks\":", sp->st_blocks);
	jsontime(",\"atime\":", timespecof(sp->st_atim));
	jsontime(",\"mtime\":", timespecof(sp->st_mtim));
	jsontime(",\"ctime\":", timespecof(sp->st_ctim));
	if ((sp->st_known & ST_KNOWN_BIRTH) != 0)
		jsontime(",\"btime\":", timespecof(sp->st_birthtim));
	flagsmember(d->flags_text);
	if (link != nullptr)
		jsontext("target", link, strlen(link));
	if (d->attr_count > 0)
		xattrsmember(d);
	if (settings.show_acl && d->acl_handle != nullptr) {
		AclContext context{true};

		JSONLIT(",\"acl\":[");
		eachaclline(d->acl_handle, sp->st_mode, jsonaclline, &context);
		outchar(']');
	}
	outchar('}');
	outnewline();
}

void
printjson(const ListingInfo *dp)
{
	outstart();
	const FTSENT *ahead = startahead(dp->first_entry, true);
	// The entries of a batch share their directory: its path is measured
	// once.
	const FTSENT *dir = nullptr;
	size_t dirlen = 0;

	for (const FTSENT *p = dp->first_entry; p != nullptr; p = p->fts_link) {
		ahead = stepahead(ahead, true);
		if (notshown(p))
			continue;
		const EntryDetail *d =
		    static_cast<const EntryDetail *>(p->fts_pointer);

		if (p->fts_parent != dir) {
			dir = p->fts_parent;
			dirlen = dir != nullptr ? strlen(dir->fts_path) : 0;
		}
		printobject(p, d != nullptr ? d : &NODETAIL, dirlen);
	}
	outstop();
}

void
printjsonheader(const FTSENT *dir)
{
	outstart();
	outchar('{');
	jsontext("directory", dir->fts_path, strlen(dir->fts_path), true);
	outchar('}');
	outnewline();
	outstop();
}
