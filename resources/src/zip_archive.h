// The archive record behind zip_t and the reader's error hook, for the library's own code and
// tests. Offsets are file offsets as the format stores them (32 bits).
#ifndef VQRES_ZIP_ARCHIVE_H
#define VQRES_ZIP_ARCHIVE_H

#include <cstdint>
#include <cstdio>

#include "res_zip.h"

// The compression methods of ZipEntry::method that the reader reads.
constexpr uint32_t kZipStored = 0;
constexpr uint32_t kZipDeflated = 8;

// One member of the central directory.
struct ZipEntry {
    char* name;       // NUL-terminated copy of the stored name (owned)
    uint32_t size;    // uncompressed
    uint32_t csize;   // compressed
    uint32_t method;  // kZipStored, kZipDeflated or another (listed, not read)
    uint32_t time;    // DOS date and time word, as stored
    uint32_t crc;     // CRC-32 of the uncompressed data
    uint32_t offset;  // local header, bytes in front of the archive included
};

struct zip_t {
    char* path;         // owned; the file is reopened by it
    FILE* file;         // open stream, or null
    ZipEntry* entries;  // owned, sorted by name
    int count;
    uint32_t cenOffset;  // first central header
    uint32_t endOffset;  // end-of-central-directory record
};

// Receives the text of every failure of the reader; by default it does nothing. Tests set it
// to see why an archive was refused.
using ZipErrorHook = void (*)(const zip_t* zip, const char* text);
void setZipErrorHook(ZipErrorHook hook);

#endif
