// libFuzzer target for the CMap reader: arbitrary bytes are read as a CMap file; a CMap that
// reads gives its code-to-CID and CID-to-code maps (through the generated translation tables
// named by TESSMER_XLT_DIR) and is written to /dev/null; the file's CMap name is read too. The
// library's own errors are expected; anything else is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "../base/memory_source.h"
#include "base/file.h"
#include "convert/cid_writer.h"
#include "convert/cmap_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tessmer::XlatManager xman(std::getenv("TESSMER_XLT_DIR"));
    tessmer_test::MemorySource source(data, size);
    tessmer::filename name(source.name().c_str());
    try {
        tessmer::GetCMapName(name);
    } catch (int) {
    }
    tessmer::CMap cmap;
    try {
        cmap.read(name);
    } catch (const tessmer::CMapError&) {
        return 0;
    } catch (const tessmer::PSScanner::scanerror&) {
        return 0;
    }
    tessmer::mapping* codes = nullptr;
    int n = tessmer::ProcessCMapFile(cmap, codes, &xman);
    std::unique_ptr<tessmer::mapping[]> ownedCodes(codes);
    tessmer::mapping* cids = nullptr;
    tessmer::InvertAndSort(codes, n, cids);
    std::unique_ptr<tessmer::mapping[]> ownedCIDs(cids);
    try {
        cmap.write(tessmer::filename("/dev/null"));
    } catch (const tessmer::CMapError&) {
    }
    return 0;
}
