// Locale's process-wide state (default locale, data directory, installed locales) and the
// queries that read the locale bundles.
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "encoding_converter.h"
#include "nls_mutex.h"
#include "vquni/lcid_map.h"
#include "vquni/platform_utilities.h"
#include "vquni/resource_bundle.h"
#include "vquni/unicode_locale.h"

// Holds the state that locales share across the process and answers questions from the resource
// bundles. The default locale, the data directory and the list of installed locales are each
// worked out on first use, outside the lock, and then published under it; a thread that comes
// second discards its own result. The queries open a bundle under the data directory, and the
// display names walk a chain of fallback locales until one has the text. The setters and
// terminateLibrary replace this state, which ends the life of directory and list pointers handed
// out earlier.
const char Locale::kDefaultLocaleOfLastResort[] = "en";
const char Locale::kLanguages[] = "Languages";
const char Locale::kCountries[] = "Countries";
const char Locale::kLocaleID[] = "LocaleID";
const char Locale::kShortLanguage[] = "ShortLanguage";
const char Locale::kShortCountry[] = "ShortCountry";
const char Locale::kLocaleString[] = "LocaleString";
const char Locale::SUB_PATH[] = "locale31/";

namespace {

// Set once the default locale holds its resolved name; read without the lock afterwards.
std::atomic<bool> gDefaultResolved{false};
// Owns a new[] string, or is null until the directory is first asked for.
std::atomic<char*> gDataDirectory{nullptr};
// Owns a new[] array built from the current data directory, so it is dropped whenever the
// directory changes.
std::atomic<Locale*> gLocaleList{nullptr};
std::atomic<int32_t> gLocaleListCount{0};

// Takes the first non-empty choice of the argument, the environment variable, the installed
// directory and ".", then appends SUB_PATH. "/data" needs 5 + 1 + 9 + 1 = 16 bytes and gives
// "/data/locale31/". The caller owns the result, which is null when memory ran out.
char* directoryFor(const char* path) {
    const char* base = path;
    if (base == nullptr || *base == '\0') base = std::getenv("VQ_NLS_DATADIRECTORY");
    if (base == nullptr || *base == '\0') base = EncodingConverter::installedDataDirectory();
    if (base == nullptr || *base == '\0') base = ".";
    const size_t baseLength = std::strlen(base);
    // The last fallback guarantees at least one character here, so baseLength - 1 is a valid
    // index.
    const size_t slash = base[baseLength - 1] != '/' ? 1 : 0;
    const size_t subLength = std::strlen(Locale::SUB_PATH);
    char* text = new (std::nothrow) char[baseLength + slash + subLength + 1];
    if (text == nullptr) return nullptr;
    std::memcpy(text, base, baseLength);
    if (slash != 0) text[baseLength] = '/';
    std::memcpy(text + baseLength + slash, Locale::SUB_PATH, subLength + 1);
    return text;
}

UnicodeString dataPath() {
    const char* directory = Locale::getDataDirectory();
    return UnicodeString(directory != nullptr ? directory : "");
}

UnicodeString text(const char* s) {
    return UnicodeString(s);
}

// This locale's string of `tag`, with the bundle's status.
short bundleString(const Locale& locale, const char* tag, UnicodeString& out) {
    // A status above 0 counts as failure throughout; 0 and negative values count as success.
    short status = 0;
    const ResourceBundle bundle(dataPath(), locale, status);
    bundle.getString(text(tag), out, status);
    return status;
}

}  // namespace

// ---- default locale ----

const Locale& Locale::getDefault() {
    if (gDefaultResolved.load(std::memory_order_acquire)) return defaultLocale;
    // Worked out outside the lock (the language-id map publishes under it itself), stored
    // under it once.
    IGlobalLocales::initializeMapRegions();
    const char* id = TPlatformUtilities::getDefaultLocaleID();
    if (id == nullptr) id = kDefaultLocaleOfLastResort;
    if (*id == '\0') return defaultLocale;  // stays empty: resolved again next time
    UnicodeString name(id);
    NLSMutex lock;
    // Checked again under the lock, so that a default set by setDefault in the meantime is not
    // overwritten.
    if (!gDefaultResolved.load(std::memory_order_relaxed)) {
        defaultLocale.fullName_ = name;
        gDefaultResolved.store(true, std::memory_order_release);
    }
    return defaultLocale;
}

