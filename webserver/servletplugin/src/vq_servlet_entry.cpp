// The servlets registered for one URI, by host name, by local address and by default.
#include "vq_servlet_entry.h"

#include <cstring>
#include <string>

namespace {

constexpr unsigned long kHostBuckets = 256;

// The short name a host is also known by: the text before its first '.', or the whole name.
std::string shortName(const char* host) {
    const char* dot = std::strchr(host, '.');
    return dot == nullptr ? std::string(host) : std::string(host, dot);
}

// Replaces the servlet stored under key; the old one goes back to the caller.
VqServlet* replace(SimpleStringHash* table, const char* key, VqServlet* servlet) {
    auto* old = static_cast<VqServlet*>(table->remove(key));
    if (table->insert(key, servlet) != 1) {
        // No room for the entry: keep the old servlet registered rather than lose both.
        if (old != nullptr) table->insert(key, old);
        delete servlet;
        return nullptr;
    }
    return old;
}

}  // namespace

VqServletHash::~VqServletHash() {
    removeAll();
}

void VqServletHash::datadelete(void* data) {
    delete static_cast<VqServlet*>(data);
}

VqServletEntryTable::~VqServletEntryTable() {
    removeAll();
}

void VqServletEntryTable::datadelete(void* data) {
    delete static_cast<VqServletEntry*>(data);
}

VqServletEntry::~VqServletEntry() {
    delete shortHostTable_;  // owns nothing
    delete hostTable_;
    delete addressTable_;
    delete defaultServlet_;
}

VqServlet* VqServletEntry::add(const char* host, const char* address, void* entity,
                               const char* path, const char* baseDir) {
    auto* servlet = new VqServlet(path, baseDir, entity);
    if (host != nullptr) {
        if (hostTable_ == nullptr) hostTable_ = new VqServletHash(kHostBuckets);
        VqServlet* old = replace(hostTable_, host, servlet);
        if (hostTable_->lookup(host) != servlet) return old;
        if (std::strchr(host, '.') != nullptr) {
            if (shortHostTable_ == nullptr) shortHostTable_ = new SimpleStringHash(kHostBuckets);
            const std::string key = shortName(host);
            shortHostTable_->remove(key.c_str());
            shortHostTable_->insert(key.c_str(), servlet);
        }
        // The replaced servlet is about to be deleted: no short name may still point at it.
        if (old != nullptr && shortHostTable_ != nullptr) {
            const std::string key = shortName(host);
            if (shortHostTable_->lookup(key.c_str()) == old) shortHostTable_->remove(key.c_str());
        }
        return old;
    }
    if (address != nullptr) {
        if (addressTable_ == nullptr) addressTable_ = new VqServletHash(kHostBuckets);
        return replace(addressTable_, address, servlet);
    }
    VqServlet* old = defaultServlet_;
    defaultServlet_ = servlet;
    return old;
}

VqServlet* VqServletEntry::remove(const char* host, const char* address) {
    if (host != nullptr) {
        if (hostTable_ == nullptr) return nullptr;
        auto* old = static_cast<VqServlet*>(hostTable_->remove(host));
        if (old != nullptr && shortHostTable_ != nullptr) {
            const std::string key = shortName(host);
            if (shortHostTable_->lookup(key.c_str()) == old) shortHostTable_->remove(key.c_str());
        }
        return old;
    }
    if (address != nullptr)
        return addressTable_ == nullptr ? nullptr
                                        : static_cast<VqServlet*>(addressTable_->remove(address));
    VqServlet* old = defaultServlet_;
    defaultServlet_ = nullptr;
    return old;
}

VqServlet* VqServletEntry::get(const char* host, const char* address) {
    VqServlet* found = nullptr;
    if (host != nullptr && hostTable_ != nullptr) {
        found = static_cast<VqServlet*>(hostTable_->lookup(host));
        if (found == nullptr && shortHostTable_ != nullptr)
            found = static_cast<VqServlet*>(shortHostTable_->lookup(shortName(host).c_str()));
    } else if (address != nullptr && addressTable_ != nullptr) {
        found = static_cast<VqServlet*>(addressTable_->lookup(address));
    }
    return found != nullptr ? found : defaultServlet_;
}
