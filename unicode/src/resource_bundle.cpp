// ResourceBundle: opening bundles with locale fallback, the getters, and the process-wide caches
// of parsed blocks and visited files.
#include "vquni/resource_bundle.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "nls_mutex.h"

const char ResourceBundle::kDefaultSuffix[] = ".txt";
const char ResourceBundle::kDefaultFilename[] = "default";
const char ResourceBundle::kDefaultLocaleName[] = "Default";
const char ResourceBundle::kIndexFilename[] = "index";
const char ResourceBundle::kIndexLocaleName[] = "Index";
const char ResourceBundle::kIndexTag[] = "InstalledLocales";
const char ResourceBundle::kVersionTagText[] = "Version";
const char ResourceBundle::kVersionSeparator[] = ".";
const char ResourceBundle::kDefaultMinorVersion[] = "0";

namespace {

// The caches: created on first use, never destroyed (blocks handed out point into them), and
// only touched under the process-wide lock.
struct Caches {
    // Cache key -> block. Replaced blocks are kept alive in `replaced`.
    Hashtable blocks{true, nullptr};
    // File path -> marker, for files already parsed.
    Hashtable visited{true, nullptr};
    std::vector<Hashtable*> replaced;
};

Caches& caches() {
    static Caches* const instance = new Caches();
    return *instance;
}

void* const kVisited = const_cast<char*>(ResourceBundle::kDefaultSuffix);

struct CacheContext {
    const UnicodeString* path;
    const UnicodeString* suffix;
};

// A locale name names a file only when it is a portable file name: no separators, no NUL, no
// unit that narrows to something else, and no leading dot.
bool portableName(const UnicodeString& name) {
    if (name.length() == 0 || name[0] == '.') return false;
    for (int32_t i = 0; i < name.length(); ++i) {
        const unsigned short u = name[i];
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        (u >= '0' && u <= '9') || u == '.' || u == '_' || u == '-';
        if (!ok) return false;
    }
    return true;
}

bool narrowablePath(const UnicodeString& path) {
    for (int32_t i = 0; i < path.length(); ++i)
        if (path[i] == 0 || path[i] > 0xFF) return false;
    return true;
}

bool isKind(const ResourceBundleData* data, const char* classID) {
    return data != nullptr && data->getDynamicClassID() == classID;
}

}  // namespace

// ---- fallback iterator ----

ResourceBundle::LocaleFallbackIterator::LocaleFallbackIterator(const UnicodeString& locale,
                                                               const UnicodeString& root,
                                                               char useDefaultLocale)
    : fLocale(locale),
      fRoot(root),
      fUseDefaultLocale(useDefaultLocale != 0),
      fTriedDefaultLocale(false),
      fTriedRoot(false) {
    if (fUseDefaultLocale) Locale::getDefault().getName(fDefaultLocale);
    // An empty default locale names nothing to try.
    if (fDefaultLocale.length() == 0) fTriedDefaultLocale = true;
}

void ResourceBundle::LocaleFallbackIterator::chopLocale() {
    const int32_t at = fLocale.lastIndexOf(static_cast<unsigned short>('_'));
    if (at <= 0)
        fLocale.remove();
    else
        fLocale.truncate(at);
}

bool ResourceBundle::LocaleFallbackIterator::nextLocale(short& status) {
    if (fUseDefaultLocale && fLocale == fDefaultLocale) fTriedDefaultLocale = true;
    chopLocale();
    if (status != kDefaultWarning) status = kFallbackWarning;
    if (fLocale.length() > 0) return true;
    if (fUseDefaultLocale && !fTriedDefaultLocale) {
        fLocale = fDefaultLocale;
        fTriedDefaultLocale = true;
        status = kDefaultWarning;
        return true;
    }
    if (!fTriedRoot) {
        fLocale = fRoot;
        fTriedRoot = true;
        status = kDefaultWarning;
        return true;
    }
    status = kMissingResource;
    return false;
}

// ---- construction ----

ResourceBundle::ResourceBundle(const UnicodeString& path, const Locale& locale, short& status) {
    constructForLocale(path, locale, kDefaultSuffix, status);
}

ResourceBundle::ResourceBundle(const UnicodeString& path, short& status) {
    constructForLocale(path, Locale::getDefault(), kDefaultSuffix, status);
}

ResourceBundle::ResourceBundle(const UnicodeString& path, const Locale& locale, const char* suffix,
                               short& status) {
    constructForLocale(path, locale, suffix, status);
}

ResourceBundle::ResourceBundle(const UnicodeString& path, const char* suffix, short& status) {
    constructForLocale(path, Locale::getDefault(), suffix, status);
}

