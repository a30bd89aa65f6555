// The ACL decoder and the ACL lines: any pair of attribute values, decoded
// and listed, against the kernel's format read here byte by byte and the
// line format written out by hand.
#include "fuzz.h"

#include <sys/stat.h>
#include <vector>

#include "core/settings.h"
#include "output/longformat.h"
#include "platform/acl.h"

namespace
{

// One stored entry as this file reads it, before the decoder under test sees the same bytes. The
// vector of these keeps stored order, access entries first, because entries are later compared by
// position.
struct Entry {
	unsigned tag, perm;
	uint32_t id;
	bool isdefault;
};

// Reads n bytes, lowest first, starting from the top one so that each step shifts the earlier
// bytes up. The bytes 02 00 00 00 give 2. At most 4 bytes fit the result.
unsigned
le(const uint8_t *p, int n)
{
	unsigned v = 0;
	for (int i = n - 1; i >= 0; i--)
		v = v << 8 | p[i];
	return v;
}

// Appends the entries of one value; false when it is malformed. An empty
// value is no ACL at all.
bool
readvalue(const uint8_t *p, size_t n, bool isdefault, std::vector<Entry> *out,
	  bool *beyondbase)
{
	if (n == 0)
		return true;
	// A value is a 4-byte version, which must be 2, followed by entries of 8 bytes: tag in 2,
	// permissions in 2, id in 4. A length of 20 holds two entries; 4 holds none and is still well
	// formed.
	if (n < 4 || (n - 4) % 8 != 0 || le(p, 4) != 2)
		return false;
	for (size_t at = 4; at < n; at += 8) {
		Entry e = {le(p + at, 2), le(p + at + 2, 2),
			   (uint32_t)le(p + at + 4, 4), isdefault};
		// Failing here can leave earlier entries in out, so the caller must not use them after a
		// false result.
		if (e.perm > 7)
			return false;
		if (e.tag == 0x02 || e.tag == 0x08 || e.tag == 0x10)
			*beyondbase = true;
		else if (e.tag != 0x01 && e.tag != 0x04 && e.tag != 0x20)
			return false;
		out->push_back(e);
	}
	return true;
}

// What listacl prints, with numeric ids.
std::string
lines(const std::vector<Entry> &entries, bool dir)
{
	std::string out;
	int n = 0;

	for (const Entry &e : entries) {
		// The number is taken before the entry may be skipped, so it is the position in the whole
		// ACL. For tags 0x01, 0x02, 0x04 the only line printed is numbered 1.
		int at = n++;
		if (e.tag != 0x02 && e.tag != 0x08)
			continue;
		std::vector<const char *> words;
		bool r = e.perm & 4, w = e.perm & 2, x = e.perm & 1;
		// The order of the words is part of the format, so one permission bit can add words at
		// separate places: bits 2 and 1 on a file give "write,execute,append". Inheritance words
		// appear for directories only.
		if (dir) {
			if (r)
				words.push_back("list");
			if (w)
				words.push_back("add_file");
			if (x)
				words.push_back("search");
			if (w)
				words.push_back("add_subdirectory");
			if (w)
				words.push_back("delete_child");
			if (e.isdefault) {
				words.push_back("file_inherit");
				words.push_back("directory_inherit");
				words.push_back("only_inherit");
			}
		} else {
			if (r)
				words.push_back("read");
			if (w)
				words.push_back("write");
			if (x)
				words.push_back("execute");
			if (w)
				words.push_back("append");
		}
		out += " " + std::to_string(at) + ": " +
		       (e.tag == 0x02 ? "user:" : "group:") +
		       std::to_string(e.id) + " allow ";
		// With no permission bits there are no words, and the line ends with "allow " and its
		// space.
		for (size_t i = 0; i < words.size(); i++)
			out += std::string(i ? "," : "") + words[i];
		out += "\n";
	}
	return out;
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const unsigned selector = (unsigned)fuzztake(&data, &size, 1);
	// The second byte counts units of 4, so sizes of the valid form 4 + 8k come up often: 3 gives
	// 12, a version and one entry. The result is cut to what is left, and the rest becomes the
	// default value.
	size_t accesssize = (size_t)fuzztake(&data, &size, 1) * 4;
	if (accesssize > size)
		accesssize = size;
	const uint8_t *access = data, *def = data + accesssize;
	const size_t defsize = size - accesssize;
	const bool dir = selector & 1;

	std::vector<Entry> want;
	bool beyondbase = false, unused = false;
	// The access value is read first, so default entries end up last. That lets the next statement
	// look only at the final entry. The tags of the default value do not matter, because one
	// default entry is enough to make the ACL extended.
	bool valid = readvalue(access, accesssize, false, &want, &beyondbase) &&
		     readvalue(def, defsize, true, &want, &unused);
	const bool hasdefault =
	    valid && (want.empty() ? false : want.back().isdefault);
	const bool extended = valid && (beyondbase || hasdefault);

	// Copies, so that a read past a value's end is the sanitizer's.
	std::vector<uint8_t> a(access, access + accesssize),
	    d(def, def + defsize);
	acl_t acl = acl_from_xattrs(accesssize ? a.data() : nullptr, accesssize,
				    defsize ? d.data() : nullptr, defsize);
	// A null result is expected both for malformed values and for an ACL without default entries
	// whose tags are all 0x01, 0x04 or 0x20. Past the return below, want is therefore complete and
	// valid.
	FUZZ_CHECK((acl != nullptr) == extended, "decoded %d, want %d",
		   acl != nullptr, extended);
	if (acl == nullptr)
		return 0;

	size_t n = 0;
	acl_entry_t entry;
	for (int which = ACL_FIRST_ENTRY;
	     acl_get_entry(acl, which, &entry) == 0;
	     which = ACL_NEXT_ENTRY, n++) {
		// Must come before want is indexed; too few entries are caught by the count after the
		// loop.
		FUZZ_CHECK(n < want.size(), "more entries than stored");
		const Entry &e = want[n];
		acl_tag_t tag;
		acl_permset_t perms;
		acl_flagset_t flags;
		FUZZ_CHECK(acl_get_tag_type(entry, &tag) == 0 &&
			       tag == ACL_EXTENDED_ALLOW,
			   "entry %zu: tag", n);
		FUZZ_CHECK(acl_get_permset(entry, &perms) == 0 &&
			       acl_get_flagset_np(entry, &flags) == 0,
			   "entry %zu: sets", n);
		const bool r = e.perm & 4, w = e.perm & 2, x = e.perm & 1;
		// The write bit must set three permissions together: writing, appending and deleting
		// children. The double negation turns any nonzero answer into a plain true for the
		// comparison.
		FUZZ_CHECK(!!acl_get_perm_np(perms, ACL_READ_DATA) == r &&
			       !!acl_get_perm_np(perms, ACL_WRITE_DATA) == w &&
			       !!acl_get_perm_np(perms, ACL_APPEND_DATA) == w &&
			       !!acl_get_perm_np(perms, ACL_DELETE_CHILD) ==
				   w &&
			       !!acl_get_perm_np(perms, ACL_EXECUTE) == x &&
			       !acl_get_perm_np(perms, 0x10),
			   "entry %zu: permissions of %u", n, e.perm);
		FUZZ_CHECK(
		    !!acl_get_flag_np(flags, ACL_ENTRY_FILE_INHERIT) ==
			    e.isdefault &&
			!!acl_get_flag_np(flags, ACL_ENTRY_ONLY_INHERIT) ==
			    e.isdefault &&
			!acl_get_flag_np(flags, ACL_ENTRY_INHERITED),
		    "entry %zu: flags", n);
		// A qualifier is expected for tags 0x02 and 0x08 only, and must be freed for each such
		// entry.
		AclQualifier *q = acl_get_qualifier(entry);
		if (e.tag == 0x02 || e.tag == 0x08) {
			FUZZ_CHECK(q != nullptr && q->id == e.id &&
				       (q->is_user != 0) == (e.tag == 0x02),
				   "entry %zu: qualifier", n);
			acl_free(q);
		} else {
			FUZZ_CHECK(q == nullptr, "entry %zu: a qualifier", n);
		}
	}
	FUZZ_CHECK(n == want.size(), "%zu entries, want %zu", n, want.size());

	// The settings are global and would otherwise carry over from one input to the next. Numeric
	// ids keep the output independent of the user and group names known to the machine.
	settings = Settings{};
	settings.numeric_ids = 1;
	const std::string got = stdoutof(
	    [&] { listacl(acl, dir ? S_IFDIR | 0755 : S_IFREG | 0644); });
	const std::string ref = lines(want, dir);
	FUZZ_CHECK(got == ref, "listed [%s], want [%s]", got.c_str(),
		   ref.c_str());
	acl_free(acl);
	return 0;
}
