// User and group names, each id looked up once per run.
#pragma once

#include <sys/types.h>

// The name of a user (group), or, when the id has no name and nouser
// (nogroup) is 0, its decimal text. Null with errno 0 when nouser is non-zero
// and the id has no name; null with errno set when the lookup itself fails
// (the database could not be read, or memory ran out). The text belongs to
// the cache and lives until exit.
const char *user_from_uid(uid_t uid, int nouser);
const char *group_from_gid(gid_t gid, int nogroup);
