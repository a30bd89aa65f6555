// Names that reach a terminal by other ways than emitname: in diagnostics
// on standard error, and the owner, group and ACL qualifier names of the
// long format. A file name is outside input, and so is a name in the user
// database: written raw, its control bytes could retitle the terminal or
// hide lines.
#include <cstdint>
#include <cstdlib>
#include <err.h>

#include "front/settings.h"
#include "output/name.h"

NameStyle
activestyle(void)
{
	if (settings.octal_escapes || settings.c_escapes)
		return NAME_ESCAPED;
	return settings.qmark_nonprint ? NAME_QMARK : NAME_RAW;
}

NameStyle
terminalstyle(void)
{
	if (settings.octal_escapes || settings.c_escapes)
		return NAME_ESCAPED;
	return settings.raw_names ? NAME_RAW : NAME_QMARK;
}

const char *
diagname(const char *name)
{
	static NameText text;
	NameStyle style;

	// Scripts and logs get the bytes as they are.
	if (!settings.stderr_tty)
		return name;
	style = terminalstyle();
	if (style == NAME_RAW || (style == NAME_QMARK && plaintext(name)))
		return name;
	rendertext(name, style, &text);
	return text.bytes;
}

// Rendered names by the address of the cached name they came from; a run
// meets few names that need rendering, each many times.
struct IdSlot {
	const char *from;
	char *shown;
};

static IdSlot *idslots;
static size_t idsize, idused;

static size_t
idhash(const char *from, size_t size)
{
	return (size_t)(((uintptr_t)from >> 3) * 0x9E3779B97F4A7C15ULL) &
	       (size - 1);
}

static void
idinsert(IdSlot *slots, size_t size, IdSlot slot)
{
	size_t i = idhash(slot.from, size);

	while (slots[i].from != nullptr)
		i = (i + 1) & (size - 1);
	slots[i] = slot;
}

const char *
idname(const char *name)
{
	NameStyle style = activestyle();

	if (style == NAME_RAW || (style == NAME_QMARK && plaintext(name)))
		return name;
	if (idsize > 0) {
		for (size_t i = idhash(name, idsize); idslots[i].from != nullptr;
		     i = (i + 1) & (idsize - 1))
			if (idslots[i].from == name)
				return idslots[i].shown;
	}
	if (2 * (idused + 1) > idsize) {
		size_t size = idsize > 0 ? 2 * idsize : 16;
		IdSlot *slots = (IdSlot *)calloc(size, sizeof(IdSlot));

		if (slots == nullptr)
			err(1, "malloc");
		for (size_t i = 0; i < idsize; i++)
			if (idslots[i].from != nullptr)
				idinsert(slots, size, idslots[i]);
		free(idslots);
		idslots = slots;
		idsize = size;
	}
	NameText text{};

	rendertext(name, style, &text);
	idinsert(idslots, idsize, {name, text.bytes});
	idused++;
	return text.bytes;
}
