// LDAP URLs: recognising them, parsing 'ldap://host:port/dn?attributes?scope?filter?extensions'
// (and "ldaps://") into one record whose texts point into a private copy, and searching straight
// from a URL.
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "ldap_int.h"

namespace {

// Turns URL text into an LDAPURLDesc by cutting one private copy apart in place. vqldapi_url_parse
// strips the prefix, copies the rest, splits it at the first slash and gives the halves to
// vqldapi_parse_host and vqldapi_parse_fields; ldap_url_parse then fills in defaults. The main
// delimiters are cut before the pieces are unescaped, so an escaped '?' or '/' stays data. The
// record is released with ldap_free_urldesc, and the texts cut from the copy go with it.
// ldap_url_search encodes a search from the record and sends it to the host named, or to the
// handle's default.
const char kDefaultFilter[] = "(objectclass=*)";

// Skips "<", "URL:" and the scheme; false when the text is not an LDAP URL.
bool skip_url_prefix(const char** urlp, bool* enclosed, bool* secure) {
    const char* p = *urlp;
    if (p == nullptr) return false;
    *enclosed = *p == '<';
    if (*enclosed) ++p;
    if (strlen(p) >= 4 && strncasecmp(p, "URL:", 4) == 0) p += 4;
    if (strlen(p) >= 7 && strncasecmp(p, "ldap://", 7) == 0) {
        *secure = false;
        *urlp = p + 7;
        return true;
    }
    if (strlen(p) >= 8 && strncasecmp(p, "ldaps://", 8) == 0) {
        *secure = true;
        *urlp = p + 8;
        return true;
    }
    return false;
}

int hexdigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // 'f' is 102, so it gives 102 - 87 = 15.
    return c - 87;  // "a"-"f"; anything else is taken as it comes
}

// Cuts s at its first c: the text after it, or null.
char* vqldapi_cut_at(char* s, char c) {
    // Null in gives null out, so cuts can be chained even when later fields are absent.
    char* p = s != nullptr ? strchr(s, c) : nullptr;
    if (p != nullptr) *p++ = '\0';
    return p;
}

// Returns 0 or an LDAP_URL code. On failure the record keeps what was set so far, and the caller
// frees it.
int vqldapi_parse_fields(LDAPURLDesc* lud, char* dn) {
    lud->lud_dn = dn;
    // Each cut works on what the one before left over: "o=x?cn?sub" gives dn "o=x", attrs "cn",
    // scope "sub", and null for the filter and extensions.
    char* attrs = vqldapi_cut_at(dn, '?');
    char* scope = vqldapi_cut_at(attrs, '?');
    char* filter = vqldapi_cut_at(scope, '?');
    char* exts = vqldapi_cut_at(filter, '?');
    // An absent or empty scope leaves the -1 that vqldapi_url_parse stored.
    if (scope != nullptr && *scope != '\0') {
        if (strcasecmp(scope, "base") == 0) {
            lud->lud_scope = LDAP_SCOPE_BASE;
        } else if (strcasecmp(scope, "one") == 0) {
            lud->lud_scope = LDAP_SCOPE_ONELEVEL;
        } else if (strcasecmp(scope, "sub") == 0) {
            lud->lud_scope = LDAP_SCOPE_SUBTREE;
        } else {
            return LDAP_URL_ERR_BADSCOPE;
        }
    }
    if (filter != nullptr && *filter != '\0') {
        vqldapi_hex_unescape(filter);
        // Unescaping can empty the text, as it does for a lone "%"; the filter then counts as not
        // given.
        if (*filter != '\0') lud->lud_filter = filter;
    }
    // No extension is known, so a critical one cannot be honoured.
    for (char* e = exts; e != nullptr && *e != '\0'; e = vqldapi_cut_at(e, ',')) {
        if (*e == '!') return LDAP_URL_UNRECOGNIZED_CRITICAL_EXTENSION;
    }
    vqldapi_hex_unescape(dn);
    if (attrs != nullptr && *attrs != '\0') {
        vqldapi_hex_unescape(attrs);
        // The count follows the unescaping because a "%2C" has by then become a comma that
        // separates names. "cn,mail" holds one comma, so n is 2 and three slots are allocated, the
        // zeroed last one ending the array.
        size_t n = 1;
        for (const char* p = attrs; *p != '\0'; ++p) n += *p == ',';
        lud->lud_attrs = static_cast<char**>(ldap_x_calloc(n + 1, sizeof(char*)));
        if (lud->lud_attrs == nullptr) return LDAP_URL_ERR_MEM;
        size_t i = 0;
        for (char* a = attrs; a != nullptr;) {
            // The cut ends the current name in place, so the stored pointers lead into lud_string
            // and are not allocations of their own.
            char* next = vqldapi_cut_at(a, ',');
            vqldapi_hex_unescape(a);
            lud->lud_attrs[i++] = a;
            a = next;
        }
    }
    return 0;
}

