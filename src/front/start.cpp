// Start-up: locale, conformance mode, terminal width, environment, options,
// derived settings, the walk and the exit status.
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <err.h>
#include <cstring>
#include <getopt.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "core/settings.h"
#include "front/front.h"
#include "front/optiontable.h"
#include "output/json.h"
#include "output/jsonwrite.h"
#include "output/longformat.h"
#include "output/name.h"
#include "output/out.h"
#include "output/print.h"
#include "output/tree.h"
#include "prepare/listing.h"
#include "platform/conform.h"
#include "platform/largebuffer.h"
#include "platform/progname.h"
#include "platform/strtonum.h"
#include "walk/walk.h"

// COLUMNS, when it is a number from 0 to INT32_MAX; else the width stays.
static void
columnswidth(const char *columns)
{
	const char *errstr = nullptr;
	long long width = strtonum(columns, 0, INT32_MAX, &errstr);

	if (errstr == nullptr)
		settings.screen_width = (int32_t)width;
}

bool
outputisterminal(void)
{
	static int known = -1;

	if (known < 0)
		known = isatty(STDOUT_FILENO);
	return known != 0;
}

// Width of the output: COLUMNS when it is a number, else the window size on
// a terminal, else 80.
static void
readwidth(const char *columns)
{
	if (outputisterminal()) {
		settings.screen_width = 80;
		if (columns != nullptr && *columns != '\0') {
			columnswidth(columns);
		} else {
			struct winsize win;
			if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &win) == 0 &&
			    win.ws_col != 0)
				settings.screen_width = win.ws_col;
		}
		settings.qmark_nonprint = 1;
	} else {
		settings.single_column = 1;
		if (columns != nullptr)
			columnswidth(columns);
	}
}

// Set, and not empty.
static bool
nonempty(const char *value)
{
	return value != nullptr && *value != '\0';
}

void
readenvironment(void)
{
	Settings &s = settings;

	readwidth(getenv("COLUMNS"));
	if (getenv("OVIK_SAMESORT") != nullptr)
		s.same_sort = 1;
	if (getenv("CLICOLOR") != nullptr) {
		s.clicolor = 1;
		s.color_request = REQUEST_AUTO;
	}
	s.clicolor_force = getenv("CLICOLOR_FORCE") != nullptr;
	s.colorterm = nonempty(getenv("COLORTERM"));
	s.no_color = nonempty(getenv("NO_COLOR"));
	s.term = getenv("TERM");
	s.color_scheme = getenv("OVIKCOLORS");
	parsecolwidths(getenv("OVIK_COLWIDTHS"), &s.column_minima);
}

// A full disk or a closed pipe often shows only when the buffer is flushed.
[[noreturn]] static void
exitchecked(void)
{
	if (fflush(stdout) != 0)
		err(1, "stdout");
	// A write that failed earlier (a terminal flushes each line) left
	// only the error mark; its errno was kept when it happened.
	if (ferror(stdout)) {
		errno = outerror != 0 ? outerror : EIO;
		err(1, "stdout");
	}
	exit(0);
}

static Comparator
choosecomparator(void)
{
	const Settings &s = settings;

	if (s.size_sort)
		return s.reverse ? bysizerev : bysize;
	if (s.time_sort) {
		if (s.use_atime)
			return s.reverse ? byatimerev : byatime;
		if (s.use_btime)
			return s.reverse ? bybtimerev : bybtime;
		if (s.use_ctime)
			return s.reverse ? byctimerev : byctime;
		return s.reverse ? bymtimerev : bymtime;
	}
	return s.reverse ? bynamerev : byname;
}

void
derivesettings(int *walkopts)
{
	Settings &s = settings;

	if (!s.show_hidden && getuid() == 0 && !s.no_auto_hidden)
		s.show_hidden = 1;

	// Each JSON object names its directory already; a tree has nothing to
	// add to it.
	if (s.tree_view && s.json_output)
		errx(2, "--tree cannot be combined with --json");
	// A tree enters directories as -R does, and has no headers. Where
	// directories are listed as themselves it is one line per operand.
	if (s.tree_view && s.dirs_as_files) {
		s.tree_view = 0;
		if (!s.long_format) {
			s.single_column = 1;
			s.stream_format = 0;
		}
	}
	if (s.tree_view)
		s.recursive = 1;

	// JSON gathers what the long format gathers, the flags and the birth
	// time too, since the status query brings them; it has no colour and
	// its own way of carrying names, and no layout option applies.
	if (s.json_output) {
		s.long_format = 1;
		s.single_column = s.stream_format = s.sort_across = 0;
		s.show_flags = 1;
		s.color_request = REQUEST_NEVER;
		*walkopts |= FTS_BIRTHTIME;
		jsonascii = outputisterminal() &&
			    strcmp(nl_langinfo(CODESET), "UTF-8") != 0;
	}

	decidecolor();
	decidehyperlink();

	// Following links needs every child's status (a link whose target is
	// missing must be left out), so names alone are asked for only when
	// links are not followed.
	bool fieldsread =
	    s.size_sort || s.time_sort || s.show_inode || s.long_format ||
	    s.show_blocks;
	if (!(s.color_on || s.dataless || s.type_suffix || fieldsread) &&
	    (*walkopts & FTS_LOGICAL) == 0)
		*walkopts |= FTS_NOSTAT;
	// Colours, type indicators and the dataless check read the mode and
	// the flags alone: a million children then share a few records.
	else if (!fieldsread)
		*walkopts |= FTS_MODEONLY;
	if (!s.no_follow && !s.long_format && !s.dirs_as_files &&
	    !(s.show_inode || s.color_on || (s.type_suffix && !s.slash_only)))
		*walkopts |= FTS_COMFOLLOW;
	if (s.whiteouts)
		*walkopts |= FTS_WHITEOUT;
	// The birth time costs a little more to ask for; only when it is shown
	// or sorted on.
	if (s.use_btime && (s.time_sort || s.long_format))
		*walkopts |= FTS_BIRTHTIME;
	// The long format lists the attributes of every entry it shows, and
	// shows names beginning with a dot as the hidden setting says.
	if (s.long_format)
		*walkopts |= FTS_LISTS | (s.show_hidden ? FTS_LISTDOTS : 0) |
			     (s.show_acl ? FTS_LISTACLS : 0);

	// Blocks are counted only where they are shown; the unit is never 0,
	// so no printer guards the division.
	s.block_units = 1;
	if (s.show_inode || s.long_format || s.show_blocks) {
		if (s.kilobytes) {
			s.block_units = 2;
		} else {
			long blocksize;
			getbsizeshow = diagname;
			getbsize(nullptr, &blocksize);
			s.block_units = blocksize / 512;
		}
	}

	s.sortfn = choosecomparator();
	if (s.json_output)
		s.printfn = printjson;
	else if (s.tree_view)
		s.printfn = printtree;
	else if (s.single_column)
		s.printfn = printscol;
	else if (s.long_format)
		s.printfn = printdetail;
	else if (s.stream_format)
		s.printfn = printcommas;
	else
		s.printfn = printcol;
}

