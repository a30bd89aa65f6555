// The flags text of the long format.
#include "platform/flags.h"

#include <cstdlib>
#include <cstring>

struct FlagName {
	uint32_t flag;
	const char *name;
};

// In the order of flagmappings, which is the listing order.
static constexpr FlagName flagnames[] = {
    {SF_IMMUTABLE, "schg"},
    {SF_APPEND, "sappnd"},
    {UF_NODUMP, "nodump"},
    {UF_COMPRESSED, "compressed"},
    {UF_ENCRYPTED, "encrypted"},
    {UF_VERITY, "verity"},
    {UF_DAX, "dax"},
};

static constexpr bool
namesinorder()
{
	// Lengths are compared first, so the loop below never indexes past the shorter table.
	if (sizeof(flagnames) / sizeof(flagnames[0]) !=
	    sizeof(flagmappings) / sizeof(flagmappings[0]))
		return false;
	for (size_t i = 0; i < sizeof(flagnames) / sizeof(flagnames[0]); i++)
		if (flagnames[i].flag != flagmappings[i].flag)
			return false;
	return true;
}
static_assert(namesinorder(), "every mapped flag has its name, in order");

char *
fflagstostr(uint32_t flags)
{
	size_t len = 0;

	// One extra byte per name holds the comma after it or, for the last, the terminator: SF_APPEND
	// with UF_NODUMP gives 7 + 7 = 14 bytes for "sappnd,nodump".
	for (const FlagName &f : flagnames)
		if ((flags & f.flag) != 0)
			len += strlen(f.name) + 1;

	// With no named flag set, one byte still holds the empty string, so null means only a failed
	// allocation.
	char *text = static_cast<char *>(malloc(len != 0 ? len : 1));
	if (text == nullptr)
		return nullptr;
	char *p = text;
	for (const FlagName &f : flagnames) {
		if ((flags & f.flag) == 0)
			continue;
		if (p != text)
			*p++ = ',';
		size_t n = strlen(f.name);
		memcpy(p, f.name, n);
		p += n;
	}
	*p = '\0';
	return text;
}
