// The stored password form (base64 of the unsalted SHA-1 digest) and its check. The form is what
// directories read as the "{SHA}" scheme, so it stays as it is; the check compares digests in
// constant time.
#include "setupkit/password_hash.h"

#include <cstring>

#include "setupkit/base64.h"
#include "setupkit/kit_memory.h"
#include "setupkit/sha1.h"

namespace {

constexpr std::size_t kStoredLength = 28;   // base64 of 20 bytes
constexpr std::size_t kLongestStored = 29;  // what the check accepts before decoding

}  // namespace

extern "C" char* sha1_pw_enc(const char* password) {
    unsigned char digest[SHA1_LENGTH];
    if (SHA1_Hash(digest, password) != 0) return nullptr;
    char* stored = static_cast<char*>(vq::allocate(kStoredLength + 1));
    base64_encode(digest, stored, SHA1_LENGTH, -1);
    return stored;
}

extern "C" int sha1_pw_cmp(const char* password, const char* stored) {
    if (stored == nullptr || std::strlen(stored) > kLongestStored) return 1;
    unsigned char digest[SHA1_LENGTH];
    if (SHA1_Hash(digest, password) != 0) return 1;
    unsigned char decoded[(kLongestStored + 3) / 4 * 3];
    if (base64_decode(stored, decoded) != SHA1_LENGTH) return 1;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < SHA1_LENGTH; ++i)
        difference = static_cast<unsigned char>(difference | (digest[i] ^ decoded[i]));
    return difference != 0 ? 1 : 0;
}
