// The exported NLS_ resource functions: argument checks, one bundle or message object each,
// and its status as the result. Nothing is printed, and no C++ exception leaves the library:
// running out of memory inside gives the function's memory or failure result.
#include <cstdarg>
#include <cstring>
#include <new>

#include "formattable.h"
#include "message_string.h"
#include "nls_mutex.h"
#include "nls_resource.h"
#include "property_resource_bundle.h"
#include "res_status.h"
#include "unicode_locale.h"
#include "unicode_string.h"

namespace {

// Exposes the bundle and message classes as C functions that report by status code, null or 0.
// Arguments are checked first; work that may run out of memory then mostly goes through guarded,
// which turns std::bad_alloc into the failure result the function chose. openBundle and
// openMessage pass an object out only when it is usable, and the caller later gives it to the
// matching delete function. The one-shot lookups by Accept-Language use withAcceptLanguageBundle
// instead, whose bundle ends with the call, so what they return must not depend on it.
template <typename Result, typename Body>
Result guarded(Result onMemoryFailure, Body body) {
    // Only std::bad_alloc is translated; an exception of another type would pass through to the C
    // caller.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return onMemoryFailure;
    }
}

bool empty(const char* text) {
    return text == nullptr || *text == '\0';
}

// Gives the functions below a non-null locale. The default is only borrowed, so the result must
// not be deleted.
const Locale* orDefault(const Locale* locale) {
    return locale != nullptr ? locale : &Locale::getDefault();
}

// Opens the bundle into *out on kResSuccess or kResFallback; otherwise destroys it and leaves
// *out alone.
template <typename... Args>
long openBundle(PropertyResourceBundle** out, Args... args) {
    PropertyResourceBundle* bundle = new (std::nothrow) PropertyResourceBundle(args...);
    if (bundle == nullptr) return NLS_MEMORY_ALLOCATION_FAILED;
    // Read before the delete below, since the status lives inside the bundle.
    const long status = bundle->status();
    if (status == kResSuccess || status == kResFallback) {
        *out = bundle;
    } else {
        delete bundle;
    }
    return status;
}

// Makes a message into *out on kResSuccess; otherwise destroys it and leaves *out alone. A message
// that cannot be allocated gives NLS_PARAM_ERROR.
template <typename... Args>
long openMessage(MessageString** out, Args... args) {
    MessageString* message = new (std::nothrow) MessageString(args...);
    if (message == nullptr) return NLS_PARAM_ERROR;
    const long status = message->status();
    if (status == kResSuccess) {
        *out = message;
    } else {
        delete message;
    }
    return status;
}

// A temporary bundle through the Accept-Language road, when it opens.
template <typename Result, typename Use>
Result withAcceptLanguageBundle(const char* name, const char* acceptLanguage, Use use) {
    PropertyResourceBundle bundle(name, acceptLanguage);
    // Returning nullptr means Result has to be a pointer type. The reason the bundle did not open
    // is not passed on.
    if (bundle.status() != kResSuccess && bundle.status() != kResFallback) return nullptr;
    return use(bundle);
}

}  // namespace

