// Eight threads creating converters (through a converter library opened on first use) and
// converting at once, with the application's lock installed. Meant to run clean under
// ThreadSanitizer as well as under the address sanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nls.h"
#include "nls_test_support.h"
#include "vqtest/files.h"

namespace {

struct AppLock {
    std::mutex mutex;
    std::atomic<int> locks{0};
    std::atomic<int> unlocks{0};
};

void appLock(void* context) {
    auto* l = static_cast<AppLock*>(context);
    l->mutex.lock();
    ++l->locks;
}

void appUnlock(void* context) {
    auto* l = static_cast<AppLock*>(context);
    ++l->unlocks;
    l->mutex.unlock();
}

}  // namespace

TEST(NlsThreads, EightThreadsCreateAndConvert) {
    TempDataDir dir;
    dir.write("encreg.txt", vqtest::readFile(VQ_TEST_ENCREG));
    dir.link("libvqcnv31.so", VQ_PROGRAM_VQCNV31);
    dir.link("libvqtest31.so", VQ_PROGRAM_VQTEST31);
    AppLock lock;
    MutexImplementation impl{&lock, appLock, appUnlock};
    NLS_EncInitialize(&impl, dir.root().c_str());

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 50; ++i) {
                // Unknown names are learnt while other threads look names up.
                std::string learnt = "Thread-" + std::to_string(t) + "-Name-" + std::to_string(i);
                if (std::string(NLS_GetNormalizedEncodingName(learnt.c_str())) != learnt)
                    ++failures;
                EncodingConverter* c = nullptr;
                const bool plugin = (i + t) % 2 == 0;
                if (NLS_NewEncodingConverter(plugin ? "X-VQ-TEST" : "latin1", "UTF-8", &c) != 1) {
                    ++failures;
                    continue;
                }
                const unsigned char in[] = {0x40, 0x41};
                unsigned char out[16];
                unsigned n = 0;
                NLS_ConvertStreamBuffer(c, in, 2, out, sizeof out, &n);
                const std::string got(reinterpret_cast<char*>(out), n);
                if (got != (plugin ? "\xE3\x81\x80\xE3\x81\x81" : "@A")) ++failures;
                NLS_DeleteEncodingConverter(c);
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    NLS_EncTerminate();
    EXPECT_EQ(lock.locks.load(), lock.unlocks.load());
}
