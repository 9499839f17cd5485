// PropertyResourceBundle: opening a bundle for a locale or an Accept-Language text with
// fallback, and reading its values in Unicode or in an encoding.
#include "property_resource_bundle.h"

#include <cstring>
#include <new>
#include <string>

#include "hash_table_ref.h"
#include "nls_locale_spec.h"
#include "nls_resource.h"
#include "res_status.h"
#include "unicode_locale.h"
#include "unicode_string.h"

namespace {

// Used for locale identifiers and encoding names, and as the last choice for values.
const char kLatin1[] = "ISO_8859-1:1987";
const char kTargetEncodingKey[] = "$TARGET_ENCODING$";

// The locale's identifier in ISO 8859-1; false when memory ran out.
bool localeId(const Locale& locale, std::string& id) {
    // The converted text is an array owned by this function, so it is copied into the string and
    // released with delete[].
    UnicodeString name;
    locale.getName(name);
    char* text = name.toCString(kLatin1);
    if (text == nullptr) return false;
    id = text;
    delete[] text;
    return true;
}

}  // namespace

// The other opening constructors delegate here first, so Initialize finds a null reference_ that
// it can delete.
PropertyResourceBundle::PropertyResourceBundle() : status_(NLS_PARAM_ERROR), reference_(nullptr) {}

PropertyResourceBundle::PropertyResourceBundle(const char* name) : PropertyResourceBundle() {
    Initialize(name, &Locale::getDefault(), 1);
}

PropertyResourceBundle::PropertyResourceBundle(const char* name, const Locale* locale)
    : PropertyResourceBundle() {
    Initialize(name, locale, 1);
}

PropertyResourceBundle::PropertyResourceBundle(const char* name, char useDefault)
    : PropertyResourceBundle() {
    // The fallback happens only for the value 1; any other value means no fallback.
    Initialize(name, nullptr, useDefault);
}

// Tries the languages one by one and stops at the first that opens, exactly or through a more
// general bundle. The status left behind is that of the last attempt.
PropertyResourceBundle::PropertyResourceBundle(const char* name, const char* acceptLanguage)
    : PropertyResourceBundle() {
    char tags[NLS_ACCEPT_LANG_MAX][NLS_ACCEPT_LANG_TAG_SIZE];
    const int count = NLS_AcceptLangList(acceptLanguage, NLS_ACCEPT_LANG_MAX, tags);
    for (int i = 0; i < count; ++i) {
        Locale* locale = NLS_NewNamedLocaleFromLocaleSpec(tags[i]);
        // The 0 keeps a missing language from opening the default locale's bundle before the later
        // languages have had their turn.
        Initialize(name, locale, 0);
        NLS_DeleteLocale(locale);
        if (status_ == kResSuccess || status_ == kResFallback) return;
    }
    Initialize(name, &Locale::getDefault(), 1);
}

// The copy gets its own HashTableRef, so each object deletes only its own. If that allocation
// fails, the status taken from the other is replaced.
PropertyResourceBundle::PropertyResourceBundle(const PropertyResourceBundle& other)
    : status_(other.status_), reference_(nullptr) {
    if (other.reference_ != nullptr) {
        reference_ = new (std::nothrow) HashTableRef(*other.reference_);
        if (reference_ == nullptr) status_ = NLS_MEMORY_ALLOCATION_FAILED;
    }
}

PropertyResourceBundle::~PropertyResourceBundle() {
    delete reference_;
}

// Can be called again on an open object: the old reference is dropped once the name and locale are
// resolved. A null name changes only the status.
void PropertyResourceBundle::Initialize(const char* name, const Locale* locale, char useDefault) {
    if (name == nullptr) {
        status_ = NLS_PARAM_ERROR;
        return;
    }
    std::string fullName = name;
    std::string id;
    if (locale != nullptr) {
        if (!localeId(*locale, id)) {
            status_ = NLS_MEMORY_ALLOCATION_FAILED;
            return;
        }
        // "Messages" with the identifier "de_DE" becomes "Messages_de_DE"; an empty identifier
        // adds no trailing underscore.
        if (!id.empty()) fullName += "_" + id;
    }
    // The list is shared by the class and built on first use or after addSearchPath. If its own
    // texts cannot be allocated the flag stays 0, and the next opening tries again.
    if (fgCheckedPath != 1) {
        initializeSearchPath();
        status_ = kResSuccess;
    }
    delete reference_;
    reference_ = new (std::nothrow) HashTableRef(name, fullName.c_str());
    if (reference_ == nullptr) {
        status_ = NLS_MEMORY_ALLOCATION_FAILED;
        return;
    }
    status_ = reference_->status();
    // Only a bundle that was not found leads to the default locale; running out of memory is
    // reported as it is.
    if (status_ != NLS_FUNCTION_FAILED || useDefault != 1) return;
    if (!localeId(Locale::getDefault(), id)) {
        status_ = NLS_MEMORY_ALLOCATION_FAILED;
        return;
    }
    fullName = std::string(name) + "_" + id;
    delete reference_;
    reference_ = new (std::nothrow) HashTableRef(name, fullName.c_str());
    status_ = reference_ != nullptr ? reference_->status() : NLS_MEMORY_ALLOCATION_FAILED;
}

// Overwrites the status of the opening, so a caller that needs to tell an exact match from a
// fallback must read status() before the first lookup.
const UnicodeString* PropertyResourceBundle::getString(const char* key) {
    if (key == nullptr) {
        status_ = NLS_PARAM_ERROR;
        return nullptr;
    }
    const UnicodeString* value = reference_ != nullptr ? reference_->getString(key) : nullptr;
    status_ = value != nullptr ? kResSuccess : NLS_KEY_NOT_FOUND;
    return value;
}

char* PropertyResourceBundle::getString(const char* key, const char* encoding) {
    const UnicodeString* value = getString(key);
    if (value == nullptr) return nullptr;
    if (encoding != nullptr && *encoding != '\0') return value->toCString(encoding);
    // A value was found, so reference_ is not null. Asking it directly leaves status_ describing
    // the caller's key, even when no target encoding is defined.
    const UnicodeString* target = reference_->getString(kTargetEncodingKey);
    if (target == nullptr) return value->toCString(kLatin1);
    char* targetName = target->toCString(kLatin1);
    if (targetName == nullptr) return nullptr;
    char* text = value->toCString(targetName);
    // The encoding name is itself a converted array, needed only for the conversion above.
    delete[] targetName;
    return text;
}

char PropertyResourceBundle::exists(const char* name) {
    return exists(name, &Locale::getDefault());
}

// Performs a full opening, so it also builds the search list if needed. A bundle reached with
// kResFallback counts as absent.
char PropertyResourceBundle::exists(const char* name, const Locale* locale) {
    PropertyResourceBundle bundle(name, locale);
    return bundle.status() == kResSuccess ? 1 : 0;
}

// Values returned earlier by getString belong to the cache and must not be used after this. A
// later opening rebuilds the search list.
void PropertyResourceBundle::Terminate() {
    releaseSearchPath();
    HashTableRef::Terminate();
}