void vqldapi_parse_host(LDAPURLDesc* lud, char* host) {
    // lud_host stays null here, which ldap_url_search takes as a request for the default host.
    if (*host == '\0') return;
    vqldapi_hex_unescape(host);
    // The host text may list several hosts separated by spaces, and only the last one's port is
    // split off: "a:1 b:2" becomes host "a:1 b" with port 2.
    char* last = strrchr(host, ' ');
    last = last != nullptr ? last + 1 : host;
    char* from = last;
    // Colons inside a bracketed address do not start a port, so the search begins at the closing
    // bracket: "[::1]:390" gives host "[::1]" and port 390.
    if (*last == '[') {
        char* close = strchr(last, ']');
        if (close != nullptr) from = close;
    }
    char* colon = strchr(from, ':');
    if (colon != nullptr) {
        *colon = '\0';
        lud->lud_port = atoi(colon + 1);
    }
    // For ":390" the cut leaves an empty host: the port is kept and lud_host stays null.
    if (*host != '\0') lud->lud_host = host;
}

}  // namespace

// Decodes in place. Three characters shrink to one, so the write position never overtakes the read
// position.
void vqldapi_hex_unescape(char* s) {
    char* r = s;
    for (char* p = s; *p != '\0'; ++p) {
        if (*p != '%') {
            *r++ = *p;
            continue;
        }
        // An escape that is cut short ends the text there: "ab%4" becomes "ab".
        if (p[1] == '\0' || p[2] == '\0') break;
        // In unsigned arithmetic: a character that is no hex digit gives a negative "digit",
        // and the byte is what the sum leaves modulo 256.
        *r++ = static_cast<char>((static_cast<unsigned>(hexdigit(p[1])) << 4) +
                                 static_cast<unsigned>(hexdigit(p[2])));
        // Together with the loop's own step this passes the percent sign and both digits.
        p += 2;
    }
    *r = '\0';
}

// With dn_required zero, a URL with no slash after the host is accepted and lud_dn stays null.
// Past the argument check, *ludpp is null on every failure.
int vqldapi_url_parse(const char* url, LDAPURLDesc** ludpp, int dn_required) {
    if (url == nullptr || ludpp == nullptr) return LDAP_URL_ERR_PARAM;
    *ludpp = nullptr;
    bool enclosed = false;
    bool secure = false;
    if (!skip_url_prefix(&url, &enclosed, &secure)) return LDAP_URL_ERR_NOTLDAP;
    auto* lud = static_cast<LDAPURLDesc*>(ldap_x_calloc(1, sizeof(LDAPURLDesc)));
    if (lud == nullptr) return LDAP_URL_ERR_MEM;
    if (secure) lud->lud_options |= LDAP_URL_OPT_SECURE;
    // url has already been moved past the prefix, so the copy starts at the host.
    if ((lud->lud_string = vqldapi_strdup(url)) == nullptr) {
        ldap_free_urldesc(lud);
        return LDAP_URL_ERR_MEM;
    }
    size_t len = strlen(lud->lud_string);
    // A '>' is dropped only if the text also began with '<'; otherwise it is kept as data.
    if (enclosed && len > 0 && lud->lud_string[len - 1] == '>') lud->lud_string[len - 1] = '\0';
    // -1 marks a scope that was not given; LDAP_SCOPE_BASE is 0, so a zeroed field could not tell
    // the two apart.
    lud->lud_scope = -1;
    char* dn = vqldapi_cut_at(lud->lud_string, '/');
    if (dn == nullptr && dn_required) {
        ldap_free_urldesc(lud);
        return LDAP_URL_ERR_NODN;
    }
    vqldapi_parse_host(lud, lud->lud_string);
    if (dn != nullptr) {
        int rc = vqldapi_parse_fields(lud, dn);
        if (rc != 0) {
            ldap_free_urldesc(lud);
            return rc;
        }
    }
    *ludpp = lud;
    return 0;
}

