// CIDFont and CMap downloads: each resource is written by the printer into a file of its
// resource folder, sent as ASCII85 text that the printer decodes as it reads.
#include <dirent.h>
#include <sys/stat.h>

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

// Sends the file from its start as ASCII85 text; afterByte runs after each byte sent, with the
// file's reader at hand.
template <typename AfterByte>
void sendEncoded(WODataStream* printer, file& resource, AfterByte afterByte) {
    resource.setreadpos(0);
    FileReader source;
    source.assign(resource);
    Ascii85Encoder text(&source);
    pstext::copyStream(printer, &text, [&] { afterByte(source); });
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
    sendEncoded(printer, cmap, [](const FileReader&) {});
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

    // Progress runs from 20 to 100 with the share of the file read, in steps of at least 10 %.
    long length = cidfont.length();
    long reported = 0;
    sendEncoded(printer, cidfont, [&](const FileReader& source) {
        if (length <= 0) return;
        long p = static_cast<long>(source.consumed()) * 100 / length;
        if (p - reported >= 10) {
            reported = p;
            pstext::report(progress, static_cast<int>(20 + p * 8 / 10));
        }
    });
    pstext::report(progress, 100);
}

}  // namespace tessmer