// Does nothing if status already reports a failure. The new value also stops getDefault from
// consulting the environment.
void Locale::setDefault(const Locale& locale, short& status) {
    if (status > 0) return;
    NLSMutex lock;
    defaultLocale = locale;
    gDefaultResolved.store(true, std::memory_order_release);
}

// ---- data directory and installed locales ----

const char* Locale::getDataDirectory() {
    // The pointer stays valid only until setDataDirectory or terminateLibrary runs.
    if (char* directory = gDataDirectory.load(std::memory_order_acquire)) return directory;
    char* computed = directoryFor(nullptr);
    if (computed == nullptr) return nullptr;
    NLSMutex lock;
    char* expected = nullptr;
    // If another thread was first, the exchange fails and puts the published pointer into
    // expected; this copy is then freed and the published one returned.
    if (!gDataDirectory.compare_exchange_strong(expected, computed, std::memory_order_acq_rel)) {
        delete[] computed;
        return expected;
    }
    return computed;
}

// Null or empty text selects the fallbacks of directoryFor. Strings and lists handed out before
// this call are freed by it.
void Locale::setDataDirectory(const char* path) {
    char* directory = directoryFor(path);
    if (directory == nullptr) return;  // keeps no directory and the list as it was
    NLSMutex lock;
    delete[] gDataDirectory.exchange(directory, std::memory_order_acq_rel);
    // The list described the old directory; the next getAvailableLocales reads the new one.
    delete[] gLocaleList.exchange(nullptr, std::memory_order_acq_rel);
}

const Locale* Locale::getAvailableLocales(int32_t& count) {
    if (Locale* list = gLocaleList.load(std::memory_order_acquire)) {
        count = gLocaleListCount.load(std::memory_order_relaxed);
        return list;
    }
    // Listing parses the index under the lock itself: build outside it, publish under it.
    int32_t n = 0;
    const UnicodeString* ids = ResourceBundle::listInstalledLocales(dataPath(), n);
    if (ids == nullptr) n = 0;
    // One element at least, so that an empty listing still gives a non-null array that can be
    // kept. Null is left to mean that memory ran out.
    Locale* built = new (std::nothrow) Locale[n > 0 ? n : 1];
    if (built == nullptr) {
        count = 0;  // memory ran out: no list now, another try at the next call
        return nullptr;
    }
    for (int32_t i = 0; i < n; ++i) built[i].fullName_ = ids[i];
    NLSMutex lock;
    Locale* expected = nullptr;
    if (gLocaleList.compare_exchange_strong(expected, built, std::memory_order_acq_rel)) {
        gLocaleListCount.store(n, std::memory_order_relaxed);
        count = n;
        return built;
    }
    // Another thread published first, so its list and count are returned instead.
    delete[] built;
    count = gLocaleListCount.load(std::memory_order_relaxed);
    return expected;
}

// Returns to the state before first use, from which the next calls work everything out again. No
// thread may still hold the directory string or the locale list.
void Locale::terminateLibrary() {
    NLSMutex lock;
    defaultLocale.fullName_ = UnicodeString();
    gDefaultResolved.store(false, std::memory_order_release);
    delete[] gDataDirectory.exchange(nullptr, std::memory_order_acq_rel);
    delete[] gLocaleList.exchange(nullptr, std::memory_order_acq_rel);
    gLocaleListCount.store(0, std::memory_order_relaxed);
}

// ---- queries ----

UnicodeString& Locale::getISO3Language(UnicodeString& out) const {
    UnicodeString found;
    if (bundleString(*this, kShortLanguage, found) <= 0) out = found;
    return out;
}

UnicodeString& Locale::getISO3Country(UnicodeString& out) const {
    UnicodeString found;
    if (bundleString(*this, kShortCountry, found) <= 0) out = found;
    return out;
}

// Reads the id as one to four hexadecimal digits, so "0409" gives 0x0409, which is 1033. A failed
// lookup, a wrong length or text that isn't a number gives 0.
uint32_t Locale::getLCID() const {
    UnicodeString id;
    if (bundleString(*this, kLocaleID, id) > 0 || id.length() < 1 || id.length() > 4) return 0;
    char* bytes = id.toCStringTruncate();
    if (bytes == nullptr) return 0;
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(bytes, &end, 16);
    // The whole text must have been consumed: "04G9" stops at 'G' and is refused. This has to be
    // settled before the delete, since end points into bytes.
    const bool whole = end != nullptr && *end == '\0' && end != bytes;
    delete[] bytes;
    return whole ? static_cast<uint32_t>(value) : 0;
}

