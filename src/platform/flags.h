// File flags (FileStatus::st_flags) on Linux.
//
// Linux has no flags word of its own; the walker builds one from the
// attribute bits that statx reports (masked by the bits the file system can
// report), so it costs no extra system call. The dataless flag exists for the
// sake of the -% option and is never set on Linux.
#pragma once

#include <cstdint>

// Flags, in the order their names are listed.
constexpr uint32_t SF_IMMUTABLE = 0x00020000;  // "schg"
constexpr uint32_t SF_APPEND = 0x00040000;     // "sappnd"
constexpr uint32_t UF_NODUMP = 0x00000001;     // "nodump"
constexpr uint32_t UF_COMPRESSED = 0x00000020; // "compressed"
constexpr uint32_t UF_ENCRYPTED = 0x00002000;  // "encrypted"
constexpr uint32_t UF_VERITY = 0x00004000;     // "verity"
constexpr uint32_t UF_DAX = 0x00008000;	       // "dax"
constexpr uint32_t SF_DATALESS = 0x40000000;   // never set on Linux

// statx attribute bits (stable kernel interface values).
constexpr uint64_t STX_IMMUTABLE = 0x00000010;
constexpr uint64_t STX_APPEND = 0x00000020;
constexpr uint64_t STX_NODUMP = 0x00000040;
constexpr uint64_t STX_COMPRESSED = 0x00000004;
constexpr uint64_t STX_ENCRYPTED = 0x00000800;
constexpr uint64_t STX_VERITY = 0x00100000;
constexpr uint64_t STX_DAX = 0x00200000;

struct FlagMapping {
	uint64_t attribute; // statx attribute bit
	uint32_t flag;	    // st_flags bit
};

// Each attribute the walker knows and the flag it becomes, in listing order.
constexpr FlagMapping flagmappings[] = {
    {STX_IMMUTABLE, SF_IMMUTABLE},
    {STX_APPEND, SF_APPEND},
    {STX_NODUMP, UF_NODUMP},
    {STX_COMPRESSED, UF_COMPRESSED},
    {STX_ENCRYPTED, UF_ENCRYPTED},
    {STX_VERITY, UF_VERITY},
    {STX_DAX, UF_DAX},
};

// The flags word for statx attributes already masked by the attribute mask;
// unknown attributes are dropped.
constexpr uint32_t
flagsfromattributes(uint64_t attributes)
{
	uint32_t flags = 0;

	for (const FlagMapping &m : flagmappings)
		if ((attributes & m.attribute) != 0)
			flags |= m.flag;
	return flags;
}

// The names of the flags set in flags, joined by ",", in a new allocation
// the caller frees; "" when none is set. Bits without a name (the dataless
// flag) are left out. Null when memory runs out.
char *fflagstostr(uint32_t flags);
