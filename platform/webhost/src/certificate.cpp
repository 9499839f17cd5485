// X.509 certificates of TLS peers: a session's certificate object, the DER the handshake verified
// (or that GnuTLS decodes from PEM, for the test seam), its base64 form and the ldapu_* readers of
// its names.
#include "certificate.h"

#include <gnutls/x509.h>
#include <strings.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "certificate_name.h"
#include "vqapi.h"

// Its DER, which every reader walks.
struct VqCertificate {
    std::vector<unsigned char> der;
};

namespace vqhost {

namespace {

// The DER of a PEM certificate, checked by GnuTLS.
std::shared_ptr<VqCertificate> fromPem(const unsigned char* data, size_t size) {
    gnutls_x509_crt_t crt = nullptr;
    if (gnutls_x509_crt_init(&crt) != GNUTLS_E_SUCCESS) return nullptr;
    gnutls_datum_t datum = {const_cast<unsigned char*>(data), unsigned(size)};
    gnutls_datum_t der = {nullptr, 0};
    std::shared_ptr<VqCertificate> cert;
    if (gnutls_x509_crt_import(crt, &datum, GNUTLS_X509_FMT_PEM) == GNUTLS_E_SUCCESS &&
        gnutls_x509_crt_export2(crt, GNUTLS_X509_FMT_DER, &der) == GNUTLS_E_SUCCESS) {
        cert = std::make_shared<VqCertificate>();
        cert->der.assign(der.data, der.data + der.size);
        gnutls_free(der.data);
    }
    gnutls_x509_crt_deinit(crt);
    return cert;
}

}  // namespace

std::shared_ptr<VqCertificate> certificateFromDer(const unsigned char* der, size_t size) {
    if (der == nullptr || size == 0) return nullptr;
    // The handshake has decoded and verified these bytes; decoding them once more would cost
    // more than all the reading of its names.
    auto cert = std::make_shared<VqCertificate>();
    cert->der.assign(der, der + size);
    return cert;
}

std::shared_ptr<VqCertificate> certificateFromPem(const std::string& pem) {
    if (pem.empty()) return nullptr;
    return fromPem(reinterpret_cast<const unsigned char*>(pem.data()), pem.size());
}

std::string certificateBase64(const VqCertificate* cert) {
    if (cert == nullptr) return "";
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::vector<unsigned char>& der = cert->der;
    std::string out;
    out.reserve((der.size() + 2) / 3 * 4);
    for (size_t i = 0; i < der.size(); i += 3) {
        const size_t left = der.size() - i;
        uint32_t group = uint32_t(der[i]) << 16;
        if (left > 1) group |= uint32_t(der[i + 1]) << 8;
        if (left > 2) group |= der[i + 2];
        out += kDigits[(group >> 18) & 0x3F];
        out += kDigits[(group >> 12) & 0x3F];
        out += left > 1 ? kDigits[(group >> 6) & 0x3F] : '=';
        out += left > 2 ? kDigits[group & 0x3F] : '=';
    }
    return out;
}

}  // namespace vqhost

namespace {

// Where the subject's (which 0) or the issuer's (which 1) name lies in the certificate's DER.
bool rawName(void* cert, int which, const unsigned char*& name, size_t& size) {
    const auto* c = static_cast<const VqCertificate*>(cert);
    if (c == nullptr || (which != 0 && which != 1)) return false;
    return vqhost::certificateName(c->der.data(), c->der.size(), which, name, size);
}

int dnOf(void* cert, char** dn, int which) {
    if (dn == nullptr) return LDAPU_FAILED;
    *dn = nullptr;
    const unsigned char* name = nullptr;
    size_t size = 0;
    std::string text;
    if (!rawName(cert, which, name, size) || !vqhost::nameText(name, size, text))
        return LDAPU_FAILED;
    *dn = INTsystem_strdup(text.c_str());
    return *dn != nullptr ? LDAPU_SUCCESS : LDAPU_FAILED;
}

// The type's short name in a name's text for the attributes a caller may ask for; null for
// others.
const char* typeNamed(const char* attr) {
    static const struct {
        const char* asked;
        const char* type;
    } kNames[] = {
        {"CN", "CN"}, {"OU", "OU"},          {"O", "O"},     {"C", "C"}, {"L", "L"},
        {"ST", "ST"}, {"E", "emailAddress"}, {"UID", "UID"},
    };
    for (const auto& n : kNames)
        if (strcasecmp(attr, n.asked) == 0) return n.type;
    return nullptr;
}

}  // namespace

extern "C" int ldapu_get_cert_subject_dn(void* cert, char** dn) {
    return dnOf(cert, dn, 0);
}

extern "C" int ldapu_get_cert_issuer_dn(void* cert, char** dn) {
    return dnOf(cert, dn, 1);
}

extern "C" int ldapu_get_cert_ava_val(void* cert, int which, const char* attr, char*** values) {
    if (values == nullptr) return LDAPU_FAILED;
    *values = nullptr;
    const char* type = attr != nullptr ? typeNamed(attr) : nullptr;
    const unsigned char* name = nullptr;
    size_t size = 0;
    if (type == nullptr || !rawName(cert, which, name, size)) return LDAPU_FAILED;
    std::vector<std::string> found;
    const bool walked = vqhost::walkName(name, size, [&](const vqhost::NameAttribute& a) {
        const char* named = vqhost::attributeTypeName(a);
        if (named != nullptr && std::strcmp(named, type) == 0)
            found.push_back(vqhost::attributeText(a));
    });
    if (!walked || found.empty()) return LDAPU_FAILED;
    char** array = static_cast<char**>(INTsystem_calloc((found.size() + 1) * sizeof(char*)));
    if (array == nullptr) return LDAPU_FAILED;
    for (size_t i = 0; i < found.size(); ++i) {
        array[i] = INTsystem_strdup(found[i].c_str());
        if (array[i] == nullptr) {
            ldapu_free_cert_ava_val(array);
            return LDAPU_FAILED;
        }
    }
    *values = array;
    return LDAPU_SUCCESS;
}

extern "C" void ldapu_free_cert_ava_val(char** values) {
    if (values == nullptr) return;
    for (char** v = values; *v != nullptr; ++v) INTsystem_free(*v);
    INTsystem_free(values);
}
