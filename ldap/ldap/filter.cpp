// The string form of search filters, '(&(objectclass=person)(cn=a*))', translated into the BER
// Filter choice of a SearchRequest. The parser works on a private copy, writing NUL bytes into it
// to cut out items and restoring them afterwards.
#include <ctype.h>
#include <string.h>
#include <strings.h>

#include <climits>

#include "lber_int.h"
#include "ldap_int.h"

namespace {

// Tags of the Filter choice.
constexpr ber_tag_t kFilterAnd = 0xa0;
constexpr ber_tag_t kFilterOr = 0xa1;
constexpr ber_tag_t kFilterNot = 0xa2;
constexpr ber_tag_t kFilterEquality = 0xa3;
constexpr ber_tag_t kFilterSubstrings = 0xa4;
constexpr ber_tag_t kFilterGe = 0xa5;
constexpr ber_tag_t kFilterLe = 0xa6;
constexpr ber_tag_t kFilterPresent = 0x87;
constexpr ber_tag_t kFilterApprox = 0xa8;
constexpr ber_tag_t kFilterExtensible = 0xa9;
constexpr ber_tag_t kSubInitial = 0x80;
constexpr ber_tag_t kSubAny = 0x81;
constexpr ber_tag_t kSubFinal = 0x82;
constexpr ber_tag_t kExtRule = 0x81;
constexpr ber_tag_t kExtType = 0x82;
constexpr ber_tag_t kExtValue = 0x83;
constexpr ber_tag_t kExtDnAttrs = 0x84;

int hexchar2int(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The ")" that closes the "(" just before s, skipping escaped parentheses; null when none.
char* find_right_paren(char* s) {
    int depth = 1;
    bool escaped = false;
    for (; *s != '\0'; ++s) {
        if (!escaped) {
            if (*s == '(') {
                ++depth;
            } else if (*s == ')' && --depth == 0) {
                return s;
            }
        }
        escaped = *s == '\\' && !escaped;
    }
    return nullptr;
}

// The first "*" that no backslash hides; a backslash hides two hexadecimal digits or one
// other character.
char* find_star(char* s) {
    for (; *s != '\0'; ++s) {
        if (*s == '*') return s;
        if (*s == '\\') {
            if (s[1] == '\0') return nullptr;
            s += hexchar2int(s[1]) >= 0 && hexchar2int(s[2]) >= 0 ? 2 : 1;
        }
    }
    return nullptr;
}

// Resolves escapes in place: "\2a" gives the byte 0x2a, "\*" a star; a lone hexadecimal digit
// followed by something else is an error (-1). Returns the new length.
int unescape_filterval(char* val) {
    char* r = val;
    bool escaped = false;
    for (char* v = val; *v != '\0'; ++v) {
        if (!escaped) {
            if (*v == '\\') {
                escaped = true;
            } else {
                *r++ = *v;
            }
            continue;
        }
        escaped = false;
        int hi = hexchar2int(*v);
        if (hi < 0) {
            *r++ = *v;
            continue;
        }
        if (v[1] == '\0') break;  // one digit at the very end: dropped
        int lo = hexchar2int(v[1]);
        if (lo < 0) return -1;
        *r++ = static_cast<char>(hi * 16 + lo);
        ++v;
    }
    return static_cast<int>(r - val);
}

bool is_valid_attr(const char* a) {
    for (; *a != '\0'; ++a) {
        unsigned char c = static_cast<unsigned char>(*a);
        if (c >= 0x80 || !(isalnum(c) || strchr("-.:;_", c) != nullptr)) return false;
    }
    return true;
}

int put_substring_filter(BerElement* ber, const char* type, char* val) {
    if (ber_printf(ber, "t{s{", kFilterSubstrings, type) == -1) return -1;
    bool after_star = false;
    while (val != nullptr && *val != '\0') {
        char* next = find_star(val);
        if (next != nullptr) *next++ = '\0';
        ber_tag_t piece = !after_star ? kSubInitial : next == nullptr ? kSubFinal : kSubAny;
        if (*val != '\0') {
            int len = unescape_filterval(val);
            if (len < 0 || ber_printf(ber, "to", piece, val, (ber_len_t)len) == -1) return -1;
        }
        after_star = true;
        val = next;
    }
    return ber_printf(ber, "}}") == -1 ? -1 : 0;
}

int vqldapi_put_extensible_filter(BerElement* ber, char* attr, char* value) {
    char* colon = strrchr(attr, ':');
    if (colon == nullptr) return -1;
    *colon = '\0';
    char* last = colon + 1;
    const char* rule = nullptr;
    bool dnattrs = false;
    if (strcasecmp(last, "dn") == 0) {
        dnattrs = true;
    } else {
        rule = last;
        if (char* before = strrchr(attr, ':')) {
            if (strcasecmp(before + 1, "dn") != 0) return -1;
            *before = '\0';
            dnattrs = true;
        }
    }
    int len = unescape_filterval(value);
    if (len < 0 || ber_printf(ber, "t{", kFilterExtensible) == -1) return -1;
    if (rule != nullptr && ber_printf(ber, "ts", kExtRule, rule) == -1) return -1;
    if (*attr != '\0' && ber_printf(ber, "ts", kExtType, attr) == -1) return -1;
    return ber_printf(ber, "totb}", kExtValue, value, (ber_len_t)len, kExtDnAttrs,
                      dnattrs ? 1 : 0) == -1
               ? -1
               : 0;
}

int vqldapi_put_simple_filter_copy(BerElement* ber, char* str) {
    char* eq = strchr(str, '=');
    // No "=", or nothing before it: there is no attribute to test.
    if (eq == nullptr || eq == str) return -1;
    char* value = eq + 1;
    char op = eq[-1];
    ber_tag_t tag = kFilterEquality;
    if (op == '<' || op == '>' || op == '~' || op == ':') {
        eq[-1] = '\0';
        tag = op == '<'   ? kFilterLe
              : op == '>' ? kFilterGe
              : op == '~' ? kFilterApprox
                          : ber_tag_t{0};
    } else {
        *eq = '\0';
    }
    if (!is_valid_attr(str)) return -1;
    if (op == ':') return vqldapi_put_extensible_filter(ber, str, value);
    if (tag == kFilterEquality && find_star(value) != nullptr) {
        if (strcmp(value, "*") == 0)
            return ber_printf(ber, "ts", kFilterPresent, str) == -1 ? -1 : 0;
        return put_substring_filter(ber, str, value);
    }
    int len = unescape_filterval(value);
    if (len < 0) return -1;
    return ber_printf(ber, "t{so}", tag, str, value, (ber_len_t)len) == -1 ? -1 : 0;
}

int put_simple_filter(BerElement* ber, const char* item) {
    char* copy = vqldapi_strdup(item);
    if (copy == nullptr) return -1;
    int rc = vqldapi_put_simple_filter_copy(ber, copy);
    ldap_memfree(copy);
    return rc;
}

// An and/or/not item of the filter being read: where its contents begin among the scratch
// bytes, and their length once it is closed.
struct ComplexItem {
    size_t at;      // scratch bytes written before its contents
    size_t length;  // while open: header bytes of the items closed before it; then its length
    long parent;    // the enclosing open item, or -1
    ber_tag_t tag;
};

// The header of an and/or/not item can only be written once the length of its contents is
// known, and a sequence of the encoder would move the bytes of every inner level again as each
// level closes. So the filter is read once, its simple items encoded into a scratch element and
// the places and lengths of the and/or/not items noted; the headers are put between the scratch
// bytes afterwards, in one copy. The bytes are those a sequence per item would give.
struct FilterWriter {
    BerElement* scratch;
    ComplexItem* items;
    long count;      // items opened so far
    long open;       // the innermost open item, or -1 at the top
    size_t headers;  // header bytes of the items closed so far
    bool der;        // shortest lengths; else the encoder's fixed 5-byte form
};

size_t vqldapi_scratch_size(const BerElement* ber) {
    return static_cast<size_t>(ber->ber_ptr - ber->ber_buf);
}

size_t vqldapi_header_size(const FilterWriter& w, const ComplexItem& item) {
    return static_cast<size_t>(ber_calc_taglen(item.tag)) +
           (w.der ? static_cast<size_t>(ber_calc_lenlen(item.length)) : 5);
}

void put_complex_filter(FilterWriter& w, ber_tag_t tag) {
    ComplexItem& item = w.items[w.count];
    item.at = vqldapi_scratch_size(w.scratch);
    item.length = w.headers;
    item.parent = w.open;
    item.tag = tag;
    w.open = w.count++;
}

int vqldapi_close_complex(FilterWriter& w) {
    ComplexItem& item = w.items[w.open];
    item.length = vqldapi_scratch_size(w.scratch) - item.at + (w.headers - item.length);
    const size_t header = vqldapi_header_size(w, item);
    // The limits of a closing sequence.
    if (item.length > INT_MAX - header) return -1;
    w.headers += header;
    w.open = item.parent;
    return 0;
}

// str points at a "(": encodes a simple item, or opens an and/or/not item. Returns the position
// after what was read, or null.
char* vqldapi_put_item(FilterWriter& w, char* str) {
    ++str;
    ber_tag_t tag = *str == '&'   ? kFilterAnd
                    : *str == '|' ? kFilterOr
                    : *str == '!' ? kFilterNot
                                  : ber_tag_t{0};
    if (tag != 0) {
        put_complex_filter(w, tag);
        return str + 1;
    }
    char* close = find_right_paren(str);
    if (close == nullptr) return nullptr;
    *close = '\0';
    int rc = put_simple_filter(w.scratch, str);
    *close = ')';
    return rc == -1 ? nullptr : close + 1;
}

// Reads the whole filter. At the top, blanks are skipped and a text without "(" is one bare
// item; inside an and/or/not item, white space is skipped and only "(" items may come until the
// ")" that closes it.
int put_filter(FilterWriter& w, char* str) {
    for (;;) {
        if (w.open >= 0) {
            while (isspace(static_cast<unsigned char>(*str))) ++str;
            if (*str == ')') {
                if (vqldapi_close_complex(w) == -1) return -1;
                ++str;
                continue;
            }
            if (*str != '(') return -1;
        } else if (*str == '\0') {
            return 0;
        } else if (*str == ' ') {
            ++str;
            continue;
        } else if (*str == ')') {
            // Nothing at this level is open: a stray parenthesis.
            return -1;
        } else if (*str != '(') {
            return put_simple_filter(w.scratch, str);
        }
        if ((str = vqldapi_put_item(w, str)) == nullptr) return -1;
    }
}

// The and/or/not items that the text can hold at most.
size_t vqldapi_count_complex(const char* s) {
    size_t n = 0;
    for (; *s != '\0'; ++s)
        if (*s == '(' && (s[1] == '&' || s[1] == '|' || s[1] == '!')) ++n;
    return n;
}

// The scratch bytes with each item's header in its place.
int vqldapi_write_filter(BerElement* ber, const FilterWriter& w) {
    // Room for all of it at once: the buffer would otherwise grow by a step per kilobyte.
    const size_t at = ber->ber_sos != nullptr ? ber->ber_sos->sos_ptr
                                              : static_cast<size_t>(ber->ber_ptr - ber->ber_buf);
    if (vqlberi_ensure_room(ber, at, vqldapi_scratch_size(w.scratch) + w.headers) != 0) return -1;
    size_t done = 0;
    for (long i = 0; i < w.count; ++i) {
        const ComplexItem& item = w.items[i];
        if (ber_write(ber, w.scratch->ber_buf + done, item.at - done, 0) == -1 ||
            ber_put_tag(ber, item.tag, 0) == -1)
            return -1;
        if (w.der) {
            if (ber_put_len(ber, item.length, 0) == -1) return -1;
        } else {
            const char fixed[5] = {
                '\x84', static_cast<char>(item.length >> 24), static_cast<char>(item.length >> 16),
                static_cast<char>(item.length >> 8), static_cast<char>(item.length)};
            if (ber_write(ber, fixed, sizeof fixed, 0) == -1) return -1;
        }
        done = item.at;
    }
    const size_t total = vqldapi_scratch_size(w.scratch);
    return ber_write(ber, w.scratch->ber_buf + done, total - done, 0) == -1 ? -1 : 0;
}

// put_filter on the private copy, then the encoded filter into ber. LDAP_SUCCESS, -1 for a
// filter that cannot be encoded, or LDAP_NO_MEMORY.
int vqldapi_encode_filter(BerElement* ber, char* copy) {
    FilterWriter w{nullptr, nullptr, 0, -1, 0, (ber->ber_options & VQLBERI_OPT_USE_DER) != 0};
    const size_t most = vqldapi_count_complex(copy);
    if (most > 0) {
        w.items = static_cast<ComplexItem*>(ldap_x_malloc(most * sizeof(ComplexItem)));
        if (w.items == nullptr) return LDAP_NO_MEMORY;
    }
    w.scratch = ber_alloc_t(0);
    int rc = LDAP_NO_MEMORY;
    if (w.scratch != nullptr) {
        w.scratch->ber_options = ber->ber_options;
        rc = put_filter(w, copy) == -1 || vqldapi_write_filter(ber, w) == -1 ? -1 : LDAP_SUCCESS;
        ber_free(w.scratch, 1);
    }
    ldap_memfree(w.items);
    return rc;
}

}  // namespace

int vqldapi_put_filter(BerElement* ber, const char* filter) {
    char* copy = vqldapi_strdup(filter);
    if (copy == nullptr) return LDAP_NO_MEMORY;
    int rc = vqldapi_encode_filter(ber, copy);
    ldap_memfree(copy);
    return rc == -1 ? LDAP_FILTER_ERROR : rc;
}
