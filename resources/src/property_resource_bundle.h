// PropertyResourceBundle: a bundle of key/value strings opened for a name and a locale, with
// fallback to more general bundles and to the default locale, over the process-wide cache of
// HashTableRef; and, class-wide, the search path of directories and jar archives the bundle
// files are found along.
#ifndef VQRES_PROPERTY_RESOURCE_BUNDLE_H
#define VQRES_PROPERTY_RESOURCE_BUNDLE_H

class Hashtable;
class HashTableRef;
class Locale;
class UnicodeString;
struct pathInfo;

class PropertyResourceBundle {
  public:
    // Status NLS_PARAM_ERROR, nothing opened.
    PropertyResourceBundle();
    // The bundle for the default locale.
    explicit PropertyResourceBundle(const char* name);
    // The bundle for the locale (null: no locale suffix), falling back to the default locale.
    PropertyResourceBundle(const char* name, const Locale* locale);
    // The bundle without a locale suffix; useDefault 1 falls back to the default locale.
    PropertyResourceBundle(const char* name, char useDefault);
    // The languages of an Accept-Language text in order, then the default locale.
    PropertyResourceBundle(const char* name, const char* acceptLanguage);
    // Shares the other's cached bundle and takes its status.
    PropertyResourceBundle(const PropertyResourceBundle& other);
    PropertyResourceBundle& operator=(const PropertyResourceBundle&) = delete;
    ~PropertyResourceBundle();

    // Opens the bundle: status kResSuccess (the locale's own), kResFallback (a more general one
    // or the default locale's), NLS_FUNCTION_FAILED (none), NLS_PARAM_ERROR (no name),
    // NLS_MEMORY_ALLOCATION_FAILED (memory).
    void Initialize(const char* name, const Locale* locale, char useDefault);
    long status() const { return status_; }

    // The value (owned by the cache) or null; status kResSuccess, NLS_KEY_NOT_FOUND or
    // NLS_PARAM_ERROR.
    const UnicodeString* getString(const char* key);
    // The value as a new text (delete[]) in the encoding; a null or empty encoding takes the
    // chain's "$TARGET_ENCODING$" value, else ISO_8859-1:1987.
    char* getString(const char* key, const char* encoding);

    // 1 when the bundle opens with status kResSuccess for the locale (the default locale
    // without one).
    static char exists(const char* name);
    static char exists(const char* name, const Locale* locale);
    // Frees the search path and every cached bundle.
    static void Terminate();

    // ---- the search path (class-wide) ----
    // Sets the path text: the directory, else $CLASSPATH, else "./". kResSuccess or
    // NLS_MEMORY_ALLOCATION_FAILED. A list
    // already built follows only after the next addSearchPath.
    static long setDataDirectory(const char* directory);
    static const char* getDataDirectory();
    // Appends an element (null or empty: "."); missing bundles are searched again. kResSuccess
    // or NLS_MEMORY_ALLOCATION_FAILED.
    static long addSearchPath(const char* element);
    // The key/value table of the first file or jar member along the list that holds the
    // candidate (com.acme.Messages_de is com/acme/Messages_de.properties), or null.
    static Hashtable* searchPathForData(const char* candidateName);
    static char addPropertyFile(Hashtable* table, const char* filePath);
    static char addPropertyFileFromJar(Hashtable* table, const char* jarPath,
                                       const char* memberName, unsigned memberSize);
    static char fileExists(const char* path);
    static void replaceChar(char* text, char from, char to);
    static void filenamePlatformConvert(char* name);
    static void filenameJarConvert(char* name);
    static void filenamePlatformUnconvert(char* name);
    static char removeUnderscore(char* text);

    // The search elements in search order (built on the first opening), for inspection.
    static const pathInfo* searchList() { return fgPathJarList; }

    // Members above this size are refused before a buffer is allocated.
    static const unsigned kMaxMemberSize = 64u << 20;

  private:
    // Building the list of search elements from the path text.
    void initializeSearchPath();
    void buildPathJarList(char* pathText);
    void searchPathForJars(char* directory);
    void copyJarDirectory(pathInfo* element, const char* jarPath);
    void insertPathInfoAtEnd(pathInfo* element);
    // Frees the element list and the path texts, so that the next opening starts anew.
    static void releaseSearchPath();

    long status_;
    HashTableRef* reference_;

    static char* fgPath;
    static char* fgClassPath;
    static pathInfo* fgPathJarList;
    static char fgCheckedPath;
};

#endif
