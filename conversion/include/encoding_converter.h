// EncodingConverter: the object through which every caller converts between two named encodings,
// directly or in two stages through UCS-2, keeping the unconsumed tail of the last conversion.
// Its statics own the process-wide registry and the converter directory. Published C++ header
// (nls.h gives it to C++ callers too); the converter and registry classes stay internal.
#ifndef VQ_CONVERSION_ENCODING_CONVERTER_H
#define VQ_CONVERSION_ENCODING_CONVERTER_H

#include <atomic>

#include "nls.h"

class TEncodingConverter;
class TEncodingRegistry;

class EncodingConverter {
  public:
    EncodingConverter(const char* from, const char* to);
    ~EncodingConverter();
    EncodingConverter(const EncodingConverter&) = delete;
    EncodingConverter& operator=(const EncodingConverter&) = delete;

    long status() const { return status_; }
    const char* sourceName() const { return sourceName_; }
    const char* targetName() const { return targetName_; }

    // Converts src into dst and keeps the unconsumed tail as the remainder (replacing any earlier
    // one, never prepending it). Returns the bytes written.
    unsigned convert(const unsigned char* src, unsigned srcLen, unsigned char* dst,
                     unsigned dstMax);
    // Converts the kept remainder alone; with none kept, delivers output the converter still holds
    // and, that done, ends the text as finish does (an error when there was nothing at all).
    unsigned nextBuffer(unsigned char* dst, unsigned dstMax);
    // Ends the text: writes what the converter held back for characters that might have followed
    // (the close of an open UTF-7 run), at most dstMax bytes. Returns the bytes written; the status
    // is 1, 2 when the room was short, or an error that only the end shows.
    unsigned finish(unsigned char* dst, unsigned dstMax);
    void reset();
    unsigned remainderSize();
    // Copies min(max, remainder) bytes and empties the remainder; status 2 when it did not fit.
    unsigned rem(unsigned char* dst, unsigned max);
    unsigned leftoverSize();
    unsigned leftover(unsigned char* dst, unsigned max);

    static unsigned resultBufferSize(const unsigned char* src, unsigned srcLen, const char* from,
                                     const char* to);
    static bool exists(const char* from, const char* to);
    static unsigned unicodeStringLength(const unsigned short* s);
    static unsigned short intermidiateCSIDForUnicodeConversion(short id);

    // The process-wide registry and converter directory.
    // Sets the directory (dataDirectory, else VQ_NLS_DATADIRECTORY, else the installation's, else
    // the current one) and builds a new registry, as NLS_EncInitialize does; one set-up at a time.
    static void setUp(const char* dataDirectory);
    // The registry; when there is none, the first caller sets the library up as setUp(nullptr)
    // does and concurrent callers wait for it. Null when it could not be built.
    static TEncodingRegistry* readyRegistry();
    static void setDataDirectory(const char* dir);
    // The data directory of the shared library's installation (its folder's "vqcnv31" beside the
    // library file, when that exists), or null: for the static library and for a library used
    // from its build tree.
    static const char* installedDataDirectory();
    static const char* getDataDirectory();
    static long initializeEncodingRegistry();
    static TEncodingRegistry* getEncodingRegistry();
    static void deleteEncodingRegistry();
    static const char* normalizedEncodingName(const char* name);
    static const char* normalizedJavaName(const char* javaName);
    static const char* javaEncodingName(const char* name);
    static long registerStaticLibrary(NLS_StaticConverterEntry* rows);

    static std::atomic<TEncodingRegistry*> fgRegistry;
    static char* fgConverterPath;
    // True when the directory was named (by the application, the variable or the installation);
    // only then is code loaded from it, never from the current directory.
    static bool fgConverterPathExplicit;
    static const char kDefaultConverterPath[];

  private:
    long status_;
    const char* sourceName_;
    const char* targetName_;
    unsigned leftoverSize_;
    unsigned char* leftover_;
    unsigned remainderSize_;
    unsigned remainderCapacity_;
    unsigned char* remainderRead_;
    unsigned char* remainder_;
    bool nextBuffer_;
    TEncodingConverter* converter_;
};

#endif