extern "C" {

long NLS_ResInitialize(const MutexImplementation* lock, const char* directory) {
    // A null lock leaves the current implementation in place, while the directory is handed on
    // even when it is null.
    if (lock != nullptr) NLSMutex::SetImplementation(lock);
    PropertyResourceBundle::setDataDirectory(directory);
    return kResSuccess;
}

long NLS_ResTerminate(void) {
    PropertyResourceBundle::Terminate();
    return kResSuccess;
}

long NLS_ResAddSearchPath(const char* element) {
    if (element == nullptr) return NLS_PARAM_ERROR;
    return guarded(NLS_MEMORY_ALLOCATION_FAILED,
                   [&] { return PropertyResourceBundle::addSearchPath(element); });
}

const char* NLS_ResGetSearchPath(void) {
    return PropertyResourceBundle::getDataDirectory();
}

UnicodeString* NLS_PropertyResourceGetUnicodeResource(const char* bundleName,
                                                      const char* acceptLanguage, const char* key) {
    // Only null is refused here; an empty name or language still reaches the bundle, unlike in the
    // NLS_New functions, which reject it.
    if (bundleName == nullptr || acceptLanguage == nullptr || key == nullptr) return nullptr;
    // Result is spelled out because it would otherwise be deduced as nullptr_t from the first
    // argument.
    return guarded<UnicodeString*>(nullptr, [&] {
        return withAcceptLanguageBundle<UnicodeString*>(
            bundleName, acceptLanguage, [&](PropertyResourceBundle& bundle) -> UnicodeString* {
                const UnicodeString* value = bundle.getString(key);
                // The value belongs to the cache, so the caller gets its own copy. Null can mean a
                // bad argument, a missing bundle or key, or no memory; the function gives no way
                // to tell them apart.
                return value != nullptr ? new (std::nothrow) UnicodeString(*value) : nullptr;
            });
    });
}

char* NLS_PropertyResourceGetCharResource(const char* bundleName, const char* acceptLanguage,
                                          const char* key, const char* encoding) {
    if (bundleName == nullptr || acceptLanguage == nullptr || key == nullptr) return nullptr;
    return guarded<char*>(nullptr, [&] {
        return withAcceptLanguageBundle<char*>(
            bundleName, acceptLanguage,
            [&](PropertyResourceBundle& bundle) { return bundle.getString(key, encoding); });
    });
}

int NLS_PropertyResourceBundleExists(const char* bundleName, const Locale* locale) {
    if (bundleName == nullptr) return 0;
    // Running out of memory gives 0, the same answer as for a bundle that does not exist.
    return guarded(0, [&] {
        return static_cast<int>(PropertyResourceBundle::exists(bundleName, orDefault(locale)));
    });
}

long NLS_NewPropertyResourceBundle(PropertyResourceBundle** bundle, const char* bundleName,
                                   const Locale* locale) {
    if (bundle == nullptr || empty(bundleName)) return NLS_PARAM_ERROR;
    // kResFallback also stores a bundle in *bundle, so a caller that accepts only kResSuccess
    // would leak it. On other results *bundle is not written.
    return guarded(NLS_MEMORY_ALLOCATION_FAILED,
                   [&] { return openBundle(bundle, bundleName, orDefault(locale)); });
}

long NLS_NewPropertyResourceBundleFromAcceptLanguage(PropertyResourceBundle** bundle,
                                                     const char* bundleName,
                                                     const char* acceptLanguage) {
    if (bundle == nullptr || empty(bundleName) || empty(acceptLanguage)) return NLS_PARAM_ERROR;
    // Passing the text as const char* selects the bundle constructor for Accept-Language instead
    // of the one for a Locale.
    return guarded(NLS_MEMORY_ALLOCATION_FAILED,
                   [&] { return openBundle(bundle, bundleName, acceptLanguage); });
}

long NLS_DeletePropertyResourceBundle(PropertyResourceBundle* bundle) {
    if (bundle == nullptr) return NLS_PARAM_ERROR;
    delete bundle;
    return kResSuccess;
}

long NLS_PropertyResourceBundleGetString(PropertyResourceBundle* bundle, const char* key,
                                         UnicodeString* result) {
    if (bundle == nullptr || key == nullptr || result == nullptr) return NLS_PARAM_ERROR;
    return guarded(NLS_MEMORY_ALLOCATION_FAILED, [&] {
        const UnicodeString* value = bundle->getString(key);
        // When the key has no value, *result keeps its old content and only the returned status
        // tells.
        if (value != nullptr) *result = *value;
        return bundle->status();
    });
}

long NLS_PropertyResourceBundleGetStringUniChar(PropertyResourceBundle* bundle, const char* key,
                                                uint16_t* buffer, unsigned int capacity,
                                                unsigned int* length) {
    if (bundle == nullptr || key == nullptr || buffer == nullptr || capacity == 0)
        return NLS_PARAM_ERROR;
    return guarded(NLS_MEMORY_ALLOCATION_FAILED, [&] {
        const UnicodeString* value = bundle->getString(key);
        // A missing key leaves both buffer and *length untouched. This is the only path that
        // returns the bundle's own status; with a value the result is success or truncated.
        if (value == nullptr) return bundle->status();
        const unsigned int units = static_cast<unsigned int>(value->length());
        // The comparison is strict because one unit is kept for the terminating zero. Five units
        // with capacity 6 are whole; with capacity 5, four are copied and the result is
        // kResTruncated. Capacity 1 leaves room for the terminator alone.
        const bool whole = units < capacity;
        const unsigned int copied = whole ? units : capacity - 1;
        // Clearing the whole buffer supplies the terminator, so it must come before extract()
        // writes the units.
        std::memset(buffer, 0, capacity * sizeof(uint16_t));
        value->extract(0, static_cast<int32_t>(copied), buffer);
        // Reports the units copied, without the terminator, not the full length of a truncated
        // value.
        if (length != nullptr) *length = copied;
        return whole ? kResSuccess : kResTruncated;
    });
}

char* NLS_PropertyResourceBundleGetChar(PropertyResourceBundle* bundle, const char* key,
                                        const char* encoding) {
    if (bundle == nullptr || key == nullptr) return nullptr;
    return guarded<char*>(nullptr, [&] { return bundle->getString(key, encoding); });
}

long NLS_PropertyResourceBundleGetStringLength(PropertyResourceBundle* bundle, const char* key,
                                               unsigned int* length) {
    if (bundle == nullptr || key == nullptr || length == nullptr) return NLS_PARAM_ERROR;
    return guarded(NLS_MEMORY_ALLOCATION_FAILED, [&] {
        const UnicodeString* value = bundle->getString(key);
        // Counts units without a terminator; a buffer for
        // NLS_PropertyResourceBundleGetStringUniChar needs one more to hold the whole value.
        if (value != nullptr) *length = static_cast<unsigned int>(value->length());
        return bundle->status();
    });
}

void NLS_PropertyResourceBundleDeleteChar(char* text) {
    // Fits only text from new[], and null is accepted. The pointer from
    // NLS_MessageStringGetExportFormat belongs to its message and must not come here.
    delete[] text;
}

void NLS_PropertyResourceBundleDeleteUniChar(uint16_t* units) {
    delete[] units;
}

long NLS_NewMessageString(MessageString** message, const char* bundleName, const char* key, ...) {
    if (message == nullptr || empty(bundleName) || empty(key)) return NLS_PARAM_ERROR;
    Formattable arguments[NLS_MSG_MAX_ARGUMENTS];
    int count = 0;
    va_list list;
    va_start(list, key);
    long status = kResSuccess;
    // The list is pairs of a type code and a value, closed by NLS_MSG_END. Once the maximum number
    // of arguments is reached, reading stops without looking for the end mark.
    while (count < NLS_MSG_MAX_ARGUMENTS) {
        const int type = va_arg(list, int);
        if (type == NLS_MSG_END) break;
        switch (type) {
            case NLS_MSG_DATE:
                // continue goes on to the next pair, whereas break only leaves the switch and
                // reaches the break that ends the loop.
                arguments[count++] = Formattable(va_arg(list, double), Formattable::kIsDate);
                continue;
            case NLS_MSG_DOUBLE:
                arguments[count++] = Formattable(va_arg(list, double));
                continue;
            case NLS_MSG_LONG:
                // The value is read as an int, so the caller must pass an int and not a wider
                // type.
                arguments[count++] = Formattable(static_cast<int32_t>(va_arg(list, int)));
                continue;
            case NLS_MSG_STRING: {
                const UnicodeString* text = va_arg(list, const UnicodeString*);
                // A null string pointer counts as an empty string, so it still takes its place and
                // later arguments keep their indexes.
                arguments[count++] =
                    text != nullptr ? Formattable(*text) : Formattable(UnicodeString());
                continue;
            }
            default:
                // The size of a value of unknown type is unknown as well, so nothing after it can
                // be read.
                status = NLS_PARAM_ERROR;
                break;
        }
        break;
    }
    // Comes before the status check so that the error path closes the list too.
    va_end(list);
    if (status != kResSuccess) return status;
    return guarded(NLS_PARAM_ERROR, [&] {
        return openMessage(message, bundleName, key, static_cast<const Formattable*>(arguments),
                           count);
    });
}

long NLS_NewMessageStringFromExportFormat(MessageString** message, const char* exportText) {
    if (message == nullptr || empty(exportText)) return NLS_PARAM_ERROR;
    // Runs without guarded because this path allocates only with nothrow new and strdup, which
    // report failure by null. The text is not validated here.
    return openMessage(message, exportText);
}

long NLS_DeleteMessageString(MessageString* message) {
    if (message == nullptr) return NLS_PARAM_ERROR;
    delete message;
    return kResSuccess;
}

const char* NLS_MessageStringGetExportFormat(MessageString* message) {
    // The text is owned by the message and is freed with it, so the pointer must not be used after
    // NLS_DeleteMessageString.
    return message != nullptr ? static_cast<const char*>(*message) : nullptr;
}

long NLS_MessageStringGetStringFromLocale(MessageString* message, const Locale* locale,
                                          UnicodeString* result) {
    if (message == nullptr || result == nullptr) return NLS_PARAM_ERROR;
    return guarded(NLS_MEMORY_ALLOCATION_FAILED, [&] {
        UnicodeString* text = message->getString(orDefault(locale));
        // A failed formatting normally returns an empty string and not null, so *result is
        // emptied, whereas NLS_PropertyResourceBundleGetString leaves it alone.
        if (text != nullptr) *result = *text;
        delete text;
        return message->status();
    });
}

long NLS_MessageStringGetStringFromAcceptLanguage(MessageString* message,
                                                  const char* acceptLanguage,
                                                  UnicodeString* result) {
    // An empty acceptLanguage is allowed, unlike for opening a bundle: MessageString falls back to
    // the default locale when the text yields no language.
    if (message == nullptr || acceptLanguage == nullptr || result == nullptr)
        return NLS_PARAM_ERROR;
    return guarded(NLS_MEMORY_ALLOCATION_FAILED, [&] {
        UnicodeString* text = message->getString(acceptLanguage);
        if (text != nullptr) *result = *text;
        delete text;
        return message->status();
    });
}

}  // extern "C"
