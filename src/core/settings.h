// The one process-wide record of options and derived state. The entry point
// writes the option fields before the walk; during the walk only exit_status
// and output_started change. Every layer reads it, so it includes nothing
// of ovik: the types it names are declared here only.
#pragma once

#include <cstdint>

struct FTSENT;
struct ListingInfo;

using Comparator = int (*)(const FTSENT *, const FTSENT *);
using Printer = void (*)(const ListingInfo *);

// The nine column minima of OVIK_COLWIDTHS. Each value is the starting
// maximum of its column: 10^n - 1 for a digit count n, the count itself for
// a character count, both capped. The ninth position has no column; its
// number is kept as read.
struct ColumnMinima {
	uint64_t value[9];
};
enum {
	MIN_INODE, MIN_BLOCKS, MIN_LINKS, MIN_OWNER, MIN_GROUP, MIN_FLAGS,
	MIN_SIZE, MIN_NAME, MIN_SPARE
};

// What --color, --hyperlink and -G ask for.
enum Request {
	REQUEST_NEVER,
	REQUEST_AUTO,	// where the output is a terminal (and, for colour,
			// where the environment asks for it)
	REQUEST_ALWAYS,
};

struct Settings {
	// Layout and width.
	int32_t screen_width = 80;
	int single_column;
	int long_format;
	int stream_format;
	int sort_across;
	int pad_with_spaces;

	// Name rendering: at most one is set.
	int qmark_nonprint;
	int octal_escapes;
	int c_escapes;
	int raw_names;	// -w or -v last: names raw on a terminal too
	int stderr_tty;	// diagnostics render names as a terminal shows them

	// Content of each entry.
	int show_inode;
	int show_blocks;
	int show_flags;
	int show_acl;
	int show_xattrs;
	int numeric_ids;
	int omit_owner;
	int omit_group;
	int human_sizes;
	int thousands;
	int kilobytes;
	int full_time;
	const char *time_format;
	int use_atime;
	int use_btime;
	int use_ctime;
	int type_suffix;
	int slash_only;

	// Selection and walk.
	int show_hidden;
	int no_auto_hidden;
	int recursive;
	int dirs_as_files;
	int no_follow;
	int whiteouts;
	int dataless;
	int unsorted;
	int group_dirs;		// directories ahead of the other entries
	int tree_view;		// each directory operand drawn as a tree
	int32_t max_depth = -1;	// levels entered below an operand; -1: all

	// Ordering.
	int time_sort;
	int size_sort;
	int reverse;
	int same_sort;

	// Mode and colour.
	int unix2003;
	Request color_request;
	int color_option;	// -G or --color=always last: NO_COLOR does not apply
	int color_on;
	int ansi_fallback;

	// Machine-readable output and links.
	int json_output;	// one JSON object per entry and directory
	Request hyperlink_request;
	int hyperlink_on;	// names are wrapped in terminal hyperlinks

	// From the environment, read once at start-up.
	int clicolor;		// CLICOLOR is set, or -G asked for colour
	int clicolor_force;	// CLICOLOR_FORCE is set
	int colorterm;		// COLORTERM is set and not empty
	int no_color;		// NO_COLOR is set and not empty
	const char *term;	// TERM, or null
	const char *color_scheme; // OVIKCOLORS, or null
	ColumnMinima column_minima; // OVIK_COLWIDTHS; all zero when unset

	// Derived before the walk.
	Comparator sortfn;
	Printer printfn;
	int64_t block_units = 1; // 512-byte blocks per display unit, at least 1

	// Run state.
	uint8_t exit_status;
	uint8_t output_started;
};

extern Settings settings;

