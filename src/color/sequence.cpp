// Expanding the colour sequences into memory, once.
#include "color/sequence.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/settings.h"
#include "platform/alloc.h"
#include "platform/termcap.h"

Sequence startseq[class_count];
Sequence stopseq;

const Sequence *
classcolor(ColorClass cls)
{
	return &startseq[cls];
}

const Sequence *
stopcolor(void)
{
	return &stopseq;
}

// The sequence tputs is writing into; tputs has no argument for it.
static Sequence *collecting;
static size_t collectingroom;

static void
append(const char *bytes, size_t len)
{
	Sequence *s = collecting;

	if (s->len + len > collectingroom) {
		size_t room = collectingroom;
		while (room < s->len + len)
			room *= 2;
		s->bytes = static_cast<char *>(xrealloc(s->bytes, room));
		collectingroom = room;
	}
	memcpy(s->bytes + s->len, bytes, len);
	s->len += len;
}

static int
collectputc(int c)
{
	char byte = (char)c;

	append(&byte, 1);
	return 0;
}

// Starts filling s afresh; its old bytes are dropped. The bytes are never
// null, even for an empty sequence, since the printers copy them as they are.
static void
collect(Sequence *s)
{
	free(s->bytes);
	s->bytes = static_cast<char *>(xmalloc(32));
	s->len = 0;
	collecting = s;
	collectingroom = 32;
}

// A colour number through a parameterised capability; tgoto's result is a
// static buffer, so it goes to tputs at once.
static void
collectcolor(const char *cap, int color)
{
	const char *expanded;

	if (cap == nullptr || color == -1)
		return;
	expanded = term_goto(cap, 0, color);
	if (expanded != nullptr)
		term_puts(expanded, 1, collectputc);
}

static void
buildansistart(const PaletteEntry *pe)
{
	char buf[32];
	int n;

	append("\33[", 2);
	if (pe->boldface)
		append("1", 1);
	if (pe->fore != -1) {
		n = snprintf(buf, sizeof(buf), ";3%d", pe->fore);
		append(buf, (size_t)n);
	}
	if (pe->back != -1) {
		n = snprintf(buf, sizeof(buf), ";4%d", pe->back);
		append(buf, (size_t)n);
	}
	append("m", 1);
}

void
buildstartsequences(void)
{
	for (int i = 0; i < class_count; i++) {
		const PaletteEntry *pe = &palette[i];

		collect(&startseq[i]);
		if (settings.ansi_fallback) {
			buildansistart(pe);
			continue;
		}
		if (pe->boldface && cap_bold != nullptr)
			term_puts(cap_bold, 1, collectputc);
		collectcolor(cap_fg, pe->fore);
		collectcolor(cap_bg, pe->back);
	}
}

void
buildstopsequence(void)
{
	collect(&stopseq);
	if (settings.ansi_fallback) {
		append("\33[m", 3);
		return;
	}
	if (cap_defcolor != nullptr)
		term_puts(cap_defcolor, 1, collectputc);
	if (cap_normal != nullptr)
		term_puts(cap_normal, 1, collectputc);
}
