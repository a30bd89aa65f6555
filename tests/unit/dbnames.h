// What the user and group databases say of an id, asked the plain way, or
// the decimal id: the expected names of tests that must not assume them.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/types.h>

inline std::string
username(uid_t uid)
{
	const struct passwd *pw = getpwuid(uid);

	return pw != nullptr ? pw->pw_name : std::to_string(uid);
}

inline std::string
groupname(gid_t gid)
{
	const struct group *gr = getgrgid(gid);

	return gr != nullptr ? gr->gr_name : std::to_string(gid);
}
