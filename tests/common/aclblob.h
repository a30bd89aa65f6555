// Values of the system.posix_acl_access and system.posix_acl_default
// attributes, written as the kernel stores them, for tests that set an ACL
// on a file or feed the decoder by hand; shared by the unit and the
// end-to-end suites.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Entry tags and permission bits of the kernel's ACL attribute format.
constexpr uint16_t TAG_USER_OBJ = 0x01;
constexpr uint16_t TAG_USER = 0x02;
constexpr uint16_t TAG_GROUP_OBJ = 0x04;
constexpr uint16_t TAG_GROUP = 0x08;
constexpr uint16_t TAG_MASK = 0x10;
constexpr uint16_t TAG_OTHER = 0x20;
constexpr uint16_t PERM_R = 4, PERM_W = 2, PERM_X = 1;
constexpr uint32_t NOID = 0xFFFFFFFF; // the id of an entry without qualifier

struct AclRow {
	uint16_t tag;
	uint16_t perm;
	uint32_t id;
};

// The attribute value holding rows, in the order given (the kernel wants
// them sorted by tag, then id), under the format's version 2 unless a test
// wants another.
inline std::string
aclblob(const std::vector<AclRow> &rows, uint32_t version = 2)
{
	std::string b;

	// Little-endian, as the kernel stores it: the version, then rows.
	auto put = [&b](uint32_t v, int bytes) {
		for (int i = 0; i < bytes; i++)
			b += (char)((v >> (8 * i)) & 0xff);
	};
	put(version, 4);
	for (const AclRow &r : rows) {
		put(r.tag, 2);
		put(r.perm, 2);
		put(r.id, 4);
	}
	return b;
}

// An extended access ACL for tests that need any one: user::rw-,
// user:1000:r--, group::r--, mask::r--, other::r--.
inline std::string
namedacl()
{
	return aclblob({{TAG_USER_OBJ, PERM_R | PERM_W, NOID},
			{TAG_USER, PERM_R, 1000},
			{TAG_GROUP_OBJ, PERM_R, NOID},
			{TAG_MASK, PERM_R, NOID},
			{TAG_OTHER, PERM_R, NOID}});
}
