// TDLLLinker: turns a (library name, factory name) pair into a function, opening converter
// libraries from the converter directory on first need and serving statically linked sets.
// Its list and caches have a mutex of their own, which it never holds while calling out, so it
// never nests with the application's process-wide lock.
#ifndef VQ_CONVERSION_DLL_LINKER_H
#define VQ_CONVERSION_DLL_LINKER_H

#include <atomic>
#include <mutex>

#include "nls.h"
#include "registry.h"

// The library name of entries whose factory lives in the program itself.
extern const char kNlsStaticLibraryName[];  // "@@staticconvertersINTERNAL@@"

struct NLS_StaticSymbol {
    const char* name;
    NLS_ConverterFactory function;
};

struct NLS_Library {
    char name[kNlsNameSize];
    int refCount;
    NLS_Library* next;
    void* handle;                   // none for the internal record
    NLS_StaticSymbol* staticTable;  // only in the internal record
    unsigned staticCount;
    TRegistry* cache;  // TEntryPoint entries, 7 buckets
};

// Opens "<path>lib<name>31.so" lazily; null when it cannot be opened or the name is refused
// (empty, longer than 63 bytes, or holding "/").
void* Platform_LoadDynamicLibrary(const char* path, const char* name);

class TDLLLinker {
  public:
    static constexpr int kCacheBuckets = 7;

    // `rows`/`count`: the built-in set, whose factory functions may be null (names only).
    // `mayLoadCode`: false when the directory was not named (the current directory); libraries
    // then never open.
    TDLLLinker(const NLS_StaticConverterEntry* rows, unsigned count, const char* libraryPath,
               bool mayLoadCode);
    virtual ~TDLLLinker();
    TDLLLinker(const TDLLLinker&) = delete;
    TDLLLinker& operator=(const TDLLLinker&) = delete;

    long SetDefaultLibraryPath(const char* path);
    const char* GetDefaultLibraryPath() const { return path_; }

    long NLS_LoadLibrary(const char* name);
    NLS_Library* NLS_FindLibrary(const char* name);
    long NLS_UnloadLibrary(const char* name);

    // The factory `symbolName` of library `libraryName`, or null. `status` (optional) receives this
    // call's status: 1, -1300 (library not opened), -1306 (symbol missing) or -1002.
    void* NLS_FindSymbolInLibrary(const char* libraryName, const char* symbolName,
                                  long* status = nullptr);

    long RegisterStaticConverters(const NLS_StaticConverterEntry* rows);
    long GetStatus() const { return status_.load(std::memory_order_relaxed); }

  private:
    NLS_Library* findLocked(const char* name) const;
    long loadLocked(const char* name);
    long unloadLocked(const char* name);
    void* findSymbolLocked(const char* libraryName, const char* symbolName);

    std::atomic<long> status_;
    char* path_;
    NLS_Library* head_;
    bool mayLoadCode_;
    mutable std::mutex mutex_;
};

#endif
