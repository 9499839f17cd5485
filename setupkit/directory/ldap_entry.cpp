// LdapEntry: reading entries (one, or a result set walked one by one) and writing an entry's
// attributes as a new entry, merged into an existing one, or as its whole new content; renaming
// and deleting entries and subtrees.
#include "setupkit/ldap_entry.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "directory_text.h"
#include "setupkit/kit_memory.h"
#include "setupkit/setup_directory.h"

// In LDAP "*" asks for the user attributes only, so operational ones have to be named beside it.
// The null at the end closes the list for the library.
const char* const RETRIEVE_ATTRIBUTES[] = {"*",
                                           "aci",
                                           "passwordExpirationTime",
                                           "passwordExpWarned",
                                           "passwordRetryCount",
                                           "retryCountResetTime",
                                           "accountUnlockTime",
                                           "passwordHistory",
                                           "passwordAllowChangeTime",
                                           "vqUniqueId",
                                           "vqLookthroughLimit",
                                           "vqSizeLimit",
                                           "vqTimeLimit",
                                           "vqIdleTimeout",
                                           "vqRole",
                                           "vqRoleDN",
                                           "vqAccountLock",
                                           nullptr};

namespace {

// One request's modifications: owns the texts the LDAPMod records point at.
class Modifications {
  public:
    // An empty value list is allowed and means that the record carries no values; build turns it
    // into a null mod_values.
    void add(int op, const char* type, const std::vector<std::string>& values) {
        entries_.push_back({op, type, values});
    }
    bool empty() const { return entries_.empty(); }
    // The result points into this object's own vectors and strings. It holds until the next add or
    // build, or until the object goes, so build is called last, right at the request.
    LDAPMod** build() {
        mods_.clear();
        pointers_.clear();
        // All vectors get their full size before pointers into them are taken; growing mods_ later
        // would move the records that list_ points at.
        pointers_.resize(entries_.size());
        mods_.resize(entries_.size());
        for (size_t i = 0; i < entries_.size(); ++i) {
            Entry& e = entries_[i];
            for (std::string& v : e.values) pointers_[i].push_back(&v[0]);
            pointers_[i].push_back(nullptr);
            mods_[i].mod_op = e.op;
            mods_[i].mod_type = &e.type[0];
            // With LDAP_MOD_DELETE or LDAP_MOD_REPLACE, null values make the server remove the
            // whole attribute instead of single values.
            mods_[i].mod_values = e.values.empty() ? nullptr : pointers_[i].data();
        }
        list_.clear();
        for (LDAPMod& m : mods_) list_.push_back(&m);
        list_.push_back(nullptr);
        return list_.data();
    }