// The option parser's complaint about argv's option at optind - 1, in its
// own words, for a terminal: the text the user gave is shown as names are
// there, since it may hold anything. Elsewhere the parser says it itself.
static void
badoption(char **argv)
{
	if (optopt != 0 && optopt < OPT_COLOR) {
		char c[2] = {char(optopt), '\0'};
		const char *at = strchr(optstring, optopt);
		const char *text = diagname(c);

		if (at != nullptr && at[1] == ':')
			warnx("option requires an argument -- '%s'", text);
		else
			warnx("invalid option -- '%s'", text);
		return;
	}
	if (optopt != 0) {
		// A long option that takes no argument was given one.
		for (const struct option *o = longopts; o->name != nullptr; o++)
			if (o->val == optopt)
				warnx("option '--%s' doesn't allow an argument",
				      o->name);
		return;
	}
	const char *given = argv[optind - 1];
	const char *name = strncmp(given, "--", 2) == 0 ? given + 2 : given;
	size_t len = strcspn(name, "=");
	// Room for every long option's name, quoted: they are the table's.
	char matches[1024];
	size_t used = 0;
	int n = 0;

	matches[0] = '\0';
	for (const struct option *o = longopts; o->name != nullptr; o++) {
		if (len > 0 && strncmp(o->name, name, len) == 0) {
			int w = snprintf(matches + used, sizeof matches - used,
					 " '--%s'", o->name);
			if (w > 0 && size_t(w) < sizeof matches - used)
				used += size_t(w);
			n++;
		}
	}
	const char *text = diagname(given);
	if (n > 1)
		warnx("option '%s' is ambiguous; possibilities:%s", text,
		      matches);
	else
		warnx("unrecognized option '%s'", text);
}

void
ovikmain(int argc, char **argv)
{
	static char dot[] = ".";
	static char *defaultoperands[] = {dot, nullptr};
	int walkopts, ch;

	if (argc < 1)
		usage();
	setprogname(argv);
	setlocale(LC_ALL, "");
	settings.unix2003 = compat_mode("bin/ovik", "Unix2003");

	readenvironment();
	settings.stderr_tty = isatty(STDERR_FILENO);
	// A large buffer for pipes and files: a listing of a million names
	// should cost a few hundred writes, not thousands.
	// glibc ignores the size when it is to allocate the buffer itself.
	if (!outputisterminal()) {
		LARGEBUFFER static char stdoutbuf[256 * 1024];
		setvbuf(stdout, stdoutbuf, _IOFBF, sizeof(stdoutbuf));
	}
	outdecideshared();
	walkopts = FTS_PHYSICAL;

	opterr = !settings.stderr_tty;
	while ((ch = getopt_long(argc, argv, optstring, longopts, nullptr)) !=
	       -1) {
		if (ch == '?' && !opterr)
			badoption(argv);
		if (ch == OPT_HELP) {
			printhelp();
			exitchecked();
		}
		if (ch == OPT_VERSION) {
			printf("ovik %s\n", OVIK_VERSION);
			exitchecked();
		}
		applyoption(ch, optarg, &walkopts);
	}

	derivesettings(&walkopts);

	if (settings.dataless) {
		int one = 1;
		if (sysctlbyname("vfs.nspace.prevent_materialization", nullptr,
				 nullptr, &one, sizeof(one)) < 0)
			err(1, "prevent materialization sysctl failed");
	}

	if (optind >= argc)
		walktree(1, defaultoperands, walkopts);
	else
		walktree(argc - optind, argv + optind, walkopts);

	if (settings.exit_status != 0)
		exit(1);
	exitchecked();
}