void ResourceBundle::constructForLocale(const UnicodeString& path, const Locale& locale,
                                        const char* suffix, short& status) {
    fPath = path;
    fSuffix = UnicodeString(suffix);
    for (int i = 0; i < kDataSlots; ++i) {
        fData[i] = nullptr;
        fLoaded[i] = false;
    }
    fIsDataOwned = false;
    fLocaleIterator = nullptr;
    fVersionID = nullptr;
    status = 0;
    UnicodeString name;
    locale.getName(name);
    if (name.length() == 0) name = UnicodeString(kDefaultLocaleName);
    UnicodeString found;
    fData[0] = getHashtableForLocale(name, found, status);
    fLoaded[0] = true;
    fRealLocaleID = status <= 0 && fData[0] != nullptr ? found : name;
    fLocaleIterator =
        new LocaleFallbackIterator(fRealLocaleID, UnicodeString(kDefaultLocaleName), 0);
}

ResourceBundle::ResourceBundle(const UnicodeString& path, const UnicodeString& localeName,
                               const char* suffix, short& status)
    : fPath(path),
      fSuffix(suffix),
      fIsDataOwned(true),
      fRealLocaleID(localeName),
      fLocaleIterator(nullptr),
      fVersionID(nullptr) {
    for (int i = 0; i < kDataSlots; ++i) {
        fData[i] = nullptr;
        fLoaded[i] = true;
    }
    status = 0;
    // The name must name a file in the directory, as in every other road to a bundle file.
    if (!portableName(localeName) || !narrowablePath(path)) {
        status = kMissingResource;
        return;
    }
    char* filename = createFilename(fPath, localeName, fSuffix);
    FILE* probe = filename != nullptr ? std::fopen(filename, "r") : nullptr;
    if (probe == nullptr) {
        status = kMissingResource;
    } else {
        std::fclose(probe);
        parse(filename, saveCollationHashtable, this, status);
    }
    delete[] filename;
}

ResourceBundle::~ResourceBundle() {
    delete fLocaleIterator;
    delete[] fVersionID;
    if (fIsDataOwned)
        for (Hashtable* block : fData) delete block;
}

void ResourceBundle::saveCollationHashtable(const UnicodeString&, Hashtable* block, void* context) {
    ResourceBundle* bundle = static_cast<ResourceBundle*>(context);
    for (Hashtable*& slot : bundle->fData) {
        if (slot == nullptr) {
            slot = block;
            return;
        }
    }
    delete block;  // beyond the fourth
}

// ---- the caches ----

UnicodeString& ResourceBundle::makeHashkey(UnicodeString& key, const UnicodeString& path,
                                           const UnicodeString& localeName,
                                           const UnicodeString& suffix) {
    const UnicodeString separator(&kSeparator, 1);
    key = localeName;
    key += separator;
    key += suffix;
    key += separator;
    key += path;
    return key;
}

char* ResourceBundle::createFilename(const UnicodeString& path, const UnicodeString& localeName,
                                     const UnicodeString& suffix) {
    UnicodeString whole(path);
    whole += localeName;
    whole += suffix;
    return whole.toCStringTruncate();
}

Hashtable* ResourceBundle::getFromCache(const UnicodeString& path, const UnicodeString& localeName,
                                        const UnicodeString& suffix) {
    UnicodeString key;
    makeHashkey(key, path, localeName, suffix);
    const UnicodeStringKey lookup(key);
    NLSMutex lock;
    return static_cast<Hashtable*>(caches().blocks.get(lookup));
}

void ResourceBundle::addToCache(const UnicodeString& blockName, Hashtable* block, void* context) {
    const CacheContext* where = static_cast<const CacheContext*>(context);
    UnicodeString key;
    makeHashkey(key, *where->path, blockName, *where->suffix);
    Caches& c = caches();
    UnicodeStringKey* hashKey = new UnicodeStringKey(key);
    Hashtable* previous = static_cast<Hashtable*>(c.blocks.put(hashKey, block));
    if (previous != nullptr) {
        delete hashKey;  // the cache keeps its own key
        c.replaced.push_back(previous);
    }
}

