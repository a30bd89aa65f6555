// User and group names, each id looked up once per run.
#pragma once

#include <sys/types.h>

#include <cstdint>

// The name of a user (group), or, when the id has no name and nouser
// (nogroup) is 0, its decimal text. Null with errno 0 when nouser is non-zero
// and the id has no name; null with errno ENOMEM when our own memory ran
// out. When the database cannot be asked (the name service fails), the id
// stands as if it had no name, and the failure waits for
// takelookupfailure. The text belongs to the cache and lives until exit.
const char *user_from_uid(uid_t uid, int nouser);
const char *group_from_gid(gid_t gid, int nogroup);

// The first failed lookup of the user (group) database, once per run: true
// with its id and error the first time it is asked after one failed, false
// before that and ever after, so the caller reports it once.
bool takelookupfailure(bool user, uint32_t *id, int *error);
