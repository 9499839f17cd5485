// DN strings: the user-friendly form, splitting a DN into RDNs and an RDN into its assertions,
// splitting DNS-style names, and telling DNS-style names apart. Multi-byte UTF-8 characters are
// always moved whole.
#include <ctype.h>
#include <string.h>
#include <strings.h>

#include "ldap_int.h"

namespace {

// kDn splits at an unquoted "," or ";". kRdn splits at "+" and needs a type in each component.
enum NameKind { kDn, kRdn };

// A growing null-terminated array of new strings; everything is freed when it is abandoned.
class StringArray {
  public:
    // One extra zeroed slot keeps the array terminated from the start. A failed allocation shows
    // up in ok(), which users check before the first push.
    explicit StringArray(size_t initial) : room_(initial) {
        items_ = static_cast<char**>(ldap_x_calloc(room_ + 1, sizeof(char*)));
    }
    ~StringArray() { ldap_value_free(items_); }
    StringArray(const StringArray&) = delete;
    StringArray& operator=(const StringArray&) = delete;
    bool ok() const { return items_ != nullptr; }
    size_t size() const { return count_; }
    // Takes ownership of s; false (s freed) on no memory. grow_by 0 doubles.
    bool push(char* s, size_t grow_by) {
        // Lets callers pass the result of an allocation straight in: a failed copy is reported
        // like a failed push.
        if (s == nullptr) return false;
        if (count_ == room_) {
            // From 8 elements, a grow_by of 1 gives 9, and 0 gives 16.
            size_t room = grow_by == 0 ? room_ * 2 : room_ + grow_by;
            auto** grown = static_cast<char**>(ldap_x_realloc(items_, (room + 1) * sizeof(char*)));
            if (grown == nullptr) {
                ldap_memfree(s);
                return false;
            }
            items_ = grown;
            room_ = room;
        }
        items_[count_++] = s;
        items_[count_] = nullptr;
        return true;
    }
    void dropLast() {
        if (count_ == 0) return;
        ldap_memfree(items_[--count_]);
        items_[count_] = nullptr;
    }
    // Hands the array to the caller and forgets it, so the destructor does not free what was just
    // returned.
    char** release() {
        char** out = items_;
        items_ = nullptr;
        return out;
    }

  private:
    char** items_ = nullptr;
    size_t room_ = 0;
    size_t count_ = 0;
};

// Copies the bytes of [begin, end) into a new terminated string; an empty range gives an empty
// string, not null.
char* vqldapi_copy_range(const char* begin, const char* end) {
    size_t n = static_cast<size_t>(end - begin);
    auto* s = static_cast<char*>(ldap_x_malloc(n + 1));
    if (s == nullptr) return nullptr;
    memcpy(s, begin, n);
    s[n] = '\0';
    return s;
}

// One component [begin, end) as the caller wants it: without trailing blanks, and with no types
// without its type, its "=" and the quotes around the value.
char* vqldapi_make_component(const char* begin, const char* end, bool notypes) {
    if (notypes) {
        // Bounded by end, because the component is followed by the rest of the name and not by a
        // null.
        const char* eq = static_cast<const char*>(memchr(begin, '=', end - begin));
        if (eq != nullptr) {
            begin = eq + 1;
            if (begin < end && *begin == '"') ++begin;
        }
        // A value ending in a quote is returned here, so blanks inside the quotes are kept: cn="a
        // " gives "a " with its blank.
        if (end > begin && end[-1] == '"') return vqldapi_copy_range(begin, end - 1);
    }
    while (end > begin && isspace(static_cast<unsigned char>(end[-1]))) --end;
    return vqldapi_copy_range(begin, end);
}

// Walks the name once and pushes a component at each separator and at the end. An early return
// frees the components gathered so far through the destructor of out. For example, "cn=a+ou=b" as
// an RDN gives "cn=a" and "ou=b", or "a" and "b" with notypes.
char** vqldapi_explode_name(const char* name, bool notypes, NameKind kind) {
    if (name == nullptr) name = "";
    char* p = const_cast<char*>(name);
    while (*p != '\0' && ldap_utf8isspace(p)) p = ldap_utf8next(p);
    StringArray out(8);
    if (!out.ok()) return nullptr;
    bool quoted = false;
    bool typed = false;
    const char* start = p;
    for (;;) {
        char c = *p;
        if (c == '\\') {
            // Steps over the escaped character whole, so an escaped separator, quote or "=" has no
            // special meaning: "cn=a\,b" is one component.
            ++p;
            if (*p != '\0') p = ldap_utf8next(p);
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
            ++p;
            continue;
        }
        if (c == '=' && !quoted) {
            typed = true;
            ++p;
            continue;
        }
        const bool dn_sep = c == ',' || c == ';';
        // An unquoted DN separator means that the input is more than one RDN.
        if (kind == kRdn && dn_sep && !quoted) return nullptr;
        const bool sep = !quoted && (kind == kDn ? dn_sep : c == '+');
        if (c != '\0' && !sep) {
            p = ldap_utf8next(p);
            continue;
        }
        // The end of one component.
        if (!typed && (sep || kind == kRdn)) return nullptr;
        // A component before a separator must have had a type; for a DN the last one may lack it.
        // So "cn=a,b" is split in two, while "a,cn=b" gives null.
        if (!out.push(vqldapi_make_component(start, p, notypes), 1)) return nullptr;
        if (c == '\0') {
            // The last component has an unclosed quote and is dropped. The earlier ones are still
            // returned, and if there are none the result is null.
            if (quoted) {
                out.dropLast();
                if (out.size() == 0) return nullptr;
            }
            break;
        }
        ++p;
        while (*p != '\0' && ldap_utf8isspace(p)) p = ldap_utf8next(p);
        start = p;
        typed = false;
    }
    return out.release();
}

// Types that the user-friendly form leaves out.
bool vqldapi_is_dropped_type(const char* begin, const char* end) {
    static const char* const kTypes[] = {"c", "o", "ou", "st", "l", "dc", "uid", "cn"};
    size_t n = static_cast<size_t>(end - begin);
    for (const char* t : kTypes) {
        // The lengths must agree, as comparing n characters alone would let "s" match "st".
        if (strlen(t) == n && strncasecmp(begin, t, n) == 0) return true;
    }
    return false;
}

}  // namespace

