// The ACL lines under an entry of the long format: one line per entry of
// the list, numbered by its position, with its permissions and inheritance
// flags in words.
#include "output/longformat.h"

#include <cstdio>
#include <sys/stat.h>

#include "core/settings.h"
#include "output/name.h"
#include "output/records.h"
#include "output/warnings.h"
#include "platform/users.h"

struct AclBitName {
	uint32_t bit;
	const char *name;
	uint32_t applies_to; // 1 directories, 2 other files, 3 both
};

static constexpr uint32_t FOR_DIR = 1, FOR_FILE = 2, FOR_BOTH = 3;

static const AclBitName acl_perm_names[] = {
    {0x2, "read", FOR_FILE},
    {0x2, "list", FOR_DIR},
    {0x4, "write", FOR_FILE},
    {0x4, "add_file", FOR_DIR},
    {0x8, "execute", FOR_FILE},
    {0x8, "search", FOR_DIR},
    {0x10, "delete", FOR_BOTH},
    {0x20, "append", FOR_FILE},
    {0x20, "add_subdirectory", FOR_DIR},
    {0x40, "delete_child", FOR_DIR},
    {0x80, "readattr", FOR_BOTH},
    {0x100, "writeattr", FOR_BOTH},
    {0x200, "readextattr", FOR_BOTH},
    {0x400, "writeextattr", FOR_BOTH},
    {0x800, "readsecurity", FOR_BOTH},
    {0x1000, "writesecurity", FOR_BOTH},
    {0x2000, "chown", FOR_BOTH},
    {0, nullptr, 0},
};

static const AclBitName acl_flag_names[] = {
    {0x20, "file_inherit", FOR_DIR},
    {0x40, "directory_inherit", FOR_DIR},
    {0x80, "limit_inherit", FOR_BOTH},
    {0x100, "only_inherit", FOR_DIR},
    {0, nullptr, 0},
};

// "user:NAME" or "group:NAME", or the id in decimal where it has no name or
// numbers were asked for: a bare number would not say which it is. An NFSv4
// who given as text reads as the server wrote it, after "user:" or "group:"
// unless it is a special one such as OWNER@, which is neither.
static void
qualifiertext(const AclLine *line, char *buf, size_t size)
{
	const char *kind = line->is_user ? "user" : "group";

	if (line->who != nullptr && line->special)
		snprintf(buf, size, "%s", idname(line->who));
	else if (line->who != nullptr)
		snprintf(buf, size, "%s:%s", kind, idname(line->who));
	else if (line->name != nullptr)
		snprintf(buf, size, "%s:%s", kind, idname(line->name));
	else
		snprintf(buf, size, "%s:%u", kind, line->id);
}

void
eachaclline(acl_t acl, uint32_t mode, void (*each)(const AclLine *, void *),
	    void *context)
{
	uint32_t kind = (mode & S_IFMT) == S_IFDIR ? FOR_DIR : FOR_FILE;
	acl_entry_t entry;

	if (acl_get_entry(acl, ACL_FIRST_ENTRY, &entry) != 0)
		return;
	for (int n = 0;; n++) {
		acl_tag_t tag;
		acl_flagset_t flags;
		acl_permset_t perms;
		AclQualifier *q;

		// Entries that name no one (the POSIX owner, owning group,
		// mask and others) give no line but keep their number.
		if (acl_get_tag_type(entry, &tag) == 0 &&
		    acl_get_flagset_np(entry, &flags) == 0 &&
		    acl_get_permset(entry, &perms) == 0 &&
		    (q = acl_get_qualifier(entry)) != nullptr) {
			AclLine line{};

			line.index = n;
			line.is_user = q->is_user;
			line.id = q->id;
			line.who = q->who;
			line.special = q->special != 0;
			acl_free(q);
			if (line.who == nullptr && !settings.numeric_ids) {
				line.name = line.is_user
						? user_from_uid(line.id, 1)
						: group_from_gid(line.id, 1);
				warnlookups();
			}
			line.inherited =
			    acl_get_flag_np(flags, ACL_ENTRY_INHERITED) != 0;
			line.kind = tag == ACL_EXTENDED_ALLOW  ? "allow"
				    : tag == ACL_EXTENDED_DENY ? "deny"
							       : "unknown";
			for (const AclBitName *b = acl_perm_names;
			     b->name != nullptr; b++)
				if ((b->applies_to & kind) != 0 &&
				    acl_get_perm_np(perms, b->bit))
					line.words[line.perms++] = b->name;
			line.count = line.perms;
			for (const AclBitName *b = acl_flag_names;
			     b->name != nullptr; b++)
				if ((b->applies_to & kind) != 0 &&
				    acl_get_flag_np(flags, b->bit))
					line.words[line.count++] = b->name;
			each(&line, context);
		}
		if (acl_get_entry(acl, ACL_NEXT_ENTRY, &entry) != 0)
			break;
	}
}

static void
printaclline(const AclLine *line, void *)
{
	char who[261];

	qualifiertext(line, who, sizeof(who));
	printf(" %d: %s%s %s ", line->index, who,
	       line->inherited ? " inherited" : "", line->kind);
	for (int i = 0; i < line->count; i++)
		printf("%s%s", i > 0 ? "," : "", line->words[i]);
	putchar_unlocked('\n');
}

void
listacl(acl_t acl, uint32_t mode)
{
	eachaclline(acl, mode, printaclline, nullptr);
}
