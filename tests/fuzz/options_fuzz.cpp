// The option rules: a random command line goes through getopt_long and the
// options are applied in order, as the entry point applies them; the
// settings that follow must be those a model of "the later option wins"
// gives, and the derived comparator, printer and block unit must follow
// from them. A command line the program would end on (an unknown option, a
// bad --color value, --help) is checked to be one and goes no further.
#include "fuzz.h"

#include <cerrno>
#include <vector>

#include "core/settings.h"
#include "front/front.h"
#include "front/optiontable.h"
#include "output/json.h"
#include "output/longformat.h"
#include "output/print.h"
#include "output/tree.h"
#include "walk/walk.h"

namespace
{

enum Format { F_NONE, F_SINGLE, F_LONG, F_STREAM };
enum Escape { E_RAW, E_QMARK, E_OCTAL, E_C };

struct Model {
	Format format = F_NONE;
	Escape escape = E_RAW;
	char shown = 0;	 // 'a', 'b', 'c' or 0: which time is shown
	char sorted = 0; // 'S', 't' or 0
	bool logical = false;
	bool dirs = false, recursive = false;
	bool human = false, kilo = false;
	bool suffix = false, slash = false;
	Request color = REQUEST_NEVER;
	Request hyperlink = REQUEST_NEVER;
	bool json = false, groupdirs = false;
	bool tree = false;
	int32_t depth = -1;
	const char *timeformat = nullptr;
};

void
apply(Model *m, int ch, const char *arg, bool unix2003)
{
	switch (ch) {
	case '1':
		m->format = F_SINGLE;
		break;
	case 'l':
		m->format = F_LONG;
		break;
	case 'g':
	case 'o':
		if (unix2003)
			m->format = F_LONG;
		break;
	case 'n':
		if (unix2003)
			m->format = F_LONG;
		break;
	case 'm':
		m->format = F_STREAM;
		break;
	case 'C':
	case 'x':
		if (m->format != F_STREAM)
			m->format = F_NONE;
		break;
	case 'q':
		m->escape = E_QMARK;
		break;
	case 'B':
		m->escape = E_OCTAL;
		break;
	case 'b':
		m->escape = E_C;
		break;
	case 'v':
		if (m->escape == E_QMARK)
			m->escape = E_RAW;
		break;
	case 'w':
		m->escape = E_RAW;
		break;
	case 'u':
		m->shown = 'a';
		break;
	case 'U':
		m->shown = 'b';
		break;
	case 'c':
		m->shown = 'c';
		break;
	case 'S':
		m->sorted = 'S';
		break;
	case 't':
		m->sorted = 't';
		break;
	case 'H':
		if (unix2003)
			m->logical = false;
		break;
	case 'L':
		m->logical = true;
		break;
	case 'P':
		m->logical = false;
		break;
	case 'd':
		m->dirs = true;
		m->recursive = false;
		break;
	case 'R':
		m->recursive = true;
		break;
	case 'h':
		m->human = true;
		break;
	case 'k':
		m->kilo = true;
		m->human = false;
		break;
	case 'F':
		m->suffix = true;
		m->slash = false;
		break;
	case 'p':
		m->suffix = true;
		m->slash = true;
		break;
	case 'G':
		m->color = REQUEST_AUTO;
		break;
	case OPT_COLOR:
		requestvalue(arg, &m->color);
		break;
	case OPT_JSON:
		m->json = true;
		break;
	case OPT_HYPERLINK:
		requestvalue(arg, &m->hyperlink);
		break;
	case OPT_GROUPDIRS:
		m->groupdirs = true;
		break;
	case OPT_TREE:
		m->tree = true;
		break;
	case OPT_DEPTH:
		depthvalue(arg, &m->depth);
		break;
	case 'D':
		m->timeformat = arg;
		break;
	}
}

Comparator
comparator(const Model &m, bool reverse)
{
	if (m.sorted == 'S')
		return reverse ? bysizerev : bysize;
	if (m.sorted == 't') {
		switch (m.shown) {
		case 'a':
			return reverse ? byatimerev : byatime;
		case 'b':
			return reverse ? bybtimerev : bybtime;
		case 'c':
			return reverse ? byctimerev : byctime;
		}
		return reverse ? bymtimerev : bymtime;
	}
	return reverse ? bynamerev : byname;
}

} // namespace

