// The converter library loader. Code is opened only from a directory the application named;
// failed opens are not remembered, so a later request tries again.
#include "dll_linker.h"

#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "status.h"

// Turns a library name and a factory name into a function pointer. Records form a list headed by
// the internal one, which serves factories linked into the program; opened libraries follow it. A
// lookup finds the record, opening the library if needed, then asks the record's cache, and only
// then the static table or dlsym. The public calls take mutex_ and leave the work to the Locked
// helpers, which expect it to be held already. Records are counted, and the last unload closes the
// library.
const char kNlsStaticLibraryName[] = "@@staticconvertersINTERNAL@@";

void* Platform_LoadDynamicLibrary(const char* path, const char* name) {
    // A slash in the name would let it choose another directory, so the name can only complete the
    // prefix in path.
    if (!nlsNameFits(name) || name[0] == '\0' || std::strchr(name, '/') != nullptr) return nullptr;
    char file[PATH_MAX];
    // The path is a plain prefix and needs its own trailing slash: "/opt/conv/" and "jp" give
    // "/opt/conv/libjp31.so".
    const int n =
        std::snprintf(file, sizeof file, "%slib%s31.so", path != nullptr ? path : "", name);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof file) return nullptr;  // cannot exist
    // Lazy binding leaves function references unresolved until first called, so a successful open
    // does not prove that they can all be resolved.
    void* handle = dlopen(file, RTLD_LAZY);
    (void)dlerror();
    return handle;
}

namespace {

// Null when the record or its cache cannot be allocated.
NLS_Library* newRecord(const char* name) {
    // The braces zero the record, so handle and staticTable start null and the name stays
    // terminated after strncpy fills at most kNlsNameSize - 1 bytes.
    NLS_Library* lib = new (std::nothrow) NLS_Library{};
    if (lib == nullptr) return nullptr;
    std::strncpy(lib->name, name, kNlsNameSize - 1);
    lib->cache = new (std::nothrow) TRegistry(TDLLLinker::kCacheBuckets);
    if (lib->cache == nullptr || !lib->cache->usable()) {
        delete lib->cache;
        delete lib;
        return nullptr;
    }
    return lib;
}

// Serves both kinds of record: the internal one has no handle to close, and an opened one has a
// null staticTable. Functions obtained from the library must not be called afterwards.
void freeRecord(NLS_Library* lib) {
    if (lib->handle != nullptr) dlclose(lib->handle);
    delete lib->cache;
    delete[] lib->staticTable;
    delete lib;
}

}  // namespace

TDLLLinker::TDLLLinker(const NLS_StaticConverterEntry* rows, unsigned count,
                       const char* libraryPath, bool mayLoadCode)
    : status_(NLS_FUNCTION_FAILED), path_(nullptr), head_(nullptr), mayLoadCode_(mayLoadCode) {
    head_ = newRecord(kNlsStaticLibraryName);
    if (head_ == nullptr) {
        status_ = NLS_MEMORY_ALLOCATION_FAILED;
        return;
    }
    // This count is the linker's own, so a load of the internal name (to 2) and its matching
    // unload (back to 1) leave the record in place.
    head_->refCount = 1;
    head_->staticTable = new (std::nothrow) NLS_StaticSymbol[count > 0 ? count : 1];
    if (head_->staticTable == nullptr) {
        status_ = NLS_MEMORY_ALLOCATION_FAILED;
        return;
    }
    head_->staticCount = count;
    for (unsigned i = 0; i < count; ++i) {
        // Copies the name pointer, not its text, so the rows' strings must outlive the linker. The
        // factory may be null in a names-only set.
        head_->staticTable[i] = NLS_StaticSymbol{rows[i].factoryName, rows[i].factory};
    }
    // Not yet shared: set without the mutex, so that building the registry under the
    // application's lock never takes the loader's lock inside it.
    path_ = strdup(libraryPath != nullptr ? libraryPath : "");
    status_ = path_ != nullptr ? kNlsOk : NLS_MEMORY_ALLOCATION_FAILED;
}

TDLLLinker::~TDLLLinker() {
    // Every record goes, whatever its count: converters made from these libraries are gone by now.
    while (head_ != nullptr) {
        NLS_Library* next = head_->next;
        freeRecord(head_);
        head_ = next;
    }
    std::free(path_);
}

long TDLLLinker::SetDefaultLibraryPath(const char* path) {
    // Copied before the old path is freed, so a failed allocation leaves the old path in force.
    // Libraries already open are unaffected.
    char* copy = strdup(path != nullptr ? path : "");
    if (copy == nullptr) return NLS_MEMORY_ALLOCATION_FAILED;
    std::lock_guard<std::mutex> guard(mutex_);
    std::free(path_);
    path_ = copy;
    return kNlsOk;
}

// The mutex is not recursive, so code that already holds it must use this and not NLS_FindLibrary.
NLS_Library* TDLLLinker::findLocked(const char* name) const {
    if (name == nullptr) return nullptr;
    for (NLS_Library* lib = head_; lib != nullptr; lib = lib->next) {
        if (std::strcmp(lib->name, name) == 0) return lib;
    }
    return nullptr;
}

// The record still belongs to the linker: the pointer is good only until the unload that drops its
// last reference.
NLS_Library* TDLLLinker::NLS_FindLibrary(const char* name) {
    std::lock_guard<std::mutex> guard(mutex_);
    return findLocked(name);
}

