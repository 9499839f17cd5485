// TEncodingRegistry: the process-wide knowledge of which converters exist, the aliases of encoding
// names and the Java names. Filled from the built-in set, the registry files of the converter
// directory and the static sets an application registers. Lookups take no lock.
#ifndef VQ_CONVERSION_ENCODING_REGISTRY_H
#define VQ_CONVERSION_ENCODING_REGISTRY_H

#include <atomic>

#include "dll_linker.h"
#include "registry.h"
#include "t_encoding_converter.h"

// The pivot of every conversion.

struct NLS_StaticAlias {
    const char* alias;
    const char* canonical;
};

class TEncodingRegistry {
  public:
    // `mayLoadCode`: whether the converter directory was named (see TDLLLinker).
    TEncodingRegistry(const char* converterDir, bool mayLoadCode);
    virtual ~TEncodingRegistry();
    TEncodingRegistry(const TEncodingRegistry&) = delete;
    TEncodingRegistry& operator=(const TEncodingRegistry&) = delete;

    // Reads "encreg.txt", "aliasreg.txt" and "javareg.txt" from `converterDir`, stopping at the
    // first that cannot be opened. Returns the status.
    long Initialize(const char* converterDir);

    // Canonical spelling of `name`; unknown names are learnt as aliases of themselves. "" for a
    // null name or one longer than 63 bytes. The result lives as long as the registry.
    const char* NormalizeEncodingName(const char* name);

    TEncodingConverter* CreateEncodingConverter(const char* from, const char* to);
    // `status` (optional) receives this call's status, which the shared status may not keep
    // when other threads create converters at the same time.
    TEncodingConverter* CreateEncodingConverter(const TEncodingEntry* entry,
                                                long* status = nullptr);

    // The converter entry for the normalised pair, or null.
    const TEncodingEntry* findEncodingEntry(const char* from, const char* to);

    unsigned EnumerateEncodingConverters(const char* from, const char* to);
    unsigned ListEncodingConverters(const char* from, const char* to, const char** fromNames,
                                    const char** toNames, unsigned capacity, unsigned* count);
    long RegisterStaticConverters(const NLS_StaticConverterEntry* rows);

    // Canonical name of a Java name / Java name of a canonical name; null when unknown.
    const char* javaToCanonical(const char* javaName) const;
    const char* canonicalToJava(const char* name) const;

    int EncodingCount() const { return converters_.count(); }
    int AliasCount() const { return aliases_.count(); }
    long GetStatus() const { return status_.load(std::memory_order_relaxed); }
    TDLLLinker& linker() { return linker_; }

    // The next of the registries replaced by later initialisations, which are kept until
    // termination (see EncodingConverter).
    TEncodingRegistry* nextRetired = nullptr;
    const TRegistry& converters() const { return converters_; }

    // The built-in set: with functions in the static library, names only in the shared one.
    static const NLS_StaticConverterEntry fStaticEntryList[];
    static const unsigned fStaticEntryListLength;
    static const NLS_StaticAlias fStaticAliasList[];
    static const unsigned fStaticAliasListLength;

  private:
    unsigned ApplyCompare(const char* from, const char* to, const char** fromNames,
                          const char** toNames, unsigned capacity, unsigned* stored);
    // False when memory ran out.
    bool addConverterEntry(const char* source, const char* target, const char* library,
                           const char* factory, const char* detector);
    bool addSelfAlias(const char* name);
    bool addAlias(TRegistry& registry, const char* alias, const char* canonical);
    enum class RegistryFile { kConverters, kAliases, kJavaNames };
    long readFile(const char* dir, const char* file, RegistryFile kind);

    TRegistry converters_;
    TRegistry aliases_;
    TRegistry javaToCanonical_;
    TRegistry canonicalToJava_;
    TDLLLinker linker_;
    char* path_;
    std::atomic<long> status_;
};

#endif
