// The glibc form of the iconv module interface: a gconv module (gconv_init, gconv, gconv_end)
// that reaches an _icv_ module through the loader, so glibc's iconv(3) and iconv command convert
// with it. The _icv_ module is the copy installed beside this object; gconv-modules in the same
// directory registers the names.
#include <dlfcn.h>
#include <gconv.h>
#include <pthread.h>

#include <strings.h>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#include "icv_loader.h"

#define ICV_GCONV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The gconv names this object is registered under, and the code-set names of the _icv_ module
// that converts them. Only conversions out of UTF-8 are registered: the bridge is always the last
// step of a chain.
struct Registration {
    const char* gconvFrom;
    const char* gconvTo;
    const char* fromcode;
    const char* tocode;
};

constexpr Registration kRegistrations[] = {
    {"ISO-10646/UTF8/", "BIG5-HKSCS-HESQUIN//", "UTF-8", "BIG5-HKSCS"},
};

constexpr size_t kRegistrationCount = std::size(kRegistrations);

// The index of the registration of a step's names, or kRegistrationCount.
size_t findRegistration(const char* from, const char* to) {
    for (size_t i = 0; i < kRegistrationCount; ++i) {
        const Registration& r = kRegistrations[i];
        if (strcasecmp(r.gconvFrom, from) == 0 && strcasecmp(r.gconvTo, to) == 0) return i;
    }
    return kRegistrationCount;
}

// The directory this object was loaded from, where the _icv_ module's copy lies.
bool ownDirectory(char* buf, size_t size) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&findRegistration), &info) == 0 || info.dli_fname == nullptr)
        return false;
    const char* slash = std::strrchr(info.dli_fname, '/');
    if (slash == nullptr) return false;
    const size_t n = static_cast<size_t>(slash - info.dli_fname);
    if (n + 1 > size) return false;
    std::memcpy(buf, info.dli_fname, n);
    buf[n] = '\0';
    return true;
}

// The length of the ill-formed UTF-8 at p that //IGNORE skips: its lead byte and those following
// bytes that still fit a well-formed sequence, at least one byte. A complete sequence the module
// refuses (U+FFFE, U+FFFF) is skipped whole.
size_t invalidLength(const unsigned char* p, size_t n) {
    const unsigned char lead = p[0];
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 1;
    }
    size_t i = 1;
    for (; i < length && i < n; ++i) {
        const bool fits = i == 1 ? p[i] >= low && p[i] <= high : (p[i] & 0xC0) == 0x80;
        if (!fits) break;
    }
    return i;
}

int gconvStatus(int error) {
    switch (error) {
        case EILSEQ:
            return __GCONV_ILLEGAL_INPUT;
        case EINVAL:
            return __GCONV_INCOMPLETE_INPUT;
        case E2BIG:
            return __GCONV_FULL_OUTPUT;
        default:
            return __GCONV_INTERNAL_ERROR;
    }
}

// What the steps of one registration convert with: the module and descriptors of it opened
// beforehand, so that a conversion call allocates nothing. glibc's iconv() has no answer for a
// step that runs out of memory (it ends the process), while a failed open is its ENOMEM. glibc
// shares a step between descriptors and threads, so each call takes a descriptor for itself; the
// module ends every call in its initial state, so any descriptor serves any call. Only C
// facilities (calloc, pthread mutexes): loading the C++ runtime beside this object would be one
// more place for glibc's loader to run out of memory, where it ends the process.
struct Bridge {
    static constexpr size_t kDescriptors = 8;
    struct Slot {
        pthread_mutex_t lock;
        void* cd;  // null until opened
    };

    icv_module module;
    Slot slots[kDescriptors];
    std::atomic<size_t> next;  // the slot a call waits for when every one is taken
};

void closeBridge(Bridge* bridge) {
    for (Bridge::Slot& slot : bridge->slots) {
        if (slot.cd != nullptr) bridge->module.close(slot.cd);
        pthread_mutex_destroy(&slot.lock);
    }
    icv_module_unload(&bridge->module);
    bridge->~Bridge();
    std::free(bridge);
}

