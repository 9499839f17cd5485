// The steps of a font download below the natives: the kind of a font file, memory or disk for a
// font or a CMap, and the two conversions of a TrueType font into a file of their own.
#ifndef TESSMER_JNI_DOWNLOAD_ROAD_H
#define TESSMER_JNI_DOWNLOAD_ROAD_H

#include <string>

#include "base/file.h"
#include "printer/tcpip_printer.h"

namespace tessmer {

// Font file kinds, as the Java side stores them.
enum : int {
    kFontUnknown = -1,
    kFontTrueType = 0,
    kFontPFA = 1,
    kFontPFB = 2,
    kFontType42 = 3,
    kFontCIDFont = 4,
    kFontCMap = 5,
};

// Destinations of a download.
enum : int { kToMemory = 1, kToDisk = 2, kToDiskOrMemory = 3 };

// Thrown (as an int) when no conversion output file can be made.
constexpr int kNoConversionOutput = 1999;

// The kind of an open file from its extension and first 1,024 bytes; the read position is kept.
int GetFontType(file& f);

// Whether a font for this destination goes to the printer's disk (true), to its memory (false
// with toMemory set), or nowhere.
bool goesToDisk(int numdisks, int destination, bool& toMemory);

void DownloadFontPrim(TCPIPPrinter* printer, const char* path, const char* password, int numdisks,
                      int destination);
void DownloadCMapPrim(TCPIPPrinter* printer, const char* path, const char* password, int numdisks,
                      int destination);

// A new file of its own in the temporary folder for one conversion, removed when it goes.
class ConversionOutput {
  public:
    // Throws kNoConversionOutput when the file cannot be made.
    ConversionOutput();
    ConversionOutput(const ConversionOutput&) = delete;
    ConversionOutput& operator=(const ConversionOutput&) = delete;
    ~ConversionOutput();
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

void convertToType42(const char* truetypePath, int encodingID, const char* psname,
                     const std::string& output);
void convertToCID(const char* truetypePath, const char* cmapPath, const std::string& output);

}  // namespace tessmer

#endif
