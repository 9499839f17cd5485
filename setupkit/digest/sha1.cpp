// SHA-1 as FIPS 180-1 gives it. Every word is a uint32_t, so rotations and sums wrap at 32 bits
// on any data model.
#include "setupkit/sha1.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

// Computes SHA-1 over data that may arrive in pieces. SHA1_Begin sets the start state, SHA1_Update
// counts the length and feeds bytes through addByte, which compresses each full block of 64, and
// SHA1_End pads, writes the digest and resets the context. All state lives in the caller's
// context, and SHA1_HashBuf and SHA1_Hash run the whole sequence on one of their own. The 88 words
// are 5 of H, 80 of W, and count, sizeHi and sizeLo.
static_assert(std::is_standard_layout<SHA1Context>::value && sizeof(SHA1Context) == 88 * 4,
              "SHA1Context is 88 words, as callers that embed it expect");

namespace {

// bits must lie between 1 and 31, since a shift of a 32-bit word by 32 is undefined; the callers
// use 1, 5 and 30.
uint32_t rotateLeft(uint32_t word, int bits) {
    return (word << bits) | (word >> (32 - bits));
}

// The compression of the block collected in W[0..15] into the chaining values.
void shsHashBlock(SHA1Context* ctx) {
    uint32_t* W = ctx->W;
    for (int t = 16; t < 80; ++t) W[t] = rotateLeft(W[t - 3] ^ W[t - 8] ^ W[t - 14] ^ W[t - 16], 1);
    uint32_t a = ctx->H[0], b = ctx->H[1], c = ctx->H[2], d = ctx->H[3], e = ctx->H[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f, k;
        if (t < 20) {
            // Each bit of b chooses the bit of c (1) or of d (0).
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (t < 60) {
            // Each result bit is the majority of the three bits.
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        // This has to be computed before the shifting below, as it needs the old values of all
        // five variables.
        const uint32_t next = rotateLeft(a, 5) + f + e + k + W[t];
        e = d;
        d = c;
        c = rotateLeft(b, 30);
        b = a;
        a = next;
    }
    ctx->H[0] += a;
    ctx->H[1] += b;
    ctx->H[2] += c;
    ctx->H[3] += d;
    ctx->H[4] += e;
}

// Adds one byte to the block, most significant byte of each word first.
void addByte(SHA1Context* ctx, unsigned char byte) {
    const uint32_t index = ctx->count;
    // For index 5 the byte goes to W[1] with a shift of 8 * (3 - 1) = 16, the second byte from the
    // top.
    const int shift = 8 * (3 - static_cast<int>(index % 4));
    // The word still holds the previous block, and the line below only sets bits, so it is cleared
    // at its first byte.
    if (index % 4 == 0) ctx->W[index / 4] = 0;
    ctx->W[index / 4] |= static_cast<uint32_t>(byte) << shift;
    if (++ctx->count == 64) {
        shsHashBlock(ctx);
        ctx->count = 0;
    }
}

}  // namespace

extern "C" SHA1Context* SHA1_NewContext(void) {
    // The memory is not initialised: SHA1_Begin must run before the first update. The result is
    // null when memory runs out.
    return static_cast<SHA1Context*>(std::malloc(sizeof(SHA1Context)));
}

extern "C" SHA1Context* SHA1_CloneContext(const SHA1Context* ctx) {
    if (ctx == nullptr) return nullptr;
    SHA1Context* copy = SHA1_NewContext();
    if (copy != nullptr) std::memcpy(copy, ctx, sizeof *copy);
    return copy;
}

extern "C" void SHA1_DestroyContext(SHA1Context* ctx, int freeit) {
    // Pass 0 for freeit when the context is embedded or on the stack.
    if (freeit) std::free(ctx);
}

extern "C" void SHA1_Begin(SHA1Context* ctx) {
    static const uint32_t kInitial[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                         0xC3D2E1F0u};
    std::memcpy(ctx->H, kInitial, sizeof kInitial);
    std::memset(ctx->W, 0, sizeof ctx->W);
    ctx->count = 0;
    ctx->sizeHi = 0;
    ctx->sizeLo = 0;
}

extern "C" void SHA1_Update(SHA1Context* ctx, const unsigned char* data, unsigned int len) {
    if (len == 0 || data == nullptr) return;
    // The length in bits is kept in 64 bits over two words. For len 0x20000001 the low word gains
    // 8 and the high word 1; a sum smaller than what was added shows a carry.
    const uint32_t bits = static_cast<uint32_t>(len) << 3;
    ctx->sizeLo += bits;
    ctx->sizeHi += static_cast<uint32_t>(len) >> 29;
    if (ctx->sizeLo < bits) ++ctx->sizeHi;
    for (unsigned int i = 0; i < len; ++i) addByte(ctx, data[i]);
}

extern "C" void SHA1_End(SHA1Context* ctx, unsigned char* digest, unsigned int* digestLen,
                         unsigned int maxDigestLen) {
    if (maxDigestLen < SHA1_LENGTH) {
        if (digestLen != nullptr) *digestLen = 0;
        return;
    }
    const uint32_t hi = ctx->sizeHi, lo = ctx->sizeLo;
    // Padding fills the block to 56 bytes, leaving 8 for the length. After 3 bytes of data that is
    // 0x80 and 52 zeros; after 56 bytes the padding runs on into a second block.
    addByte(ctx, 0x80);
    while (ctx->count != 56) addByte(ctx, 0);
    for (int shift = 24; shift >= 0; shift -= 8)
        addByte(ctx, static_cast<unsigned char>(hi >> shift));
    // The last of these bytes brings count to 64, so addByte compresses the final block and H is
    // complete.
    for (int shift = 24; shift >= 0; shift -= 8)
        addByte(ctx, static_cast<unsigned char>(lo >> shift));
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<unsigned char>(ctx->H[i] >> (24 - 8 * j));
    if (digestLen != nullptr) *digestLen = SHA1_LENGTH;
    SHA1_Begin(ctx);
}

extern "C" int SHA1_HashBuf(unsigned char* digest, const unsigned char* data, unsigned int len) {
    // Empty input is refused with 1 and the digest is left unwritten, which holds for an empty
    // text in SHA1_Hash too.
    if (digest == nullptr || data == nullptr || len == 0) return 1;
    SHA1Context ctx;
    unsigned int written = 0;
    SHA1_Begin(&ctx);
    SHA1_Update(&ctx, data, len);
    SHA1_End(&ctx, digest, &written, SHA1_LENGTH);
    return 0;
}

extern "C" int SHA1_Hash(unsigned char* digest, const char* text) {
    if (text == nullptr) return 1;
    return SHA1_HashBuf(digest, reinterpret_cast<const unsigned char*>(text),
                        static_cast<unsigned int>(std::strlen(text)));
}
