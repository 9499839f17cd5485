// ResourceBundle: opening bundles with locale fallback, the getters, and the process-wide caches
// of parsed blocks and visited files. Memory is taken with new (std::nothrow); running out of it
// is status kInternalError (or a null result where the operation has no status).
#include "vquni/resource_bundle.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "nls_mutex.h"
#include "vqcommon/vq_assert.h"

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

// A block that a later block of the same name replaced in the cache: kept alive, since blocks
// handed out may point into it.
struct Replaced {
    Hashtable* block;
    Replaced* next;
};

// The caches: created on first use, never destroyed (blocks handed out point into them), and
// only touched under the process-wide lock.
struct Caches {
    // Cache key -> block. Replaced blocks are kept alive in `replaced`.
    Hashtable blocks{true, nullptr};
    // File path -> marker, for files already parsed.
    Hashtable visited{true, nullptr};
    Replaced* replaced = nullptr;
};

// Null when memory ran out, at the first call or since (tried again at each call).
Caches* caches() {
    static Caches* instance = nullptr;
    if (instance == nullptr) {
        Caches* made = new (std::nothrow) Caches();
        if (made != nullptr && (made->blocks.slotCount() == 0 || made->visited.slotCount() == 0)) {
            delete made;
            made = nullptr;
        }
        instance = made;
    }
    return instance;
}

// The cached block of the name, or null; status kInternalError when memory ran out for the
// cache's key, which then names no block at all.
Hashtable* cachedBlock(const UnicodeString& path, const UnicodeString& localeName,
                       const UnicodeString& suffix, short& status) {
    UnicodeString key;
    ResourceBundle::makeHashkey(key, path, localeName, suffix);
    const UnicodeStringKey lookup(key);
    if (lookup.string().isBogus()) {
        status = ResourceBundle::kInternalError;
        return nullptr;
    }
    NLSMutex lock;
    Caches* c = caches();
    return c != nullptr ? static_cast<Hashtable*>(c->blocks.get(lookup)) : nullptr;
}

void* const kVisited = const_cast<char*>(ResourceBundle::kDefaultSuffix);

