// The usage message and --help, written from the option table. Both are
// built only when they are printed.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "front/front.h"
#include "front/optiontable.h"

namespace
{

// Lines of the usage message and of --help fit an 80-column terminal.
constexpr size_t MAXLINE = 79;

// Text built in one buffer, so that the usage message reaches the
// unbuffered standard error in one write. The table is fixed, so the size
// is too; what would not fit is cut, never written past.
struct Text {
	char buf[1024];
	size_t len;
	size_t column;
};

void
put(Text *t, const char *s, size_t n)
{
	if (n > sizeof(t->buf) - 1 - t->len)
		n = sizeof(t->buf) - 1 - t->len;
	memcpy(t->buf + t->len, s, n);
	t->len += n;
	t->buf[t->len] = '\0';
	for (size_t i = 0; i < n; i++)
		t->column = s[i] == '\n' ? 0 : t->column + 1;
}

void
put(Text *t, const char *s)
{
	put(t, s, strlen(s));
}

bool
endsrun(const OptionSpec &o)
{
	return o.kind == KIND_HELP || o.kind == KIND_VERSION;
}

// "-D format", "--color=when", "--json": an option as the usage shows it;
// --help shows an optional value as optional: "--color[=when]".
void
putoption(Text *t, const OptionSpec &o, bool optional)
{
	char letter[3] = {'-', (char)o.code, '\0'};

	if (isletter(o)) {
		put(t, letter);
		if (o.argname[0] != '\0') {
			put(t, " ");
			put(t, o.argname);
		}
		return;
	}
	put(t, "--");
	put(t, o.name);
	if (o.argname[0] != '\0') {
		bool brackets = optional && o.argument == optional_argument;
		put(t, brackets ? "[=" : "=");
		put(t, o.argname);
		if (brackets)
			put(t, "]");
	}
}

// The letters of the first bracket, in the order the synopsis has always
// had: '@', the capitals, the small letters, then the digit and the signs.
int
usagerank(int c)
{
	if (c == '@')
		return 0;
	if (c >= 'A' && c <= 'Z')
		return 1;
	if (c >= 'a' && c <= 'z')
		return 2;
	return 3;
}

constexpr char USAGEHEAD[] = "usage: ovik";

// One bracketed word of the synopsis, on a new line, indented under the
// first, where it would not fit.
void
putword(Text *t, const char *word, size_t n)
{
	if (t->column + 1 + n > MAXLINE) {
		put(t, "\n");
		for (size_t i = 0; i < sizeof(USAGEHEAD) - 1; i++)
			put(t, " ");
	}
	put(t, " ");
	put(t, word, n);
}

void
putbracket(Text *t, const OptionSpec &o)
{
	Text word = {};

	put(&word, "[");
	putoption(&word, o, false);
	put(&word, "]");
	putword(t, word.buf, word.len);
}

// The synopsis of the options in the table, as the manual has it: the
// letters, the long options, the letters that take an argument and the
// operands; then the options that print something and end the run, alone.
void
putusage(Text *t)
{
	char letters[128] = "[-";
	size_t n = 2;

	for (int rank = 0; rank <= 3; rank++)
		for (size_t i = 0; i < optioncount; i++)
			if (isletter(optiontable[i]) &&
			    optiontable[i].argument == no_argument &&
			    usagerank(optiontable[i].code) == rank &&
			    n < sizeof(letters) - 2)
				letters[n++] = (char)optiontable[i].code;
	letters[n++] = ']';

	put(t, USAGEHEAD);
	putword(t, letters, n);
	for (size_t i = 0; i < optioncount; i++)
		if (!isletter(optiontable[i]) && !endsrun(optiontable[i]))
			putbracket(t, optiontable[i]);
	for (size_t i = 0; i < optioncount; i++)
		if (isletter(optiontable[i]) &&
		    optiontable[i].argument != no_argument)
			putbracket(t, optiontable[i]);
	putword(t, "[file ...]", 10);
	put(t, "\n       ovik");
	const char *between = " ";
	for (size_t i = 0; i < optioncount; i++) {
		if (endsrun(optiontable[i])) {
			put(t, between);
			putoption(t, optiontable[i], false);
			between = " | ";
		}
	}
	put(t, "\n");
}

} // namespace

void
usage(void)
{
	Text t = {};

	putusage(&t);
	fputs(t.buf, stderr);
	exit(1);
}

void
printhelp(void)
{
	Text t = {};

	putusage(&t);
	fputs(t.buf, stdout);
	for (size_t i = 0; i < optioncount; i++) {
		const OptionSpec &o = optiontable[i];
		const char *more = strchr(o.help, '\n');
		int first = more != nullptr ? (int)(more - o.help)
					    : (int)strlen(o.help);

		t = {};
		putoption(&t, o, true);
		printf("  %s  %.*s\n", t.buf, first, o.help);
		if (more != nullptr)
			printf("      %s\n", more + 1);
	}
}
