// Fuzz target: a sequence of store operations, clock moves and outside writes into the store's
// file, read from the input. Whatever the file holds, the store must never read outside its slots
// or hand out more data than a block.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "mem_map_session_manager.h"
#include "session_file.h"
#include "vqhost_seam.h"
#include "vqtest/temp_dir.h"

namespace {

constexpr unsigned kBlock = 32;
constexpr unsigned kSlots = 4;

// A private folder for the store's file, removed when the run ends.
const std::string& folder() {
    return vqtest::processTempDir("sessionstore-fuzz");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vqhost::setClock(1000);
    MemMapSessionManager store("fuzz", kBlock, kSlots, 1, 10, folder().c_str(), 0);
    store.setLockWait(std::chrono::milliseconds(0));
    int fd = open(store.path().c_str(), O_WRONLY);
    const char* ids[] = {"a", "b", "c", "d", "e"};
    size_t i = 0;
    auto next = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
    while (i < size) {
        const uint8_t op = next();
        const char* id = ids[next() % 5];
        const unsigned at = next() % (kSlots + 1);
        unsigned location = 0, length = 0;
        long last = 0, inactive = 0, created = 0;
        int valid = 1;
        char* block = nullptr;
        switch (op % 10) {
            case 0:
                store.createSession(id, next() % 20, location, last, created);
                break;
            case 1:
                store.lockSession(id, at);
                break;
            case 2:
                store.unlockSession(id, at);
                break;
            case 3:
                store.deleteSessionAtLocation(at);
                break;
            case 4:
                if (store.getSessionDataAtLocation("httpsession", block, length, at, last, inactive,
                                                   created, valid) == 1) {
                    if (length > kBlock) abort();
                    volatile char sink = 0;
                    for (unsigned k = 0; k < length; ++k) sink = char(sink ^ block[k]);
                }
                break;
            case 5:
                length = next() % (kBlock + 2);
                if (store.setSessionDataAtLocation("httpsession", block, length, at, next()) == 1)
                    std::memset(block, 'x', length);
                break;
            case 6:
                store.reaper();
                break;
            case 7:
                vqhost::setClock(1000 + next());
                break;
            case 8:
                store.isSessionValid(id);
                store.getSession(id, location);
                break;
            case 9: {
                // An outside write of a few bytes anywhere in the file.
                const off_t where = off_t(next() | (next() << 8)) %
                                    off_t(sizeof(vqsession::FileHeader) +
                                          kSlots * (sizeof(vqsession::SlotRecord) + kBlock));
                uint8_t bytes[4] = {next(), next(), next(), next()};
                if (fd >= 0 && pwrite(fd, bytes, sizeof bytes, where) < 0) abort();
                break;
            }
        }
    }
    if (fd >= 0) close(fd);
    return 0;
}
