// The encoding registry: built-in pairs and aliases, the three registry files, registered
// static sets, name normalisation and the listing of converter pairs.
#include "encoding_registry.h"

#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "nls_mutex.h"
#include "registry_file_reader.h"
#include "status.h"
#include "ucs2_units.h"

namespace {

// Keeps the table of converter pairs and the names by which they can be asked for, and makes
// converters from it. The constructor enters the built-in rows and aliases, Initialize adds those
// of the registry files, and RegisterStaticConverters adds the program's own. A request first
// turns both names into canonical ones, then looks up the pair, gets the entry's factory from
// linker_ and calls it. Listing walks the same table but makes nothing. Names that no alias covers
// are learnt on first use, so even a lookup can add to the registry.
const char kNoDetector[] = "#";

// Only the first character counts, so "*" and "*abc" both match everything, as null does. An empty
// name is not a wildcard.
bool isWildcard(const char* name) {
    return name == nullptr || name[0] == '*';
}

bool sameName(const char* a, const char* b) {
    return strcasecmp(a, b) == 0;
}

}  // namespace

// Resolved in one step: NormalizeEncodingName does not look the result up again, so the right-hand
// name must be the one the converter rows use. "latin1" gives "ISO_8859-1:1987" at once.
const NLS_StaticAlias TEncodingRegistry::fStaticAliasList[] = {
    {"us-ascii", "ISO_8859-1:1987"},
    {"ansi_x3.4-1968", "ISO_8859-1:1987"},
    {"iso-ir-6", "ISO_8859-1:1987"},
    {"ansi_x3.4-1986", "ISO_8859-1:1987"},
    {"iso_646.irv:1991", "ISO_8859-1:1987"},
    {"ascii", "ISO_8859-1:1987"},
    {"iso646-us", "ISO_8859-1:1987"},
    {"us", "ISO_8859-1:1987"},
    {"ibm367", "ISO_8859-1:1987"},
    {"cp367", "ISO_8859-1:1987"},
    {"csascii", "ISO_8859-1:1987"},
    {"latin1", "ISO_8859-1:1987"},
    {"iso-ir-100", "ISO_8859-1:1987"},
    {"l1", "ISO_8859-1:1987"},
    {"ibm819", "ISO_8859-1:1987"},
    {"cp819", "ISO_8859-1:1987"},
    {"ISO-8859-1-Windows-3.0-Latin-1", "ISO_8859-1:1987"},
    {"ISO-8859-1-Windows-3.1-Latin-1", "ISO_8859-1:1987"},
    {"iso_8859-1", "ISO_8859-1:1987"},
    {"iso-8859-1", "ISO_8859-1:1987"},
    {"UTF_8", "UTF-8"},
    {"UNICODE-1-1-UTF-8", "UTF-8"},
    {"UTF_7", "UNICODE-1-1-UTF-7"},
    {"UTF-7", "UNICODE-1-1-UTF-7"},
    {"csUnicode11UTF7", "UNICODE-1-1-UTF-7"},
    {"IMAP-UTF-7", "IMAP-MODIFIED-UTF-7"},
    {"IMAP_UTF_7", "IMAP-MODIFIED-UTF-7"},
    {"ISO-10646-UCS-4", "ISO-10646-UCS-4"},
    {"ESCAPED_UNICODE", "ESCAPED_UNICODE"},
    {"ISO-10646-UCS-2", "ISO-10646-UCS-2"},
    {"csUnicode11", "ISO-10646-UCS-2"},
    {"ISO-10646-UCS-BASIC", "ISO-10646-UCS-2"},
    {"csUnicodeASCII", "ISO-10646-UCS-2"},
    {"ISO-10646-Unicode-Latin1", "ISO-10646-UCS-2"},
    {"csUnicodeLatin1", "ISO-10646-UCS-2"},
    {"ISO-10646", "ISO-10646-UCS-2"},
    {"ISO-10646-J-1", "ISO-10646-UCS-2"},
    {"euc-jp", "Extended_UNIX_Code_Packed_Format_for_Japanese"},
    {"euc_jp", "Extended_UNIX_Code_Packed_Format_for_Japanese"},
};
const unsigned TEncodingRegistry::fStaticAliasListLength =
    sizeof(fStaticAliasList) / sizeof(fStaticAliasList[0]);

