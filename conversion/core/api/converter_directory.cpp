// The process-wide registry and converter directory behind EncodingConverter's statics.
// A registry replaced by a later initialisation is kept until termination: converters made
// from it may still run code of the libraries its loader opened.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "encoding_converter.h"
#include "encoding_registry.h"

std::atomic<TEncodingRegistry*> EncodingConverter::fgRegistry{nullptr};
char* EncodingConverter::fgConverterPath = nullptr;
bool EncodingConverter::fgConverterPathExplicit = false;
const char EncodingConverter::kDefaultConverterPath[] = "conv31/";

namespace {

// Held by whoever sets the library up: the first use, when several threads make it at once, builds
// one registry in one converter directory while the others wait; an explicit initialisation or
// termination waits for it too. Taken before gRetiredMutex.
std::mutex gSetUpMutex;

// Retired registries, chained through their nextRetired; a leaf lock, nothing is called while it
// is held.
std::mutex gRetiredMutex;
TEncodingRegistry* gRetired = nullptr;

// The converter path of data directory `dir` (null: the current directory): the directory made
// absolute (resolved when it exists, else joined to the working directory), with "conv31/"
// appended. A malloc'd string, null when memory runs out.
char* converterPathOf(const char* dir) {
    char resolved[PATH_MAX];
    char cwd[PATH_MAX];
    const char* head = "";
    const char* tail = ".";
    if (dir != nullptr && dir[0] != '\0') {
        tail = dir;
        if (realpath(dir, resolved) != nullptr) {
            tail = resolved;
        } else if (dir[0] != '/' && getcwd(cwd, sizeof cwd) != nullptr) {
            head = cwd;
        }
    }
    const std::size_t headLength = std::strlen(head);
    const std::size_t tailLength = std::strlen(tail);
    const std::size_t size =
        headLength + 1 + tailLength + 1 + std::strlen(EncodingConverter::kDefaultConverterPath) + 1;
    char* path = static_cast<char*>(std::malloc(size));
    if (path == nullptr) return nullptr;
    path[0] = '\0';
    if (headLength > 0) {
        std::strcat(path, head);
        std::strcat(path, "/");
    }
    std::strcat(path, tail);
    const std::size_t length = std::strlen(path);
    if (length == 0 || path[length - 1] != '/') std::strcat(path, "/");
    std::strcat(path, EncodingConverter::kDefaultConverterPath);
    return path;
}

// The set-up of NLS_EncInitialize, under gSetUpMutex.
void setUpLocked(const char* dataDirectory) {
    const char* dir = dataDirectory;
    // The variable chooses code to load, so a set-id program ignores it.
    if (dir == nullptr || dir[0] == '\0') dir = secure_getenv("VQ_NLS_DATADIRECTORY");
    // Then the installation's own data; the current directory (without loading code) last.
    if (dir == nullptr || dir[0] == '\0') dir = EncodingConverter::installedDataDirectory();
    EncodingConverter::setDataDirectory(dir);
    EncodingConverter::initializeEncodingRegistry();
}

}  // namespace

void EncodingConverter::setDataDirectory(const char* dir) {
    char* path = converterPathOf(dir);
    if (path == nullptr) return;
    std::free(fgConverterPath);
    fgConverterPath = path;
    fgConverterPathExplicit = dir != nullptr && dir[0] != '\0';
}

const char* EncodingConverter::getDataDirectory() {
    if (fgConverterPath == nullptr) setDataDirectory(nullptr);
    return fgConverterPath != nullptr ? fgConverterPath : "./conv31/";
}

void EncodingConverter::setUp(const char* dataDirectory) {
    std::lock_guard<std::mutex> guard(gSetUpMutex);
    setUpLocked(dataDirectory);
}

TEncodingRegistry* EncodingConverter::readyRegistry() {
    if (TEncodingRegistry* registry = getEncodingRegistry()) return registry;
    std::lock_guard<std::mutex> guard(gSetUpMutex);
    if (TEncodingRegistry* registry = getEncodingRegistry()) return registry;
    setUpLocked(nullptr);
    return getEncodingRegistry();
}

long EncodingConverter::initializeEncodingRegistry() {
    TEncodingRegistry* registry =
        new (std::nothrow) TEncodingRegistry(getDataDirectory(), fgConverterPathExplicit);
    if (registry == nullptr) return NLS_MEMORY_ALLOCATION_FAILED;
    long status = registry->Initialize(getDataDirectory());
    // Published only when filled, so a concurrent lookup never sees a half-read registry.
    TEncodingRegistry* previous = fgRegistry.exchange(registry, std::memory_order_acq_rel);
    if (previous != nullptr) {
        std::lock_guard<std::mutex> guard(gRetiredMutex);
        previous->nextRetired = gRetired;
        gRetired = previous;
    }
    return status;
}

TEncodingRegistry* EncodingConverter::getEncodingRegistry() {
    return fgRegistry.load(std::memory_order_acquire);
}

void EncodingConverter::deleteEncodingRegistry() {
    std::lock_guard<std::mutex> setUpGuard(gSetUpMutex);
    delete fgRegistry.exchange(nullptr, std::memory_order_acq_rel);
    TEncodingRegistry* retired;
    {
        std::lock_guard<std::mutex> guard(gRetiredMutex);
        retired = gRetired;
        gRetired = nullptr;
    }
    while (retired != nullptr) {
        TEncodingRegistry* next = retired->nextRetired;
        delete retired;
        retired = next;
    }
}

const char* EncodingConverter::normalizedEncodingName(const char* name) {
    TEncodingRegistry* registry = readyRegistry();
    if (registry == nullptr) return "";
    if (name == nullptr) return "*";
    return registry->NormalizeEncodingName(name);
}

const char* EncodingConverter::normalizedJavaName(const char* javaName) {
    TEncodingRegistry* registry = readyRegistry();
    if (registry == nullptr) return nullptr;
    if (javaName == nullptr) return "*";
    return registry->javaToCanonical(javaName);
}

const char* EncodingConverter::javaEncodingName(const char* name) {
    if (name == nullptr) return "*";
    TEncodingRegistry* registry = getEncodingRegistry();
    if (registry == nullptr) return nullptr;
    return registry->canonicalToJava(name);
}

long EncodingConverter::registerStaticLibrary(NLS_StaticConverterEntry* rows) {
    if (rows == nullptr) return NLS_PARAM_ERROR;
    TEncodingRegistry* registry = readyRegistry();
    if (registry != nullptr) registry->RegisterStaticConverters(rows);
    return kNlsOk;
}
