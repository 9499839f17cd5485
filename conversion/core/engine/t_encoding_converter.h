// TEncodingConverter: the base of every converter, with the conversion contract that
// each Convert keeps. The table-driven halves (ConvertToUnicode, ConvertFromUnicode, table loading)
// are the table engine's and live in its own source file.
#ifndef VQ_CONVERSION_T_ENCODING_CONVERTER_H
#define VQ_CONVERSION_T_ENCODING_CONVERTER_H

#include "status.h"
#include "unicode_table_set.h"

// Direction argument of the constructor.
constexpr char kIntoUCS2 = 0;
constexpr char kOutOfUCS2 = 1;

class TEncodingConverter {
  public:
    // The names are kept as given (string literals: they must outlive the converter). With a
    // resource map, the tables of the direction's set are loaded at once; a missing
    // table leaves the status -1010, otherwise the status is 1.
    TEncodingConverter(const char* fromName, const char* toName, const UnicodeTableSet* tableSet,
                       const UnicodeTableList* fromUCS2List, const UnicodeTableList* toUCS2List,
                       unsigned short mainId, unsigned short bufferFactor,
                       resourceMapTable* resourceMap, unsigned moduleReference, char direction);

    // Virtual slots in their fixed order.
    virtual void Reset();  // back to the initial shift state; the base has none
    virtual ~TEncodingConverter();
    virtual void ReleaseEncodingConverter();  // destroys the object; see the free function below
    // Stores factor x srcLen + 2 through size (terminator included); returns 1.
    virtual long TargetBufferSize(const unsigned char* src, unsigned srcLen, unsigned* size);
    // Writes at most dstMax bytes, then a terminator when room remains; stores the bytes written
    // and the source bytes used; 1 when all input was used, 2 when not, negative on error.
    // The base dispatches on the direction to ConvertFromUnicode (1) or ConvertToUnicode (0).
    virtual long Convert(unsigned char* dst, unsigned* written, unsigned dstMax,
                         const unsigned char* src, unsigned srcLen, unsigned* used);
    virtual long GetStatus();
    // The table-driven conversions of the table engine (Latin-1 overrides both).
    virtual long ConvertToUnicode(unsigned char* dst, unsigned* written, unsigned dstMax,
                                  const unsigned char* src, unsigned srcLen, unsigned* used);
    virtual long ConvertFromUnicode(unsigned char* dst, unsigned* written, unsigned dstMax,
                                    const unsigned char* src, unsigned srcLen, unsigned* used);
    // Ends the text: writes what a converter still holds back for the characters that may follow
    // (an open UTF-7 run), at most dstMax bytes and a terminator when room remains, and stores the
    // bytes written; returns 1, 2 when the room was short, or an error found only at the end.
    // Converters that hold nothing back write nothing.
    virtual long finish(unsigned char* dst, unsigned* written, unsigned dstMax);

    const char* fromName() const { return fromName_; }
    const char* toName() const { return toName_; }
    unsigned short mainId() const { return mainId_; }
    unsigned short bufferFactor() const { return bufferFactor_; }
    char direction() const { return direction_; }

  protected:
    // Table loading (defined with the engine). LoadUCS2TableSet fills one set from
    // tableSet_ and the direction's list and returns the status (1, or -1010 for a missing table).
    long LoadUCS2TableSet(unsigned short id, uTableSet* set, char direction);
    const uTable* LoadFromUCS2Table(unsigned short id);
    const uTable* LoadToUCS2Table(unsigned short id);
    void UnloadUCS2TableSet(uTableSet* set, char direction);

    const char* fromName_;
    const char* toName_;
    const UnicodeTableSet* tableSet_;
    const UnicodeTableList* fromUCS2List_;
    const UnicodeTableList* toUCS2List_;
    unsigned short mainId_;
    unsigned short bufferFactor_;
    resourceMapTable* resourceMap_;
    unsigned moduleReference_;
    char direction_;
    uTableSet fromUCS2Set_;
    uTableSet toUCS2Set_;
    unsigned short loadedCount_;  // slots loaded into the direction's set
    long status_;
};

// Callers never delete a converter: they release it. A null converter is ignored (a member
// function cannot test `this` for null, so this is the null-safe entry point).
inline void ReleaseEncodingConverter(TEncodingConverter* converter) {
    if (converter != nullptr) converter->ReleaseEncodingConverter();
}

// Every converter factory: exported with C linkage, no arguments, a new converter or null
// (NEW<SRC>TO<DST>ENCODINGCONVERTER).
typedef TEncodingConverter* (*NLS_ConverterFactory)();

#endif
