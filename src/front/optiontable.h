// The one table of options: the parser's option string and long options,
// the usage message, --help and the rules applyoption follows all come from
// it, so that none can drift from the others.
#pragma once

#include <cstddef>
#include <getopt.h>

#include "core/settings.h"

// What getopt_long returns for the options that have only a long name; the
// letters are their own codes.
enum OptionCode {
	OPT_COLOR = 128,
	OPT_HELP,
	OPT_VERSION,
	OPT_JSON,
	OPT_HYPERLINK,
	OPT_GROUPDIRS,
	OPT_DEPTH,
	OPT_TREE,
};

// What an option does to the settings and the walk options: the flags it
// sets to 1, the rivals it clears to 0 (so that the later option wins), and
// the walk bits it removes and then adds.
struct OptionEffect {
	int Settings::*sets[2] = {};
	int Settings::*clears[3] = {};
	int walkremove = 0;
	int walkadd = 0;
};

// What an option does beyond its effect.
enum OptionKind {
	KIND_FLAGS,	// the effect alone
	KIND_FORMAT,	// the argument is the strftime format of times (-D)
	KIND_COLOR,	// the colour request is the value (--color)
	KIND_AUTOCOLOR,	// the colour request is automatic (-G)
	KIND_HYPERLINK,	// the hyperlink request is the value (--hyperlink)
	KIND_DEPTH,	// the argument is the depth limit (--depth)
	KIND_HELP,	// prints the help; the run ends
	KIND_VERSION,	// prints the version; the run ends
};

// The texts are held in the table, not pointed to: a table of pointers
// would be relocated, and so copied, at every start.
struct OptionSpec {
	int code;			// the letter, or an OptionCode
	char name[24] = "";		// the long name, for an OptionCode
	int argument = no_argument;	// or required_argument, optional_argument
	char argname[8] = "";		// what the usage calls the argument
	OptionKind kind = KIND_FLAGS;
	OptionEffect effect = {};
	// In conformance mode, when `modal` is set, this effect replaces the
	// one above (-g, -n, -o, -H, -L).
	bool modal = false;
	OptionEffect conformance = {};
	// One line for --help; a second line after '\n' is indented under it.
	char help[112] = "";
};

// A letter option, as opposed to one with only a long name.
constexpr bool
isletter(const OptionSpec &o)
{
	return o.code < OPT_COLOR;
}

// The options in the order --help lists them.
extern const OptionSpec optiontable[];
extern const size_t optioncount;

// The table's entry for what getopt_long returned, or null for anything
// that is no option ('?' for an unknown one or a missing argument).
const OptionSpec *findoption(int code);

// What getopt_long is given, built from the table when ovik is compiled.
extern const char *const optstring;
extern const struct option *const longopts;
