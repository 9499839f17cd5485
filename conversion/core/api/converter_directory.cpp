// The process-wide registry and converter directory behind EncodingConverter's statics.
// A registry replaced by a later initialisation is kept until termination: converters made
// from it may still run code of the libraries its loader opened.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "encoding_converter.h"
#include "encoding_registry.h"

std::atomic<TEncodingRegistry*> EncodingConverter::fgRegistry{nullptr};
char* EncodingConverter::fgConverterPath = nullptr;
bool EncodingConverter::fgConverterPathExplicit = false;
const char EncodingConverter::kDefaultConverterPath[] = "conv31/";

namespace {

// Retired registries; a leaf lock, nothing is called while it is held.
std::mutex gRetiredMutex;
std::vector<TEncodingRegistry*> gRetired;

// An absolute form of `dir`: resolved when it exists, else joined to the working directory.
std::string absoluteDirectory(const char* dir) {
    char resolved[PATH_MAX];
    if (realpath(dir, resolved) != nullptr) return resolved;
    if (dir[0] == '/') return dir;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return dir;
    std::string path = cwd;
    path += '/';
    path += dir;
    return path;
}

}  // namespace

void EncodingConverter::setDataDirectory(const char* dir) {
    const bool named = dir != nullptr && dir[0] != '\0';
    std::string path = named ? absoluteDirectory(dir) : std::string(".");
    if (path.empty() || path.back() != '/') path += '/';
    path += kDefaultConverterPath;
    char* copy = strdup(path.c_str());
    if (copy == nullptr) return;
    std::free(fgConverterPath);
    fgConverterPath = copy;
    fgConverterPathExplicit = named;
}

const char* EncodingConverter::getDataDirectory() {
    if (fgConverterPath == nullptr) setDataDirectory(nullptr);
    return fgConverterPath != nullptr ? fgConverterPath : "./conv31/";
}

long EncodingConverter::initializeEncodingRegistry() {
    TEncodingRegistry* registry = nullptr;
    try {
        registry = new TEncodingRegistry(getDataDirectory(), fgConverterPathExplicit);
    } catch (const std::bad_alloc&) {
        return NLS_MEMORY_ALLOCATION_FAILED;
    }
    long status = registry->Initialize(getDataDirectory());
    // Published only when filled, so a concurrent lookup never sees a half-read registry.
    TEncodingRegistry* previous = fgRegistry.exchange(registry, std::memory_order_acq_rel);
    if (previous != nullptr) {
        std::lock_guard<std::mutex> guard(gRetiredMutex);
        gRetired.push_back(previous);
    }
    return status;
}

TEncodingRegistry* EncodingConverter::getEncodingRegistry() {
    return fgRegistry.load(std::memory_order_acquire);
}

void EncodingConverter::deleteEncodingRegistry() {
    delete fgRegistry.exchange(nullptr, std::memory_order_acq_rel);
    std::vector<TEncodingRegistry*> retired;
    {
        std::lock_guard<std::mutex> guard(gRetiredMutex);
        retired.swap(gRetired);
    }
    for (TEncodingRegistry* registry : retired) delete registry;
}

const char* EncodingConverter::normalizedEncodingName(const char* name) {
    if (getEncodingRegistry() == nullptr && NLS_EncInitialize(nullptr, nullptr) != 1) return "";
    TEncodingRegistry* registry = getEncodingRegistry();
    if (registry == nullptr) return "";
    if (name == nullptr) return "*";
    return registry->NormalizeEncodingName(name);
}

const char* EncodingConverter::normalizedJavaName(const char* javaName) {
    if (getEncodingRegistry() == nullptr && NLS_EncInitialize(nullptr, nullptr) != 1)
        return nullptr;
    TEncodingRegistry* registry = getEncodingRegistry();
    if (registry == nullptr) return nullptr;
    if (javaName == nullptr) return "*";
    return registry->JavaToCanonical(javaName);
}

const char* EncodingConverter::javaEncodingName(const char* name) {
    if (name == nullptr) return "*";
    TEncodingRegistry* registry = getEncodingRegistry();
    if (registry == nullptr) return nullptr;
    return registry->CanonicalToJava(name);
}

long EncodingConverter::registerStaticLibrary(NLS_StaticConverterEntry* rows) {
    if (rows == nullptr) return NLS_PARAM_ERROR;
    if (getEncodingRegistry() == nullptr) NLS_EncInitialize(nullptr, nullptr);
    TEncodingRegistry* registry = getEncodingRegistry();
    if (registry != nullptr) registry->RegisterStaticConverters(rows);
    return kNlsOk;
}
