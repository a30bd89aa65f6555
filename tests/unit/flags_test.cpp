// The flags text: names in listing order, joined by commas.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/flags.h"

TEST(fflagstostr, NamesInListingOrder)
{
	const struct {
		uint32_t flags;
		const char *text;
	} cases[] = {
	    {0, ""},
	    {SF_IMMUTABLE, "schg"},
	    {SF_APPEND, "sappnd"},
	    {UF_NODUMP, "nodump"},
	    {UF_COMPRESSED, "compressed"},
	    {UF_ENCRYPTED, "encrypted"},
	    {UF_VERITY, "verity"},
	    {UF_DAX, "dax"},
	    {UF_DAX | SF_IMMUTABLE, "schg,dax"},
	    {UF_NODUMP | SF_APPEND, "sappnd,nodump"},
	    {SF_IMMUTABLE | SF_APPEND | UF_NODUMP | UF_COMPRESSED |
		 UF_ENCRYPTED | UF_VERITY | UF_DAX,
	     "schg,sappnd,nodump,compressed,encrypted,verity,dax"},
	    // Bits without a name are left out.
	    {SF_DATALESS, ""},
	    {SF_DATALESS | UF_VERITY | 0x80000000u, "verity"},
	};

	for (const auto &c : cases) {
		char *text = fflagstostr(c.flags);

		ASSERT_NE(nullptr, text) << std::hex << c.flags;
		EXPECT_EQ(std::string(c.text), std::string(text))
		    << std::hex << c.flags;
		free(text);
	}
}

TEST(fflagstostr, FromStatxAttributes)
{
	// The walker's mapping and the names agree: every attribute comes out
	// under its own name.
	const struct {
		uint64_t attributes;
		const char *text;
	} cases[] = {
	    {STX_IMMUTABLE | STX_APPEND, "schg,sappnd"},
	    {STX_NODUMP | STX_COMPRESSED | STX_ENCRYPTED,
	     "nodump,compressed,encrypted"},
	    {STX_VERITY | STX_DAX, "verity,dax"},
	    {0x1000, ""}, // an attribute ovik does not know
	};

	for (const auto &c : cases) {
		char *text = fflagstostr(flagsfromattributes(c.attributes));

		ASSERT_NE(nullptr, text);
		EXPECT_EQ(std::string(c.text), std::string(text))
		    << std::hex << c.attributes;
		free(text);
	}
}