long TDLLLinker::loadLocked(const char* name) {
    // A known library is not opened again. Two loads give a count of 2, so two unloads are needed
    // to close it.
    if (NLS_Library* known = findLocked(name)) {
        ++known->refCount;
        return kNlsOk;
    }
    if (!mayLoadCode_ || head_ == nullptr) return NLS_LIB_NOT_FOUND;
    void* handle = Platform_LoadDynamicLibrary(path_, name);
    if (handle == nullptr) return NLS_LIB_NOT_FOUND;
    NLS_Library* lib = newRecord(name);
    if (lib == nullptr) {
        dlclose(handle);
        return NLS_MEMORY_ALLOCATION_FAILED;
    }
    lib->handle = handle;
    lib->refCount = 1;
    // Inserted behind the head, so that the internal record stays first, where
    // RegisterStaticConverters expects it.
    lib->next = head_->next;
    head_->next = lib;
    return kNlsOk;
}

long TDLLLinker::NLS_LoadLibrary(const char* name) {
    std::lock_guard<std::mutex> guard(mutex_);
    long status = loadLocked(name);
    status_ = status;
    return status;
}

long TDLLLinker::unloadLocked(const char* name) {
    // Holds the address of the pointer that leads to the record, so unlinking needs no separate
    // predecessor.
    NLS_Library** link = &head_;
    while (*link != nullptr && std::strcmp((*link)->name, name) != 0) link = &(*link)->next;
    NLS_Library* lib = *link;
    if (lib == nullptr) return NLS_LIB_NOT_FOUND;
    if (--lib->refCount > 0) return kNlsOk;
    *link = lib->next;
    freeRecord(lib);
    return kNlsOk;
}

long TDLLLinker::NLS_UnloadLibrary(const char* name) {
    if (name == nullptr) return NLS_LIB_NOT_FOUND;
    std::lock_guard<std::mutex> guard(mutex_);
    long status = unloadLocked(name);
    status_ = status;
    return status;
}

void* TDLLLinker::findSymbolLocked(const char* libraryName, const char* symbolName) {
    NLS_Library* lib = findLocked(libraryName);
    if (lib == nullptr) {
        // A load made here counts as one reference, which the lookup does not give back: the
        // library stays open for later calls.
        long status = loadLocked(libraryName);
        if (status != kNlsOk) {
            status_ = status;
            return nullptr;
        }
        lib = findLocked(libraryName);
    }
    // Asked before the static table, so a factory added by RegisterStaticConverters is found even
    // where the built-in row of that name has a null function.
    if (auto* cached = static_cast<TEntryPoint*>(lib->cache->lookup(symbolName, nullptr))) {
        if (cached->function() != nullptr) {
            status_ = kNlsOk;
            return cached->function();
        }
    }
    void* function = nullptr;
    // No handle marks the internal record. A row whose function is null ends the search and is
    // reported as a missing symbol.
    if (lib->handle == nullptr) {
        for (unsigned i = 0; i < lib->staticCount; ++i) {
            const NLS_StaticSymbol& row = lib->staticTable[i];
            if (row.name != nullptr && std::strcmp(row.name, symbolName) == 0) {
                function = reinterpret_cast<void*>(row.function);
                break;
            }
        }
    } else {
        function = dlsym(lib->handle, symbolName);
        (void)dlerror();
    }
    if (function == nullptr) {
        status_ = NLS_LIBRARY_SYMBOL_NOT_FOUND;
        return nullptr;
    }
    // A function that cannot be cached is not returned, even though it was found.
    if (!lib->cache->addEntry(TEntryPoint::create(function, symbolName))) {
        status_ = NLS_MEMORY_ALLOCATION_FAILED;
        return nullptr;
    }
    status_ = kNlsOk;
    return function;
}

void* TDLLLinker::NLS_FindSymbolInLibrary(const char* libraryName, const char* symbolName,
                                          long* status) {
    if (libraryName == nullptr || symbolName == nullptr || !nlsNameFits(libraryName)) {
        if (status != nullptr) *status = NLS_LIB_NOT_FOUND;
        return nullptr;
    }
    // The status member is shared by all threads; the caller's own status comes back here.
    std::lock_guard<std::mutex> guard(mutex_);
    void* function = findSymbolLocked(libraryName, symbolName);
    // Read while the mutex is still held, so another thread's lookup cannot replace the status in
    // between.
    if (status != nullptr) *status = status_.load(std::memory_order_relaxed);
    return function;
}

// The rows end at the first null factoryName. They go into the internal record's cache, not its
// table, whose size is fixed at construction. Rows added before a failure remain.
long TDLLLinker::RegisterStaticConverters(const NLS_StaticConverterEntry* rows) {
    if (rows == nullptr) return kNlsOk;
    std::lock_guard<std::mutex> guard(mutex_);
    if (head_ == nullptr) return NLS_MEMORY_ALLOCATION_FAILED;
    for (const NLS_StaticConverterEntry* row = rows; row->factoryName != nullptr; ++row) {
        if (!head_->cache->addEntry(
                TEntryPoint::create(reinterpret_cast<void*>(row->factory), row->factoryName))) {
            status_ = NLS_MEMORY_ALLOCATION_FAILED;
            return NLS_MEMORY_ALLOCATION_FAILED;
        }
    }
    status_ = kNlsOk;
    return kNlsOk;
}
