// A keyed hash of byte strings for tables whose keys come from clients: SipHash-1-3 under a key
// drawn once per process from the system's random source, so that nobody outside can choose
// names that all land in one bucket.
#ifndef SERVLET_KEYED_HASH_H
#define SERVLET_KEYED_HASH_H

#include <cstddef>
#include <cstdint>

namespace servletplugin {

uint64_t keyedHash(const char* bytes, size_t length);

}  // namespace servletplugin

#endif
