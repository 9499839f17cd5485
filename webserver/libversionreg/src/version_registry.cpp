// The version registry: positions handed out by an atomic counter, the activity report and the
// printed list.
#include "version_registry.h"

#include <cstdio>
#include <cstdlib>

// Gives each registered component a slot through an atomic counter and prints the filled slots on
// request. Constructing a ComponentVersionInfo ends in registerMe, which takes a number first and
// stores the pointer afterwards, without a lock, so dumpToStdOut has to cope with slots that are
// counted but still null. Only pointers are kept: records and descriptions must live as long as
// the registry may print them.
VersionRegistry* VersionRegistry::_theRegistry = nullptr;

namespace {

// " V<major>.<minor>.<patch> built <build time in GMT>" and the end of the line.
void printVersionLine(const PRVersionDescription& d) {
    PRExplodedTime t;
    // PRTime counts microseconds, so 86400000000 prints as Fri Jan 02 00:00:00 1970. The GMT in
    // the format is plain text, true only because of PR_GMTParameters.
    PR_ExplodeTime(d.buildTime, PR_GMTParameters, &t);
    char built[1024];
    PR_FormatTimeUSEnglish(built, sizeof built, "%a %b %d %H:%M:%S %Y GMT", &t);
    std::printf(" V%u.%u.%u built %s\n", unsigned(d.vMajor), unsigned(d.vMinor), unsigned(d.vPatch),
                built);
    std::fflush(stdout);
}

}  // namespace

VersionRegistry* VersionRegistry::getVersionRegistry() {
    // Made once even when two components register at the same moment; destroyed at exit.
    static VersionRegistry* const kInstance = [] {
        static VersionRegistry registry(1024);
        _theRegistry = &registry;
        return &registry;
    }();
    return kInstance;
}

// A capacity of zero or less allocates one slot but admits nothing. The trailing () nulls the
// array, which dumpToStdOut relies on.
VersionRegistry::VersionRegistry(int capacity)
    : printActivity_(std::getenv("PRINT_VERSION_REGISTRY_ACTIVITY") != nullptr ? 1 : 0),
      records_(new ComponentVersionInfo*[capacity > 0 ? size_t(capacity) : 1]()),
      currentIndex_(0),
      capacity_(capacity > 0 ? capacity : 0) {}

VersionRegistry::~VersionRegistry() {
    if (printActivity_) dumpToStdOut();
    delete[] records_;
    records_ = nullptr;
    currentIndex_ = 0;
    capacity_ = 0;
}

void VersionRegistry::registerMe(ComponentVersionInfo* info) {
    if (info == nullptr) return;
    // Returns the new count, so n starts at 1: with capacity 1024, n = 1024 fills slot 1023 and n
    // = 1025 is taken back.
    PRInt32 n = PR_AtomicIncrement(&currentIndex_);
    if (n > capacity_) {
        PR_AtomicDecrement(&currentIndex_);
        return;
    }
    __atomic_store_n(&records_[n - 1], info, __ATOMIC_RELEASE);
    if (!printActivity_) return;
    std::printf("Assigning to index %d. currentIndex now %d\n", int(n),
                int(__atomic_load_n(&currentIndex_, __ATOMIC_RELAXED)));
    std::fflush(stdout);
    PRVersionDescription* d = info->description();
    if (d == nullptr) return;
    std::printf("Register: %s", d->filename != nullptr ? d->filename : "unknown");
    printVersionLine(*d);
}

void VersionRegistry::dumpToStdOut() {
    PRInt32 count = __atomic_load_n(&currentIndex_, __ATOMIC_ACQUIRE);
    // A registration being refused can briefly hold the counter above capacity, which would send
    // the loop past the array.
    if (count > capacity_) count = capacity_;
    std::printf("component registry for this process (%d entries):\n", int(count));
    std::fflush(stdout);
    for (PRInt32 i = 0; i < count; ++i) {
        ComponentVersionInfo* info = __atomic_load_n(&records_[i], __ATOMIC_ACQUIRE);
        if (info == nullptr) continue;  // a registration still on its way
        PRVersionDescription* d = info->description();
        // A null description counts as version 0 and takes the unknown-format branch, so d is not
        // null after it.
        PRInt32 version = d == nullptr ? 0 : d->version;
        if (version != PR_VERSION_DESCRIPTION_VERSION) {
            std::printf("Entry %d is in unknown format (%d)\n", int(i), int(version));
            std::fflush(stdout);
            continue;
        }
        std::printf("%s: ", d->filename != nullptr ? d->filename : "(unknown name)");
        printVersionLine(*d);
    }
}

ComponentVersionInfo::ComponentVersionInfo(PRVersionDescription* description)
    : description_(description) {
    VersionRegistry::getVersionRegistry()->registerMe(this);
}