// Finds the code of the language or country, then looks up its name in the bundle of inLocale and
// of ever more general locales. If none has it, the code itself is the result.
UnicodeString& Locale::displayPart(const Locale& inLocale, bool country, UnicodeString& out) const {
    UnicodeString code;
    if (country)
        getCountry(code);
    else
        getLanguage(code);
    if (code.length() == 0) {
        // The code the bundle of this locale stands for.
        UnicodeString whole;
        if (bundleString(*this, kLocaleString, whole) > 0) {
            out = UnicodeString();
            return out;
        }
        const unsigned short separator = '_';
        const int32_t first = whole.indexOf(separator);
        // With "de_DE" first is 2, so the language is the text before it, "de", and the country
        // runs from 3 to the end, "DE".
        if (!country) {
            whole.extract(0, first < 0 ? whole.length() : first, code);
        } else {
            if (first < 0) {
                out = UnicodeString();
                return out;
            }
            const int32_t second = whole.indexOf(separator, first + 1);
            whole.extractBetween(first + 1, second < 0 ? whole.length() : second, code);
        }
    }
    const UnicodeString tag = text(country ? kCountries : kLanguages);
    UnicodeString inCountry, inVariant;
    inLocale.getCountry(inCountry);
    inLocale.getVariant(inVariant);
    // stage is the next step of the fallback: 0 drops the variant, 1 drops the country, 2 goes to
    // the default locale, 3 to the empty locale. Starting at the first step that changes something
    // avoids opening the same bundle twice: "fr_CA" starts at 1 and tries fr_CA, fr, the default
    // and the empty locale.
    int stage = inCountry.length() > 0 ? (inVariant.length() > 0 ? 0 : 1) : 2;
    Locale in(inLocale);
    for (;;) {
        short status = 0;
        const ResourceBundle bundle(dataPath(), in, status);
        if (status <= 0) {
            UnicodeString name;
            bundle.getTaggedArrayItem(tag, code, name, status);
            if (status <= 0) {
                out = name;
                return out;
            }
        }
        // Read before in is replaced, as the shorter locale is made from these parts.
        UnicodeString language, region;
        in.getLanguage(language);
        in.getCountry(region);
        switch (stage) {
            case 0:
                in = Locale(language, region, UnicodeString());
                break;
            case 1:
                in = Locale(language, UnicodeString(), UnicodeString());
                break;
            case 2:
                in = getDefault();
                break;
            case 3:
                in = Locale();
                break;
            default:
                out = code;
                return out;
        }
        ++stage;
    }
}

UnicodeString& Locale::getDisplayLanguage(const Locale& inLocale, UnicodeString& out) const {
    return displayPart(inLocale, false, out);
}

UnicodeString& Locale::getDisplayCountry(const Locale& inLocale, UnicodeString& out) const {
    return displayPart(inLocale, true, out);
}

// Gives the variant code as it stands; the display locale plays no part.
UnicodeString& Locale::getDisplayVariant(const Locale&, UnicodeString& out) const {
    return getVariant(out);
}

// Builds "language (country,variant)", leaving out the comma when only one of the two is present
// and the parentheses when neither is. A locale without a country can still show one, as
// displayPart then takes it from the bundle's LocaleString.
UnicodeString& Locale::getDisplayName(const Locale& inLocale, UnicodeString& out) const {
    UnicodeString language, country, variant;
    getDisplayLanguage(inLocale, language);
    getDisplayCountry(inLocale, country);
    getDisplayVariant(inLocale, variant);
    out = language;
    if (country.length() > 0 || variant.length() > 0) {
        out += text(" (");
        out += country;
        if (country.length() > 0 && variant.length() > 0) out += text(",");
        out += variant;
        out += text(")");
    }
    return out;
}

// The overloads without a locale describe this one in the words of the default locale.
UnicodeString& Locale::getDisplayLanguage(UnicodeString& out) const {
    return getDisplayLanguage(getDefault(), out);
}

UnicodeString& Locale::getDisplayCountry(UnicodeString& out) const {
    return getDisplayCountry(getDefault(), out);
}

UnicodeString& Locale::getDisplayVariant(UnicodeString& out) const {
    return getDisplayVariant(getDefault(), out);
}

UnicodeString& Locale::getDisplayName(UnicodeString& out) const {
    return getDisplayName(getDefault(), out);
}
