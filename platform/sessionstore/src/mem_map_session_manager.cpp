// The session store: an in-memory index from ids to slots and one lock per slot over the mapped
// file. The index and the lock flags are the store's own record; the mapped slot records are
// checked against them before any use.
#include "mem_map_session_manager.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "session_file.h"
#include "vqapi.h"
#include "vqtime.h"

using vqsession::SlotRecord;

namespace {

const char kOnlyKey[] = "httpsession";

bool acceptableId(const char* id) {
    return id != nullptr && *id != '\0' && std::strlen(id) < vqsession::kIdBuffer;
}

std::chrono::milliseconds configuredLockWait() {
    const char* text = INTconf_getstring("SessionLockTimeout");
    if (text != nullptr) {
        char* end = nullptr;
        long seconds = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && seconds >= 0 && seconds <= 86400)
            return std::chrono::seconds(seconds);
        INTlog_ereport(VQ_LOG_MISCONFIG, "SessionLockTimeout \"%s\" is not a number of seconds",
                       text);
    }
    return std::chrono::seconds(30);
}

}  // namespace

struct SlotLock {
    bool held = false;
    std::condition_variable released;
};

// What the store was asked to be, kept so that a store whose file could not be made can try again.
struct StoreRequest {
    std::string name;
    std::string folder;
    unsigned blockSize = 0;
    unsigned slots = 0;
    unsigned valuesPerSession = 0;
    unsigned timeout = 0;
    unsigned recorded = 0;
};

struct MemMapSessionManager::Store {
    std::mutex mutex;
    vqsession::SessionFile file;
    StoreRequest asked;
    bool retries = false;  // a store that failed for want of space or the like tries again
    std::chrono::steady_clock::time_point lastTry;
    std::chrono::milliseconds retryWait{5000};
    std::string lastWhy;
    unsigned blockSize = 0;
    unsigned slots = 0;
    unsigned timeout = 0;
    unsigned nextSlot = 0;
    bool cutReported = false;
    std::chrono::milliseconds lockWait{30000};
    std::unordered_map<std::string, unsigned> index;
    std::unique_ptr<std::string[]> owner;  // the id each slot holds in the index; "" when free
    std::unique_ptr<SlotLock[]> locks;

    // Makes the file and the store's record of its slots; "" or why not.
    std::string make() {
        lastTry = std::chrono::steady_clock::now();
        std::string why = file.create(asked.folder, asked.name, asked.blockSize, asked.slots,
                                      asked.valuesPerSession, asked.timeout, asked.recorded);
        if (!why.empty()) return why;
        blockSize = asked.blockSize;
        slots = asked.slots;
        timeout = asked.timeout;
        owner.reset(new std::string[slots]);
        locks.reset(new SlotLock[slots]);
        return "";
    }

    // A store whose file could not be made (a full disk, a folder not there yet) makes it when a
    // call needs it, at most once per retry wait; a new reason for failing is logged.
    bool madeAfterAll() {
        if (!retries || std::chrono::steady_clock::now() - lastTry < retryWait) return false;
        std::string why = make();
        if (why.empty()) {
            INTlog_ereport(VQ_LOG_INFORM, "session store %s is available", file.path().c_str());
            return true;
        }
        if (why != lastWhy)
            INTlog_ereport(VQ_LOG_FAILURE, "session store not available: %s", why.c_str());
        lastWhy = why;
        return false;
    }

    // The file is usable; a file cut shorter is reported once.
    bool usable() {
        if (!file.mapped() && !madeAfterAll()) return false;
        if (file.intact()) return true;
        if (!cutReported)
            INTlog_ereport(VQ_LOG_FAILURE,
                           "session store %s: the file was cut shorter from outside; "
                           "no session can be read or written",
                           file.path().c_str());
        cutReported = true;
        return false;
    }

    bool inUse(unsigned location) const { return location < slots && !owner[location].empty(); }

