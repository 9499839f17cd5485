// Type 1 font downloads: into printer memory as a permanent resident, or onto the printer's disk
// as "fonts/<FontName>". Fonts in binary segments (PFB) are sent as text.
#include <cstring>
#include <new>

#include "printer/printer_jobs.h"
#include "ps_text.h"
#include "stream/binary_to_ascii.h"
#include "stream/memory_reader.h"

namespace tessmer {
namespace {

constexpr int kPfbMark = 0x80;
// A PFB starts with the 6-byte header of its first segment.
constexpr size_t kPfbHeader = 6;

// The name after the first "/FontName" of the image; empty when there is none. The name is read
// as PostScript reads a literal name, so it ends at a delimiter and cannot climb out of the
// printer's font folder.
std::string fontName(const unsigned char* image, size_t length) {
    size_t start = image[0] == kPfbMark ? kPfbHeader : 0;
    if (start >= length) return {};
    static const char kKey[] = "/FontName";
    const void* found = memmem(image + start, length - start, kKey, sizeof kKey - 1);
    if (found == nullptr) return {};
    size_t p = static_cast<size_t>(static_cast<const unsigned char*>(found) - image) + 10;
    while (p < length && static_cast<signed char>(image[p]) < 33) ++p;
    if (p < length && image[p] == '/') ++p;
    size_t end = p;
    while (end < length && !pstext::endsName(image[end])) ++end;
    return std::string(reinterpret_cast<const char*>(image) + p, end - p);
}

}  // namespace

void RAMDownloadT1(WODataStream* printer, RODataStream* font, const string& password,
                   ProgressCallback progress) {
    pstext::report(progress, 0);
    pstext::send(printer, pstext::exitserver(password));
    if (font->peek() == kPfbMark) {
        BinaryToAscii text(font);
        pstext::copyStream(printer, &text);
    } else {
        pstext::copyStream(printer, font);
    }
    pstext::report(progress, 100);
}

void DiskDownloadT1(WODataStream* printer, file& font, const string& password,
                    ProgressCallback progress) {
    pstext::report(progress, 0);
    long length = font.length();
    if (length <= 0 || length >= static_cast<long>(kRest)) return;
    auto size = static_cast<unsigned>(length);
    std::unique_ptr<unsigned char[]> image(new (std::nothrow) unsigned char[size]);
    if (!image) return;
    font.setreadpos(0);
    unsigned got = 0;
    for (unsigned n; got < size && (n = font.blockread(image.get() + got, size - got)) > 0;)
        got += n;
    if (got < size) return;

    std::string name = fontName(image.get(), size);
    if (name.empty()) return;
    pstext::send(printer, pstext::exitserver(password));
    pstext::send(printer, pstext::format("/fd (fonts/%s) (w) file def\n"
                                         "/buff 128 string def\n"
                                         "{ currentfile buff readstring\n"
                                         "{ fd exch writestring}\n"
                                         "{dup length 0 gt {fd exch writestring} {pop} ifelse\n"
                                         "fd closefile exit\n"
                                         "} ifelse\n"
                                         "} bind loop\n",
                                         pstext::quoted(name.c_str()).c_str()));
    MemoryReader bytes(image.get(), size);
    if (image[0] == kPfbMark) {
        BinaryToAscii text(&bytes);
        pstext::copyStream(printer, &text);
    } else {
        pstext::copyStream(printer, &bytes);
    }
    // The printer ends the file when the connection closes.
    printer->reopen();
    pstext::report(progress, 100);
}

}  // namespace tessmer
