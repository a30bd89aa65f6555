// The details of one batch: records laid out in one arena in the order they
// are built (the order of the listing), entries whose details say the same
// sharing one record, and everything released at once when the batch has
// been printed. A directory of a million entries then costs a few chunks
// instead of a million allocations and frees. Where the walk asked for an
// entry's attribute list, link target and ACL values with its status (on
// the query pool's threads), those answers are used.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "core/settings.h"
#include "platform/alloc.h"
#include "platform/arena.h"
#include "platform/sharedtable.h"
#include "platform/xattr.h"
#include "prepare/detail.h"
#include "prepare/detail_impl.h"

// An ACL held by a record of the batch, to release with the arena.
struct HeldAcl {
	HeldAcl *next;
	acl_t acl;
};

// Records of entries without attribute names or ACL entries to show are a
// function of owner, group, flags word and marker: one per such key is
// enough.
struct DetailKey {
	uint32_t uid, gid, flags;
	char marker;
	bool operator==(const DetailKey &) const = default;
};
constexpr unsigned DETAIL_SLOTS = 64;
using DetailTable = SharedTable<DetailKey, const EntryDetail, DETAIL_SLOTS>;

// A small directory's records fit the first chunk. A chunk of at most
// DETAIL_KEEP bytes stays for the next batch, so that a walk through many
// small directories does not allocate for each; a large one goes back.
constexpr size_t DETAIL_FIRST = 4096;
constexpr size_t DETAIL_KEEP = 64 * 1024;

static Arena details = {nullptr, DETAIL_FIRST};
static HeldAcl *heldacls;
static DetailTable shared;
static IdMemo idmemo;
// The walk's answers for the entry whose details are being gathered.
static const ChildLists *answered;

static uint32_t
detailhash(const DetailKey &k)
{
	return k.uid * 0x9e3779b1u ^ k.gid * 0x85ebca77u ^
	       k.flags * 0xc2b2ae3du ^ uint32_t((unsigned char)k.marker);
}

static int
answeredlist(int dirfd, const char *name, XattrList *list)
{
	if (answered == nullptr)
		return listxattrat(dirfd, name, list);
	if (answered->listerror == 0) {
		*list = answered->list;
		return 0;
	}
	*list = XattrList{"", 0, 0, 0};
	errno = answered->listerror;
	return -1;
}

static ssize_t
answeredtarget(int dirfd, const char *name, char *buf, size_t size)
{
	if (answered == nullptr || size != XATTR_TARGETMAX)
		return readlinkat(dirfd, name, buf, size);
	if (answered->targetlen < 0) {
		errno = answered->targeterror;
		return -1;
	}
	memcpy(buf, answered->target, size_t(answered->targetlen));
	return answered->targetlen;
}

EntryDetail *
batchdetail(const FTSENT *p)
{
	const FileStatus *sp = p->fts_statp;
	DetailFacts f;

	answered = fts_lists(p);
	gatherdetail(p, &f, &idmemo, answeredlist, answeredtarget,
		     answered != nullptr ? &answered->acls : nullptr);
	answered = nullptr;
	// A link's record holds its target, so it is its own.
	bool shareable = !f.link && f.count == 0 && f.acl == nullptr;
	uint32_t flags = settings.show_flags ? sp->st_flags : 0;
	DetailKey key{sp->st_uid, sp->st_gid, flags, f.marker};
	DetailTable::Slot *slot = nullptr;

	if (shareable) {
		slot = sharedslot(&shared, key, detailhash(key));
		if (sharedhit(slot, key)) {
			free(f.ownedflags);
			// Read only by the printer, never changed.
			return const_cast<EntryDetail *>(slot->record);
		}
	}
	if (f.acl != nullptr) {
		HeldAcl *h = static_cast<HeldAcl *>(
		    xarenaalloc(&details, sizeof(HeldAcl)));

		h->acl = f.acl;
		h->next = heldacls;
		heldacls = h;
	}
	EntryDetail *d = filldetail(xarenaalloc(&details, detailsize(&f)), &f);

	if (slot != nullptr) {
		slot->record = d;
		slot->key = key;
	}
	return d;
}

void
releasedetails(void)
{
	for (HeldAcl *h = heldacls; h != nullptr; h = h->next)
		acl_free(h->acl);
	heldacls = nullptr;
	sharedclear(&shared);
	idmemo = IdMemo{};
	arenarewind(&details, DETAIL_KEEP);
	arenahint(&details, DETAIL_FIRST);
}
