// The server services of the servlet engine and the registry of servlets by URI: lookups take a
// table's read lock, registrations its write lock, so translations run side by side.
#include "vq_servlet_server_impl.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "vqapi.h"

VqServletServerImpl VqServletServerImpl::_inst;

namespace {

// The virtual server of that id; else the default one, else the first.
const VqVirtualServer* virtualServerById(const char* id) {
    // An exact id returns at once; these two only remember the fallbacks. With no virtual servers
    // at all the result is null, which callers must expect.
    const VqVirtualServer* first = nullptr;
    const VqVirtualServer* byDefault = nullptr;
    for (int i = 0;; ++i) {
        const VqVirtualServer* vs = conf_get_vs(i);
        if (vs == nullptr) break;
        if (id != nullptr && std::strcmp(INTvs_get_id(vs), id) == 0) return vs;
        if (first == nullptr) first = vs;
        if (byDefault == nullptr && INTvs_is_default_vs(vs)) byDefault = vs;
    }
    return byDefault != nullptr ? byDefault : first;
}

}  // namespace

VqServletServerImpl::VqServletServerImpl()
    : uriTable_(new VqServletEntryTable(kTableBuckets)),
      mapTable_(new VqServletEntryTable(kTableBuckets)) {}

// Deleting a table also deletes its entries, and through them the servlets; the entity objects the
// servlets refer to are not touched here.
VqServletServerImpl::~VqServletServerImpl() {
    delete uriTable_;
    delete mapTable_;
}

const char* VqServletServerImpl::getServerInfo() {
    return INTconf_server_version();
}

const char* VqServletServerImpl::getServerName() {
    const char* name = INTconf_server_name();
    // Callers get an empty text rather than null when no name is configured.
    return name != nullptr ? name : "";
}

const char* VqServletServerImpl::getMimeType(const char* name) {
    if (name == nullptr || *name == '\0') return nullptr;
    const VqContentInfo* info = INTcinfo_find(name);
    return info != nullptr ? info->type : nullptr;
}

const char* VqServletServerImpl::getClassCacheDir() {
    // The pointer refers to the member string and holds only until setDirectories is called again.
    return classCacheDir_.c_str();
}

const char* VqServletServerImpl::getSessionDataDir() {
    return sessionDataDir_.c_str();
}

void VqServletServerImpl::setDirectories(const char* classCacheDir, const char* sessionDataDir) {
    classCacheDir_ = classCacheDir != nullptr ? classCacheDir : "";
    sessionDataDir_ = sessionDataDir != nullptr ? sessionDataDir : "";
}

int VqServletServerImpl::findServletURI(const char* uri, char* host, char* address,
                                        VqServlet** servlet) {
    return findServletURI_ex(uri, host, address, servlet, uriTable_);
}

int VqServletServerImpl::findServletMapping(const char* uri, const char* host, const char* address,
                                            VqServlet** servlet) {
    return findServletURI_ex(uri, host, address, servlet, mapTable_);
}

// Tries the whole URI first, then cuts one segment at a time from the end, so the longest
// registered prefix wins. With only "/a" registered, "/a/b/c" is tried as "/a/b/c", "/a/b" and
// "/a", and the result is 2, the length of "/a".
int VqServletServerImpl::findServletURI_ex(const char* uri, const char* host, const char* address,
                                           VqServlet** servlet, VqServletEntryTable* table) {
    if (uri == nullptr) return -1;
    // A private copy to cut: the caller's text may be the JVM's and is never written.
    std::string text(uri);
    // For an empty URI this is -1, so after one lookup the loop ends and the answer is -1.
    long i = static_cast<long>(text.size()) - 1;
    bool cut = false;
    VqServlet* found = nullptr;
    table->readLock();
    for (;;) {
        auto* entry = static_cast<VqServletEntry*>(table->lookup(text.c_str()));
        if (entry != nullptr) found = entry->get(host, address);
        // An entry can exist without a servlet for this host or address and without a default. The
        // search then goes on with shorter prefixes instead of stopping at that entry.
        if (found != nullptr) break;
        while (i > 0 && text[i] != '/') --i;
        // The empty prefix before the leading '/' is never tried.
        if (i <= 0) break;
        text.resize(static_cast<size_t>(i));
        cut = true;
        // Steps past the slash just cut, so the next round looks for an earlier one. The prefix
        // length is therefore i + 1 at the end.
        --i;
    }
    table->unlock();
    if (found == nullptr) return -1;
    if (servlet != nullptr) *servlet = found;
    return cut ? static_cast<int>(i + 1) : 0;
}

