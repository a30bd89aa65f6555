// The options, one row each, and the parser's view of them, built from the
// rows at compile time: nothing is done at start-up for an option that is
// not given.
#include <array>
#include <iterator>

#include "front/optiontable.h"
#include "platform/tree.h"

using S = Settings;

constexpr OptionSpec optiontable[] = {
    {.code = '@',
     .effect = {.sets = {&S::show_xattrs}},
     .help = "show extended attributes in the long format"},
    {.code = '1',
     .effect = {.sets = {&S::single_column},
		.clears = {&S::long_format, &S::stream_format}},
     .help = "one entry per line"},
    {.code = 'A',
     .effect = {.sets = {&S::show_hidden}},
     .help = "list names beginning with '.', except '.' and '..'"},
    {.code = 'B',
     .effect = {.sets = {&S::octal_escapes},
		.clears = {&S::qmark_nonprint, &S::c_escapes, &S::raw_names}},
     .help = "print non-printable characters as octal escapes"},
    // -C and -x leave the comma stream of -m in force.
    {.code = 'C',
     .effect = {.clears = {&S::single_column, &S::long_format,
			   &S::sort_across}},
     .help = "list in columns, down then across"},
    {.code = 'D',
     .argument = required_argument,
     .argname = "format",
     .kind = KIND_FORMAT,
     .help = "format times in the long format with strftime format"},
    {.code = 'F',
     .effect = {.sets = {&S::type_suffix}, .clears = {&S::slash_only}},
     .help = "append a type indicator: / @ = % | *"},
    {.code = 'G',
     .kind = KIND_AUTOCOLOR,
     .effect = {.sets = {&S::color_option, &S::clicolor}},
     .help = "colour by file type when the output is a terminal"},
    {.code = 'H',
     .effect = {.clears = {&S::no_follow}, .walkadd = FTS_COMFOLLOW},
     .modal = true,
     .conformance = {.clears = {&S::no_follow},
		     .walkremove = FTS_LOGICAL,
		     .walkadd = FTS_PHYSICAL | FTS_COMFOLLOWDIR},
     .help = "follow symbolic links named on the command line"},
    {.code = 'I',
     .effect = {.sets = {&S::no_auto_hidden}},
     .help = "do not list hidden names by default for the superuser"},
    {.code = 'L',
     .effect = {.clears = {&S::no_follow},
		.walkremove = FTS_PHYSICAL,
		.walkadd = FTS_LOGICAL},
     .modal = true,
     .conformance = {.clears = {&S::no_follow},
		     .walkremove =
			 FTS_PHYSICAL | FTS_COMFOLLOW | FTS_COMFOLLOWDIR,
		     .walkadd = FTS_LOGICAL},
     .help = "follow all symbolic links"},
    {.code = 'O',
     .effect = {.sets = {&S::show_flags}},
     .help = "show file flags in the long format"},
    {.code = 'P',
     .effect = {.sets = {&S::no_follow},
		.walkremove = FTS_COMFOLLOW | FTS_LOGICAL | FTS_COMFOLLOWDIR,
		.walkadd = FTS_PHYSICAL},
     .help = "follow no symbolic links"},
    {.code = 'R',
     .effect = {.sets = {&S::recursive}},
     .help = "list subdirectories recursively"},
    {.code = 'S',
     .effect = {.sets = {&S::size_sort}, .clears = {&S::time_sort}},
     .help = "sort by size, largest first"},
    {.code = 'T',
     .effect = {.sets = {&S::full_time}},
     .help = "show full times with seconds and year in the long format"},
    {.code = 'U',
     .effect = {.sets = {&S::use_btime},
		.clears = {&S::use_atime, &S::use_ctime}},
     .help = "use the birth time for -t and the long format"},
    {.code = 'W',
     .effect = {.sets = {&S::whiteouts}},
     .help = "show whiteouts (none on Linux)"},
    {.code = 'X',
     .effect = {.walkadd = FTS_XDEV},
     .help = "do not descend into directories on other devices"},
    {.code = 'a',
     .effect = {.sets = {&S::show_hidden}, .walkadd = FTS_SEEDOT},
     .help = "list all names, '.' and '..' included"},
    {.code = 'b',
     .effect = {.sets = {&S::c_escapes},
		.clears = {&S::qmark_nonprint, &S::octal_escapes,
			   &S::raw_names}},
     .help = "print non-printable characters as C escapes"},
    {.code = 'c',
     .effect = {.sets = {&S::use_ctime},
		.clears = {&S::use_atime, &S::use_btime}},
     .help = "use the status-change time for -t and the long format"},
    {.code = 'd',
     .effect = {.sets = {&S::dirs_as_files}, .clears = {&S::recursive}},
     .help = "list directories themselves, not their contents"},
    {.code = 'e',
     .effect = {.sets = {&S::show_acl}},
     .help = "show access-control lists in the long format"},
    {.code = 'f',
     .effect = {.sets = {&S::unsorted, &S::show_hidden},
		.walkadd = FTS_SEEDOT},
     .help = "do not sort; list all names"},
    // Outside conformance mode -g is accepted and does nothing.
    {.code = 'g',
     .modal = true,
     .conformance = {.sets = {&S::omit_owner, &S::long_format},
		     .clears = {&S::single_column, &S::stream_format}},
     .help = "long format without the owner"},
    {.code = 'h',
     .effect = {.sets = {&S::human_sizes}},
     .help = "human-readable sizes in the long format"},
    {.code = 'i',
     .effect = {.sets = {&S::show_inode}},
     .help = "show serial (inode) numbers"},
    {.code = 'k',
     .effect = {.sets = {&S::kilobytes}, .clears = {&S::human_sizes}},
     .help = "count blocks in kilobytes"},
    {.code = 'l',
     .effect = {.sets = {&S::long_format},
		.clears = {&S::single_column, &S::stream_format}},
     .help = "long format"},
    {.code = 'm',
     .effect = {.sets = {&S::stream_format},
		.clears = {&S::single_column, &S::long_format}},
     .help = "comma-separated stream"},
    {.code = 'n',
     .effect = {.sets = {&S::numeric_ids}},
     .modal = true,
     .conformance = {.sets = {&S::numeric_ids, &S::long_format},
		     .clears = {&S::single_column, &S::stream_format}},
     .help = "numeric owner and group ids"},
    // Outside conformance mode -o is -O.
    {.code = 'o',
     .effect = {.sets = {&S::show_flags}},
     .modal = true,
     .conformance = {.sets = {&S::omit_group, &S::long_format},
		     .clears = {&S::single_column, &S::stream_format}},
     .help = "long format without the group"},
    {.code = 'p',
     .effect = {.sets = {&S::type_suffix, &S::slash_only}},
     .help = "append '/' to directories"},
    {.code = 'q',
     .effect = {.sets = {&S::qmark_nonprint},
		.clears = {&S::octal_escapes, &S::c_escapes, &S::raw_names}},
     .help = "print non-printable characters as '?'"},
    {.code = 'r',
     .effect = {.sets = {&S::reverse}},
     .help = "reverse the order"},
    {.code = 's',
     .effect = {.sets = {&S::show_blocks}},
     .help = "show block counts"},
    {.code = 't',
     .effect = {.sets = {&S::time_sort}, .clears = {&S::size_sort}},
     .help = "sort by time, newest first"},
    {.code = 'u',
     .effect = {.sets = {&S::use_atime},
		.clears = {&S::use_ctime, &S::use_btime}},
     .help = "use the access time for -t and the long format"},
    // -v leaves -b and -B in force.
    {.code = 'v',
     .effect = {.sets = {&S::raw_names}, .clears = {&S::qmark_nonprint}},
     .help = "print non-printable characters raw"},
    {.code = 'w',
     .effect = {.sets = {&S::raw_names},
		.clears = {&S::qmark_nonprint, &S::octal_escapes,
			   &S::c_escapes}},
     .help = "print names raw"},
    {.code = 'x',
     .effect = {.sets = {&S::sort_across},
		.clears = {&S::long_format, &S::single_column}},
     .help = "list in columns, across then down"},
    {.code = 'y',
     .effect = {.sets = {&S::same_sort}},
     .help = "with -t, sort equal times by name in the direction of the "
	     "time sort"},
    {.code = '%',
     .effect = {.sets = {&S::dataless}},
     .help = "dataless-file handling (no effect on Linux)"},
    {.code = ',',
     .effect = {.sets = {&S::thousands}},
     .help = "group sizes with the locale's thousands separator"},
    // The long names in alphabetical order: getopt_long names the
    // candidates of an ambiguous abbreviation in this order.
    {.code = OPT_COLOR,
     .name = "color",
     .argument = optional_argument,
     .argname = "when",
     .kind = KIND_COLOR,
     .help = "colour: always, auto or never\n"
	     "auto colours a terminal only if CLICOLOR is set or COLORTERM "
	     "is not empty"},
    {.code = OPT_DEPTH,
     .name = "depth",
     .argument = required_argument,
     .argname = "N",
     .kind = KIND_DEPTH,
     .help = "with -R or --tree, enter at most N levels below an operand"},
    {.code = OPT_GROUPDIRS,
     .name = "group-directories-first",
     .effect = {.sets = {&S::group_dirs}},
     .help = "list directories ahead of other entries"},
    {.code = OPT_HELP,
     .name = "help",
     .kind = KIND_HELP,
     .help = "show this help"},
    {.code = OPT_HYPERLINK,
     .name = "hyperlink",
     .argument = optional_argument,
     .argname = "when",
     .kind = KIND_HYPERLINK,
     .help = "link names to their files: always, auto or never"},
    {.code = OPT_JSON,
     .name = "json",
     .effect = {.sets = {&S::json_output}},
     .help = "one JSON object per entry and directory (JSON Lines)"},
    {.code = OPT_TREE,
     .name = "tree",
     .effect = {.sets = {&S::tree_view}},
     .help = "draw each directory operand as a tree of its entries"},
    {.code = OPT_VERSION,
     .name = "version",
     .kind = KIND_VERSION,
     .help = "show the version"},
};

