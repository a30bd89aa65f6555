// The NFSv4 ACL decoder against a reference reader written here from the
// protocol. Inputs whose first byte is even build a structured ACL, which
// is encoded, decoded, compared entry by entry and listed against the line
// format written out by hand; the others are raw attribute values, which
// must decode exactly when the reference accepts them, to the same entries,
// and never be read past their end.
#include "fuzz.h"

#include <sys/stat.h>
#include <vector>

#include "core/settings.h"
#include "nfs4blob.h"
#include "output/longformat.h"
#include "platform/acl.h"

namespace
{

uint32_t
be(const uint8_t *p)
{
	return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 |
	       uint32_t(p[2]) << 8 | p[3];
}

// The reference reader: the protocol's layout, every entry's who non-empty
// and free of NUL, nothing left over.
bool
reference(const uint8_t *p, size_t n, std::vector<Nfs4Ace> *out)
{
	if (n < 4)
		return false;
	uint64_t count = be(p);
	size_t at = 4;
	for (uint64_t i = 0; i < count; i++) {
		if (n - at < 16)
			return false;
		Nfs4Ace a{be(p + at), be(p + at + 4), be(p + at + 8), ""};
		uint64_t len = be(p + at + 12);
		at += 16;
		uint64_t padded = (len + 3) / 4 * 4;
		if (len == 0 || padded > n - at)
			return false;
		a.who.assign(reinterpret_cast<const char *>(p + at), len);
		if (a.who.find('\0') != std::string::npos)
			return false;
		at += padded;
		out->push_back(a);
	}
	return at == n;
}

// Protocol bits and the model's, in pairs.
const uint32_t ACCESS[][2] = {
    {0x1, 0x2},	       {0x2, 0x4},	    {0x4, 0x20},      {0x8, 0x200},
    {0x10, 0x400},     {0x20, 0x8},	    {0x40, 0x40},     {0x80, 0x80},
    {0x100, 0x100},    {0x10000, 0x10},	    {0x20000, 0x800}, {0x40000, 0x1000},
    {0x80000, 0x2000}, {0x100000, 0x100000}};
const uint32_t FLAGS[][2] = {
    {0x1, 0x20}, {0x2, 0x40}, {0x4, 0x80}, {0x8, 0x100}, {0x80, 0x10}};

template <size_t N>
uint32_t
mapped(uint32_t bits, const uint32_t (&map)[N][2])
{
	uint32_t out = 0;
	for (const auto &m : map)
		if (bits & m[0])
			out |= m[1];
	return out;
}

// A who as a decimal id the way servers send one.
bool
numeric(const std::string &who, uint32_t *id)
{
	if (who.empty() || who.size() > 10 || (who[0] == '0' && who.size() > 1))
		return false;
	uint64_t v = 0;
	for (char c : who) {
		if (c < '0' || c > '9')
			return false;
		v = v * 10 + uint64_t(c - '0');
	}
	*id = uint32_t(v);
	return v <= UINT32_MAX;
}

void
compare(acl_t acl, const std::vector<Nfs4Ace> &want)
{
	size_t n = 0;
	acl_entry_t e;
	for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &e) == 0;
	     which = ACL_NEXT_ENTRY, n++) {
		FUZZ_CHECK(n < want.size(), "more entries than encoded");
		const Nfs4Ace &a = want[n];
		acl_tag_t tag;
		acl_permset_t perms;
		acl_flagset_t flags;
		FUZZ_CHECK(acl_get_tag_type(e, &tag) == 0 &&
			       acl_get_permset(e, &perms) == 0 &&
			       acl_get_flagset_np(e, &flags) == 0,
			   "entry %zu: reads", n);
		FUZZ_CHECK(tag == (a.type == 0	 ? 1
				   : a.type == 1 ? 2
						 : 0),
			   "entry %zu: tag %d for type %u", n, tag, a.type);
		const uint32_t p = mapped(a.mask, ACCESS),
			       f = mapped(a.flag, FLAGS);
		for (uint32_t bit = 1; bit != 0; bit <<= 1) {
			FUZZ_CHECK(!!acl_get_perm_np(perms, bit) == !!(p & bit),
				   "entry %zu: permission %#x of mask %#x", n,
				   bit, a.mask);
			FUZZ_CHECK(!!acl_get_flag_np(flags, bit) == !!(f & bit),
				   "entry %zu: flag %#x of %#x", n, bit,
				   a.flag);
		}
		AclQualifier *q = acl_get_qualifier(e);
		FUZZ_CHECK(q != nullptr, "entry %zu: no qualifier", n);
		FUZZ_CHECK((q->is_user != 0) == !(a.flag & 0x40),
			   "entry %zu: user or group", n);
		uint32_t id;
		if (numeric(a.who, &id)) {
			FUZZ_CHECK(q->who == nullptr && q->id == id,
				   "entry %zu: id of [%s]", n, a.who.c_str());
		} else {
			FUZZ_CHECK(q->who != nullptr && q->who == a.who &&
				       (q->special != 0) ==
					   (a.who.back() == '@'),
				   "entry %zu: who [%s]", n, a.who.c_str());
		}
		acl_free(q);
	}
	FUZZ_CHECK(n == want.size(), "%zu entries, want %zu", n, want.size());
}

