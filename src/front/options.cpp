// The options, applied one at a time in command-line order: an option that
// overrides a rival clears it in the same case, so the later one wins.
#include <cstdlib>
#include <cstring>
#include <err.h>

#include "core/settings.h"
#include "output/name.h"
#include "front/front.h"
#include "platform/tree.h"

int
colorvalue(const char *arg)
{
	static const struct {
		const char *name;
		int value;
	} table[] = {
		{"always", 2}, {"yes", 2}, {"force", 2},
		{"auto", 1}, {"tty", 1}, {"if-tty", 1},
		{"never", 0}, {"no", 0}, {"none", 0},
	};

	if (arg == nullptr)
		return 2;
	for (const auto &t : table)
		if (strcmp(arg, t.name) == 0)
			return t.value;
	return -1;
}

static void
selectlong(void)
{
	settings.long_format = 1;
	settings.single_column = settings.stream_format = 0;
}

void
applyoption(int ch, const char *arg, int *walkopts)
{
	Settings &s = settings;

	switch (ch) {
	case '@':
		s.show_xattrs = 1;
		break;
	case '1':
		s.single_column = 1;
		s.long_format = s.stream_format = 0;
		break;
	case 'A':
		s.show_hidden = 1;
		break;
	case 'B':
		s.octal_escapes = 1;
		s.qmark_nonprint = s.c_escapes = s.raw_names = 0;
		break;
	case 'C':
		s.single_column = s.long_format = s.sort_across = 0;
		break;
	case 'D':
		s.time_format = arg;
		break;
	case 'F':
		s.type_suffix = 1;
		s.slash_only = 0;
		break;
	case 'G':
		s.color_request = 1;
		s.color_option = 1;
		s.clicolor = 1;
		break;
	case 'H':
		s.no_follow = 0;
		if (s.unix2003) {
			*walkopts &= ~FTS_LOGICAL;
			*walkopts |= FTS_PHYSICAL | FTS_COMFOLLOWDIR;
		} else {
			*walkopts |= FTS_COMFOLLOW;
		}
		break;
	case 'I':
		s.no_auto_hidden = 1;
		break;
	case 'L':
		s.no_follow = 0;
		*walkopts &= ~FTS_PHYSICAL;
		*walkopts |= FTS_LOGICAL;
		if (s.unix2003)
			*walkopts &= ~(FTS_COMFOLLOW | FTS_COMFOLLOWDIR);
		break;
	case 'O':
		s.show_flags = 1;
		break;
	case 'P':
		s.no_follow = 1;
		*walkopts &= ~(FTS_COMFOLLOW | FTS_LOGICAL | FTS_COMFOLLOWDIR);
		*walkopts |= FTS_PHYSICAL;
		break;
	case 'R':
		s.recursive = 1;
		break;
	case 'S':
		s.size_sort = 1;
		s.time_sort = 0;
		break;
	case 'T':
		s.full_time = 1;
		break;
	case 'U':
		s.use_btime = 1;
		s.use_atime = s.use_ctime = 0;
		break;
	case 'W':
		s.whiteouts = 1;
		break;
	case 'X':
		*walkopts |= FTS_XDEV;
		break;
	case 'a':
		s.show_hidden = 1;
		*walkopts |= FTS_SEEDOT;
		break;
	case 'b':
		s.c_escapes = 1;
		s.qmark_nonprint = s.octal_escapes = s.raw_names = 0;
		break;
	case 'c':
		s.use_ctime = 1;
		s.use_atime = s.use_btime = 0;
		break;
	case 'd':
		s.dirs_as_files = 1;
		s.recursive = 0;
		break;
	case 'e':
		s.show_acl = 1;
		break;
	case 'f':
		s.unsorted = 1;
		s.show_hidden = 1;
		*walkopts |= FTS_SEEDOT;
		break;
	case 'g':
		// Outside conformance mode -g is accepted and does nothing.
		if (s.unix2003) {
			s.omit_owner = 1;
			selectlong();
		}
		break;
	case 'h':
		s.human_sizes = 1;
		break;
	case 'i':
		s.show_inode = 1;
		break;
	case 'k':
		s.kilobytes = 1;
		s.human_sizes = 0;
		break;
	case 'l':
		selectlong();
		break;
	case 'm':
		s.stream_format = 1;
		s.single_column = s.long_format = 0;
		break;
	case 'n':
		s.numeric_ids = 1;
		if (s.unix2003)
			selectlong();
		break;
	case 'o':
		if (s.unix2003) {
			s.omit_group = 1;
			selectlong();
		} else {
			s.show_flags = 1;
		}
		break;
	case 'p':
		s.type_suffix = 1;
		s.slash_only = 1;
		break;
	case 'q':
		s.qmark_nonprint = 1;
		s.octal_escapes = s.c_escapes = s.raw_names = 0;
		break;
	case 'r':
		s.reverse = 1;
		break;
	case 's':
		s.show_blocks = 1;
		break;
	case 't':
		s.time_sort = 1;
		s.size_sort = 0;
		break;
	case 'u':
		s.use_atime = 1;
		s.use_ctime = s.use_btime = 0;
		break;
	case 'v':
		s.qmark_nonprint = 0;
		s.raw_names = 1;
		break;
	case 'w':
		s.qmark_nonprint = s.octal_escapes = s.c_escapes = 0;
		s.raw_names = 1;
		break;
	case 'x':
		s.sort_across = 1;
		s.long_format = s.single_column = 0;
		break;
	case 'y':
		s.same_sort = 1;
		break;
	case '%':
		s.dataless = 1;
		break;
	case ',':
		s.thousands = 1;
		break;
	case 128:
		s.color_request = colorvalue(arg);
		// --color=auto, as in an alias, asks for the decision the
		// environment makes, and NO_COLOR is part of it; --color=always
		// and -G are requests of their own.
		s.color_option = s.color_request != 1;
		if (s.color_request < 0)
			errx(2, "unsupported --color value '%s' (must be always, "
				"auto, or never)", diagname(arg));
		break;
	case 131:
		s.json_output = 1;
		break;
	case 132:
		s.hyperlink_request = colorvalue(arg);
		if (s.hyperlink_request < 0)
			errx(2, "unsupported --hyperlink value '%s' (must be "
				"always, auto, or never)", diagname(arg));
		break;
	case 133:
		s.group_dirs = 1;
		break;
	default:
		usage();
	}
}
