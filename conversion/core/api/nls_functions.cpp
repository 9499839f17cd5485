// The exported NLS_* functions: argument checks and thin calls into the registry, the facade and
// the converter list. Handles given to C callers are the facade and list objects themselves.
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "converter_list.h"
#include "encoding_converter.h"
#include "encoding_registry.h"
#include "nls.h"
#include "nls_detect.h"
#include "nls_mutex.h"
#include "registry_entry.h"
#include "status.h"

// What C callers of this interface rely on: they write converter sets and lock records as
// positional initialisers, read detection results by field, and give 64-byte name buffers to
// NLS_GetEncodingConverterListItem.
static_assert(std::is_standard_layout<NLS_StaticConverterEntry>::value &&
                  offsetof(NLS_StaticConverterEntry, source) == 0 &&
                  offsetof(NLS_StaticConverterEntry, target) >
                      offsetof(NLS_StaticConverterEntry, source) &&
                  offsetof(NLS_StaticConverterEntry, factoryName) >
                      offsetof(NLS_StaticConverterEntry, target) &&
                  offsetof(NLS_StaticConverterEntry, factory) >
                      offsetof(NLS_StaticConverterEntry, factoryName),
              "NLS_StaticConverterEntry keeps its published field order");
static_assert(std::is_standard_layout<MutexImplementation>::value &&
                  offsetof(MutexImplementation, context) == 0 &&
                  offsetof(MutexImplementation, lock) < offsetof(MutexImplementation, unlock),
              "MutexImplementation keeps its published field order");
static_assert(offsetof(_NLS_AUTO_DETECT_RESULT, name) == 0 &&
                  offsetof(_NLS_AUTO_DETECT_RESULT, count) <
                      offsetof(_NLS_AUTO_DETECT_RESULT, reserved) &&
                  offsetof(_NLS_AUTO_DETECT_RESULT, reserved) <
                      offsetof(_NLS_AUTO_DETECT_RESULT, error),
              "_NLS_AUTO_DETECT_RESULT keeps its published field order");
static_assert(kNlsNameSize == 64, "list items are copied into the callers' 64-byte buffers");

// A null lock leaves the current lock implementation in place. setUp returns no status, so the
// result here is kNlsOk whatever the set-up met; a missing converter shows up when one is
// requested.
extern "C" long NLS_EncInitialize(const MutexImplementation* lock, const char* dataDirectory) {
    if (lock != nullptr) NLSMutex::SetImplementation(lock);
    EncodingConverter::setUp(dataDirectory);
    return kNlsOk;
}

// Deletes the current registry and the retired ones, then gives up the lock implementation.
// Converters and lists must be deleted before this call: lists point at names in the registry, and
// converters may run code from libraries its loader opened.
extern "C" long NLS_EncTerminate(void) {
    EncodingConverter::deleteEncodingRegistry();
    NLSMutex::ReleaseImplementation();
    return kNlsOk;
}

extern "C" long NLS_RegisterStaticLibrary(NLS_StaticConverterEntry* rows) {
    return EncodingConverter::registerStaticLibrary(rows);
}

extern "C" int NLS_EncodingConverterExists(const char* from, const char* to) {
    return EncodingConverter::exists(from, to) ? 1 : 0;
}

// The handle is cleared before the other arguments are checked, so a failing call with a valid out
// leaves null there. Null names are refused here, although the facade itself would read them as
// "*".
extern "C" long NLS_NewEncodingConverter(const char* from, const char* to,
                                         EncodingConverter** out) {
    if (out != nullptr) *out = nullptr;
    if (from == nullptr || to == nullptr || out == nullptr) return NLS_PARAM_ERROR;
    EncodingConverter* converter = new (std::nothrow) EncodingConverter(from, to);
    if (converter == nullptr) return NLS_MEMORY_ALLOCATION_FAILED;
    // The status has to be copied out before the object that holds it is deleted.
    long status = converter->status();
    if (status != kNlsOk) {
        delete converter;
        return status;
    }
    *out = converter;
    return kNlsOk;
}

extern "C" long NLS_DeleteEncodingConverter(EncodingConverter* converter) {
    if (converter == nullptr) return NLS_PARAM_ERROR;
    delete converter;
    return kNlsOk;
}

// Converts a complete text in one call with a converter that lives only for that call. Source
// bytes that do not get converted are lost with it, so a caller that wants to continue after a
// full buffer needs a converter handle and the stream functions.
extern "C" long NLS_ConvertBuffer(const char* from, const char* to, const unsigned char* src,
                                  unsigned srcLen, unsigned char* dst, unsigned dstMax,
                                  unsigned* written) {
    if (written != nullptr) *written = 0;
    if (from == nullptr || to == nullptr || src == nullptr || dst == nullptr ||
        written == nullptr || dstMax == 0) {
        return NLS_PARAM_ERROR;
    }
    EncodingConverter* converter = new (std::nothrow) EncodingConverter(from, to);
    // A pair without a route ends in the same code by another path: the object is created, but its
    // convert finds no converter and sets NLS_NEW_CONVERTER_FAILED. An empty source is refused by
    // convert as well, with NLS_PARAM_ERROR.
    if (converter == nullptr) return NLS_NEW_CONVERTER_FAILED;
    *written = converter->convert(src, srcLen, dst, dstMax);
    long status = converter->status();
    // finish writes behind the converted text: with 100 bytes of room and 40 written, it gets dst
    // + 40 and 60 bytes. After any other status the text is not complete, so it is not closed.
    if (status == kNlsOk) {  // the whole text is here: end it
        *written += converter->finish(dst + *written, dstMax - *written);
        status = converter->status();
    }
    delete converter;
    return status;
}

