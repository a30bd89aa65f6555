// NFSv4 ACLs, as the Linux NFS client hands them out in system.nfs4_acl:
// XDR, every number a big-endian 32-bit word, a who string as a length and
// its bytes padded to a multiple of four. The value comes from a server, so
// every count and length is checked against the bytes there are before it
// is used.
#include "platform/acl.h"
#include "platform/acl_impl.h"

#include <cerrno>
#include <cstring>

// Entry types, flags and access bits of the protocol.
constexpr uint32_t TYPE_ALLOWED = 0;
constexpr uint32_t TYPE_DENIED = 1;

constexpr uint32_t FLAG_FILE_INHERIT = 0x1;
constexpr uint32_t FLAG_DIRECTORY_INHERIT = 0x2;
constexpr uint32_t FLAG_NO_PROPAGATE_INHERIT = 0x4;
constexpr uint32_t FLAG_INHERIT_ONLY = 0x8;
constexpr uint32_t FLAG_IDENTIFIER_GROUP = 0x40;
constexpr uint32_t FLAG_INHERITED = 0x80;

struct BitMap {
	uint32_t from, to;
};

static const BitMap accessbits[] = {
    {0x1, ACL_READ_DATA},
    {0x2, ACL_WRITE_DATA},
    {0x4, ACL_APPEND_DATA},
    {0x8, ACL_READ_EXTATTRIBUTES},
    {0x10, ACL_WRITE_EXTATTRIBUTES},
    {0x20, ACL_EXECUTE},
    {0x40, ACL_DELETE_CHILD},
    {0x80, ACL_READ_ATTRIBUTES},
    {0x100, ACL_WRITE_ATTRIBUTES},
    {0x10000, ACL_DELETE},
    {0x20000, ACL_READ_SECURITY},
    {0x40000, ACL_WRITE_SECURITY},
    {0x80000, ACL_CHANGE_OWNER},
    {0x100000, ACL_SYNCHRONIZE},
};

// The audit flags (successful and failed access) have no counterpart.
static const BitMap flagbits[] = {
    {FLAG_FILE_INHERIT, ACL_ENTRY_FILE_INHERIT},
    {FLAG_DIRECTORY_INHERIT, ACL_ENTRY_DIRECTORY_INHERIT},
    {FLAG_NO_PROPAGATE_INHERIT, ACL_ENTRY_LIMIT_INHERIT},
    {FLAG_INHERIT_ONLY, ACL_ENTRY_ONLY_INHERIT},
    {FLAG_INHERITED, ACL_ENTRY_INHERITED},
};

// Type, flag, access mask and the who's length: the least an entry takes.
constexpr size_t ACEHEAD = 16;

static uint32_t
be32(const unsigned char *p)
{
	return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 |
	       uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

template <size_t N>
static uint32_t
mapbits(uint32_t bits, const BitMap (&map)[N])
{
	uint32_t out = 0;

	for (const BitMap &m : map)
		if ((bits & m.from) != 0)
			out |= m.to;
	return out;
}

// The id of a who that is a decimal number as servers send them (no sign,
// no leading zero, within 32 bits).
static bool
numericwho(const char *who, size_t len, uint32_t *id)
{
	uint64_t v = 0;

	if (len == 0 || len > 10 || (who[0] == '0' && len > 1))
		return false;
	for (size_t i = 0; i < len; i++) {
		if (who[i] < '0' || who[i] > '9')
			return false;
		v = v * 10 + uint64_t(who[i] - '0');
	}
	if (v > UINT32_MAX)
		return false;
	*id = uint32_t(v);
	return true;
}

// Walks the entries of a value of size bytes holding count entries; with
// out null it only checks them and adds up their who texts in *textbytes.
// False when the value does not decode.
static bool
walkentries(const unsigned char *b, size_t size, uint32_t count,
	    AclEntryRec *out, char *text, size_t *textbytes)
{
	size_t off = 4;

	*textbytes = 0;
	for (uint32_t i = 0; i < count; i++) {
		if (size - off < ACEHEAD)
			return false;
		uint32_t type = be32(b + off), flag = be32(b + off + 4),
			 mask = be32(b + off + 8);
		size_t len = be32(b + off + 12);
		off += ACEHEAD;
		if (len == 0 || len > size - off)
			return false;
		// The padding is not looked at: it carries nothing.
		size_t padded = len + (4 - len % 4) % 4;
		if (padded > size - off)
			return false;
		const char *who = reinterpret_cast<const char *>(b + off);
		if (memchr(who, '\0', len) != nullptr)
			return false;
		off += padded;
		*textbytes += len + 1;
		if (out == nullptr)
			continue;

		AclEntryRec *e = &out[i];
		e->tag = type == TYPE_ALLOWED  ? ACL_EXTENDED_ALLOW
			 : type == TYPE_DENIED ? ACL_EXTENDED_DENY
					       : ACL_EXTENDED_OTHER;
		e->perms = mapbits(mask, accessbits);
		e->flags = mapbits(flag, flagbits);
		e->hasqualifier = true;
		e->qualifier.is_user = (flag & FLAG_IDENTIFIER_GROUP) == 0;
		if (numericwho(who, len, &e->qualifier.id))
			continue;
		memcpy(text, who, len);
		text[len] = '\0';
		e->qualifier.who = text;
		// OWNER@, GROUP@, EVERYONE@ and the others the protocol names
		// end in '@' with no domain behind it.
		e->qualifier.special = who[len - 1] == '@';
		text += len + 1;
	}
	return off == size;
}

acl_t
acl_from_nfs4(const void *value, size_t size)
{
	const unsigned char *b = static_cast<const unsigned char *>(value);
	size_t textbytes;

	if (b == nullptr || size < 4) {
		errno = EBADMSG;
		return nullptr;
	}
	uint32_t count = be32(b);
	// Checked before anything is sized by it.
	if (count > (size - 4) / ACEHEAD ||
	    !walkentries(b, size, count, nullptr, nullptr, &textbytes)) {
		errno = EBADMSG;
		return nullptr;
	}
	if (count == 0) {
		errno = ENOENT;
		return nullptr;
	}
	AclList *acl = acl_newlist(count, textbytes);
	if (acl == nullptr)
		return nullptr;
	char *text = reinterpret_cast<char *>(acl->entries + count);
	walkentries(b, size, count, acl->entries, text, &textbytes);
	return acl;
}