struct CacheContext {
    const UnicodeString* path;
    const UnicodeString* suffix;
    bool dropped;  // a block could not be cached: memory ran out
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
    : locale_(locale),
      root_(root),
      useDefaultLocale_(useDefaultLocale != 0),
      triedDefaultLocale_(false),
      triedRoot_(false) {
    if (useDefaultLocale_) Locale::getDefault().getName(defaultLocale_);
    // An empty default locale names nothing to try.
    if (defaultLocale_.length() == 0) triedDefaultLocale_ = true;
}

void ResourceBundle::LocaleFallbackIterator::chopLocale() {
    const int32_t at = locale_.lastIndexOf(static_cast<unsigned short>('_'));
    if (at <= 0)
        locale_.remove();
    else
        locale_.truncate(at);
}

bool ResourceBundle::LocaleFallbackIterator::nextLocale(short& status) {
    if (useDefaultLocale_ && locale_ == defaultLocale_) triedDefaultLocale_ = true;
    chopLocale();
    if (status != kDefaultWarning) status = kFallbackWarning;
    if (locale_.length() > 0) return true;
    if (useDefaultLocale_ && !triedDefaultLocale_) {
        locale_ = defaultLocale_;
        triedDefaultLocale_ = true;
        status = kDefaultWarning;
        return true;
    }
    if (!triedRoot_) {
        locale_ = root_;
        triedRoot_ = true;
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
    path_ = path;
    suffix_ = UnicodeString(suffix);
    for (int i = 0; i < kDataSlots; ++i) {
        data_[i] = nullptr;
        loaded_[i] = false;
    }
    isDataOwned_ = false;
    localeIterator_ = nullptr;
    versionID_ = nullptr;
    status = 0;
    UnicodeString name;
    locale.getName(name);
    // A name that memory did not suffice for is bogus and empty: it is not the empty name.
    const bool nameFailed = name.isBogus();
    if (name.length() == 0) name = UnicodeString(kDefaultLocaleName);
    if (path_.isBogus() || suffix_.isBogus() || nameFailed || name.isBogus()) {
        status = kInternalError;  // memory ran out: the names would lead to other files
        return;
    }
    UnicodeString found;
    data_[0] = getHashtableForLocale(name, found, status);
    loaded_[0] = true;
    realLocaleID_ = status <= 0 && data_[0] != nullptr ? found : name;
    localeIterator_ = new (std::nothrow)
        LocaleFallbackIterator(realLocaleID_, UnicodeString(kDefaultLocaleName), 0);
    // Without its iterator the bundle could not fall back past its first block.
    if ((localeIterator_ == nullptr || localeIterator_->failed()) && status <= 0)
        status = kInternalError;
}

ResourceBundle::ResourceBundle(const UnicodeString& path, const UnicodeString& localeName,
                               const char* suffix, short& status)
    : path_(path),
      suffix_(suffix),
      isDataOwned_(true),
      realLocaleID_(localeName),
      localeIterator_(nullptr),
      versionID_(nullptr) {
    for (int i = 0; i < kDataSlots; ++i) {
        data_[i] = nullptr;
        loaded_[i] = true;
    }
    status = 0;
    // The name must name a file in the directory, as in every other road to a bundle file.
    if (!portableName(localeName) || !narrowablePath(path)) {
        status = kMissingResource;
        return;
    }
    char* filename = createFilename(path_, localeName, suffix_);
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
    delete localeIterator_;
    delete[] versionID_;
    if (isDataOwned_)
        for (Hashtable* block : data_) delete block;
}

void ResourceBundle::saveCollationHashtable(const UnicodeString&, Hashtable* block, void* context) {
    ResourceBundle* bundle = static_cast<ResourceBundle*>(context);
    for (Hashtable*& slot : bundle->data_) {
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
    // The separator goes in place: a temporary that ran out of memory would append nothing,
    // where a growth that runs out leaves the key bogus.
    key = localeName;
    key.replace(key.length(), 0, &kSeparator, 1);
    key += suffix;
    key.replace(key.length(), 0, &kSeparator, 1);
    key += path;
    return key;
}

char* ResourceBundle::createFilename(const UnicodeString& path, const UnicodeString& localeName,
                                     const UnicodeString& suffix) {
    UnicodeString whole(path);
    whole += localeName;
    whole += suffix;
    // A bogus text narrows whatever units it kept: a name of another file.
    if (whole.isBogus()) return nullptr;
    return whole.toCStringTruncate();
}

Hashtable* ResourceBundle::getFromCache(const UnicodeString& path, const UnicodeString& localeName,
                                        const UnicodeString& suffix) {
    short ignored = 0;
    return cachedBlock(path, localeName, suffix, ignored);
}

void ResourceBundle::addToCache(const UnicodeString& blockName, Hashtable* block, void* context) {
    CacheContext* where = static_cast<CacheContext*>(context);
    UnicodeString key;
    makeHashkey(key, *where->path, blockName, *where->suffix);
    // Reached from the parse that parseIfUnparsed runs with the caches made.
    Caches* c = caches();
    VQ_ASSERT(c != nullptr);
    UnicodeStringKey* hashKey = new (std::nothrow) UnicodeStringKey(key);
    Replaced* kept = new (std::nothrow) Replaced{nullptr, c->replaced};
    if (hashKey == nullptr || kept == nullptr || hashKey->string().isBogus()) {
        delete hashKey;
        delete kept;
        delete block;
        where->dropped = true;
        return;
    }
    Hashtable* previous = static_cast<Hashtable*>(c->blocks.put(hashKey, block));
    if (previous != nullptr) {
        delete hashKey;  // the cache keeps its own key
        kept->block = previous;
        c->replaced = kept;
    } else {
        delete kept;
    }
}

bool ResourceBundle::parseIfUnparsed(const UnicodeString& path, const UnicodeString& localeName,
                                     const UnicodeString& suffix, short& status) {
    if (!portableName(localeName) || !narrowablePath(path)) return false;
    char* filename = createFilename(path, localeName, suffix);
    if (filename == nullptr) {
        status = kInternalError;  // the checked name narrows: memory ran out
        return true;
    }
    UnicodeString visitedKey(path);
    visitedKey += localeName;
    visitedKey += suffix;
    bool parsed = false;
    {
        NLSMutex lock;
        Caches* c = caches();
        const UnicodeStringKey lookup(visitedKey);
        FILE* probe = nullptr;
        if (c == nullptr || visitedKey.isBogus()) {
            status = kInternalError;  // memory ran out
            parsed = true;
        } else if (c->visited.get(lookup) == nullptr &&
                   (probe = std::fopen(filename, "r")) != nullptr) {
            std::fclose(probe);
            CacheContext context{&path, &suffix, false};
            short parseStatus = 0;
            parse(filename, addToCache, &context, parseStatus);
            if (context.dropped && parseStatus <= 0) parseStatus = kInternalError;
            // A file whose blocks were not all cached, or that cannot be marked, is parsed again
            // next time.
            UnicodeStringKey* visited =
                context.dropped ? nullptr : new (std::nothrow) UnicodeStringKey(visitedKey);
            if (visited != nullptr && visited->string().isBogus()) {
                delete visited;  // its copy of the name ran out of memory: it names nothing
                visited = nullptr;
            }
            if (visited != nullptr) c->visited.put(visited, kVisited);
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
        if (names.failed()) {
            status = kInternalError;  // memory ran out for a name of the chain
            return nullptr;
        }
        short lookup = 0;
        Hashtable* block = cachedBlock(path, names.current(), suffix, lookup);
        if (lookup == kInternalError) {
            status = kInternalError;
            return nullptr;
        }
        if (block != nullptr) {
            foundName = names.current();
            return block;
        }
    } while (names.nextLocale(status));
    return nullptr;
}

Hashtable* ResourceBundle::getHashtableForLocale(const UnicodeString& localeName,
                                                 UnicodeString& foundName, short& status) const {
    status = 0;
    if (Hashtable* cached = cachedBlock(path_, localeName, suffix_, status)) {
        foundName = localeName;
        return cached;
    }
    if (status == kInternalError) return nullptr;
    LocaleFallbackIterator files(localeName, UnicodeString(kDefaultFilename), 1);
    bool parsedAny = false;
    short ignored = 0;
    do {
        if (files.failed()) {
            status = kInternalError;  // memory ran out for a name of the chain
            return nullptr;
        }
        status = 0;
        if (!parseIfUnparsed(path_, files.current(), suffix_, status)) continue;
        parsedAny = true;
        if (status > 0) return nullptr;
        Hashtable* block = getFromCacheWithFallback(path_, localeName, foundName, suffix_, status);
        if (block != nullptr && status <= 0) return block;
        if (status == kInternalError) return nullptr;
    } while (files.nextLocale(ignored));
    status = kMissingResource;
    if (parsedAny) return nullptr;
    status = 0;
    return getFromCacheWithFallback(path_, localeName, foundName, suffix_, status);
}

Hashtable* ResourceBundle::getHashtableForLocale(const UnicodeString& localeName,
                                                 short& status) const {
    short lookup = 0;
    if (Hashtable* cached = cachedBlock(path_, localeName, suffix_, lookup)) return cached;
    if (lookup == kInternalError) {
        status = kInternalError;
        return nullptr;
    }
    LocaleFallbackIterator files(localeName, UnicodeString(kDefaultFilename), 0);
    short ignored = 0;
    do {
        if (files.failed()) {
            status = kInternalError;  // memory ran out for a name of the chain
            return nullptr;
        }
        short parseStatus = 0;
        if (!parseIfUnparsed(path_, files.current(), suffix_, parseStatus)) continue;
        if (parseStatus > 0) {
            status = parseStatus;
            return nullptr;
        }
        if (Hashtable* block = cachedBlock(path_, localeName, suffix_, lookup)) return block;
        if (lookup == kInternalError) {
            status = kInternalError;
            return nullptr;
        }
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
    if (key.string().isBogus()) {
        status = kInternalError;  // memory ran out for the copy of the tag
        return nullptr;
    }
    for (int i = 0; i < kDataSlots; ++i) {
        if (!loaded_[i] && data_[i] == nullptr) {
            loaded_[i] = true;
            short chopStatus = 0;
            if (localeIterator_ != nullptr && localeIterator_->nextLocale(chopStatus)) {
                short lookupStatus = 0;
                if (!localeIterator_->failed())
                    data_[i] = getHashtableForLocale(localeIterator_->current(), lookupStatus);
                if (localeIterator_->failed() || lookupStatus == kInternalError) {
                    status = kInternalError;  // memory ran out: the chain stops here
                    return nullptr;
                }
            }
        }
        if (data_[i] != nullptr) {
            if (const void* value = data_[i]->get(key)) {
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
    if (status != kInternalError) status = kMissingResource;  // not memory running out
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
    if (status != kInternalError) status = kMissingResource;  // not memory running out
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
    if (status != kInternalError) status = kMissingResource;  // not memory running out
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
    if (status != kInternalError) status = kMissingResource;  // not memory running out
}

void ResourceBundle::getTaggedArray(const UnicodeString& tag, UnicodeString*& itemTags,
                                    UnicodeString*& items, int32_t& count, short& status) const {
    if (status > 0) return;
    const ResourceBundleData* data = getDataForTag(tag, status);
    if (!isKind(data, &TaggedList::fgClassID)) {
        if (status != kInternalError) status = kMissingResource;  // not memory running out
        return;
    }
    const Hashtable& table = static_cast<const TaggedList*>(data)->table();
    const int32_t n = table.count();
    UnicodeString* tags = new (std::nothrow) UnicodeString[n > 0 ? n : 1];
    UnicodeString* strings = new (std::nothrow) UnicodeString[n > 0 ? n : 1];
    Hashtable::Enumeration* entries = table.createEnumeration();
    if (tags == nullptr || strings == nullptr || entries == nullptr) {
        delete[] tags;
        delete[] strings;
        delete entries;
        status = kInternalError;  // memory ran out; the arguments stay as they were
        return;
    }
    Hashkey* key = nullptr;
    void* value = nullptr;
    for (int32_t i = 0; i < n && entries->nextElement(key, value); ++i) {
        tags[i] = static_cast<UnicodeStringKey*>(key)->string();
        strings[i] = *static_cast<UnicodeString*>(value);
    }
    delete entries;
    count = n;
    itemTags = tags;
    items = strings;
}

const char* ResourceBundle::getVersionNumber() const {
    if (versionID_ != nullptr) return versionID_;
    short status = 0;
    const UnicodeString tag(kVersionTagText);
    UnicodeString minor;
    getString(tag, minor, status);
    // A tag, a copy or a lookup that memory did not suffice for would read as "no Version".
    if (tag.isBogus() || minor.isBogus() || status == kInternalError) return nullptr;
    char* narrow = status <= 0 && minor.length() > 0 ? minor.toCStringTruncate() : nullptr;
    if (status <= 0 && minor.length() > 0 && narrow == nullptr) return nullptr;
    const char* minorText = narrow != nullptr ? narrow : kDefaultMinorVersion;
    const char kMajor[] = "2";
    const size_t majorLength = sizeof kMajor - 1;
    const size_t separatorLength = std::strlen(kVersionSeparator);
    const size_t minorLength = std::strlen(minorText);
    char* text = new (std::nothrow) char[majorLength + separatorLength + minorLength + 1];
    if (text != nullptr) {
        std::memcpy(text, kMajor, majorLength);
        std::memcpy(text + majorLength, kVersionSeparator, separatorLength);
        std::memcpy(text + majorLength + separatorLength, minorText, minorLength + 1);
    }
    delete[] narrow;
    versionID_ = text;  // null when memory ran out: made again at the next call
    return versionID_;
}