extern "C" int
LLVMFuzzerInitialize(int *, char ***)
{
	// Colour forced without a terminal description: the fixed sequences,
	// nothing read from outside.
	unsetenv("TERM");
	unsetenv("OVIKCOLORS");
	unsetenv("BLOCKSIZE");
	unsetenv("POSIXLY_CORRECT");
	return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const unsigned selector = (unsigned)fuzztake(&data, &size, 1);
	// The arguments: the rest of the input cut at each NUL.
	std::vector<std::string> args = {"ovik"};
	std::string current;
	for (size_t i = 0; i < size && args.size() < 32; i++) {
		if (data[i] == '\0') {
			args.push_back(current);
			current.clear();
		} else {
			current += (char)data[i];
		}
	}
	if (!current.empty())
		args.push_back(current);
	std::vector<char *> argv;
	for (std::string &a : args)
		argv.push_back(a.data());
	argv.push_back(nullptr);

	settings = Settings{};
	settings.unix2003 = selector & 1;
	// Standard output on a pipe starts out one name per line.
	if (selector & 2)
		settings.single_column = 1;
	unsetenv("CLICOLOR");
	unsetenv("COLORTERM");
	unsetenv("NO_COLOR");
	Model m;
	m.format = settings.single_column ? F_SINGLE : F_NONE;

	int walkopts = FTS_PHYSICAL, ch;
	bool ends = false;
	Request level;
	optind = 0;
	opterr = 0;
	while ((ch = getopt_long((int)args.size(), argv.data(), optstring,
				 longopts, nullptr)) != -1) {
		// The program ends on these: usage, --help, --version, a
		// --color or --hyperlink value in no list, a --depth value
		// that is no number.
		const bool valued = ch == OPT_COLOR || ch == OPT_HYPERLINK;
		int32_t depth;
		if (ch == '?' || ch == ':' || ch == OPT_HELP ||
		    ch == OPT_VERSION ||
		    (valued && !requestvalue(optarg, &level)) ||
		    (ch == OPT_DEPTH && !depthvalue(optarg, &depth))) {
			FUZZ_CHECK(!valued || optarg != nullptr,
				   "--color or --hyperlink without a value is "
				   "always");
			ends = true;
			break;
		}
		FUZZ_CHECK(valued || ch == OPT_JSON || ch == OPT_GROUPDIRS ||
			       ch == OPT_TREE || ch == OPT_DEPTH ||
			       strchr(optstring + 1, ch) != nullptr,
			   "option %d is not in the option string", ch);
		applyoption(ch, optarg, &walkopts);
		apply(&m, ch, optarg, settings.unix2003);
	}
	if (ends)
		return 0;
	const Settings &s = settings;

	FUZZ_CHECK(s.single_column + s.long_format + s.stream_format <= 1,
		   "%d %d %d", s.single_column, s.long_format, s.stream_format);
	FUZZ_CHECK(s.single_column == (m.format == F_SINGLE) &&
		       s.long_format == (m.format == F_LONG) &&
		       s.stream_format == (m.format == F_STREAM),
		   "format %d: %d %d %d", m.format, s.single_column,
		   s.long_format, s.stream_format);
	FUZZ_CHECK(s.qmark_nonprint == (m.escape == E_QMARK) &&
		       s.octal_escapes == (m.escape == E_OCTAL) &&
		       s.c_escapes == (m.escape == E_C),
		   "escape %d: %d %d %d", m.escape, s.qmark_nonprint,
		   s.octal_escapes, s.c_escapes);
	FUZZ_CHECK(s.use_atime == (m.shown == 'a') &&
		       s.use_btime == (m.shown == 'b') &&
		       s.use_ctime == (m.shown == 'c'),
		   "times");
	FUZZ_CHECK(s.size_sort == (m.sorted == 'S') &&
		       s.time_sort == (m.sorted == 't'),
		   "sort");
	FUZZ_CHECK(((walkopts & FTS_LOGICAL) != 0) == m.logical &&
		       ((walkopts & FTS_PHYSICAL) != 0) == !m.logical,
		   "walk options %#x", walkopts);
	FUZZ_CHECK(s.dirs_as_files == m.dirs && s.recursive == m.recursive,
		   "-d and -R");
	FUZZ_CHECK(s.human_sizes == m.human && s.kilobytes == m.kilo, "-h -k");
	FUZZ_CHECK(s.type_suffix == m.suffix && s.slash_only == m.slash,
		   "-F -p");
	FUZZ_CHECK(s.color_request == m.color, "colour %d, want %d",
		   s.color_request, m.color);
	FUZZ_CHECK(s.time_format == m.timeformat, "-D");
	FUZZ_CHECK(s.json_output == m.json && s.group_dirs == m.groupdirs &&
		       s.hyperlink_request == m.hyperlink,
		   "--json %d --group-directories-first %d --hyperlink %d",
		   s.json_output, s.group_dirs, s.hyperlink_request);

	FUZZ_CHECK(s.tree_view == m.tree && s.max_depth == m.depth,
		   "--tree %d --depth %d", s.tree_view, (int)s.max_depth);
	// A tree and JSON together end the run as a usage error.
	if (m.tree && m.json)
		return 0;

	const bool reverse = s.reverse;
	// JSON gathers what the long format does, whatever the layout.
	const bool blocks =
	    s.show_inode || s.long_format || s.show_blocks || s.json_output;
	const bool kilo = s.kilobytes;
	derivesettings(&walkopts);
	FUZZ_CHECK(s.sortfn == comparator(m, reverse), "comparator");
	// -d lists directories as themselves, one a line, tree or not.
	const bool tree = m.tree && !m.dirs;
	const Format format =
	    m.tree && m.dirs && m.format != F_LONG ? F_SINGLE : m.format;
	FUZZ_CHECK(s.tree_view == tree && (!tree || s.recursive),
		   "--tree with -d %d: %d, recursive %d", m.dirs, s.tree_view,
		   s.recursive);
	const Printer printer = m.json		     ? printjson
				: tree		     ? printtree
				: format == F_SINGLE ? printscol
				: format == F_LONG   ? printdetail
				: format == F_STREAM ? printcommas
						     : printcol;
	FUZZ_CHECK(s.printfn == printer, "printer");
	// The unit is 1 unless -k applies where blocks are counted.
	FUZZ_CHECK(s.block_units == (blocks && kilo ? 2 : 1),
		   "block units %lld", (long long)s.block_units);
	FUZZ_CHECK(s.color_on == (m.color == REQUEST_ALWAYS && !m.json),
		   "colour on %d, asked %d", s.color_on, m.color);
	FUZZ_CHECK(!m.json || s.long_format, "--json without the long details");
	return 0;
}
