// Names that reach a terminal by other ways than emitname: in diagnostics
// on standard error, and the owner, group and ACL qualifier names of the
// long format. A file name is outside input, and so is a name in the user
// database: written raw, its control bytes could retitle the terminal or
// hide lines.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/settings.h"
#include "output/name.h"
#include "platform/alloc.h"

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

// Rendered names by the name they came from; a run meets few names that
// need rendering, each many times.
struct IdSlot {
	char *from;
	char *shown;
	size_t hash;
};

static IdSlot *idslots;
static size_t idsize, idused;

static size_t
idhash(const char *name)
{
	size_t h = 14695981039346656037ULL;

	for (; *name != '\0'; name++)
		h = (h ^ (unsigned char)*name) * 1099511628211ULL;
	return h;
}

static void
idinsert(IdSlot *slots, size_t size, IdSlot slot)
{
	size_t i = slot.hash & (size - 1);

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
	size_t hash = idhash(name);
	if (idsize > 0) {
		for (size_t i = hash & (idsize - 1); idslots[i].from != nullptr;
		     i = (i + 1) & (idsize - 1))
			if (idslots[i].hash == hash &&
			    strcmp(idslots[i].from, name) == 0)
				return idslots[i].shown;
	}
	if (2 * (idused + 1) > idsize) {
		size_t size = idsize > 0 ? 2 * idsize : 16;
		IdSlot *slots =
		    static_cast<IdSlot *>(xcalloc(size, sizeof(IdSlot)));

		for (size_t i = 0; i < idsize; i++)
			if (idslots[i].from != nullptr)
				idinsert(slots, size, idslots[i]);
		free(idslots);
		idslots = slots;
		idsize = size;
	}
	NameText text{};
	char *from = xstrdup(name);

	rendertext(name, style, &text);
	idinsert(idslots, idsize, {from, text.bytes, hash});
	idused++;
	return text.bytes;
}
