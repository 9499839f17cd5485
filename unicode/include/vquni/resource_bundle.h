// ResourceBundle: the locale data of one locale, read from the text bundle files of a
// directory, with fallback tag by tag from the most specific block to the root block "Default".
// Parsed blocks stay in a process-wide cache; every file is parsed at most once.
//
// Statuses (16-bit): 0 success, -128 found through a less specific locale, -127 found through
// the default locale or the root block, 2 missing, 3 bad file format, 4 file not opened,
// 5 internal inconsistency (running out of memory included). An operation that finds a status
// above 0 on entry does nothing.
#ifndef VQUNI_RESOURCE_BUNDLE_H
#define VQUNI_RESOURCE_BUNDLE_H

#include "hashtable.h"
#include "resource_data.h"
#include "unicode_locale.h"
#include "unicode_string.h"

class ResourceBundle {
  public:
    static constexpr short kFallbackWarning = -128;
    static constexpr short kDefaultWarning = -127;
    static constexpr short kMissingResource = 2;
    static constexpr short kInvalidFormat = 3;
    static constexpr short kFileAccessError = 4;
    static constexpr short kInternalError = 5;

    static const char kDefaultSuffix[];        // ".txt"
    static const char kDefaultFilename[];      // "default"
    static const char kDefaultLocaleName[];    // "Default"
    static const char kIndexFilename[];        // "index"
    static const char kIndexLocaleName[];      // "Index"
    static const char kIndexTag[];             // "InstalledLocales"
    static const char kVersionTagText[];       // "Version"
    static const char kVersionSeparator[];     // "."
    static const char kDefaultMinorVersion[];  // "0"
    static constexpr unsigned short kSeparator = 0xF8FF;

    // Names along a fallback chain: chopping the last "_part", then the default locale's name
    // (when asked for), then the root name.
    class LocaleFallbackIterator {
      public:
        LocaleFallbackIterator(const UnicodeString& locale, const UnicodeString& root,
                               char useDefaultLocale);
        const UnicodeString& current() const { return locale_; }
        // Moves to the next name: status kFallbackWarning after a chop, kDefaultWarning for the
        // default locale or the root, kMissingResource (and false) when no name is left.
        bool nextLocale(short& status);
        // Whether memory ran out for one of its names (one of them bogus): the chain it walks
        // is not the one asked for.
        bool failed() const {
            return locale_.isBogus() || defaultLocale_.isBogus() || root_.isBogus();
        }
        void chopLocale();

      private:
        UnicodeString locale_;
        UnicodeString defaultLocale_;
        UnicodeString root_;
        bool useDefaultLocale_;
        bool triedDefaultLocale_;
        bool triedRoot_;
    };

    // path is a plain prefix of the file names: pass it with its trailing "/".
    ResourceBundle(const UnicodeString& path, const Locale& locale, short& status);
    ResourceBundle(const UnicodeString& path, short& status);
    ResourceBundle(const UnicodeString& path, const Locale& locale, const char* suffix,
                   short& status);
    ResourceBundle(const UnicodeString& path, const char* suffix, short& status);
    // Reads the one file path + localeName + suffix into the bundle's own slots (at most four
    // blocks), without the caches and without fallback. Status 2 when the file does not open, and
    // for a name that is no plain file name (empty, a leading '.', a unit other than letters,
    // digits, '.', '_' and '-') or a path with a NUL or a unit above 0xFF.
    ResourceBundle(const UnicodeString& path, const UnicodeString& localeName, const char* suffix,
                   short& status);
    ~ResourceBundle();
    ResourceBundle(const ResourceBundle&) = delete;
    ResourceBundle& operator=(const ResourceBundle&) = delete;

