// The short layouts against the width they are given: random names, escape
// modes, serial numbers, block counts, indicators and screen widths, one
// batch measured by the preparation and printed in columns down (-C),
// across (-x) or as the comma stream (-m). No printed line may be wider
// than the screen unless it holds a single cell. The line widths are read
// back from the output itself, in the locale (OVIK_FUZZ_LOCALE, or C and
// C.UTF-8 by turns), tabs moving to the next multiple of 8.
#include "fuzz.h"

#include <clocale>
#include <sys/stat.h>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "core/settings.h"
#include "output/print.h"
#include "platform/tree.h"
#include "prepare/listing.h"

namespace
{

// Columns of one line of output, as the renderers count them: printable
// characters by wcwidth (one where it has none), other characters none,
// bytes that do not decode one each, tabs to the next stop.
int64_t
linewidth(const std::string &line)
{
	mbstate_t state;
	int64_t pos = 0;
	size_t at = 0;

	memset(&state, 0, sizeof(state));
	while (at < line.size()) {
		wchar_t wc;
		size_t n =
		    mbrtowc(&wc, line.data() + at, line.size() - at, &state);

		if (n == (size_t)-1 || n == (size_t)-2) {
			memset(&state, 0, sizeof(state));
			pos++;
			at++;
			continue;
		}
		if (n == 0)
			n = 1;
		if (wc == L'\t')
			pos = (pos + 8) & ~(int64_t)7;
		else if (iswprint((wint_t)wc))
			pos += wcwidth(wc) < 0 ? 1 : wcwidth(wc);
		at += n;
	}
	return pos;
}

// The cells on one line of the stream: the names hold no comma, so every
// ", " is a separator, and a line that does not end with one has a last
// cell after it.
int
streamcells(const std::string &line)
{
	int cells = 0;

	for (size_t at = line.find(", "); at != std::string::npos;
	     at = line.find(", ", at + 2))
		cells++;
	if (line.size() < 2 || line.compare(line.size() - 2, 2, ", ") != 0)
		cells++;
	return cells;
}

std::vector<std::string>
lines(const std::string &text)
{
	std::vector<std::string> v;
	size_t from = 0;

	FUZZ_CHECK(text.empty() || text.back() == '\n',
		   "the output does not end with a newline");
	for (size_t nl; (nl = text.find('\n', from)) != std::string::npos;
	     from = nl + 1)
		v.push_back(text.substr(from, nl - from));
	return v;
}

const uint32_t modes[] = {S_IFREG | 0644, S_IFREG | 0755, S_IFDIR | 0755,
			  S_IFLNK | 0777, S_IFIFO | 0644, S_IFSOCK | 0755};

} // namespace

extern "C" int
LLVMFuzzerInitialize(int *, char ***)
{
#ifdef OVIK_FUZZ_LOCPATH
	setenv("LOCPATH", OVIK_FUZZ_LOCPATH, 1);
#endif
#ifdef OVIK_FUZZ_LOCALE
	if (setlocale(LC_ALL, OVIK_FUZZ_LOCALE) == nullptr) {
		fprintf(stderr, "cannot use the locale %s\n", OVIK_FUZZ_LOCALE);
		exit(1);
	}
#endif
	return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size > 4096)
		return 0;
	uint64_t knobs = fuzztake(&data, &size, 4);
	uint64_t width = fuzztake(&data, &size, 2);
	uint64_t seed = fuzztake(&data, &size, 4) | 1;

#ifndef OVIK_FUZZ_LOCALE
	// C and C.UTF-8 both write printable ASCII as it is, which the
	// renderers learn once per process; any other pair could not share
	// one.
	setlocale(LC_ALL, (knobs & 1) ? "C.UTF-8" : "C");