bool ResourceBundle::parseIfUnparsed(const UnicodeString& path, const UnicodeString& localeName,
                                     const UnicodeString& suffix, short& status) {
    if (!portableName(localeName) || !narrowablePath(path)) return false;
    char* filename = createFilename(path, localeName, suffix);
    if (filename == nullptr) return false;
    UnicodeString visitedKey(path);
    visitedKey += localeName;
    visitedKey += suffix;
    bool parsed = false;
    {
        NLSMutex lock;
        Caches& c = caches();
        const UnicodeStringKey lookup(visitedKey);
        FILE* probe = nullptr;
        if (c.visited.get(lookup) == nullptr && (probe = std::fopen(filename, "r")) != nullptr) {
            std::fclose(probe);
            CacheContext context{&path, &suffix};
            short parseStatus = 0;
            parse(filename, addToCache, &context, parseStatus);
            c.visited.put(new UnicodeStringKey(visitedKey), kVisited);
            status = parseStatus;
            parsed = true;
        }
    }
    delete[] filename;
    return parsed;
}

Hashtable* ResourceBundle::getFromCacheWithFallback(const UnicodeString& path,
                                                    const UnicodeString& localeName,
                                                    UnicodeString& foundName,
                                                    const UnicodeString& suffix, short& status) {
    LocaleFallbackIterator names(localeName, UnicodeString(kDefaultLocaleName), 1);
    do {
        Hashtable* block = getFromCache(path, names.current(), suffix);
        if (block != nullptr) {
            foundName = names.current();
            return block;
        }
    } while (names.nextLocale(status));
    return nullptr;
}

Hashtable* ResourceBundle::getHashtableForLocale(const UnicodeString& localeName,
                                                 UnicodeString& foundName, short& status) const {
    if (Hashtable* cached = getFromCache(fPath, localeName, fSuffix)) {
        foundName = localeName;
        return cached;
    }
    LocaleFallbackIterator files(localeName, UnicodeString(kDefaultFilename), 1);
    bool parsedAny = false;
    short ignored = 0;
    do {
        status = 0;
        if (!parseIfUnparsed(fPath, files.current(), fSuffix, status)) continue;
        parsedAny = true;
        if (status > 0) return nullptr;
        Hashtable* block = getFromCacheWithFallback(fPath, localeName, foundName, fSuffix, status);
        if (block != nullptr && status <= 0) return block;
    } while (files.nextLocale(ignored));
    status = kMissingResource;
    if (parsedAny) return nullptr;
    status = 0;
    return getFromCacheWithFallback(fPath, localeName, foundName, fSuffix, status);
}

Hashtable* ResourceBundle::getHashtableForLocale(const UnicodeString& localeName,
                                                 short& status) const {
    if (Hashtable* cached = getFromCache(fPath, localeName, fSuffix)) return cached;
    LocaleFallbackIterator files(localeName, UnicodeString(kDefaultFilename), 0);
    short ignored = 0;
    do {
        short parseStatus = 0;
        if (!parseIfUnparsed(fPath, files.current(), fSuffix, parseStatus)) continue;
        if (parseStatus > 0) {
            status = parseStatus;
            return nullptr;
        }
        if (Hashtable* block = getFromCache(fPath, localeName, fSuffix)) return block;
    } while (files.nextLocale(ignored));
    status = kMissingResource;
    return nullptr;
}

const UnicodeString* ResourceBundle::listInstalledLocales(const UnicodeString& path,
                                                          int32_t& count) {
    const UnicodeString suffix(kDefaultSuffix);
    const UnicodeString indexName(kIndexLocaleName);
    Hashtable* index = getFromCache(path, indexName, suffix);
    if (index == nullptr) {
        short status = 0;
        parseIfUnparsed(path, UnicodeString(kIndexFilename), suffix, status);
        index = getFromCache(path, indexName, suffix);
    }
    const ResourceBundleData* data =
        index != nullptr ? static_cast<const ResourceBundleData*>(
                               index->get(UnicodeStringKey(UnicodeString(kIndexTag))))
                         : nullptr;
    if (!isKind(data, &StringList::fgClassID)) {
        count = 0;
        return nullptr;
    }
    const StringList* list = static_cast<const StringList*>(data);
    count = list->count();
    return list->strings();
}

// ---- lookups ----

const ResourceBundleData* ResourceBundle::getDataForTag(const UnicodeString& tag,
                                                        short& status) const {
    const UnicodeStringKey key(tag);
    for (int i = 0; i < kDataSlots; ++i) {
        if (!fLoaded[i] && fData[i] == nullptr) {
            fLoaded[i] = true;
            short chopStatus = 0;
            if (fLocaleIterator != nullptr && fLocaleIterator->nextLocale(chopStatus)) {
                short lookupStatus = 0;
                fData[i] = getHashtableForLocale(fLocaleIterator->current(), lookupStatus);
            }
        }
        if (fData[i] != nullptr) {
            if (const void* value = fData[i]->get(key)) {
                status = 0;
                return static_cast<const ResourceBundleData*>(value);
            }
        }
    }
    status = kMissingResource;
    return nullptr;
}

