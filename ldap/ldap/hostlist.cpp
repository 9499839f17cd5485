// The host-list walk: "a b:1000 [::1]:636" gives each host with its port in turn; an empty
// list is the local host.
#include <stdlib.h>
#include <string.h>

#include "ldap_int.h"

namespace {

// The port text must be a decimal number that fits a port; anything else gives -1, which
// makes that one host fail to connect.
int vqldapi_parse_port(const char* text, int defport) {
    // Null means the entry had no port part, so the default applies; an empty text means a colon
    // with nothing after it. With default 389, "a" gives 389 and "a:" gives -1.
    if (text == nullptr) return defport;
    if (*text == '\0') return -1;
    long value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return -1;
        value = value * 10 + (*p - '0');
        // Testing after each digit keeps the value from overflowing, however long the text is.
        if (value > 65535) return -1;
    }
    return static_cast<int>(value);
}

}  // namespace

extern "C" int ldap_x_hostlist_first(const char* hostlist, int defport, char** hostp, int* portp,
                                     struct ldap_x_hostlist_status** statusp) {
    if (hostp == nullptr || portp == nullptr || statusp == nullptr) return LDAP_PARAM_ERROR;
    *statusp = nullptr;
    // No status is made for an empty list, so a following ldap_x_hostlist_next sees null and
    // reports the end.
    if (hostlist == nullptr || *hostlist == '\0') {
        *hostp = vqldapi_strdup("127.0.0.1");
        if (*hostp == nullptr) return LDAP_NO_MEMORY;
        *portp = defport;
        return LDAP_SUCCESS;
    }
    auto* st =
        static_cast<ldap_x_hostlist_status*>(ldap_x_calloc(1, sizeof(ldap_x_hostlist_status)));
    if (st == nullptr) return LDAP_NO_MEMORY;
    // The walk keeps its own copy, and lhs_nexthost points into it, so the caller's string may go
    // away.
    if ((st->lhs_hostlist = vqldapi_strdup(hostlist)) == nullptr) {
        ldap_x_free(st);
        return LDAP_NO_MEMORY;
    }
    st->lhs_nexthost = st->lhs_hostlist;
    st->lhs_defport = defport;
    *statusp = st;
    return ldap_x_hostlist_next(hostp, portp, st);
}

// The end of the list is LDAP_SUCCESS with a null host, so callers must test the host as well as
// the result. The host returned belongs to the caller.
extern "C" int ldap_x_hostlist_next(char** hostp, int* portp,
                                    struct ldap_x_hostlist_status* status) {
    if (hostp == nullptr || portp == nullptr) return LDAP_PARAM_ERROR;
    *hostp = nullptr;
    *portp = -1;
    if (status == nullptr || status->lhs_nexthost == nullptr) return LDAP_SUCCESS;

    char* entry = status->lhs_nexthost;
    while (*entry == ' ') ++entry;  // an empty entry (two blanks in a row) is skipped
    if (*entry == '\0') {
        status->lhs_nexthost = nullptr;
        return LDAP_SUCCESS;
    }
    size_t len = strcspn(entry, " ");
    // For "a b:1000" the length is 1 and the next call starts at "b:1000"; the last entry leaves
    // null.
    status->lhs_nexthost = entry[len] == '\0' ? nullptr : entry + len + 1;

    auto* copy = static_cast<char*>(ldap_x_malloc(len + 1));
    if (copy == nullptr) return LDAP_NO_MEMORY;
    memcpy(copy, entry, len);
    copy[len] = '\0';

    char* host = copy;
    char* port = nullptr;
    // Brackets keep the colons of an IPv6 address apart from the port: "[::1]:636" gives "::1" and
    // "636". Without brackets the first colon starts the port.
    if (*copy == '[') {
        ++host;
        char* close = strchr(host, ']');
        if (close != nullptr) {
            *close = '\0';
            if (close[1] == ':') port = close + 2;
        }
    } else if ((port = strchr(copy, ':')) != nullptr) {
        *port++ = '\0';
    }
    *portp = vqldapi_parse_port(port, status->lhs_defport);
    // The text slides down over the bracket so that the pointer handed out is the start of the
    // allocation and can be freed. The ranges overlap, hence memmove.
    if (host != copy) memmove(copy, host, strlen(host) + 1);
    *hostp = copy;
    return LDAP_SUCCESS;
}

extern "C" void ldap_x_hostlist_statusfree(struct ldap_x_hostlist_status* status) {
    if (status == nullptr) return;
    ldap_memfree(status->lhs_hostlist);
    ldap_x_free(status);
}
