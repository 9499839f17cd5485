// The server's own reading of an HTTP/1.x request on a plain-text connection: the request line
// and field lines of a header section, kept where they lie in the received bytes, and the
// decoding of a chunked request body as it arrives.
#ifndef VQHOST_REQUEST_HEAD_H
#define VQHOST_REQUEST_HEAD_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "request_rules.h"

namespace vqhost {

// The longest header section read; a longer one is refused (414 when its request line alone is
// longer, 431 otherwise).
constexpr size_t kMaxHeaderSection = 32 * 1024;

struct RequestHead {
    const char* method = nullptr;
    size_t methodSize = 0;
    const char* target = nullptr;
    size_t targetSize = 0;
    int minorVersion = 1;           // HTTP/1.<minorVersion>
    std::vector<FieldLine> fields;  // in the received bytes, in order
    size_t size = 0;                // bytes of the header section, its empty line included
};

enum class HeadParse {
    kIncomplete,  // more bytes are needed
    kDone,
    kBad,          // 400
    kVersion,      // a major version other than 1: 505
    kLineTooLong,  // 414
    kTooLong       // 431
};

// Reads the header section at the start of the bytes (empty lines before the request line are
// skipped and counted in size). Lines may end in CRLF or LF alone.
HeadParse parseRequestHead(const char* data, size_t size, RequestHead& head);

// The value of the first field of that name, or null.
const FieldLine* findField(const RequestHead& head, const char* name);
// Whether a comma-separated field value holds the token (in any case).
bool hasToken(const char* value, size_t size, const char* token);

// A chunked request body decoded as it arrives; extensions and trailer fields are read and
// dropped.
class ChunkedDecoder {
  public:
    enum class Result { kMore, kDone, kBad };
    // Decodes from the bytes, appending content to out until it holds limit bytes (what goes
    // past is counted in `dropped` only); used tells how many bytes were taken.
    Result feed(const char* data, size_t size, size_t& used, std::string& out, size_t limit);
    uint64_t dropped() const { return dropped_; }

  private:
    enum class Stage { kSize, kExtension, kSizeEnd, kData, kDataEnd, kDataEndLf, kTrailer };
    Stage stage_ = Stage::kSize;
    uint64_t left_ = 0;
    unsigned digits_ = 0;
    size_t lineLength_ = 0;  // of the extension or trailer line being read
    bool lineEmpty_ = true;  // the trailer line read so far is empty
    uint64_t dropped_ = 0;
};

}  // namespace vqhost

#endif