void ResourceBundle::getString(const UnicodeString& tag, UnicodeString& result,
                               short& status) const {
    if (status > 0) return;
    const ResourceBundleData* data = getDataForTag(tag, status);
    if (isKind(data, &StringList::fgClassID) &&
        static_cast<const StringList*>(data)->count() == 1) {
        result = static_cast<const StringList*>(data)->strings()[0];
        return;
    }
    status = kMissingResource;
}

const UnicodeString* ResourceBundle::getStringArray(const UnicodeString& tag, int32_t& count,
                                                    short& status) const {
    if (status > 0) return nullptr;
    const ResourceBundleData* data = getDataForTag(tag, status);
    if (isKind(data, &StringList::fgClassID)) {
        const StringList* list = static_cast<const StringList*>(data);
        count = list->count();
        return list->strings();
    }
    status = kMissingResource;
    return nullptr;
}

void ResourceBundle::getArrayItem(const UnicodeString& tag, int32_t index, UnicodeString& result,
                                  short& status) const {
    if (status > 0) return;
    int32_t count = 0;
    const UnicodeString* strings = getStringArray(tag, count, status);
    if (strings == nullptr) return;
    if (index < 0 || index >= count) {
        status = kMissingResource;
        return;
    }
    result = strings[index];
}

const UnicodeString* const* ResourceBundle::get2dArray(const UnicodeString& tag, int32_t& rowCount,
                                                       int32_t& columnCount, short& status) const {
    if (status > 0) return nullptr;
    const ResourceBundleData* data = getDataForTag(tag, status);
    if (isKind(data, &String2dList::fgClassID)) {
        const String2dList* array = static_cast<const String2dList*>(data);
        rowCount = array->rowCount();
        columnCount = array->columnCount();
        return array->rows();
    }
    status = kMissingResource;
    return nullptr;
}

void ResourceBundle::get2dArrayItem(const UnicodeString& tag, int32_t row, int32_t column,
                                    UnicodeString& result, short& status) const {
    if (status > 0) return;
    int32_t rows = 0, columns = 0;
    const UnicodeString* const* array = get2dArray(tag, rows, columns, status);
    if (array == nullptr) return;
    if (row < 0 || row >= rows || column < 0 || column >= columns) {
        status = kMissingResource;
        return;
    }
    result = array[row][column];
}

void ResourceBundle::getTaggedArrayItem(const UnicodeString& tag, const UnicodeString& itemTag,
                                        UnicodeString& result, short& status) const {
    if (status > 0) return;
    const ResourceBundleData* data = getDataForTag(tag, status);
    if (isKind(data, &TaggedList::fgClassID)) {
        if (const UnicodeString* item = static_cast<const TaggedList*>(data)->get(itemTag)) {
            result = *item;
            return;
        }
    }
    status = kMissingResource;
}

void ResourceBundle::getTaggedArray(const UnicodeString& tag, UnicodeString*& itemTags,
                                    UnicodeString*& items, int32_t& count, short& status) const {
    if (status > 0) return;
    const ResourceBundleData* data = getDataForTag(tag, status);
    if (!isKind(data, &TaggedList::fgClassID)) {
        status = kMissingResource;
        return;
    }
    const Hashtable& table = static_cast<const TaggedList*>(data)->table();
    count = table.count();
    itemTags = new UnicodeString[count > 0 ? count : 1];
    items = new UnicodeString[count > 0 ? count : 1];
    Hashtable::Enumeration* entries = table.createEnumeration();
    Hashkey* key = nullptr;
    void* value = nullptr;
    for (int32_t i = 0; i < count && entries->nextElement(key, value); ++i) {
        itemTags[i] = static_cast<UnicodeStringKey*>(key)->string();
        items[i] = *static_cast<UnicodeString*>(value);
    }
    delete entries;
}

const char* ResourceBundle::getVersionNumber() const {
    if (fVersionID != nullptr) return fVersionID;
    short status = 0;
    UnicodeString minor;
    getString(UnicodeString(kVersionTagText), minor, status);
    std::string text = "2";
    text += kVersionSeparator;
    if (status <= 0 && minor.length() > 0) {
        char* narrow = minor.toCStringTruncate();
        text += narrow != nullptr ? narrow : kDefaultMinorVersion;
        delete[] narrow;
    } else {
        text += kDefaultMinorVersion;
    }
    fVersionID = new char[text.size() + 1];
    std::memcpy(fVersionID, text.c_str(), text.size() + 1);
    return fVersionID;
}