TEncodingRegistry::TEncodingRegistry(const char* converterDir, bool mayLoadCode)
    : linker_(fStaticEntryList, fStaticEntryListLength, converterDir, mayLoadCode),
      path_(nullptr),
      status_(NLS_FUNCTION_FAILED) {
    NLSMutex lock;
    // Set in advance, so that each early return below leaves the failure in place. Only the end of
    // the constructor turns it into success.
    status_ = NLS_MEMORY_ALLOCATION_FAILED;
    if (linker_.GetStatus() != kNlsOk) return;
    for (unsigned i = 0; i < fStaticEntryListLength; ++i) {
        const NLS_StaticConverterEntry& row = fStaticEntryList[i];
        // The internal library name sends the later factory lookup to the linker's static record.
        // The self-aliases let names that are already canonical be found without being learnt
        // under the lock.
        if (!addConverterEntry(row.source, row.target, kNlsStaticLibraryName, row.factoryName,
                               kNoDetector) ||
            !addSelfAlias(row.source) || !addSelfAlias(row.target))
            return;
    }
    for (unsigned i = 0; i < fStaticAliasListLength; ++i) {
        if (!addAlias(aliases_, fStaticAliasList[i].alias, fStaticAliasList[i].canonical)) return;
    }
    status_ = kNlsOk;
}

TEncodingRegistry::~TEncodingRegistry() {
    std::free(path_);
}

bool TEncodingRegistry::addConverterEntry(const char* source, const char* target,
                                          const char* library, const char* factory,
                                          const char* detector) {
    // Takes the result of a non-throwing new unchecked, so addEntry must answer a null entry with
    // false. The callers report that as a failed allocation.
    return converters_.addEntry(new (std::nothrow)
                                    TEncodingEntry(source, target, library, factory, detector));
}

bool TEncodingRegistry::addAlias(TRegistry& registry, const char* alias, const char* canonical) {
    return registry.addEntry(new (std::nothrow) TAliasEntry(alias, canonical));
}

bool TEncodingRegistry::addSelfAlias(const char* name) {
    return addAlias(aliases_, name, name);
}

// Reads one registry file into the tables its kind calls for. Entries added before a failure stay,
// since nothing is rolled back.
long TEncodingRegistry::readFile(const char* dir, const char* file, RegistryFile kind) {
    // A converter line has source, target, library, factory and detector; the other two kinds have
    // a pair of names.
    const int tokens = kind == RegistryFile::kConverters ? 5 : 2;
    char path[PATH_MAX];
    const int n = std::snprintf(path, sizeof path, "%s%s", dir != nullptr ? dir : "", file);
    // snprintf returns the length it needed, so a value of at least the buffer size means the path
    // was cut. Such a path is reported like a file that cannot be opened.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof path) return NLS_FILE_ACCESS_ERROR;
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) return NLS_FILE_ACCESS_ERROR;
    TRegistryFileReader reader(f);
    long status = kNlsOk;
    TRegistryFileReader::Result r;
    while (status == kNlsOk && (r = reader.next(tokens)) != TRegistryFileReader::kEnd) {
        // A result that is neither an entry nor the end is passed over, so one unusable line does
        // not stop the rest of the file.
        if (r != TRegistryFileReader::kEntry) continue;
        bool added;
        if (kind == RegistryFile::kConverters) {
            // Only the source gets a self-alias here. A target without an alias gets one when
            // NormalizeEncodingName first meets it.
            added = addConverterEntry(reader.token(0), reader.token(1), reader.token(2),
                                      reader.token(3), reader.token(4)) &&
                    addSelfAlias(reader.token(0));
        } else if (kind == RegistryFile::kAliases) {
            added = addAlias(aliases_, reader.token(0), reader.token(1));
        } else {
            // One line feeds both directions: the Java name leads to the canonical one in the
            // first table and back again in the second.
            added = addAlias(javaToCanonical_, reader.token(0), reader.token(1)) &&
                    addAlias(canonicalToJava_, reader.token(1), reader.token(0));
        }
        if (!added) status = NLS_MEMORY_ALLOCATION_FAILED;
    }
    std::fclose(f);
    return status;
}