extern "C" {

int ldap_is_dns_dn(const char* dn) {
    return dn != nullptr && *dn != '\0' && strpbrk(dn, "=,") == nullptr;
}

// Drops the first type whatever it is, and later ones only if they are in the list above.
// "cn=Ann,ou=Dev,mail=x" becomes "Ann,Dev,mail=x". The caller owns the new string.
char* ldap_dn2ufn(const char* dn) {
    if (dn == nullptr) dn = "";
    const char* eq = strchr(dn, '=');
    if (ldap_is_dns_dn(dn) || eq == nullptr) return vqldapi_strdup(dn);
    char* ufn = vqldapi_strdup(eq + 1);
    if (ufn == nullptr) return nullptr;
    // Rewritten in place: the output never runs ahead of the input.
    char* r = ufn;
    char* p = ufn;
    bool quoted = false;
    while (*p != '\0') {
        switch (*p) {
            case '\\':
                // The escaped character is copied along with its backslash and is not examined. A
                // backslash at the very end of the string is left out.
                ++p;
                if (*p != '\0') {
                    *r++ = '\\';
                    int n = ldap_utf8len(p);
                    // Source and target may overlap once a type has been dropped, so memcpy would
                    // not do.
                    memmove(r, p, static_cast<size_t>(n));
                    r += n;
                    p += n;
                }
                break;
            case '"':
                quoted = !quoted;
                *r++ = *p++;
                break;
            case ',':
            case ';':
                *r++ = quoted ? *p : ',';
                ++p;
                break;
            case '=': {
                // Inside quotes an "=" belongs to the value.
                if (quoted) {
                    *r++ = *p++;
                    break;
                }
                // The type just written runs back to a blank, a separator or the start.
                char* type = r;
                while (type > ufn && !isspace(static_cast<unsigned char>(type[-1])) &&
                       type[-1] != ',' && type[-1] != ';')
                    --type;
                if (vqldapi_is_dropped_type(type, r)) {
                    // Moving the write position back erases the type, and the next characters
                    // overwrite it.
                    r = type;
                } else {
                    *r++ = '=';
                }
                ++p;
                break;
            }
            default: {
                int n = ldap_utf8len(p);
                memmove(r, p, static_cast<size_t>(n));
                r += n;
                p += n;
            }
        }
    }
    *r = '\0';
    return ufn;
}

char** ldap_explode_dn(const char* dn, int notypes) {
    return vqldapi_explode_name(dn, notypes, kDn);
}

char** ldap_explode_rdn(const char* rdn, int notypes) {
    return vqldapi_explode_name(rdn, notypes, kRdn);
}

char** ldap_explode_dns(const char* dn) {
    if (dn == nullptr) dn = "";
    StringArray out(8);
    if (!out.ok()) return nullptr;
    const char* p = dn;
    while (*p != '\0') {
        size_t n = strcspn(p, "@.");
        // Empty parts are skipped, so "a..b" gives two elements. A name with no parts gives an
        // empty array, and null is left to mean no memory.
        if (n > 0 && !out.push(vqldapi_copy_range(p, p + n), 0)) return nullptr;
        p += n;
        if (*p != '\0') ++p;
    }
    return out.release();
}

}  // extern "C"
