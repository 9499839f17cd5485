// Fuzz target over how a plain-text connection reads requests: the header section parser and the
// chunked body decoder. Whatever the bytes, a header section read whole lies within them and every
// shorter start of it is still incomplete, and a chunked body gives the same bytes, the same
// verdict and the same end however its input is split.
#include <cstdlib>
#include <string>

#include "request_head.h"

namespace {

using vqhost::ChunkedDecoder;
using vqhost::HeadParse;
using vqhost::RequestHead;

bool within(const char* p, size_t n, const char* data, size_t size) {
    return n == 0 || (p != nullptr && p >= data && n <= size && p - data <= ptrdiff_t(size - n));
}

void checkHead(const char* data, size_t size) {
    RequestHead head;
    if (parseRequestHead(data, size, head) != HeadParse::kDone) return;
    if (head.size == 0 || head.size > size || !within(head.method, head.methodSize, data, size) ||
        !within(head.target, head.targetSize, data, size))
        std::abort();
    for (const vqhost::FieldLine& f : head.fields)
        if (!within(f.name, f.nameSize, data, size) ||
            (f.value != nullptr && !within(f.value, f.valueSize, data, size)))
            std::abort();
    for (size_t shorter : {head.size / 2, head.size - 1}) {
        RequestHead part;
        if (parseRequestHead(data, shorter, part) != HeadParse::kIncomplete) std::abort();
    }
}

struct Decoded {
    ChunkedDecoder::Result result = ChunkedDecoder::Result::kMore;
    size_t end = 0;  // where the body ended, when it did
    std::string out;
    uint64_t dropped = 0;
};

Decoded decode(const char* data, size_t size, size_t step, size_t limit) {
    ChunkedDecoder decoder;
    Decoded d;
    for (size_t at = 0; at < size && d.result == ChunkedDecoder::Result::kMore;) {
        const size_t piece = size - at < step ? size - at : step;
        size_t used = 0;
        d.result = decoder.feed(data + at, piece, used, d.out, limit);
        if (d.result == ChunkedDecoder::Result::kBad) break;
        if (used > piece || (d.result == ChunkedDecoder::Result::kMore && used != piece))
            std::abort();
        at += used;
        d.end = at;
    }
    if (d.out.size() > limit) std::abort();
    d.dropped = decoder.dropped();
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 2) return 0;
    // The first byte picks how the body is split, the second how much of it is kept.
    const size_t step = bytes[0] % 16 + 1;
    const size_t limit = size_t(bytes[1]) * 3;
    const char* data = reinterpret_cast<const char*>(bytes + 2);
    size -= 2;
    checkHead(data, size);
    const Decoded whole = decode(data, size, size == 0 ? 1 : size, limit);
    const Decoded split = decode(data, size, step, limit);
    if (whole.result != split.result) std::abort();
    if (whole.result != ChunkedDecoder::Result::kBad &&
        (whole.out != split.out || whole.dropped != split.dropped ||
         (whole.result == ChunkedDecoder::Result::kDone && whole.end != split.end)))
        std::abort();
    return 0;
}