long TEncodingRegistry::Initialize(const char* converterDir) {
    NLSMutex lock;
    // A registry that ran out of memory while being built lacks some of its rows, so it is not
    // extended and keeps reporting that status.
    if (status_.load() == NLS_MEMORY_ALLOCATION_FAILED) return status_;
    status_ = kNlsOk;
    // The copy is made before path_ is freed, so a failed allocation keeps the old path. The
    // linker is not told: it keeps the directory given to the constructor.
    char* copy = strdup(converterDir != nullptr ? converterDir : "");
    if (copy == nullptr) return status_ = NLS_MEMORY_ALLOCATION_FAILED;
    std::free(path_);
    path_ = copy;

    static const struct {
        const char* file;
        RegistryFile kind;
    } kFiles[] = {{"encreg.txt", RegistryFile::kConverters},
                  {"aliasreg.txt", RegistryFile::kAliases},
                  {"javareg.txt", RegistryFile::kJavaNames}};
    // The order matters because a missing file ends the loop: without aliasreg.txt, javareg.txt is
    // not read either. Without encreg.txt only the entries already present serve, and the status
    // is still kNlsOk.
    for (const auto& f : kFiles) {
        long status = readFile(path_, f.file, f.kind);
        if (status == NLS_FILE_ACCESS_ERROR) break;  // a missing file ends the reading, status kept
        if (status != kNlsOk) return status_ = status;
    }
    return status_;
}

// Gives the canonical name as text held by the alias entry, not by the caller. A null or overlong
// name, or a failed allocation, gives an empty string and not null, so callers can pass the result
// straight to a lookup.
const char* TEncodingRegistry::NormalizeEncodingName(const char* name) {
    if (name == nullptr || !nlsNameFits(name)) return "";
    // Known names are answered here without taking the process-wide lock.
    if (auto* alias = static_cast<const TAliasEntry*>(aliases_.lookup(name, nullptr))) {
        return alias->canonical();
    }
    NLSMutex lock;
    // Asked again under the lock, because another thread may have learnt the same name since the
    // first lookup. Without this the name could be entered twice.
    if (auto* alias = static_cast<const TAliasEntry*>(aliases_.lookup(name, nullptr))) {
        return alias->canonical();
    }
    // An unknown name becomes its own canonical name. The entry is returned from and not the
    // argument, whose memory belongs to the caller.
    TAliasEntry* learnt = new (std::nothrow) TAliasEntry(name, name);
    if (!aliases_.addEntry(learnt)) return "";
    return learnt->canonical();
}

// Aliases are resolved on both sides before the pair is looked up: "latin1" and "UTF_8" search for
// "ISO_8859-1:1987" and "UTF-8". Null means that no direct converter is registered.
const TEncodingEntry* TEncodingRegistry::findEncodingEntry(const char* from, const char* to) {
    const char* source = NormalizeEncodingName(from);
    const char* target = NormalizeEncodingName(to);
    return static_cast<const TEncodingEntry*>(converters_.lookup(source, target));
}

TEncodingConverter* TEncodingRegistry::CreateEncodingConverter(const char* from, const char* to) {
    const TEncodingEntry* entry = findEncodingEntry(from, to);
    if (entry == nullptr) {
        status_ = NLS_ENCODING_NOT_FOUND;
        return nullptr;
    }
    return CreateEncodingConverter(entry);
}

TEncodingConverter* TEncodingRegistry::CreateEncodingConverter(const TEncodingEntry* entry,
                                                               long* status) {
    // This value stands when entry is null; otherwise the linker overwrites it with the outcome of
    // its own lookup.
    long result = NLS_ENCODING_NOT_FOUND;
    TEncodingConverter* converter = nullptr;
    if (entry != nullptr) {
        void* function =
            linker_.NLS_FindSymbolInLibrary(entry->library(), entry->factory(), &result);
        if (function != nullptr) {
            // The linker has released its mutex by now, so the factory runs outside it. The
            // registry keeps no pointer to the new converter.
            converter = reinterpret_cast<NLS_ConverterFactory>(function)();
            result = converter != nullptr ? kNlsOk : NLS_MEMORY_ALLOCATION_FAILED;
        }
    }
    // Only failures reach the shared status, so after a success it may still show an earlier
    // error. A caller that needs this call's outcome must pass status.
    if (result != kNlsOk) status_ = result;
    if (status != nullptr) *status = result;
    return converter;
}