  private:
    struct Entry {
        int op;
        std::string type;
        std::vector<std::string> values;
    };
    std::vector<Entry> entries_;
    std::vector<std::vector<char*>> pointers_;
    std::vector<LDAPMod> mods_;
    std::vector<LDAPMod*> list_;
};

std::vector<std::string> valuesOf(const NVPair& store, const char* name) {
    std::vector<std::string> out;
    int n = store.numListItems(name);
    for (int i = 0; i < n; ++i) out.emplace_back(store.getListItem(name, i));
    return out;
}

// Names without a value are left out, so callers may use the first value of each returned name
// without a check, and an empty result means there is nothing to write.
std::vector<std::string> namesOf(const NVPair& store) {
    std::vector<std::string> out;
    for (int i = 0; i < store.numList(); ++i) {
        const char* name = store.list(i);
        if (name != nullptr && store.numListItems(name) > 0) out.emplace_back(name);
    }
    return out;
}

// Values that differ only in case count as equal. For attributes that hold DNs both sides are
// normalized first, so that two spellings of one DN are not kept side by side.
bool sameValue(const char* attribute, const std::string& a, const std::string& b) {
    if (vqdir::isDnAttribute(attribute))
        return strcasecmp(vqdir::normalizeDn(a).c_str(), vqdir::normalizeDn(b).c_str()) == 0;
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An RDN value as written in a DN, with its escapes undone.
std::string unescapeRdnValue(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The hex form is tested first, because its first digit would otherwise be taken as a
        // plainly escaped character. "\2C" gives 2 * 16 + 12 = 44, a comma; "\," gives a comma
        // through the next branch; a lone backslash at the end stays.
        if (text[i] == '\\' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
            hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else if (text[i] == '\\' && i + 1 < text.size()) {
            out += text[++i];
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

LdapEntry::LdapEntry(const Ldap* connection)
    : ldap(connection), current(nullptr), results(nullptr), count(0) {}

LdapEntry::~LdapEntry() {
    freeResults();
}

// current points into results, so both are dropped together. The DN, the attributes and count are
// left alone.
void LdapEntry::freeResults() {
    if (results != nullptr) ldap_msgfree(results);
    results = nullptr;
    current = nullptr;
}

LDAP* LdapEntry::handle() const {
    return ldap != nullptr ? ldap->handle() : nullptr;
}

// ---- attributes ----

void LdapEntry::setAttribute(const char* name, const char* value) {
    // The old values go first, so a null value simply removes the attribute. addAttribute, by
    // contrast, keeps what is there.
    if (name == nullptr) return;
    attributes.delList(name);
    if (value != nullptr) attributes.add(name, value);
}

void LdapEntry::addAttribute(const char* name, const char* value) {
    if (name == nullptr || value == nullptr) return;
    attributes.add(name, value);
}

void LdapEntry::addAttributes(const char* name, char** values) {
    if (name == nullptr || values == nullptr) return;
    // Reading stops at the null terminator or after kMaxAddedValues values, whichever comes first;
    // values beyond the limit are not added.
    for (int i = 0; i < kMaxAddedValues && values[i] != nullptr; ++i)
        attributes.add(name, values[i]);
}

// Returns a copy of the first value only, or null if there is none. The caller owns the copy and
// releases it with free, as Ldap::readVersion does.
char* LdapEntry::getAttribute(const char* name) const {
    if (name == nullptr) return nullptr;
    const char* first = attributes.getListItem(name, 0);
    return first != nullptr ? vq::duplicate(first) : nullptr;
}

char** LdapEntry::getAttributes(const char* name) const {
    if (name == nullptr) return nullptr;
    return attributes.getListItems(name);
}

void LdapEntry::freeAttributes(char** values) {
    NVPair::freeListItems(values);
}

// Returns null rather than an empty list when no attribute has a value. The caller gives the list
// back through freeAttributeNames.
char** LdapEntry::getAttributeNames() const {
    std::vector<std::string> names = namesOf(attributes);
    if (names.empty()) return nullptr;
    // One slot more than the number of names, for the null that ends the list.
    auto** out = static_cast<char**>(vq::allocate(sizeof(char*) * (names.size() + 1)));
    for (size_t i = 0; i < names.size(); ++i) out[i] = vq::duplicate(names[i].c_str());
    out[names.size()] = nullptr;
    return out;
}

void LdapEntry::freeAttributeNames(char** names) {
    NVPair::freeListItems(names);
}

void LdapEntry::deleteAttribute(const char* name) {
    if (name != nullptr) attributes.delList(name);
}

void LdapEntry::clearAttributes() {
    attributes.clear();
}

Bool LdapEntry::checkAttribute(const char* name, const char* value) const {
    return attributes.inList(name, value);
}

// The file is first created or emptied with access for its owner alone, and then written by path.
// O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link.
int LdapEntry::printEntry(const char* path) const {
    if (path == nullptr) return -1;
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    // An existing file keeps its mode on open: narrow it before anything is written.
    int narrowed = ::fchmod(fd, 0600);
    ::close(fd);
    if (narrowed != 0) return -1;
    return attributes.write(path);
}

// ---- reads ----

Bool LdapEntry::exists(const char* target) {
    LDAP* h = handle();
    if (h == nullptr || target == nullptr) return 0;
    LDAPMessage* found = nullptr;
    // The search covers the target entry alone. A hit sets this object's DN, but loads no
    // attributes and leaves an open result set as it is.
    int code = ldap_search_s(h, target, LDAP_SCOPE_BASE, OBJECT_CLASS_FILTER, nullptr, 0, &found);
    Bool result = 0;
    LDAPMessage* first =
        code == LDAP_SUCCESS && found != nullptr ? ldap_first_entry(h, found) : nullptr;
    if (first != nullptr) {
        char* name = ldap_get_dn(h, first);
        if (name != nullptr) dn = name;
        ldap_memfree(name);
        result = 1;
    }
    if (found != nullptr) ldap_msgfree(found);
    return result;
}

LdapError LdapEntry::retrieve(const char* target) {
    return retrieve(OBJECT_CLASS_FILTER, LDAP_SCOPE_BASE, target);
}

// Starts a new walk: the old result set is freed and the first hit is loaded. On failure the DN
// and attributes of an earlier read remain, so callers must look at the code before using them.
LdapError LdapEntry::retrieve(const char* filter, int scope, const char* base) {
    freeResults();
    count = 0;
    LDAP* h = handle();
    if (h == nullptr) return LdapError(LDAP_PARAM_ERROR, "");
    int code = ldap_search_s(h, base != nullptr ? base : "", scope, filter,
                             const_cast<char**>(RETRIEVE_ATTRIBUTES), 0, &results);
    if (code == LDAP_NO_SUCH_OBJECT) {
        freeResults();
        return LdapError(kLdapNoSuchEntry, "");
    }
    // Any other error discards the entries that may have come with it, for instance when a size
    // limit cut the search short.
    if (code != LDAP_SUCCESS) {
        freeResults();
        return LdapError(code, "");
    }
    int n = results != nullptr ? ldap_count_entries(h, results) : 0;
    // A search that succeeds without hits is reported like a missing base entry. dropAll relies on
    // this to recognize an entry without children.
    if (n <= 0) {
        freeResults();
        return LdapError(kLdapNoSuchEntry, "");
    }
    count = n;
    current = ldap_first_entry(h, results);
    load(current);
    return LdapError(0, "");
}

// Overwrites the DN and all attributes with those of the given entry, so changes made to the
// attributes but not yet written are lost.
void LdapEntry::load(LDAPMessage* entry) {
    LDAP* h = handle();
    char* name = ldap_get_dn(h, entry);
    dn = name;
    ldap_memfree(name);
    attributes.clear();
    BerElement* ber = nullptr;
    for (char* attr = ldap_first_attribute(h, entry, &ber); attr != nullptr;
         attr = ldap_next_attribute(h, entry, ber)) {
        char** vals = ldap_get_values(h, entry, attr);
        if (vals != nullptr) {
            for (char** v = vals; *v != nullptr; ++v) attributes.add(attr, *v);
            ldap_value_free(vals);
        }
        ldap_memfree(attr);
    }
    // The 0 tells the library to free the BerElement alone, since its buffer belongs to the result
    // message, which is still in use.
    if (ber != nullptr) ldap_ber_free(ber, 0);
}

// At the end of the set the last entry stays loaded and current does not move, so further calls
// give the same answer.
LdapError LdapEntry::next() {
    if (current == nullptr || count <= 1) return LdapError(kLdapNoSuchEntry, "");
    LDAPMessage* following = ldap_next_entry(handle(), current);
    if (following == nullptr) return LdapError(kLdapNoSuchEntry, "");
    current = following;
    load(current);
    return LdapError(0, "");
}

// ---- writes ----

LdapError LdapEntry::written(int code, const char* target) {
    // After a successful write the object stands for the written entry. A count of 1 also ends a
    // walk begun earlier, because next refuses to move on.
    if (code == LDAP_SUCCESS) {
        dn = target;
        count = 1;
    }
    return LdapError(code, "");
}

LdapError LdapEntry::insert(const char* target) {
    // Checked before "top" is added, since after that the store would no longer be empty. The
    // added value stays in the store after the call.
    if (namesOf(attributes).empty()) return LdapError(kLdapNoAttributes, "");
    attributes.add("objectclass", "top");
    LDAP* h = handle();
    if (h == nullptr) return LdapError(LDAP_PARAM_ERROR, "");
    Modifications mods;
    for (const std::string& name : namesOf(attributes))
        mods.add(LDAP_MOD_ADD, name.c_str(), valuesOf(attributes, name.c_str()));
    int code = ldap_add_s(h, target, mods.build());
    return written(code, target);
}

// Attributes that the store does not name stay untouched in the directory. The target must exist:
// a failed read is returned and nothing is written.
LdapError LdapEntry::update(const char* target) {
    if (namesOf(attributes).empty()) return LdapError(kLdapNoAttributes, "");
    LdapEntry existing(ldap);
    LdapError read = existing.retrieve(target);
    if (read.code != 0) return read;
    Modifications mods;
    for (const std::string& name : namesOf(attributes)) {
        std::vector<std::string> fresh = valuesOf(attributes, name.c_str());
        std::vector<std::string> old = valuesOf(existing.attributes, name.c_str());
        if (old.empty()) {
            mods.add(LDAP_MOD_REPLACE, name.c_str(), fresh);
        } else if (fresh.front().empty()) {
            mods.add(LDAP_MOD_DELETE, name.c_str(), {});
        } else {
            // The old values come first and keep their spelling. Old "a", "b" and new "B", "c"
            // give "a", "b", "c", because "B" equals "b" in sameValue.
            std::vector<std::string> merged = old;
            for (const std::string& v : fresh) {
                bool present = false;
                for (const std::string& m : merged)
                    present = present || sameValue(name.c_str(), m, v);
                if (!present) merged.push_back(v);
            }
            mods.add(LDAP_MOD_REPLACE, name.c_str(), merged);
        }
    }
    // No check of the handle is needed here: without one, the read above has already failed with
    // LDAP_PARAM_ERROR.
    int code = ldap_modify_s(handle(), target, mods.build());
    return written(code, target);
}

// What the existing entry has and the store lacks is deleted. That includes the operational
// attributes retrieve asks for by name, so an aci that should survive must be in the store.
LdapError LdapEntry::replace(const char* target) {
    if (namesOf(attributes).empty()) return LdapError(kLdapNoAttributes, "");
    attributes.add("objectclass", "top");
    LdapEntry existing(ldap);
    LdapError read = existing.retrieve(target);
    if (read.code != 0) return read;
    // The entry must keep the value that names it, or the server refuses the change. For a first
    // RDN of "cn=A\2CB" this adds cn with the value "A,B".
    std::vector<std::string> rdns = vqdir::splitDn(target);
    if (!rdns.empty()) {
        size_t eq = rdns[0].find('=');
        if (eq != std::string::npos)
            attributes.add(rdns[0].substr(0, eq).c_str(),
                           unescapeRdnValue(rdns[0].substr(eq + 1)).c_str());
    }
    std::vector<std::string> names = namesOf(existing.attributes);
    // Builds the union of old and new names. The comparison ignores case, so one attribute spelled
    // in two ways does not get two modifications.
    for (const std::string& name : namesOf(attributes)) {
        bool known = false;
        for (const std::string& n : names)
            known = known || strcasecmp(n.c_str(), name.c_str()) == 0;
        if (!known) names.push_back(name);
    }
    Modifications mods;
    for (const std::string& name : names) {
        bool inNew = attributes.numListItems(name.c_str()) > 0;
        bool inOld = existing.attributes.numListItems(name.c_str()) > 0;
        // The expiration time is sent as a replace even if only one side has it. If the store has
        // none, the value list is empty and the replace removes the attribute.
        if ((inNew && inOld) || name == "passwordExpirationTime" ||
            name == "passwordexpirationtime")
            mods.add(LDAP_MOD_REPLACE, name.c_str(), valuesOf(attributes, name.c_str()));
        else if (inNew)
            mods.add(LDAP_MOD_ADD, name.c_str(), valuesOf(attributes, name.c_str()));
        else
            mods.add(LDAP_MOD_DELETE, name.c_str(), {});
    }
    int code = ldap_modify_s(handle(), target, mods.build());
    return written(code, target);
}

LdapError LdapEntry::rename(const char* target, const char* newRDN) {
    if (newRDN == nullptr || target == nullptr) return LdapError(kLdapArgumentMissing, "");
    LDAP* h = handle();
    if (h == nullptr) return LdapError(LDAP_PARAM_ERROR, "");
    // The 1 asks the server to remove the old RDN value from the entry. The attributes loaded in
    // this object are not changed and may still hold it.
    int code = ldap_modrdn2_s(h, target, newRDN, 1);
    if (code == LDAP_SUCCESS) {
        // The new DN is the new RDN in front of the old parent: "cn=a,o=c" renamed to "cn=z"
        // becomes "cn=z, o=c". With no parent the RDN alone is the DN.
        std::vector<std::string> rdns = vqdir::splitDn(target);
        std::string rest = vqdir::joinRdns(rdns, 1);
        dn = rest.empty() ? std::string(newRDN).c_str()
                          : (std::string(newRDN) + ", " + rest).c_str();
    }
    return LdapError(code, "");
}

// LDAP deletes only entries without children; for a whole subtree use dropAll.
LdapError LdapEntry::drop(const char* target) const {
    LDAP* h = handle();
    if (h == nullptr) return LdapError(LDAP_PARAM_ERROR, "");
    return LdapError(ldap_delete_s(h, target), "");
}

// Works from the leaves up, since a parent can go only after its children. The first failure stops
// it, and what was deleted by then stays deleted.
LdapError LdapEntry::dropAll(const char* target) {
    // Each level of the recursion has its own LdapEntry, so deeper searches do not disturb this
    // walk. The children were all fetched by one search, so deleting them does not either.
    LdapEntry children(ldap);
    LdapError found = children.retrieve(OBJECT_CLASS_FILTER, LDAP_SCOPE_ONELEVEL, target);
    // Either the target has no children or it does not exist; in the second case the delete itself
    // reports it.
    if (found.code == kLdapNoSuchEntry) return drop(target);
    if (found.code != 0) return found;
    do {
        std::string child = children.entryDN() != nullptr ? children.entryDN() : "";
        LdapError dropped = dropAll(child.c_str());
        if (dropped.code != 0) return dropped;
    } while (children.next().code == 0);
    return drop(target);
}