// What listacl prints with numeric ids, from the words of the line format.
std::string
lines(const std::vector<Nfs4Ace> &aces, bool dir)
{
	static const struct {
		uint32_t bit;
		const char *file, *dir;
	} perms[] = {{0x1, "read", "list"},
		     {0x2, "write", "add_file"},
		     {0x20, "execute", "search"},
		     {0x10000, "delete", "delete"},
		     {0x4, "append", "add_subdirectory"},
		     {0x40, nullptr, "delete_child"},
		     {0x80, "readattr", "readattr"},
		     {0x100, "writeattr", "writeattr"},
		     {0x8, "readextattr", "readextattr"},
		     {0x10, "writeextattr", "writeextattr"},
		     {0x20000, "readsecurity", "readsecurity"},
		     {0x40000, "writesecurity", "writesecurity"},
		     {0x80000, "chown", "chown"},
		     {0x1, nullptr, "file_inherit"},
		     {0x2, nullptr, "directory_inherit"},
		     {0x4, "limit_inherit", "limit_inherit"},
		     {0x8, nullptr, "only_inherit"}};
	std::string out;
	for (size_t i = 0; i < aces.size(); i++) {
		const Nfs4Ace &a = aces[i];
		const char *kind = a.flag & 0x40 ? "group" : "user";
		uint32_t id;
		std::string who =
		    numeric(a.who, &id)
			? std::string(kind) + ":" + std::to_string(id)
		    : a.who.back() == '@' ? a.who
					  : std::string(kind) + ":" + a.who;
		out += " " + std::to_string(i) + ": " + who +
		       (a.flag & 0x80 ? " inherited" : "") + " " +
		       (a.type == 0   ? "allow"
			: a.type == 1 ? "deny"
				      : "unknown") +
		       " ";
		int words = 0;
		for (size_t r = 0; r < std::size(perms); r++) {
			// The last four rows are flags.
			uint32_t bits =
			    r >= std::size(perms) - 4 ? a.flag : a.mask;
			const char *w = dir ? perms[r].dir : perms[r].file;
			if (w != nullptr && (bits & perms[r].bit))
				out += std::string(words++ ? "," : "") + w;
		}
		out += "\n";
	}
	return out;
}

// A who from a small vocabulary, so that listed names stay few: a special
// one, a number, or a name with a domain.
std::string
makewho(unsigned pick, unsigned v)
{
	static const char *const specials[] = {"OWNER@", "GROUP@", "EVERYONE@",
					       "AUTHENTICATED@", "ANONYMOUS@"};
	switch (pick % 3) {
	case 0:
		return specials[v % std::size(specials)];
	case 1:
		return std::to_string(v);
	default:
		return "u" + std::to_string(v) + "@example.org";
	}
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const unsigned selector = (unsigned)fuzztake(&data, &size, 1);

	if (selector & 1) {
		// Copied, so that a read past the value's end is the
		// sanitizer's.
		std::vector<uint8_t> raw(data, data + size);
		std::vector<Nfs4Ace> want;
		bool valid = reference(raw.data(), raw.size(), &want);
		errno = 0;
		acl_t acl = acl_from_nfs4(raw.empty() ? nullptr : raw.data(),
					  raw.size());
		if (!valid || want.empty()) {
			FUZZ_CHECK(acl == nullptr &&
				       errno == (valid ? ENOENT : EBADMSG),
				   "decoded %d errno %d, want %s",
				   acl != nullptr, errno,
				   valid ? "no entries" : "malformed");
			return 0;
		}
		FUZZ_CHECK(acl != nullptr, "refused a valid value: errno %d",
			   errno);
		compare(acl, want);
		acl_free(acl);
		return 0;
	}

	std::vector<Nfs4Ace> aces;
	while (size >= 6 && aces.size() < 64) {
		Nfs4Ace a;
		a.type = (uint32_t)fuzztake(&data, &size, 1) % 5;
		a.flag = (uint32_t)fuzztake(&data, &size, 1);
		a.mask = (uint32_t)fuzztake(&data, &size, 3);
		a.mask = (a.mask & 0x1ff) | (a.mask >> 9 & 0x1f) << 16;
		a.who = makewho((unsigned)fuzztake(&data, &size, 1),
				(unsigned)fuzztake(&data, &size, 1));
		aces.push_back(a);
	}
	const std::string blob = nfs4blob(aces);
	std::vector<Nfs4Ace> back;
	FUZZ_CHECK(reference(reinterpret_cast<const uint8_t *>(blob.data()),
			     blob.size(), &back) &&
		       back.size() == aces.size(),
		   "the reference does not read the encoding back");
	std::vector<char> copy(blob.begin(), blob.end());
	acl_t acl = acl_from_nfs4(copy.data(), copy.size());
	if (aces.empty()) {
		FUZZ_CHECK(acl == nullptr && errno == ENOENT,
			   "an empty ACL decoded");
		return 0;
	}
	FUZZ_CHECK(acl != nullptr, "refused its own encoding: errno %d", errno);
	compare(acl, aces);

	const bool dir = selector & 2;
	settings = Settings{};
	settings.numeric_ids = 1;
	const std::string got = stdoutof(
	    [&] { listacl(acl, dir ? S_IFDIR | 0755 : S_IFREG | 0644); });
	const std::string ref = lines(aces, dir);
	FUZZ_CHECK(got == ref, "listed [%s], want [%s]", got.c_str(),
		   ref.c_str());
	acl_free(acl);
	return 0;
}