extern "C" {

int ldap_is_ldap_url(const char* url) {
    bool enclosed = false;
    bool secure = false;
    return skip_url_prefix(&url, &enclosed, &secure) ? 1 : 0;
}

int ldap_url_parse(const char* url, LDAPURLDesc** ludpp) {
    int rc = vqldapi_url_parse(url, ludpp, 1);
    // An unsupported critical extension is reported to users of this call as a plain parameter
    // error.
    if (rc == LDAP_URL_UNRECOGNIZED_CRITICAL_EXTENSION) return LDAP_URL_ERR_PARAM;
    if (rc != 0) return rc;
    LDAPURLDesc* lud = *ludpp;
    if (lud->lud_scope == -1) lud->lud_scope = LDAP_SCOPE_BASE;
    // This may point at static text because ldap_free_urldesc does not free lud_filter.
    if (lud->lud_filter == nullptr) lud->lud_filter = const_cast<char*>(kDefaultFilter);
    if (lud->lud_dn != nullptr && *lud->lud_dn == '\0') lud->lud_dn = nullptr;
    return 0;
}

void ldap_free_urldesc(LDAPURLDesc* ludp) {
    if (ludp == nullptr) return;
    ldap_memfree(ludp->lud_string);
    // Frees the pointer array alone, since the names lie inside lud_string.
    ldap_x_free(ludp->lud_attrs);
    ldap_x_free(ludp);
}

int ldap_url_search(LDAP* ld, const char* url, int attrsonly) {
    if (ld == nullptr) return -1;
    LDAPURLDesc* lud = nullptr;
    if (ldap_url_parse(url, &lud) != 0) {
        vqldapi_set_error(ld, LDAP_PARAM_ERROR, nullptr, nullptr);
        return -1;
    }
    int msgid = vqldapi_next_msgid(ld);
    BerElement* ber = nullptr;
    if (vqldapi_build_search_req(ld, lud->lud_dn, lud->lud_scope, lud->lud_filter, lud->lud_attrs,
                                 attrsonly, nullptr, nullptr, -1, -1, msgid,
                                 &ber) != LDAP_SUCCESS) {
        ldap_free_urldesc(lud);
        return -1;
    }
    const bool secure = (lud->lud_options & LDAP_URL_OPT_SECURE) != 0;
    auto* srv = static_cast<LDAPServer*>(ldap_x_calloc(1, sizeof(LDAPServer)));
    bool copied = srv != nullptr;
    if (copied && lud->lud_host != nullptr) {
        // Copied because srv is passed on to the send while the record is freed first.
        copied = (srv->lsrv_host = vqldapi_strdup(lud->lud_host)) != nullptr;
    } else if (copied) {
        copied = vqldapi_default_host(ld, &srv->lsrv_host);
    }
    if (!copied) {
        ldap_x_free(srv);
        ber_free(ber, 1);
        ldap_free_urldesc(lud);
        vqldapi_set_error(ld, LDAP_NO_MEMORY, nullptr, nullptr);
        return -1;
    }
    // An explicit port wins. 0 means that none was given, and the scheme decides: 636 for ldaps,
    // 389 for ldap.
    srv->lsrv_port = lud->lud_port != 0 ? lud->lud_port : secure ? LDAPS_PORT : LDAP_PORT;
    if (secure) srv->lsrv_options |= LDAP_SRV_OPT_SECURE;
    // The search is already encoded in ber and the host copied, so nothing below needs the record.
    ldap_free_urldesc(lud);
    return vqldapi_send_server_request(ld, ber, msgid, nullptr, srv, nullptr, nullptr, VQLDAP_BIND);
}

int ldap_url_search_st(LDAP* ld, const char* url, int attrsonly, struct timeval* timeout,
                       LDAPMessage** res) {
    if (ld == nullptr) return LDAP_PARAM_ERROR;
    // A timeout of zero is refused before anything is sent, rather than treated as a poll.
    if (timeout != nullptr && timeout->tv_sec == 0 && timeout->tv_usec == 0) {
        if (res != nullptr) *res = nullptr;
        vqldapi_set_error(ld, LDAP_PARAM_ERROR, nullptr, nullptr);
        return LDAP_PARAM_ERROR;
    }
    int msgid = ldap_url_search(ld, url, attrsonly);
    if (msgid == -1) return ldap_get_lderrno(ld, nullptr, nullptr);
    if (ldap_result(ld, msgid, 1, timeout, res) == -1)
        return ldap_get_lderrno(ld, nullptr, nullptr);
    // ldap_result did not report -1, so the timeout is recognised by the code on the handle.
    if (ldap_get_lderrno(ld, nullptr, nullptr) == LDAP_TIMEOUT) {
        ldap_abandon(ld, msgid);
        // Set again after the abandon, so that the handle agrees with the returned code whatever
        // the abandon left there.
        vqldapi_set_error(ld, LDAP_TIMEOUT, nullptr, nullptr);
        return LDAP_TIMEOUT;
    }
    // The 0 leaves *res alive; the caller owns it and has to free it, whatever code is returned.
    return ldap_result2error(ld, *res, 0);
}

int ldap_url_search_s(LDAP* ld, const char* url, int attrsonly, LDAPMessage** res) {
    return ldap_url_search_st(ld, url, attrsonly, nullptr, res);
}

}  // extern "C"
