// Local time of many timestamps, each exactly what localtime_r gives, at a
// fraction of its cost where many fall on the same days.
#pragma once

#include <cstdint>
#include <ctime>

// Fills *tm with the local time of t; false where localtime_r fails. The
// time zone is read (tzset) at the first call, not before: a listing that
// shows no time never opens the zone file. One thread only: the cache is
// the process's.
bool localtime_of(int64_t t, struct tm *tm);

// Forgets what was learnt of the time zone, for a process that changes TZ
// and calls tzset again.
void localtime_forget(void);
