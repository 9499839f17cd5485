// SipHash-1-3 (one compression and three finalisation rounds) over a process-wide random key.
#include "keyed_hash.h"

#include <sys/random.h>

#include <chrono>
#include <cstring>

namespace servletplugin {

namespace {

struct Key {
    uint64_t k0, k1;
};

// Drawn once; should the random source fail, the clock and an address still make the key
// unknown to a remote client.
Key drawKey() {
    Key key{};
    if (getrandom(&key, sizeof key, 0) != ssize_t(sizeof key)) {
        key.k0 = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        key.k1 = uint64_t(reinterpret_cast<uintptr_t>(&key)) ^ (key.k0 << 17);
    }
    return key;
}

inline uint64_t rotl(uint64_t x, int b) {
    return (x << b) | (x >> (64 - b));
}

// The four running words of the hash. Input enters only through absorb, which mixes a word into v3
// before the round and into v0 after it.
struct State {
    uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
    void absorb(uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

// Assembles the word byte by byte, so the result depends neither on the machine's byte order nor
// on the alignment of p. The bytes 01 02 followed by six zeros give 0x0201.
uint64_t littleEndian64(const unsigned char* p) {
    uint64_t m = 0;
    for (int i = 7; i >= 0; --i) m = (m << 8) | p[i];
    return m;
}

}  // namespace

uint64_t keyedHash(const char* bytes, size_t length) {
    // Initialised on the first call, once even when threads race for it. Hashes are therefore
    // comparable only within one process.
    static const Key kKey = drawKey();
    State s{kKey.k0 ^ 0x736f6d6570736575ULL, kKey.k1 ^ 0x646f72616e646f6dULL,
            kKey.k0 ^ 0x6c7967656e657261ULL, kKey.k1 ^ 0x7465646279746573ULL};
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const size_t whole = length & ~size_t(7);
    for (size_t i = 0; i < whole; i += 8) s.absorb(littleEndian64(p + i));
    // The last word holds the low byte of the length on top and the remaining 0 to 7 bytes below
    // it. With 13 bytes, whole is 8, five bytes fill bits 0 to 39 and 13 sits in bits 56 to 63.
    uint64_t last = uint64_t(length & 0xFF) << 56;
    for (size_t i = whole; i < length; ++i) last |= uint64_t(p[i]) << (8 * (i - whole));
    s.absorb(last);
    s.v2 ^= 0xFF;
    for (int i = 0; i < 3; ++i) s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace servletplugin