    // The mapped record of a slot the index says is in use, when it still agrees with the index.
    bool record(unsigned location, SlotRecord& out) {
        out = file.read(location);
        const std::string& id = owner[location];
        const char* wrong = nullptr;
        if (out.state != vqsession::kSlotInUse)
            wrong = "is marked free";
        else if (out.idLength != id.size() || std::memcmp(out.id, id.data(), id.size()) != 0)
            wrong = "holds another id";
        else if (out.dataLength > blockSize)
            wrong = "holds more data than a block";
        else if (out.maxInactive < 0)
            wrong = "holds a negative max-inactive time";
        if (wrong == nullptr) return true;
        INTlog_ereport(VQ_LOG_FAILURE,
                       "session store %s: slot %u %s; the slot was changed from "
                       "outside and its session is not used",
                       file.path().c_str(), location, wrong);
        return false;
    }

    static bool expired(const SlotRecord& r, long now) {
        return now > r.lastAccess && now - r.lastAccess > r.maxInactive;
    }

    // Removes every session idle past its max-inactive time whose lock is free; how many went.
    int dropExpired() {
        const long now = ft_time();
        int removed = 0;
        for (unsigned i = 0; i < slots; ++i) {
            if (!inUse(i) || locks[i].held) continue;
            SlotRecord r;
            // A slot changed from outside is dropped too: its session cannot be used any more.
            if (record(i, r) && !expired(r, now)) continue;
            release(i);
            ++removed;
        }
        return removed;
    }

    // A free slot from nextSlot on, or slots when there is none. A free slot whose lock is still
    // held belongs to a deletion not yet unlocked.
    unsigned freeSlot() const {
        for (unsigned k = 0; k < slots; ++k) {
            unsigned i = (nextSlot + k) % slots;
            if (!inUse(i) && !locks[i].held) return i;
        }
        return slots;
    }

    void release(unsigned location) {
        SlotRecord cleared = {};
        file.write(location, cleared);
        // The data may carry credentials: it does not outlive the session.
        std::memset(file.block(location), 0, blockSize);
        index.erase(owner[location]);
        owner[location].clear();
    }
};

MemMapSessionManager::MemMapSessionManager(const char* name, unsigned blockSize, unsigned slots,
                                           unsigned valuesPerSession, unsigned timeoutSeconds,
                                           const char* folder, unsigned recorded)
    : store_(new Store) {
    Store& s = *store_;
    s.lockWait = configuredLockWait();
    std::string why = "a store needs a name and a folder";
    if (name != nullptr && folder != nullptr) {
        s.asked = {name, folder, blockSize, slots, valuesPerSession, timeoutSeconds, recorded};
        s.retries = true;
        why = s.make();
    }
    if (!why.empty())
        INTlog_ereport(VQ_LOG_FAILURE, "session store not available: %s", why.c_str());
    s.lastWhy = why;
}

MemMapSessionManager::~MemMapSessionManager() = default;

const std::string& MemMapSessionManager::path() const {
    return store_->file.path();
}

void MemMapSessionManager::setLockWait(std::chrono::milliseconds wait) {
    std::lock_guard<std::mutex> guard(store_->mutex);
    store_->lockWait = wait;
}

void MemMapSessionManager::setRetryWait(std::chrono::milliseconds wait) {
    std::lock_guard<std::mutex> guard(store_->mutex);
    store_->retryWait = wait;
}

int MemMapSessionManager::isSessionManagerConfigured() {
    std::lock_guard<std::mutex> guard(store_->mutex);
    return store_->usable() ? 1 : 0;
}

unsigned MemMapSessionManager::getBlockSize() {
    std::lock_guard<std::mutex> guard(store_->mutex);
    return store_->blockSize;
}

int MemMapSessionManager::isSessionValid(const char* id) {
    Store& s = *store_;
    std::lock_guard<std::mutex> guard(s.mutex);
    if (!acceptableId(id) || !s.usable()) return 0;
    auto it = s.index.find(id);
    SlotRecord r;
    return it != s.index.end() && s.record(it->second, r) && !Store::expired(r, ft_time()) ? 1 : 0;
}

int MemMapSessionManager::reaper() {
    Store& s = *store_;
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.usable() ? s.dropExpired() : 0;
}

