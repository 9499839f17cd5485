// The servlet session's CGI variables: each variable's name mapped to the request fact, header or
// client certificate name that gives its value.
#include <cstdio>
#include <cstring>
#include <string>

#include "vq_servlet_session_blocks.h"
#include "vq_servlet_session_impl.h"

using servletplugin::findValue;

namespace {

// Answers a CGI variable through one chain of name comparisons that ends in null for an unknown
// name. Values come from the parameter blocks, the session's other getters, the server's settings
// or the client certificate. Text that sits in a local buffer or has to be freed here is first
// copied into the session's pool, so the caller has nothing to release.
const char* const kCertAttributes[] = {"CN", "OU", "O", "C", "L", "ST", "E", "UID"};

}  // namespace

// The caller passes 0 as which for the subject and 1 for the issuer, with rest as the part of the
// variable name after the prefix. Without a client certificate the answer is null.
const char* VqServletSessionImpl::certificateName(int which, const char* rest) {
    if (sn_->clientCert == nullptr) return nullptr;
    for (const char* attribute : kCertAttributes) {
        // The match is exact and case-sensitive, so a name outside the table never reaches the
        // certificate lookup.
        if (std::strcmp(rest, attribute) != 0) continue;
        char** values = nullptr;
        if (ldapu_get_cert_ava_val(sn_->clientCert, which, attribute, &values) != LDAPU_SUCCESS ||
            values == nullptr)
            return nullptr;
        // Only the first value is used when an attribute occurs more than once, and it is copied
        // before the array holding it is freed.
        const char* copy = values[0] != nullptr ? copyToPool(values[0], "getCgiVariable") : nullptr;
        ldapu_free_cert_ava_val(values);
        return copy;
    }
    return nullptr;
}

const char* VqServletSessionImpl::getCgiVariable(const char* name) {
    if (name == nullptr) return nullptr;
    INTprepare_vqapi_thread();
    const std::string n = name;
    if (n == "AUTH_TYPE") return getAuthType();
    if (n == "ACCEPT_LANGUAGE") return findValue("accept-language", origHeaders());
    if (n == "CLIENT_CERT") return findValue("auth-cert", rq_->vars);
    if (n == "CONTENT_TYPE") return findValue("content-type", origHeaders());
    if (n == "CONTENT_LENGTH") return findValue("content-length", origHeaders());
    // The full names must be tested before the prefixes below: otherwise "DN" would be looked up
    // as an attribute, is not in the table, and would give null.
    if (n == "CLIENT_CERT_SUBJECT_DN" || n == "CLIENT_CERT_ISSUER_DN") {
        if (sn_->clientCert == nullptr) return nullptr;
        char* dn = nullptr;
        const int rc = n == "CLIENT_CERT_SUBJECT_DN"
                           ? ldapu_get_cert_subject_dn(sn_->clientCert, &dn)
                           : ldapu_get_cert_issuer_dn(sn_->clientCert, &dn);
        const char* copy = rc == LDAPU_SUCCESS ? copyToPool(dn, "getCgiVariable") : nullptr;
        // The name is released whether or not the lookup succeeded, and only after the copy is
        // made.
        if (dn != nullptr) INTsystem_free(dn);
        return copy;
    }
    // The prefix is 20 characters long, so "CLIENT_CERT_SUBJECT_OU" passes on "OU"; the issuer's
    // prefix is one shorter.
    if (n.compare(0, 20, "CLIENT_CERT_SUBJECT_") == 0) return certificateName(0, name + 20);
    if (n.compare(0, 19, "CLIENT_CERT_ISSUER_") == 0) return certificateName(1, name + 19);
    if (n == "GATEWAY_INTERFACE") return "CGI/1.1";
    // The client's resolved name is preferred, and the request's host header is used only when
    // there is none.
    if (n == "HOST") {
        const char* dns = INTsession_dns(sn_);
        return dns != nullptr ? copyToPool(dns, "getCgiVariable")
                              : findValue("host", origHeaders());
    }
    if (n == "HTTPS_KEYSIZE") return findValue("keysize", sn_->client);
    if (n == "HTTPS_SECRETKEYSIZE") return findValue("secret-keysize", sn_->client);
    if (n == "HTTPS") return INTconf_security_active() ? "ON" : "OFF";
    // The rest of the name is turned into a stored header name: "HTTP_ACCEPT_ENCODING" becomes
    // "accept_encoding" and then "accept-encoding".
    if (n.compare(0, 5, "HTTP_") == 0) {
        char header[kNameRoom];
        cvt2lower(name + 5, header, kNameRoom);
        for (char* p = header; *p != '\0'; ++p)
            if (*p == '_') *p = '-';
        return findValue(header, rq_->headers);
    }
    if (n == "PATH_TRANSLATED") return getPathTranslated();
    if (n == "QUERY" || n == "QUERY_STRING") return getQueryString();
    if (n == "REMOTE_HOST") return getRemoteHost();
    if (n == "REMOTE_USER") return getRemoteUser();
    if (n == "REMOTE_ADDR") return getRemoteAddr();
    if (n == "REQUEST_METHOD" || n == "METHOD") return getMethodName();
    if (n == "SERVER_PROTOCOL") return getProtocol();
    if (n == "SCRIPT_NAME") return findValue("script-name", rq_->vars);
    if (n == "SERVER_PORT") {
        // Sixteen bytes hold any 32-bit int with its sign and ending zero. The array is gone on
        // return, hence the pool copy.
        char port[16];
        std::snprintf(port, sizeof port, "%d", sn_->localPort);
        return copyToPool(port, "getCgiVariable");
    }
    if (n == "SERVER_URL") {
        char* url = INThttp_uri2url_dynamic("", "", sn_, rq_);
        const char* copy = copyToPool(url, "getCgiVariable");
        INTsystem_free(url);
        return copy;
    }
    if (n == "SERVER_SOFTWARE") return INTconf_server_version();
    if (n == "URI") return getRequestURI();
    if (n == "USER_AGENT") return findValue("user-agent", origHeaders());
    return nullptr;
}