const size_t optioncount = std::size(optiontable);

namespace
{

// Each code once, and a long name exactly for the codes that are no letter.
constexpr bool
wellformed(void)
{
	for (size_t i = 0; i < std::size(optiontable); i++) {
		const OptionSpec &o = optiontable[i];
		if (o.code <= 0 || o.code > 255 || o.help[0] == '\0')
			return false;
		if (isletter(o) == (o.name[0] != '\0'))
			return false;
		if ((o.argument != no_argument) != (o.argname[0] != '\0'))
			return false;
		for (size_t j = 0; j < i; j++)
			if (optiontable[j].code == o.code)
				return false;
	}
	return true;
}
static_assert(wellformed(), "an option row is malformed or repeated");

// The code of every option to its row, plus one; 0 for no option.
constexpr std::array<unsigned char, 256>
makeindex(void)
{
	std::array<unsigned char, 256> index = {};
	for (size_t i = 0; i < std::size(optiontable); i++)
		index[optiontable[i].code] = (unsigned char)(i + 1);
	return index;
}
static_assert(std::size(optiontable) < 255);
constexpr std::array<unsigned char, 256> optionindex = makeindex();

// "+" (options end at the first operand), each letter with ':' for a
// required argument and "::" for an optional one, and the NUL.
constexpr size_t
optstringsize(void)
{
	size_t n = 2;
	for (const OptionSpec &o : optiontable)
		if (isletter(o))
			n += 1 + (o.argument == required_argument) +
			     2 * (o.argument == optional_argument);
	return n;
}

constexpr std::array<char, optstringsize()>
makeoptstring(void)
{
	std::array<char, optstringsize()> s = {};
	size_t n = 0;

	s[n++] = '+';
	for (const OptionSpec &o : optiontable) {
		if (!isletter(o))
			continue;
		s[n++] = (char)o.code;
		if (o.argument != no_argument)
			s[n++] = ':';
		if (o.argument == optional_argument)
			s[n++] = ':';
	}
	s[n] = '\0';
	return s;
}
constexpr std::array<char, optstringsize()> optchars = makeoptstring();

constexpr size_t
longcount(void)
{
	size_t n = 0;
	for (const OptionSpec &o : optiontable)
		n += o.name[0] != '\0';
	return n;
}

// The long options and the all-zero entry that ends them.
constexpr std::array<struct option, longcount() + 1>
makelongopts(void)
{
	std::array<struct option, longcount() + 1> l = {};
	size_t n = 0;

	for (const OptionSpec &o : optiontable)
		if (o.name[0] != '\0')
			l[n++] = {o.name, o.argument, nullptr, o.code};
	l[n] = {nullptr, 0, nullptr, 0};
	return l;
}
constexpr std::array<struct option, longcount() + 1> longchars =
    makelongopts();

} // namespace

const char *const optstring = optchars.data();
const struct option *const longopts = longchars.data();

const OptionSpec *
findoption(int code)
{
	if (code <= 0 || code > 255 || optionindex[code] == 0)
		return nullptr;
	return &optiontable[optionindex[code] - 1];
}