// Converts src alone and does not put an earlier remainder in front of it; bytes left over by this
// call replace the ones kept before. The buffer arguments are checked by convert, and written may
// be null.
extern "C" long NLS_ConvertStreamBuffer(EncodingConverter* converter, const unsigned char* src,
                                        unsigned srcLen, unsigned char* dst, unsigned dstMax,
                                        unsigned* written) {
    if (converter == nullptr) return NLS_PARAM_ERROR;
    unsigned n = converter->convert(src, srcLen, dst, dstMax);
    if (written != nullptr) *written = n;
    return converter->status();
}

// Treats successive buffers as one text: bytes the previous call could not use, such as the first
// half of a split character, are put in front of the new ones.
extern "C" long NLS_ConvertStreamBufferContinuous(EncodingConverter* converter,
                                                  const unsigned char* src, unsigned srcLen,
                                                  unsigned char* dst, unsigned dstMax,
                                                  unsigned* written) {
    if (written != nullptr) *written = 0;
    if (converter == nullptr || src == nullptr || dst == nullptr || written == nullptr ||
        srcLen == 0 || dstMax == 0) {
        return NLS_PARAM_ERROR;
    }
    unsigned kept = converter->remainderSize();
    if (kept == 0) {
        *written = converter->convert(src, srcLen, dst, dstMax);
        return converter->status();
    }
    if (srcLen > UINT_MAX - kept) return NLS_PARAM_ERROR;  // no single buffer holds both
    // With 3 bytes kept and 10 new ones, the converter sees one source of 13 bytes.
    unsigned total = kept + srcLen;
    unsigned char* joined = static_cast<unsigned char*>(std::malloc(total));
    // The kept bytes have not been taken yet, so after this failure the caller can repeat the call
    // with the same src.
    if (joined == nullptr) return NLS_MEMORY_ALLOCATION_FAILED;
    // max equals the kept size, so rem copies everything and empties the remainder. Without this
    // step the old bytes would stay in the converter as well as in joined.
    converter->rem(joined, kept);
    std::memcpy(joined + kept, src, srcLen);
    *written = converter->convert(joined, total, dst, dstMax);
    // convert has copied any unused tail into its own buffer by now, so the joined one can go.
    std::free(joined);
    return converter->status();
}

// Allows seven output bytes for each kept source byte: 4 kept bytes give 28. Where the product
// would not fit, UINT_MAX is reported instead of a wrapped, too small size.
extern "C" long NLS_GetConversionOverflowSize(EncodingConverter* converter, unsigned* size) {
    if (converter == nullptr || size == nullptr) return NLS_PARAM_ERROR;
    unsigned kept = converter->remainderSize();
    *size = kept > UINT_MAX / 7 ? UINT_MAX : kept * 7;
    return kNlsOk;
}

// Continues a conversion that ran out of room, and is meant to be called again while output
// remains. Once there is nothing to convert, flush or finish, it gives 0 bytes and
// NLS_PARAM_ERROR, so that status after a valid call marks the end.
extern "C" long NLS_ConverterGetOverflow(EncodingConverter* converter, unsigned char* dst,
                                         unsigned dstMax, unsigned* written) {
    if (converter == nullptr) return NLS_PARAM_ERROR;
    unsigned n = converter->nextBuffer(dst, dstMax);
    if (written != nullptr) *written = n;
    return converter->status();
}

extern "C" long NLS_ResetEncodingConverter(EncodingConverter* converter) {
    if (converter == nullptr) return NLS_PARAM_ERROR;
    converter->reset();
    return kNlsOk;
}

extern "C" long NLS_GetConversionRemSize(EncodingConverter* converter, unsigned* size) {
    if (converter == nullptr || size == nullptr) return NLS_PARAM_ERROR;
    *size = converter->remainderSize();
    return kNlsOk;
}

// Moves the unconverted source bytes to the caller, who becomes responsible for them, since the
// converter forgets them. Ask NLS_GetConversionRemSize first: bytes beyond max are dropped.
extern "C" long NLS_GetConversionRem(EncodingConverter* converter, unsigned char* dst, unsigned max,
                                     unsigned* copied) {
    if (converter == nullptr) return NLS_PARAM_ERROR;
    unsigned n = converter->rem(dst, max);
    if (copied != nullptr) *copied = n;
    return converter->status();
}

