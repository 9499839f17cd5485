// The server's certificate objects behind a session's clientCert.
#ifndef VQHOST_CERTIFICATE_H
#define VQHOST_CERTIFICATE_H

#include <cstddef>
#include <memory>
#include <string>

struct VqCertificate;

namespace vqhost {

// Null when the bytes hold no certificate.
std::shared_ptr<VqCertificate> certificateFromDer(const unsigned char* der, size_t size);
std::shared_ptr<VqCertificate> certificateFromPem(const std::string& pem);
// The certificate's DER in base64, one line without breaks; "" for none.
std::string certificateBase64(const VqCertificate* cert);

}  // namespace vqhost

#endif
