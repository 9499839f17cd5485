// The server's certificate objects behind a session's clientCert.
#ifndef VQHOST_CERTIFICATE_H
#define VQHOST_CERTIFICATE_H

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct VqCertificate;

namespace vqhost {

// The certificate of DER a handshake has verified; null for no bytes.
std::shared_ptr<VqCertificate> certificateFromDer(const unsigned char* der, size_t size);
// Null when the text holds no certificate.
std::shared_ptr<VqCertificate> certificateFromPem(const std::string& pem);
// The certificate's DER in base64, one line without breaks; "" for none.
std::string certificateBase64(const VqCertificate* cert);

// The peer certificate a connection checked last and what came of it (null: not handed on), so
// that its later requests need not verify the same bytes again.
struct CheckedPeer {
    std::vector<unsigned char> der;
    std::shared_ptr<VqCertificate> certificate;

    bool holds(const unsigned char* bytes, size_t size) const {
        return size == der.size() && std::equal(der.begin(), der.end(), bytes);
    }
};

}  // namespace vqhost

#endif
