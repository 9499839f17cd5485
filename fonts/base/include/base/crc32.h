// CRC-32 as zlib computes it (reflected polynomial 0xEDB88320), used for string hashes and for the
// names of generated fonts. Namespaced so it cannot clash with zlib's crc32, which every Java VM
// process has loaded.
#ifndef TESSMER_BASE_CRC32_H
#define TESSMER_BASE_CRC32_H

#include <cstdint>

namespace tessmer {

// The CRC-32 of n bytes at p; 0 for n 0.
uint32_t crc32(const void* p, unsigned n);

}  // namespace tessmer

#endif