// The registration's module with its descriptors: a gconv status and, on success, *made.
int openBridge(const Registration& r, Bridge** made) {
    char dir[4096];
    if (!ownDirectory(dir, sizeof dir)) return __GCONV_NOCONV;
    void* memory = std::calloc(1, sizeof(Bridge));
    if (memory == nullptr) return __GCONV_NOMEM;
    auto* bridge = new (memory) Bridge{};
    for (Bridge::Slot& slot : bridge->slots) pthread_mutex_init(&slot.lock, nullptr);
    if (icv_module_load(dir, r.tocode, r.fromcode, &bridge->module) != 0) {
        closeBridge(bridge);
        return __GCONV_NOCONV;
    }
    for (Bridge::Slot& slot : bridge->slots) {
        void* cd = bridge->module.open();
        if (cd == reinterpret_cast<void*>(-1)) {
            closeBridge(bridge);
            return __GCONV_NOMEM;
        }
        slot.cd = cd;
    }
    *made = bridge;
    return __GCONV_OK;
}

// Each registration's bridge, made by the first open of one of its conversions and kept while
// this object stays loaded: glibc calls gconv_init again when a conversion that every descriptor
// closed is opened anew, and there ignores a failure, so nothing may be left to fail then.
pthread_mutex_t bridgesMutex = PTHREAD_MUTEX_INITIALIZER;
Bridge* bridges[kRegistrationCount] = {};

__attribute__((destructor)) void closeBridges() {
    pthread_mutex_lock(&bridgesMutex);
    for (Bridge*& bridge : bridges) {
        if (bridge != nullptr) closeBridge(bridge);
        bridge = nullptr;
    }
    pthread_mutex_unlock(&bridgesMutex);
}

// Set while a fork waits for the descriptors: a call then waits for the fork to end before it
// takes one, so that calls that keep taking them cannot hold the fork off.
std::atomic<bool> forkWaiting{false};

// A fork copies only the thread that calls it: a descriptor another thread was converting with
// would stay taken in the child for ever. So the fork waits until it holds every descriptor and
// the bridges' lock, which parent and child then give back.
void takeAllForFork() {
    pthread_mutex_lock(&bridgesMutex);
    forkWaiting.store(true);
    for (Bridge* bridge : bridges) {
        if (bridge == nullptr) continue;
        for (Bridge::Slot& slot : bridge->slots) pthread_mutex_lock(&slot.lock);
    }
}

void releaseAllAfterFork() {
    for (Bridge* bridge : bridges) {
        if (bridge == nullptr) continue;
        for (Bridge::Slot& slot : bridge->slots) pthread_mutex_unlock(&slot.lock);
    }
    forkWaiting.store(false);
    pthread_mutex_unlock(&bridgesMutex);
}

pthread_mutex_t forkHandlersMutex = PTHREAD_MUTEX_INITIALIZER;
bool forkHandled = false;  // under forkHandlersMutex

// Registers the fork handlers once: false when that failed (registering allocates). Never under
// bridgesMutex: a fork holds glibc's lock of the handlers while takeAllForFork waits for
// bridgesMutex, and registering waits for that lock.
bool handleForks() {
    pthread_mutex_lock(&forkHandlersMutex);
    if (!forkHandled)
        forkHandled = pthread_atfork(takeAllForFork, releaseAllAfterFork, releaseAllAfterFork) == 0;
    const bool handled = forkHandled;
    pthread_mutex_unlock(&forkHandlersMutex);
    return handled;
}

// Registered as glibc loads this object for an open, so that the opens themselves find them
// registered; should that fail, gconv_init tries again and fails the open when it cannot.
__attribute__((constructor)) void handleForksOnLoad() {
    handleForks();
}

// A descriptor no other call holds: a free one, or else the next in turn once it is given back.
Bridge::Slot& takeDescriptor(Bridge* bridge) {
    if (forkWaiting.load()) {
        pthread_mutex_lock(&bridgesMutex);
        pthread_mutex_unlock(&bridgesMutex);
    }
    for (Bridge::Slot& slot : bridge->slots) {
        if (pthread_mutex_trylock(&slot.lock) == 0) return slot;
    }
    Bridge::Slot& slot = bridge->slots[bridge->next++ % Bridge::kDescriptors];
    pthread_mutex_lock(&slot.lock);
    return slot;
}

