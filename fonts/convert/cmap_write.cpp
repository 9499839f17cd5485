// CMap::write: the record as a CMap resource, its blocks of at most 100 entries. Strings are
// escaped so that any registry or ordering reads back as it was written.
#include <cstdio>
#include <memory>

#include "convert/cmap_resource.h"
#include "ps_text.h"

namespace tessmer {
namespace {

// Prints a CMap record as PostScript text, to the named file or, when the path is empty, to
// stdout. CMap::write puts out the dictionary entries first, using the flags to decide on the
// optional ones, and then passes each list of codes to blocks() with a lambda that formats one
// entry. The output follows what CMap::read looks for, such as a count before each begin word.
constexpr size_t kBlock = 100;

// stdout belongs to the whole process and must stay open, so only files opened here are closed.
// unique_ptr does not call this for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(FILE* f) const {
        if (f != stdout) std::fclose(f);
    }
};

std::string lit(const string& s) {
    return psLiteral(s.c_str());
}

// The entries in blocks of at most 100, each block framed by its begin and end words.
template <typename T, typename Line>
void blocks(FILE* out, const std::vector<T>& all, const char* begin, const char* end, Line line) {
    // 250 entries give blocks of 100, 100 and 50; an empty list writes nothing, not even the
    // framing words. The count must stand directly before the begin word, since readBody() takes a
    // block only after an integer.
    for (size_t first = 0; first < all.size(); first += kBlock) {
        size_t n = std::min(kBlock, all.size() - first);
        std::fprintf(out, "%d %s\n", static_cast<int>(n), begin);
        for (size_t i = first; i < first + n; ++i) line(all[i]);
        std::fprintf(out, "%s\n\n", end);
    }
}

}  // namespace

void CMap::write(const filename& name) const {
    // Tested before the file is opened, because fopen with "w" would already have emptied an
    // existing file.
    if (cidSystemInfo.empty()) throw CMapError(string("CIDSystemInfo expected"), name, 0);
    string path = name.full();
    std::unique_ptr<FILE, FileCloser> file(path.length() == 0 ? stdout
                                                              : std::fopen(path.c_str(), "w"));
    if (!file) throw CMapError(string("error opening file for writing"), name, 0);
    FILE* out = file.get();

    std::fputs("/CIDInit /ProcSet findresource begin\n\n12 dict begin\n\nbegincmap\n\n", out);
    if ((flags & kSeenUsecmap) != 0) std::fprintf(out, "/%s usecmap\n\n", usecmap.c_str());
    if (cidSystemInfo.size() > 1) {
        std::fprintf(out, "/CIDSystemInfo %d array dup\n  [\n",
                     static_cast<int>(cidSystemInfo.size()));
        for (size_t i = 0; i < cidSystemInfo.size(); ++i) {
            const CIDSystemInfoRecord& r = cidSystemInfo[i];
            std::fprintf(out,
                         "%s%d 3 dict begin\n    /Registry (%s) def\n    /Ordering (%s) def\n"
                         "    /Supplement %d def\n    end def put\n",
                         i == 0 ? "    " : "\n    ", static_cast<int>(i), lit(r.registry).c_str(),
                         lit(r.ordering).c_str(), r.supplement);
        }
        std::fputs("  ]\ndef\n", out);
    } else {
        const CIDSystemInfoRecord& r = cidSystemInfo[0];
        std::fprintf(out,
                     "/CIDSystemInfo 3 dict dup begin\n  /Registry (%s) def\n  /Ordering (%s) def\n"
                     "  /Supplement %d def\nend def\n",
                     lit(r.registry).c_str(), lit(r.ordering).c_str(), r.supplement);
    }
    std::fprintf(out, "/CMapName /%s def\n", this->name.c_str());
    if (version.length() != 0) std::fprintf(out, "/CMapVersion %s def\n", version.c_str());
    std::fprintf(out, "/CMapType %d def\n\n", type);
    // The flag decides, not the value, so an offset of 0 that was present in the source is still
    // written.
    if ((flags & kSeenUIDOffset) != 0) std::fprintf(out, "/UIDOffset %d def\n", uidOffset);
    if ((flags & kSeenXUID) != 0) {
        std::fputs("/XUID [", out);
        for (size_t i = 0; i < xuid.size(); ++i)
            std::fprintf(out, "%s%d", i == 0 ? "" : " ", static_cast<int>(xuid[i]));
        std::fputs("] def\n\n", out);
    }
    std::fprintf(out, "/WMode %d def\n\n", wmode);

    // Two buffers are needed because both hexfmt() results are arguments of one fprintf; a shared
    // one would print the same code twice. The longest result is 8 digits, two angle brackets and
    // the final zero, 11 bytes.
    char a[12];
    char b[12];
    blocks(out, codespace, "begincodespacerange", "endcodespacerange", [&](const CodeRange& r) {
        std::fprintf(out, "%s %s\n", hexfmt(r.low, a), hexfmt(r.high, b));
    });
    blocks(out, notdefRanges, "beginnotdefrange", "endnotdefrange", [&](const CIDRange& r) {
        std::fprintf(out, "%s %s %d\n", hexfmt(r.low, a), hexfmt(r.high, b),
                     static_cast<int>(r.cid));
    });
    blocks(out, cidChars, "begincidchar", "endcidchar", [&](const CIDChar& c) {
        std::fprintf(out, "%s %d\n", hexfmt(c.code, a), static_cast<int>(c.cid));
    });
    blocks(out, cidRanges, "begincidrange", "endcidrange", [&](const CIDRange& r) {
        std::fprintf(out, "%s %s %d\n", hexfmt(r.low, a), hexfmt(r.high, b),
                     static_cast<int>(r.cid));
    });
    std::fputs(
        "endcmap\n\nCMapName currentdict /CMap defineresource pop\n\nend\nend\n%%EndResource\n"
        "%%EOF\n",
        out);
    // FileCloser leaves stdout open, so this flush is what pushes the text out in that case.
    std::fflush(out);
}

}  // namespace tessmer