// Counts the pairs that match and stores as many as fit. With three matches and a capacity of 2,
// it returns 3 and sets stored to 2. Without both arrays it only counts.
unsigned TEncodingRegistry::ApplyCompare(const char* from, const char* to, const char** fromNames,
                                         const char** toNames, unsigned capacity,
                                         unsigned* stored) {
    unsigned matched = 0;
    unsigned kept = 0;
    auto keep = [&](const TEncodingEntry* entry) {
        ++matched;
        if (fromNames != nullptr && toNames != nullptr && kept < capacity) {
            // The arrays receive pointers into the entry, not copies, so the names are valid only
            // as long as the entry is.
            fromNames[kept] = entry->source();
            toNames[kept] = entry->target();
            ++kept;
        }
    };
    // Two definite names go through the aliases and give at most one pair.
    if (!isWildcard(from) && !isWildcard(to)) {
        if (const TEncodingEntry* entry = findEncodingEntry(from, to)) keep(entry);
    } else {
        TRegistryEnumeration walk(&converters_);
        while (auto* entry = static_cast<const TEncodingEntry*>(walk.next())) {
            // Beside a wildcard, a definite name is compared with the entry's own name, ignoring
            // case but without resolving aliases.
            if (!isWildcard(from) && !sameName(entry->source(), from)) continue;
            if (!isWildcard(to) && !sameName(entry->target(), to)) continue;
            keep(entry);
        }
    }
    if (stored != nullptr) *stored = kept;
    return matched;
}

unsigned TEncodingRegistry::EnumerateEncodingConverters(const char* from, const char* to) {
    unsigned count = ApplyCompare(from, to, nullptr, nullptr, 0, nullptr);
    // The pivot is tried only for two definite names with no direct pair. A wildcard search
    // reports direct entries alone.
    if (count != 0 || isWildcard(from) || isWildcard(to)) return count;
    // Both halves must exist: from the source into UCS-2 and from UCS-2 into the target. The two
    // stages together count as one converter.
    bool twoStages = findEncodingEntry(from, kUCS2Name) != nullptr &&
                     findEncodingEntry(kUCS2Name, to) != nullptr;
    return twoStages ? 1 : 0;
}

unsigned TEncodingRegistry::ListEncodingConverters(const char* from, const char* to,
                                                   const char** fromNames, const char** toNames,
                                                   unsigned capacity, unsigned* count) {
    unsigned stored = 0;
    // The return value may exceed count; the difference is the number of pairs that found no room.
    unsigned matched = ApplyCompare(from, to, fromNames, toNames, capacity, &stored);
    if (count != nullptr) *count = stored;
    return matched;
}

long TEncodingRegistry::RegisterStaticConverters(const NLS_StaticConverterEntry* rows) {
    if (rows == nullptr) return kNlsOk;
    // The linker learns the factories first, so a pair that can be found here already has its
    // function behind it.
    long status = linker_.RegisterStaticConverters(rows);
    if (status != kNlsOk) return status;
    for (const NLS_StaticConverterEntry* row = rows; row->factoryName != nullptr; ++row) {
        if (!nlsNameFits(row->source) || !nlsNameFits(row->target) ||
            !nlsNameFits(row->factoryName)) {
            continue;  // never truncated into another name
        }
        // A failure part way leaves the earlier rows registered and usable.
        if (!addConverterEntry(row->source, row->target, kNlsStaticLibraryName, row->factoryName,
                               kNoDetector) ||
            !addSelfAlias(row->source) || !addSelfAlias(row->target))
            return NLS_MEMORY_ALLOCATION_FAILED;
    }
    return kNlsOk;
}

// Unlike NormalizeEncodingName, this learns nothing: a name that javareg.txt did not supply gives
// null.
const char* TEncodingRegistry::javaToCanonical(const char* javaName) const {
    if (!nlsNameFits(javaName)) return nullptr;
    auto* entry = static_cast<const TAliasEntry*>(javaToCanonical_.lookup(javaName, nullptr));
    return entry != nullptr ? entry->canonical() : nullptr;
}

const char* TEncodingRegistry::canonicalToJava(const char* name) const {
    if (!nlsNameFits(name)) return nullptr;
    auto* entry = static_cast<const TAliasEntry*>(canonicalToJava_.lookup(name, nullptr));
    // The entry was added with the names swapped, so canonical() holds the Java name here.
    return entry != nullptr ? entry->canonical() : nullptr;
}
