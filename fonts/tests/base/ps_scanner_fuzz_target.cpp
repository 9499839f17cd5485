// libFuzzer target for the PostScript scanner: arbitrary bytes are read token by token until the
// end of input or a scan error. Anything else (a crash, an over-read, a hang, another exception)
// is a finding. Built in the fuzz tree (vq_add_fuzz_test).
#include <cstddef>
#include <cstdint>

#include "base/ps_scanner.h"
#include "memory_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessmer_test::MemorySource source(data, size);
    tessmer::PSScanner scanner{tessmer::filename(source.name().c_str())};
    tessmer::PSScanner::psToken t;
    try {
        while (scanner.getToken(t) != tessmer::PSScanner::kTokEnd) {
        }
    } catch (const tessmer::PSScanner::scanerror& e) {
        // The error's texts must be readable.
        if (e.codestr()[14] == '\0' || e.message().length() > tessmer::PSScanner::kMaxTokenLength)
            __builtin_trap();
    }
    return 0;
}
