// The font kinds, the choice between printer memory and printer disk, and the conversions of a
// TrueType font before its download.
#include "download_road.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/filename.h"
#include "convert/cid_writer.h"
#include "convert/cmap_resource.h"
#include "convert/truetype_font.h"
#include "convert/type42_writer.h"
#include "native_state.h"
#include "printer/printer_jobs.h"
#include "stream/file_reader.h"

namespace tessmer {

namespace {

// Sends a font or CMap file to the printer and rewrites TrueType fonts into formats it can take.
// Downloads share one template, which asks goesToDisk for the route and only then opens the file,
// so a destination that fits neither route opens and sends nothing. Conversions write to a path
// the caller supplies; when that path belongs to a ConversionOutput, the object must outlive each
// use of the file, because its destructor removes it. Trouble with an output file is thrown as the
// int kNoConversionOutput, while errors from the font, CMap and printer classes pass through
// unchanged.
constexpr unsigned kHeadSize = 1024;

// Compares without a length check, so data must hold at least as many bytes as text; GetFontType
// meets this with its fixed head buffer.
bool startsWith(const unsigned char* data, const char* text) {
    return std::memcmp(data, text, std::strlen(text)) == 0;
}

struct FileCloser {
    void operator()(FILE* f) const {
        if (f != nullptr) std::fclose(f);
    }
};

std::unique_ptr<FILE, FileCloser> openOutput(const std::string& path) {
    std::unique_ptr<FILE, FileCloser> out(std::fopen(path.c_str(), "wb"));
    if (!out) throw int{kNoConversionOutput};
    return out;
}

void closeOutput(std::unique_ptr<FILE, FileCloser>& out) {
    // Ownership is released first so that the deleter cannot close the file a second time. The
    // explicit close matters because the last buffered bytes are written there, and a full disk
    // may show up only in its result, which the deleter ignores.
    FILE* f = out.release();
    if (std::fclose(f) != 0) throw int{kNoConversionOutput};
}

}  // namespace

int GetFontType(file& f) {
    long position = f.readpos();
    // The extra byte stays zero and ends the text for the searches below, even when all 1,024
    // bytes read are nonzero.
    unsigned char head[kHeadSize + 1] = {};
    unsigned got = 0;
    // One blockread may deliver less than asked for, so reading goes on until the head is full or
    // a read returns nothing.
    while (got < kHeadSize) {
        unsigned n = f.blockread(head + got, kHeadSize - got);
        if (n == 0) break;
        got += n;
    }
    f.setreadpos(position);
    // A file shorter than 1,024 bytes is unknown whatever it holds.
    if (got < kHeadSize) return kFontUnknown;

    std::string ext = f.name().ext().c_str();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "ttf") {
        bool version1 = head[0] == 0 && head[1] == 1 && head[2] == 0 && head[3] == 0;
        return version1 || startsWith(head, "true") ? kFontTrueType : kFontUnknown;
    }
    if (ext == "pfa") return startsWith(head, "%!PS-AdobeFont") ? kFontPFA : kFontUnknown;
    if (ext == "pfb") return head[0] == 0x80 && head[1] == 0x01 ? kFontPFB : kFontUnknown;
    // Only other extensions get this far: the three above have already returned, so Type 42
    // content in a file named .pfa is reported as unknown.
    if (startsWith(head, "%!PS-TrueTypeFont")) return kFontType42;
    // The searches read the head as text ending at its first zero byte.
    const char* text = reinterpret_cast<const char*>(head);
    if (std::strstr(text, "%%BeginResource: CIDFont") != nullptr) return kFontCIDFont;
    if (std::strstr(text, "%%BeginResource: CMap") != nullptr) return kFontCMap;
    return kFontUnknown;
}

bool goesToDisk(int numdisks, int destination, bool& toMemory) {
    // With no disks, kToDiskOrMemory falls back to memory, while kToDisk gives false with toMemory
    // false, which means no download at all. With two disks, both of them choose the disk.
    toMemory = destination == kToMemory || (destination == kToDiskOrMemory && numdisks == 0);
    return (destination == kToDisk || destination == kToDiskOrMemory) && numdisks >= 1;
}

namespace {

// Memory through RAMDownloadT1, the disk through the job given, or nothing.
template <class DiskJob>
void downloadPrim(TCPIPPrinter* printer, const char* path, const char* password, int numdisks,
                  int destination, DiskJob toDisk) {
    bool toMemory = false;
    if (goesToDisk(numdisks, destination, toMemory)) {
        file f(filename(path), file::readonly);
        toDisk(f);
    } else if (toMemory) {
        FileReader f{filename(path)};
        RAMDownloadT1(printer, &f, password, nullptr);
    }
}

}  // namespace

void DownloadFontPrim(TCPIPPrinter* printer, const char* path, const char* password, int numdisks,
                      int destination) {
    downloadPrim(printer, path, password, numdisks, destination,
                 [&](file& font) { DiskDownloadT1(printer, font, password, nullptr); });
}

void DownloadCMapPrim(TCPIPPrinter* printer, const char* path, const char* password, int numdisks,
                      int destination) {
    downloadPrim(printer, path, password, numdisks, destination,
                 [&](file& cmap) { DownloadCMap(printer, cmap, password, nullptr); });
}

ConversionOutput::ConversionOutput() {
    try {
        // A fresh file of mode 0600 per conversion: nothing else can take or replace it.
        path_ = filename(filename::tempname).full().c_str();
    } catch (const filename::xfileaccess&) {
        throw int{kNoConversionOutput};
    }
}

ConversionOutput::~ConversionOutput() {
    ::unlink(path_.c_str());
}

void convertToType42(const char* truetypePath, int encodingID, const char* psname,
                     const std::string& output) {
    TrueTypeFont font;
    font.Assign(truetypePath);
    auto out = openOutput(output);
    // Holding this reference keeps the manager alive through the conversion even if another thread
    // replaces the current one meanwhile.
    std::shared_ptr<XlatManager> xman = currentXlatManager();
    TrueType2Type42(font, encodingID, xman.get(), out.get(), false,
                    psname[0] != '\0' ? psname : nullptr);
    closeOutput(out);
}

void convertToCID(const char* truetypePath, const char* cmapPath, const std::string& output) {
    TrueTypeFont font;
    font.Assign(truetypePath);
    CMap cmap;
    // Frees the CMap on every way out, including an exception from read or from the conversion.
    struct Release {
        CMap& c;
        ~Release() { c.free(); }
    } release{cmap};
    cmap.read(filename(cmapPath));
    auto out = openOutput(output);
    std::shared_ptr<XlatManager> xman = currentXlatManager();
    TrueType2CID(font, cmap, xman.get(), out.get(), false, false);
    closeOutput(out);
}

}  // namespace tessmer