// A result of 0 stands for failure, such as an unknown pair or a size too large for unsigned, and
// must not be taken as a buffer size.
extern "C" unsigned NLS_GetResultBufferSize(const unsigned char* src, unsigned srcLen,
                                            const char* from, const char* to) {
    return EncodingConverter::resultBufferSize(src, srcLen, from, to);
}

extern "C" long NLS_NewEncodingConverterEnumeration(const char* from, const char* to,
                                                    EncondingConverterList** out) {
    if (out == nullptr) return NLS_PARAM_ERROR;
    *out = nullptr;
    EncondingConverterList* list = new (std::nothrow) EncondingConverterList(from, to);
    if (list == nullptr) return NLS_NEW_CONVERTER_LIST_FAILED;
    // Only a lack of memory counts as failure. A list that matched nothing, or found no registry,
    // is still handed out with kNlsOk and reports a count of 0.
    if (list->status() == NLS_MEMORY_ALLOCATION_FAILED) {
        delete list;
        return NLS_NEW_CONVERTER_LIST_FAILED;
    }
    *out = list;
    return kNlsOk;
}

extern "C" long NLS_DeleteEncodingConverterEnumeration(EncondingConverterList* list) {
    if (list == nullptr) return NLS_PARAM_ERROR;
    delete list;
    return kNlsOk;
}

extern "C" long NLS_CountEncodingConverters(EncondingConverterList* list, unsigned* count) {
    if (list == nullptr || count == nullptr) return NLS_PARAM_ERROR;
    *count = list->count();
    return kNlsOk;
}

// Both name buffers need 64 bytes, as the copy takes no length. Valid positions run from 0 to the
// count minus 1; others give two empty strings and NLS_PARAM_ERROR.
extern "C" long NLS_GetEncodingConverterListItem(EncondingConverterList* list, unsigned index,
                                                 char* from, char* to) {
    if (list == nullptr) return NLS_PARAM_ERROR;
    list->index(index, from, to);
    return list->status();
}

extern "C" const char* NLS_GetNormalizedEncodingName(const char* name) {
    return EncodingConverter::normalizedEncodingName(name);
}

extern "C" const char* NLS_GetEncodingNameFromJava(const char* javaName) {
    return EncodingConverter::normalizedJavaName(javaName);
}

// Unlike the two lookups above, this one does not set the registry up: before the first
// initialisation or use it returns null for a real name. A null name gives "*" in either case.
extern "C" const char* NLS_GetJavaEncodingName(const char* name) {
    return EncodingConverter::javaEncodingName(name);
}

// Reports at most one guess, however large maxResults is. The name it stores is a string literal,
// so the caller must not free it.
extern "C" long NLS_DetectEncodingForBuffer(const unsigned char* buf, unsigned len,
                                            _NLS_AUTO_DETECT_RESULT* results, unsigned maxResults,
                                            unsigned* count) {
    if (count != nullptr) *count = 0;
    if (results == nullptr || maxResults == 0 || count == nullptr || (buf == nullptr && len > 0)) {
        return NLS_PARAM_ERROR;
    }
    // The Japanese detector takes an int length, so of a larger buffer only the first INT_MAX
    // bytes are given to it, while the UTF-8 check gets the full length.
    const int scanned = len > INT_MAX ? INT_MAX : static_cast<int>(len);
    const unsigned short japanese = detect_JCSID(NLS_CSID_EUCJP, buf, scanned);
    _NLS_AUTO_DETECT_RESULT utf8{};
    AutoDetect_UTF8(buf, len, &utf8);
    // UTF-8 wins over the Japanese guess: when this check succeeds, the value in japanese is
    // ignored.
    if (utf8.error == 0 && utf8.count > 0) {
        results->name = "UTF-8";
        results->count = utf8.count;
        results->error = 0;
        *count = 1;
        return kNlsOk;
    }
    const char* name = nullptr;
    if (japanese == NLS_CSID_SJIS) name = "Shift_JIS";
    if (japanese == NLS_CSID_EUCJP) name = "Extended_UNIX_Code_Packed_Format_for_Japanese";
    if (japanese == NLS_CSID_ISO2022JP) name = "ISO-2022-JP";
    // *count is still 0 from the start of the function and results is untouched, so callers must
    // look at the status or the count before reading a name.
    if (name == nullptr) return kNlsNothingDetected;
    results->name = name;
    results->count = 1;
    results->error = 0;
    *count = 1;
    return kNlsOk;
}

// The text parameters have no names because the answer does not depend on them: a call with valid
// result arguments gets the same single entry.
extern "C" long NLS_DetectEncodingForUCS2(const unsigned short*, unsigned,
                                          _NLS_AUTO_DETECT_RESULT* results, unsigned maxResults,
                                          unsigned* count) {
    if (results == nullptr || maxResults == 0 || count == nullptr) return NLS_PARAM_ERROR;
    results->name = "ISO_8859-1:1987";
    results->count = 1;
    results->error = 0;
    *count = 1;
    return kNlsOk;
}
