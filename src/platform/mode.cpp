// The mode text of the long format.
#include "platform/mode.h"

#include <sys/stat.h>

// Linux has no whiteouts as a file type; the value is the traditional one,
// so a whiteout that reaches the listing from elsewhere still reads 'w'.
constexpr mode_t WHITEOUT = 0160000;

static char
typechar(mode_t mode)
{
	switch (mode & S_IFMT) {
	case S_IFREG:
		return '-';
	case S_IFDIR:
		return 'd';
	case S_IFLNK:
		return 'l';
	case S_IFCHR:
		return 'c';
	case S_IFBLK:
		return 'b';
	case S_IFIFO:
		return 'p';
	case S_IFSOCK:
		return 's';
	case WHITEOUT:
		return 'w';
	default:
		return '?';
	}
}

// The execute column of one class: the special bit shows as lower case over
// an execute bit, upper case without one.
static char
execchar(mode_t mode, mode_t exec, mode_t special, char shown)
{
	if ((mode & special) != 0)
		return (mode & exec) != 0 ? shown : char(shown - 'a' + 'A');
	return (mode & exec) != 0 ? 'x' : '-';
}

void
strmode(mode_t mode, char *p)
{
	p[0] = typechar(mode);
	p[1] = (mode & S_IRUSR) != 0 ? 'r' : '-';
	p[2] = (mode & S_IWUSR) != 0 ? 'w' : '-';
	p[3] = execchar(mode, S_IXUSR, S_ISUID, 's');
	p[4] = (mode & S_IRGRP) != 0 ? 'r' : '-';
	p[5] = (mode & S_IWGRP) != 0 ? 'w' : '-';
	p[6] = execchar(mode, S_IXGRP, S_ISGID, 's');
	p[7] = (mode & S_IROTH) != 0 ? 'r' : '-';
	p[8] = (mode & S_IWOTH) != 0 ? 'w' : '-';
	p[9] = execchar(mode, S_IXOTH, S_ISVTX, 't');
	p[10] = ' ';
	p[11] = '\0';
}
