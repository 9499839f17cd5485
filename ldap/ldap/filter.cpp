// The string form of search filters, '(&(objectclass=person)(cn=a*))', translated into the BER
// Filter choice of a SearchRequest. The parser works on a private copy, writing NUL bytes into it
// to cut out items and restoring them afterwards.
#include <ctype.h>
#include <string.h>
#include <strings.h>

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

int put_filter(BerElement* ber, char* str);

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

// Each "(...)" of an and/or/not list in turn.
int put_filter_list(BerElement* ber, char* str) {
    while (*str != '\0') {
        while (*str != '\0' && isspace(static_cast<unsigned char>(*str))) ++str;
        if (*str == '\0') break;
        char* close = find_right_paren(str + 1);
        if (close == nullptr) return -1;
        char* next = close + 1;
        char save = *next;
        *next = '\0';
        int rc = put_filter(ber, str);
        *next = save;
        if (rc == -1) return -1;
        str = next;
    }
    return 0;
}

// str points at the operator of "(&...)": returns the position after its ")", or null.
char* put_complex_filter(BerElement* ber, char* str, ber_tag_t tag) {
    if (ber_printf(ber, "t{", tag) == -1) return nullptr;
    ++str;
    char* close = find_right_paren(str);
    if (close == nullptr) return nullptr;
    *close = '\0';
    int rc = put_filter_list(ber, str);
    *close = ')';
    if (rc == -1 || ber_printf(ber, "}") == -1) return nullptr;
    return close + 1;
}

int put_filter(BerElement* ber, char* str) {
    while (*str != '\0') {
        switch (*str) {
            case ' ':
                ++str;
                break;
            case '(': {
                ++str;
                ber_tag_t tag = *str == '&'   ? kFilterAnd
                                : *str == '|' ? kFilterOr
                                : *str == '!' ? kFilterNot
                                              : ber_tag_t{0};
                if (tag != 0) {
                    if ((str = put_complex_filter(ber, str, tag)) == nullptr) return -1;
                    break;
                }
                char* close = find_right_paren(str);
                if (close == nullptr) return -1;
                *close = '\0';
                int rc = put_simple_filter(ber, str);
                *close = ')';
                if (rc == -1) return -1;
                str = close + 1;
                break;
            }
            case ')':
                // Nothing at this level is open: a stray parenthesis.
                return -1;
            default:
                // A bare item: the rest of the text.
                if (put_simple_filter(ber, str) == -1) return -1;
                str += strlen(str);
                break;
        }
    }
    return 0;
}

}  // namespace

int vqldapi_put_filter(BerElement* ber, const char* filter) {
    char* copy = vqldapi_strdup(filter);
    if (copy == nullptr) return LDAP_NO_MEMORY;
    int rc = put_filter(ber, copy);
    ldap_memfree(copy);
    return rc == -1 ? LDAP_FILTER_ERROR : LDAP_SUCCESS;
}
