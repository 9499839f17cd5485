// CIDFont and CMap downloads: each resource is written by the printer into a file of its
// resource folder, sent as ASCII85 text that the printer decodes as it reads.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/list.h"
#include "base/search_path.h"
#include "printer/printer_jobs.h"
#include "printer/resource_info.h"
#include "ps_text.h"
#include "stream/ascii85_encoder.h"
#include "stream/file_reader.h"

namespace tessmer {
namespace {

std::string decodefile(const std::string& path) {
    return pstext::format(
        "/fd (%s) (w) file def\n"
        "/buff 1024 string def\n"
        "/inf currentfile /ASCII85Decode filter def\n"
        "{inf buff readstring\n"
        "{fd exch writestring}\n"
        "{dup length 0 gt {fd exch writestring} {pop} ifelse\n"
        "fd closefile exit\n"
        "} ifelse\n"
        "} bind loop\n",
        pstext::quoted(path.c_str()).c_str());
}

// Sends the file from its start as ASCII85 text, the text an Ascii85Encoder over a FileReader
// gives, made a block at a time: byte by byte, a download of many megabytes took several times
// as long as the printer needs to decode it. The file is opened anew by its name, as a
// FileReader opens it. groupEnd(consumed) is called after whole groups of bytes and answers the
// count of bytes after which to call it next.
template <typename GroupEnd>
void sendEncoded(WODataStream* printer, const file& resource, GroupEnd groupEnd) {
    file source(resource.name(), file::readonly);
    pstext::CopyBuffer out(printer);
    Ascii85Block encoder;
    auto put = [&out](char c) { out.put(static_cast<unsigned char>(c)); };
    std::unique_ptr<unsigned char[]> block(new unsigned char[pstext::CopyBuffer::kSize]);
    long consumed = 0;
    long next = groupEnd(consumed);
    for (;;) {
        unsigned n;
        try {
            n = source.blockread(block.get(), pstext::CopyBuffer::kSize);
        } catch (const file::fileerror& e) {
            throw fileStreamError(e);
        }
        if (n == 0) break;
        for (unsigned at = 0; at < n;) {
            unsigned piece = n - at;
            if (next > consumed && next - consumed < piece)
                piece = static_cast<unsigned>(next - consumed);
            encoder.feed(block.get() + at, piece, put);
            at += piece;
            consumed += piece;
            if (consumed == next) next = groupEnd(consumed);
        }
    }
    encoder.finish(put);
    out.flush();
}

bool regularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Sends every CMap of one folder whose name the printer's listing lacks.
void sendMissing(RWDataStream* printer, const string& password, const std::string& folder,
                 const char* present, bool verbose) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::string path = folder + "/" + entry->d_name;
        // A subfolder opens like a file but cannot be read; only files are CMaps.
        if (!regularFile(path)) continue;
        file cmap(filename(path.c_str()), file::readonly);
        string registry, ordering, supplement, name;
        if (!GetCMapInfo(cmap, registry, ordering, supplement, name) || name.length() == 0)
            continue;
        std::string listed = std::string("(") + name.c_str() + ")";
        if (std::strstr(present, listed.c_str()) != nullptr) continue;
        if (verbose) std::printf("%s ", name.c_str());
        SendCMap(printer, password, cmap, name);
    }
}

}  // namespace

void SendCMap(RWDataStream* printer, const string& /*password: resource files need none*/,
              file& cmap, const string& name) {
    pstext::send(printer, decodefile(std::string("Resource/CMap/") + name.c_str()));
    sendEncoded(printer, cmap, [](long) { return -1L; });
}

void DownloadCMap(RWDataStream* printer, file& cmap, const string& password,
                  ProgressCallback progress) {
    pstext::report(progress, 0);
    string registry, ordering, supplement, name;
    if (GetCMapInfo(cmap, registry, ordering, supplement, name) && name.length() > 0)
        SendCMap(printer, password, cmap, name);
    pstext::report(progress, 100);
}

void SendAllCMaps(RWDataStream* printer, const string& password, const string& cmapPath,
                  bool verbose) {
    pstext::send(printer,
                 "(*) {(\\() print print (\\)) print} =string /CMap resourceforall "
                 "(###) print flush\n");
    string present = ReadUpToThreeHashes(printer);
    if (verbose) {
        std::fputs("Downloading CMap files:", stdout);
        std::fflush(stdout);
    }
    list<string> folders;
    SplitColonSeparatedPath(cmapPath.c_str(), &folders);
    if (folders.count() > 0) {
        folders.toFirst();
        do sendMissing(printer, password, folders.current().c_str(), present.c_str(), verbose);
        while (folders.skipForward(1) == 1);
    }
    if (verbose) std::putchar('\n');
}

void DownloadCID(RWDataStream* printer, file& cidfont, const string& password, bool includeCMaps,
                 const string& cmapPath, ProgressCallback progress, bool verbose) {
    pstext::report(progress, 0);
    if (includeCMaps) SendAllCMaps(printer, password, cmapPath, verbose);
    pstext::report(progress, 20);
    string registry, ordering, supplement, name;
    if (!GetCIDInfo(cidfont, registry, ordering, supplement, name)) {
        if (verbose) std::fputs("Corruprted CID font.\n", stdout);
        return;
    }
    std::string target = std::string("Resource/CIDFont/") + name.c_str();
    if (verbose) {
        std::printf("Sending: '%s' as '%s'.\n", cidfont.name().full().c_str(), target.c_str());
        std::printf("\tRegistry: '%s'\n", registry.c_str());
        std::printf("\tOrdering: '%s'\n", ordering.c_str());
        std::printf("\tSupplement: '%s'\n", supplement.c_str());
    }
    pstext::send(printer, decodefile(target));

    // Progress runs from 20 to 100 with the share of the file read, p = bytes read × 100 / length,
    // reported whenever p has grown by 10 or more. The file is read a group of 4 bytes at a time,
    // so p is looked at where groups end: the first group end at or after the count of bytes that
    // makes p grow by 10.
    long length = cidfont.length();
    long reported = 0;
    sendEncoded(printer, cidfont, [&](long consumed) {
        if (length <= 0) return -1L;
        long p = consumed * 100 / length;
        if (p - reported >= 10) {
            reported = p;
            pstext::report(progress, static_cast<int>(20 + p * 8 / 10));
        }
        long due = ((reported + 10) * length + 99) / 100;
        return std::min((due + 3) / 4 * 4, length);
    });
    pstext::report(progress, 100);
}

}  // namespace tessmer