// Lookup, insertion and change happen under one write lock, so two registrations of the same URI
// cannot both create an entry.
void* VqServletServerImpl::markServletURI_ex(const char* uri, const char* host, const char* address,
                                             void* entity, const char* path, const char* baseDir,
                                             VqServletEntryTable* table) {
    if (uri == nullptr) return nullptr;
    void* previous = nullptr;
    table->lock();
    auto* entry = static_cast<VqServletEntry*>(table->lookup(uri));
    if (entry == nullptr) {
        entry = new VqServletEntry();
        // An entry once made stays, even when its last servlet goes.
        if (table->insert(uri, entry) != 1) {
            delete entry;
            // This early return must release the lock itself, or later lookups in the table would
            // block.
            table->unlock();
            return nullptr;
        }
    }
    VqServlet* old = entity != nullptr ? entry->add(host, address, entity, path, baseDir)
                                       : entry->remove(host, address);
    if (old != nullptr) {
        // The entity is read before the servlet that holds it is deleted. The delete stays inside
        // the lock, so no search of this table can be reading the servlet at that moment.
        previous = old->getEntityObject();
        delete old;
    }
    table->unlock();
    return previous;
}

// Updates the URI table and, in some cases, the mapping table as well. The returned entity is the
// one replaced in the URI table; the mapping table's answer is dropped.
void* VqServletServerImpl::markServletURI(const char* uri, char* host, char* address, void* entity,
                                          const char* path, const char* baseDir) {
    // Null and -1 both count as no object here, but they act differently below: null removes a
    // servlet, while -1 is non-null and is stored as an entity.
    const bool noObject = entity == nullptr || entity == reinterpret_cast<void*>(intptr_t(-1));
    // A prefix is enough for this test: with "/a" mapped, registering "/a/b" also puts "/a/b" into
    // the mapping table. A real entity for a URI with no mapping goes to the URI table alone.
    if (noObject || findServletMapping(uri, host, address, nullptr) >= 0)
        markServletURI_ex(uri, host, address, entity, path, baseDir, mapTable_);
    return markServletURI_ex(uri, host, address, entity, path, baseDir, uriTable_);
}

int VqServletServerImpl::markRegexpURI(const char* pattern, void* entity) {
    return patterns_.add(pattern, entity);
}

int VqServletServerImpl::findRegexpURI(const char* uri, void** entity) {
    return patterns_.find(uri, entity);
}

const char* VqServletServerImpl::getDocRoot(const char* vsId, const char*) {
    const VqVirtualServer* vs = virtualServerById(vsId);
    return vs != nullptr ? INTvs_get_doc_root(vs) : nullptr;
}

// Translates with the default virtual server, or the first if none is the default. The caller owns
// the returned text and frees it with INTsystem_free; null means that there is no translation or
// that nothing exists at the path.
char* VqServletServerImpl::getRealPath(const char* uri) {
    char* path = INTvs_translate_uri(virtualServerById(nullptr), uri);
    if (path == nullptr) return nullptr;
    struct stat info;
    if (stat(path, &info) != 0) {
        INTsystem_free(path);
        return nullptr;
    }
    return path;
}

// The format is read as printf does, so its conversions must fit the arguments; text from outside
// belongs in an argument, not in the format.
void VqServletServerImpl::log(int degree, char* format, ...) {
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    INTereport_v(degree, format, args);
    va_end(args);
}

// Does the same as log but is static, so code without a server object can use it, and its
// declaration lets GCC check the arguments.
void VqServletServerImpl::log_s(int degree, const char* format, ...) {
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    INTereport_v(degree, format, args);
    va_end(args);
}

int VqServletServerImpl::isSingleProcess() {
    return INTconf_single_process();
}