    // Pointers returned point into blocks: cached blocks live until the process ends, the blocks
    // of the direct form as long as the bundle.
    void getString(const UnicodeString& tag, UnicodeString& result, short& status) const;
    const UnicodeString* getStringArray(const UnicodeString& tag, int32_t& count,
                                        short& status) const;
    void getArrayItem(const UnicodeString& tag, int32_t index, UnicodeString& result,
                      short& status) const;
    const UnicodeString* const* get2dArray(const UnicodeString& tag, int32_t& rowCount,
                                           int32_t& columnCount, short& status) const;
    void get2dArrayItem(const UnicodeString& tag, int32_t row, int32_t column,
                        UnicodeString& result, short& status) const;
    void getTaggedArrayItem(const UnicodeString& tag, const UnicodeString& itemTag,
                            UnicodeString& result, short& status) const;
    // New arrays (delete[]) of the item tags and their strings, in the table's slot order; when
    // memory runs out, status kInternalError and the arguments stay as they were.
    void getTaggedArray(const UnicodeString& tag, UnicodeString*& itemTags, UnicodeString*& items,
                        int32_t& count, short& status) const;
    // "2." and the string of tag "Version" ("2.0" without it); owned by the bundle. Null when
    // memory ran out (made again at the next call).
    const char* getVersionNumber() const;
    const ResourceBundleData* getDataForTag(const UnicodeString& tag, short& status) const;
    // The name of the block in slot 0.
    const UnicodeString& getRealLocaleName() const { return realLocaleID_; }

    // ---- the files, the parser and the process-wide caches ----
    typedef void (*DeliverFunction)(const UnicodeString& blockName, Hashtable* block,
                                    void* context);
    // Parses one file, handing each block that closes to deliver, which then owns it.
    static void parse(const char* path, DeliverFunction deliver, void* context, short& status);
    // The identifiers of the index bundle of the directory (cached); null and 0 without one.
    static const UnicodeString* listInstalledLocales(const UnicodeString& path, int32_t& count);
    static Hashtable* getFromCache(const UnicodeString& path, const UnicodeString& localeName,
                                   const UnicodeString& suffix);
    static UnicodeString& makeHashkey(UnicodeString& key, const UnicodeString& path,
                                      const UnicodeString& localeName, const UnicodeString& suffix);
    // path + localeName + suffix narrowed to bytes (delete[]).
    static char* createFilename(const UnicodeString& path, const UnicodeString& localeName,
                                const UnicodeString& suffix);
    // Parses the file into the cache unless it was parsed before (under the process-wide lock);
    // true when it parsed it now, with the parse's status. Locale names that are not portable
    // file names (other than letters, digits, '.', '_' and '-', or starting with '.') name no
    // file.
    static bool parseIfUnparsed(const UnicodeString& path, const UnicodeString& localeName,
                                const UnicodeString& suffix, short& status);
    static Hashtable* getFromCacheWithFallback(const UnicodeString& path,
                                               const UnicodeString& localeName,
                                               UnicodeString& foundName,
                                               const UnicodeString& suffix, short& status);
    // The deliver function of parseIfUnparsed; runs under its hold of the lock and never takes
    // it. A block replaced under the same key stays alive: bundles may point into it.
    static void addToCache(const UnicodeString& blockName, Hashtable* block, void* context);
    static void saveCollationHashtable(const UnicodeString& blockName, Hashtable* block,
                                       void* context);

  private:
    static const int kDataSlots = 4;
    void constructForLocale(const UnicodeString& path, const Locale& locale, const char* suffix,
                            short& status);
    Hashtable* getHashtableForLocale(const UnicodeString& localeName, UnicodeString& foundName,
                                     short& status) const;
    Hashtable* getHashtableForLocale(const UnicodeString& localeName, short& status) const;

    UnicodeString path_;
    UnicodeString suffix_;
    mutable Hashtable* data_[kDataSlots];
    mutable bool loaded_[kDataSlots];
    bool isDataOwned_;
    UnicodeString realLocaleID_;
    LocaleFallbackIterator* localeIterator_;
    mutable char* versionID_;
};

#endif
