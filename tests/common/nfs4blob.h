// Values of the system.nfs4_acl attribute, written as an NFSv4 client hands
// them out (XDR, big-endian), for the decoder's tests, the test file system
// that serves them, and the fuzz target's reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Entry types, flags and access bits of the protocol.
constexpr uint32_t NFS4_ALLOW = 0, NFS4_DENY = 1, NFS4_AUDIT = 2,
		   NFS4_ALARM = 3;
constexpr uint32_t NFS4_FILE_INHERIT = 0x1, NFS4_DIRECTORY_INHERIT = 0x2,
		   NFS4_NO_PROPAGATE = 0x4, NFS4_INHERIT_ONLY = 0x8,
		   NFS4_SUCCESSFUL = 0x10, NFS4_FAILED = 0x20,
		   NFS4_GROUP = 0x40, NFS4_INHERITED = 0x80;
constexpr uint32_t NFS4_READ_DATA = 0x1, NFS4_WRITE_DATA = 0x2,
		   NFS4_APPEND_DATA = 0x4, NFS4_READ_NAMED = 0x8,
		   NFS4_WRITE_NAMED = 0x10, NFS4_EXECUTE = 0x20,
		   NFS4_DELETE_CHILD = 0x40, NFS4_READ_ATTRIBUTES = 0x80,
		   NFS4_WRITE_ATTRIBUTES = 0x100, NFS4_DELETE = 0x10000,
		   NFS4_READ_ACL = 0x20000, NFS4_WRITE_ACL = 0x40000,
		   NFS4_WRITE_OWNER = 0x80000, NFS4_SYNCHRONIZE = 0x100000;

struct Nfs4Ace {
	uint32_t type, flag, mask;
	std::string who;
};

inline void
nfs4put(std::string *b, uint32_t v)
{
	for (int shift = 24; shift >= 0; shift -= 8)
		*b += (char)((v >> shift) & 0xff);
}

// The value: the count, then each entry with its who padded with zero
// bytes to a multiple of four.
inline std::string
nfs4blob(const std::vector<Nfs4Ace> &aces)
{
	std::string b;

	nfs4put(&b, (uint32_t)aces.size());
	for (const Nfs4Ace &a : aces) {
		nfs4put(&b, a.type);
		nfs4put(&b, a.flag);
		nfs4put(&b, a.mask);
		nfs4put(&b, (uint32_t)a.who.size());
		b += a.who;
		b.append((4 - a.who.size() % 4) % 4, '\0');
	}
	return b;
}