// The bridge of a step's registration, made on its first use: a gconv status.
int findBridge(size_t index, Bridge** bridge) {
    pthread_mutex_lock(&bridgesMutex);
    int status = __GCONV_OK;
    if (bridges[index] == nullptr) status = openBridge(kRegistrations[index], &bridges[index]);
    *bridge = bridges[index];
    pthread_mutex_unlock(&bridgesMutex);
    return status;
}

// A step's bridge. glibc runs gconv_init and gconv_end on a step while no conversion uses it,
// under a lock of its own that a thread checker does not see: atomic accesses say so to it.
void setBridge(struct __gconv_step* step, Bridge* bridge) {
    __atomic_store_n(&step->__data, bridge, __ATOMIC_RELEASE);
}

Bridge* stepBridge(const struct __gconv_step* step) {
    return static_cast<Bridge*>(__atomic_load_n(&step->__data, __ATOMIC_ACQUIRE));
}

}  // namespace

ICV_GCONV_EXPORT int gconv_init(struct __gconv_step* step) {
    setBridge(step, nullptr);
    const size_t index = findRegistration(step->__from_name, step->__to_name);
    if (index == kRegistrationCount) return __GCONV_NOCONV;
    if (!handleForks()) return __GCONV_NOMEM;
    Bridge* bridge = nullptr;
    const int status = findBridge(index, &bridge);
    if (status != __GCONV_OK) return status;
    setBridge(step, bridge);
    step->__min_needed_from = 1;
    step->__max_needed_from = 4;
    step->__min_needed_to = 1;
    step->__max_needed_to = 2;
    step->__stateful = 0;
    return __GCONV_OK;
}

ICV_GCONV_EXPORT void gconv_end(struct __gconv_step* step) {
    // The bridge stays for the next open (see bridges).
    setBridge(step, nullptr);
}

ICV_GCONV_EXPORT int gconv(struct __gconv_step* step, struct __gconv_step_data* data,
                           const unsigned char** inptrp, const unsigned char* inend,
                           unsigned char** outbufstart, size_t* irreversible, int do_flush,
                           int /*consume_incomplete*/) {
    if ((data->__flags & __GCONV_IS_LAST) == 0) return __GCONV_INTERNAL_ERROR;
    if (do_flush != 0) {
        // The module carries nothing between calls, so there is nothing to write. The answer is
        // the one on which glibc starts the descriptor's steps afresh (a source's byte-order mark
        // is read again).
        if (data->__statep != nullptr) std::memset(data->__statep, 0, sizeof *data->__statep);
        return __GCONV_OK;
    }
    Bridge* bridge = stepBridge(step);
    // No bridge: glibc opened the conversion anew though gconv_init failed (it ignores that
    // failure there). iconv() answers EBADF.
    if (bridge == nullptr) return __GCONV_ILLEGAL_DESCRIPTOR;
    unsigned char*& outbuf = outbufstart != nullptr ? *outbufstart : data->__outbuf;

    const char* in = reinterpret_cast<const char*>(*inptrp);
    size_t inleft = static_cast<size_t>(inend - *inptrp);
    char* out = reinterpret_cast<char*>(outbuf);
    size_t outleft = static_cast<size_t>(data->__outbufend - outbuf);
    size_t lost = 0;  // counted in *irreversible
    bool skipped = false;
    int status = __GCONV_EMPTY_INPUT;
    Bridge::Slot& slot = takeDescriptor(bridge);
    for (;;) {
        const size_t r = bridge->module.iconv(slot.cd, &in, &inleft, &out, &outleft);
        if (r != static_cast<size_t>(-1)) {
            lost += r;  // the characters written as substitutes
            // Skipped input is reported once everything else is converted, as glibc's own
            // conversions report it under //IGNORE.
            if (skipped) status = __GCONV_ILLEGAL_INPUT;
            break;
        }
        const int error = errno;
        if (error == EILSEQ && (data->__flags & __GCONV_IGNORE_ERRORS) != 0) {
            const size_t n = invalidLength(reinterpret_cast<const unsigned char*>(in), inleft);
            in += n;
            inleft -= n;
            ++lost;
            skipped = true;
            continue;
        }
        status = gconvStatus(error);
        break;
    }
    pthread_mutex_unlock(&slot.lock);
    if (irreversible != nullptr) *irreversible += lost;
    *inptrp = reinterpret_cast<const unsigned char*>(in);
    outbuf = reinterpret_cast<unsigned char*>(out);
    ++data->__invocation_counter;
    return status;
}