int MemMapSessionManager::lockSession(const char* id, unsigned location) {
    Store& s = *store_;
    std::unique_lock<std::mutex> guard(s.mutex);
    if (!acceptableId(id) || !s.usable()) return 0;
    auto holds = [&] { return s.inUse(location) && s.owner[location] == id; };
    if (!holds()) return 0;
    SlotLock& lock = s.locks[location];
    const auto deadline = std::chrono::steady_clock::now() + s.lockWait;
    while (lock.held) {
        if (lock.released.wait_until(guard, deadline) == std::cv_status::timeout && lock.held)
            return 0;
    }
    // The session may have gone (or the slot changed hands) while this thread waited.
    if (!holds()) return 0;
    lock.held = true;
    return 1;
}

int MemMapSessionManager::unlockSession(const char* id, unsigned location) {
    Store& s = *store_;
    std::lock_guard<std::mutex> guard(s.mutex);
    if (id == nullptr || location >= s.slots || !s.locks[location].held) return 0;
    // A slot whose session was deleted under its lock is released by whoever held it.
    if (s.inUse(location) && s.owner[location] != id) return 0;
    s.locks[location].held = false;
    s.locks[location].released.notify_all();
    return 1;
}

int MemMapSessionManager::deleteSessionAtLocation(unsigned location) {
    Store& s = *store_;
    std::lock_guard<std::mutex> guard(s.mutex);
    if (!s.usable() || !s.inUse(location)) return 0;
    s.release(location);
    return 1;
}

int MemMapSessionManager::createSession(const char* id, unsigned value, unsigned& location,
                                        long& lastAccessed, long& created) {
    Store& s = *store_;
    std::lock_guard<std::mutex> guard(s.mutex);
    if (!acceptableId(id) || !s.usable() || s.index.count(id) != 0) return 0;
    unsigned found = s.freeSlot();
    // A full store first lets its expired sessions go: only live sessions refuse a new one.
    if (found == s.slots && s.dropExpired() > 0) found = s.freeSlot();
    if (found == s.slots) {
        INTlog_ereport(VQ_LOG_FAILURE, "session store %s: all %u slots are in use",
                       s.file.path().c_str(), s.slots);
        return 0;
    }
    s.nextSlot = (found + 1) % s.slots;
    const long now = ft_time();
    SlotRecord r = {};
    r.state = vqsession::kSlotInUse;
    r.idLength = uint32_t(std::strlen(id));
    std::memcpy(r.id, id, r.idLength);
    r.created = now;
    r.lastAccess = now;
    r.maxInactive = value != 0 ? value : s.timeout;
    s.file.write(found, r);
    s.owner[found] = id;
    s.index[id] = found;
    location = found;
    lastAccessed = now;
    created = now;
    return 1;
}

int MemMapSessionManager::getSession(const char* id, unsigned& location) {
    Store& s = *store_;
    std::lock_guard<std::mutex> guard(s.mutex);
    if (!acceptableId(id) || !s.usable()) return 0;
    auto it = s.index.find(id);
    if (it == s.index.end()) return 0;
    location = it->second;
    return 1;
}

int MemMapSessionManager::getSessionDataAtLocation(const char* key, char*& data, unsigned& length,
                                                   unsigned location, long& lastAccessed,
                                                   long& maxInactive, long& created, int& isValid) {
    Store& s = *store_;
    std::lock_guard<std::mutex> guard(s.mutex);
    if (key == nullptr || std::strcmp(key, kOnlyKey) != 0 || !s.usable()) return 0;
    const long now = ft_time();
    SlotRecord r;
    if (!s.inUse(location) || !s.record(location, r) || Store::expired(r, now)) {
        isValid = 0;
        return 0;
    }
    data = s.file.block(location);
    length = r.dataLength;
    lastAccessed = r.lastAccess;
    maxInactive = r.maxInactive;
    created = r.created;
    r.lastAccess = now;
    s.file.write(location, r);
    return 1;
}

int MemMapSessionManager::setSessionDataAtLocation(const char* key, char*& data, unsigned& length,
                                                   unsigned location, unsigned value) {
    Store& s = *store_;
    std::lock_guard<std::mutex> guard(s.mutex);
    if (key == nullptr || std::strcmp(key, kOnlyKey) != 0 || !s.usable()) return 0;
    SlotRecord r;
    if (length > s.blockSize || !s.inUse(location) || !s.record(location, r)) return 0;
    r.dataLength = length;
    r.lastAccess = ft_time();
    if (value != 0) r.maxInactive = value;
    s.file.write(location, r);
    data = s.file.block(location);
    return 1;
}