#endif
	settings = Settings{};
	switch ((knobs >> 1) & 3) {
	case 1:
		settings.qmark_nonprint = 1;
		break;
	case 2:
		settings.octal_escapes = 1;
		break;
	case 3:
		settings.c_escapes = 1;
		break;
	}
	// 0 -C, 1 -x, 2 -m (and 3 -C again).
	int format = (int)((knobs >> 3) & 3) % 3;
	settings.sort_across = format == 1;
	settings.stream_format = format == 2;
	settings.printfn = format == 2 ? printcommas : printcol;
	settings.show_inode = (knobs >> 5) & 1;
	settings.show_blocks = (knobs >> 6) & 1;
	settings.type_suffix = (knobs >> 7) & 1;
	settings.slash_only = settings.type_suffix && ((knobs >> 8) & 1);
	settings.pad_with_spaces = (knobs >> 9) & 1;
	settings.block_units = (knobs >> 10) & 1 ? 2 : 1;
	settings.dirs_as_files = 1;
	// Mostly narrow screens, now and then the widest.
	settings.screen_width = (knobs >> 11) & 1 ? (int)(width & 0xff)
			      : (knobs >> 12) & 1 ? INT32_MAX
						  : (int)(width & 0x7ff);
	bool raw = !settings.qmark_nonprint && !settings.octal_escapes &&
		   !settings.c_escapes;

	// The names: the rest of the input, split at '/', which no name
	// holds. Commas would make the stream's separators ambiguous; raw
	// newlines and tabs would move the terminal as names never do.
	std::vector<std::string> names;
	std::string name;
	for (size_t i = 0; i <= size && names.size() < 24; i++) {
		if (i == size || data[i] == '/') {
			if (!name.empty())
				names.push_back(name);
			name.clear();
			continue;
		}
		char c = (char)data[i];
		if (c == '\0' || c == ',' || (raw && (c == '\n' || c == '\t')))
			c = 'x';
		if (name.size() < 64)
			name += c;
	}
	if (names.empty())
		return 0;

	// Entries as the walker hands an operand batch over.
	std::vector<FTSENT> ents(names.size());
	std::vector<FileStatus> stats(names.size());
	uint64_t x = seed;
	for (size_t i = 0; i < names.size(); i++) {
		FTSENT &e = ents[i];
		FileStatus &st = stats[i];

		memset(&e, 0, sizeof(e));
		memset(&st, 0, sizeof(st));
		x ^= x << 13;
		x ^= x >> 7;
		x ^= x << 17;
		st.st_mode = modes[x % (sizeof(modes) / sizeof(modes[0]))];
		// Serial numbers and block counts of any number of digits.
		st.st_ino = x >> (x % 64);
		st.st_blocks = (int64_t)((x >> 8) >> ((x >> 3) % 56));
		e.fts_statp = &st;
		e.fts_name = names[i].data();
		e.fts_namelen = (uint32_t)names[i].size();
		e.fts_info = S_ISDIR(st.st_mode) ? FTS_D : FTS_F;
		e.fts_link = i + 1 < names.size() ? &ents[i + 1] : nullptr;
	}

	std::string out = printed([&] { preparelisting(nullptr, &ents[0]); });
	std::vector<std::string> got = lines(out);
	int64_t screen = settings.screen_width;

	if (format == 2) {
		int cells = 0;
		for (const std::string &line : got) {
			int n = streamcells(line);
			int64_t w = linewidth(line);

			cells += line.empty() ? 0 : n;
			FUZZ_CHECK(n <= 1 || w <= screen,
				   "-m: a line of %d cells is %lld columns "
				   "wide at %lld",
				   n, (long long)w, (long long)screen);
		}
		FUZZ_CHECK(cells == (int)names.size(),
			   "-m: %d cells for %zu names", cells, names.size());
		return 0;
	}
	// One line per name is the single-column fallback, where a line is
	// one cell whatever its width; the columns themselves must fit.
	if (got.size() == names.size())
		return 0;
	FUZZ_CHECK(got.size() < names.size(), "%zu lines for %zu names",
		   got.size(), names.size());
	for (const std::string &line : got) {
		int64_t w = linewidth(line);

		FUZZ_CHECK(w <= screen,
			   "-%c: a line of columns is %lld wide at %lld",
			   format == 1 ? 'x' : 'C', (long long)w,
			   (long long)screen);
	}
	return 0;
}
