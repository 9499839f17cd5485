// X.509 certificates of TLS peers, through GnuTLS: a session's certificate object, made from the
// DER the handshake gave or from PEM (the test seam), and the ldapu_* readers of its names.
#include "certificate.h"

#include <gnutls/x509.h>
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "vqapi.h"

struct VqCertificate {
    gnutls_x509_crt_t crt = nullptr;
    ~VqCertificate() {
        if (crt != nullptr) gnutls_x509_crt_deinit(crt);
    }
};

namespace vqhost {

namespace {

std::shared_ptr<VqCertificate> import(const unsigned char* data, size_t size,
                                      gnutls_x509_crt_fmt_t format) {
    auto cert = std::make_shared<VqCertificate>();
    if (gnutls_x509_crt_init(&cert->crt) != GNUTLS_E_SUCCESS) {
        cert->crt = nullptr;
        return nullptr;
    }
    gnutls_datum_t datum = {const_cast<unsigned char*>(data), unsigned(size)};
    if (gnutls_x509_crt_import(cert->crt, &datum, format) != GNUTLS_E_SUCCESS) return nullptr;
    return cert;
}

}  // namespace

std::shared_ptr<VqCertificate> certificateFromDer(const unsigned char* der, size_t size) {
    return der == nullptr || size == 0 ? nullptr : import(der, size, GNUTLS_X509_FMT_DER);
}

std::shared_ptr<VqCertificate> certificateFromPem(const std::string& pem) {
    if (pem.empty()) return nullptr;
    return import(reinterpret_cast<const unsigned char*>(pem.data()), pem.size(),
                  GNUTLS_X509_FMT_PEM);
}

}  // namespace vqhost

namespace {

// An attribute value as GnuTLS gives it, escaped as in a name's text ("\," or "\2C"): the value
// itself, which is what a reader of one attribute expects.
std::string unescaped(const std::string& text) {
    auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
        } else if (i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[++i];
        }
    }
    return out;
}

// GnuTLS names the e-mail attribute "EMAIL"; the usual name, as other tools print it, is
// "emailAddress". Attribute types start the text and follow each unescaped ',' or '+'.
std::string withEmailAddress(const std::string& dn) {
    std::string out;
    bool typeStart = true;
    for (size_t i = 0; i < dn.size(); ++i) {
        if (typeStart && dn.compare(i, 6, "EMAIL=") == 0) {
            out += "emailAddress=";
            i += 5;
            typeStart = false;
            continue;
        }
        typeStart = false;
        if (dn[i] == '\\' && i + 1 < dn.size()) {
            out += dn[i];
            out += dn[++i];
            continue;
        }
        out += dn[i];
        typeStart = dn[i] == ',' || dn[i] == '+';
    }
    return out;
}

int dnOf(void* cert, char** dn, bool issuer) {
    if (dn == nullptr) return LDAPU_FAILED;
    *dn = nullptr;
    auto* c = static_cast<VqCertificate*>(cert);
    if (c == nullptr || c->crt == nullptr) return LDAPU_FAILED;
    gnutls_datum_t text = {nullptr, 0};
    int r = issuer ? gnutls_x509_crt_get_issuer_dn3(c->crt, &text, 0)
                   : gnutls_x509_crt_get_dn3(c->crt, &text, 0);
    if (r != GNUTLS_E_SUCCESS) return LDAPU_FAILED;
    const std::string named =
        withEmailAddress(std::string(reinterpret_cast<const char*>(text.data), text.size));
    gnutls_free(text.data);
    *dn = INTsystem_strdup(named.c_str());
    return *dn != nullptr ? LDAPU_SUCCESS : LDAPU_FAILED;
}

const char* oidOf(const char* attr) {
    static const struct {
        const char* name;
        const char* oid;
    } kNames[] = {
        {"CN", GNUTLS_OID_X520_COMMON_NAME},
        {"OU", GNUTLS_OID_X520_ORGANIZATIONAL_UNIT_NAME},
        {"O", GNUTLS_OID_X520_ORGANIZATION_NAME},
        {"C", GNUTLS_OID_X520_COUNTRY_NAME},
        {"L", GNUTLS_OID_X520_LOCALITY_NAME},
        {"ST", GNUTLS_OID_X520_STATE_OR_PROVINCE_NAME},
        {"E", GNUTLS_OID_PKCS9_EMAIL},
        {"UID", GNUTLS_OID_LDAP_UID},
    };
    for (const auto& n : kNames)
        if (strcasecmp(attr, n.name) == 0) return n.oid;
    return nullptr;
}

}  // namespace

extern "C" int ldapu_get_cert_subject_dn(void* cert, char** dn) {
    return dnOf(cert, dn, false);
}

extern "C" int ldapu_get_cert_issuer_dn(void* cert, char** dn) {
    return dnOf(cert, dn, true);
}

extern "C" int ldapu_get_cert_ava_val(void* cert, int which, const char* attr, char*** values) {
    if (values == nullptr) return LDAPU_FAILED;
    *values = nullptr;
    auto* c = static_cast<VqCertificate*>(cert);
    const char* oid = attr != nullptr ? oidOf(attr) : nullptr;
    if (c == nullptr || c->crt == nullptr || oid == nullptr || (which != 0 && which != 1))
        return LDAPU_FAILED;
    std::vector<std::string> found;
    for (unsigned index = 0;; ++index) {
        size_t size = 0;
        auto get = [&](void* buffer) {
            return which == 0
                       ? gnutls_x509_crt_get_dn_by_oid(c->crt, oid, index, 0, buffer, &size)
                       : gnutls_x509_crt_get_issuer_dn_by_oid(c->crt, oid, index, 0, buffer, &size);
        };
        if (get(nullptr) != GNUTLS_E_SHORT_MEMORY_BUFFER) break;
        std::string value(size, '\0');
        if (get(&value[0]) != GNUTLS_E_SUCCESS) break;
        value.resize(std::strlen(value.c_str()));
        found.push_back(unescaped(value));
    }
    if (found.empty()) return LDAPU_FAILED;
    char** array = static_cast<char**>(INTsystem_calloc((found.size() + 1) * sizeof(char*)));
    if (array == nullptr) return LDAPU_FAILED;
    for (size_t i = 0; i < found.size(); ++i) array[i] = INTsystem_strdup(found[i].c_str());
    *values = array;
    return LDAPU_SUCCESS;
}

extern "C" void ldapu_free_cert_ava_val(char** values) {
    if (values == nullptr) return;
    for (char** v = values; *v != nullptr; ++v) INTsystem_free(*v);
    INTsystem_free(values);
}
