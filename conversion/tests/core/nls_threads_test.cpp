// Threads creating converters (through a converter library opened on first use) and converting at
// once: with the application's lock installed, as first calls into a library nobody initialised,
// and making both directions of one single-byte set. Meant to run clean under ThreadSanitizer as
// well as under the address sanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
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

// Holds every thread until the last one arrives, so that their next calls overlap.
class StartLine {
  public:
    explicit StartLine(int count) : waiting_(count) {}
    void arriveAndWait() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (--waiting_ == 0) {
            open_.notify_all();
            return;
        }
        open_.wait(lock, [this] { return waiting_ == 0; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable open_;
    int waiting_;
};

// What a one-shot conversion gave: its status and bytes.
struct Converted {
    long status = 0;
    std::string bytes;
    bool operator==(const Converted& other) const {
        return status == other.status && bytes == other.bytes;
    }
};

Converted convertBuffer(const char* from, const char* to, const std::string& text) {
    unsigned char out[1024];
    unsigned written = 0;
    Converted result;
    result.status =
        NLS_ConvertBuffer(from, to, reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<unsigned>(text.size()), out, sizeof out, &written);
    result.bytes.assign(reinterpret_cast<char*>(out), written);
    return result;
}

// Runs each call in a thread of its own, all started together, and gives their results in order.
std::vector<Converted> convertAtOnce(const std::vector<std::function<Converted()>>& calls) {
    StartLine start(static_cast<int>(calls.size()));
    std::vector<Converted> results(calls.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        threads.emplace_back([&, i] {
            start.arriveAndWait();
            results[i] = calls[i]();
        });
    }
    for (std::thread& th : threads) th.join();
    return results;
}

}  // namespace

TEST(NlsThreads, FirstCallsOfEightThreadsSetTheLibraryUpOnce) {
    // The core's converters as a program's environment names them: found by the first use alone.
    TempDataDir dir;
    dir.write("encreg.txt", vqtest::readFile(VQ_CORE_ENCREG));
    dir.link("libvqcnv31.so", VQ_PROGRAM_VQCNV31);
    const char* variable = std::getenv("VQ_NLS_DATADIRECTORY");
    const std::string saved = variable != nullptr ? variable : "";
    setenv("VQ_NLS_DATADIRECTORY", dir.root().c_str(), 1);
    std::string latin1;
    for (int b = 0x20; b < 0x100; ++b) latin1 += static_cast<char>(b);
    const auto firstCall = [&latin1] { return convertBuffer("ISO_8859-1:1987", "UTF-8", latin1); };
    NLS_EncTerminate();
    const Converted alone = firstCall();
    ASSERT_EQ(alone.status, 1);
    ASSERT_EQ(alone.bytes.size(), 2 * latin1.size() - 0x60);
    // Each round starts from a library that is not set up, as a program's first calls find it.
    for (int round = 0; round < 10; ++round) {
        NLS_EncTerminate();
        const std::vector<Converted> got =
            convertAtOnce(std::vector<std::function<Converted()>>(8, firstCall));
        for (std::size_t t = 0; t < got.size(); ++t)
            EXPECT_TRUE(got[t] == alone)
                << "round " << round << ", thread " << t << ": status " << got[t].status << ", "
                << got[t].bytes.size() << " bytes";
    }
    NLS_EncTerminate();
    if (variable != nullptr)
        setenv("VQ_NLS_DATADIRECTORY", saved.c_str(), 1);
    else
        unsetenv("VQ_NLS_DATADIRECTORY");
}

TEST(NlsThreads, BothDirectionsOfASingleByteSetMadeAtOnce) {
    TempDataDir dir;
    dir.write("encreg.txt", vqtest::readFile(VQ_LIBS_ENCREG));
    dir.link("libvqcnv31.so", VQ_PROGRAM_VQCNV31);
    dir.link("libvqsb31.so", VQ_PROGRAM_VQSB31);
    NLS_EncInitialize(nullptr, dir.root().c_str());
    // A set's two directions are each made ready once per process: every round takes a new set.
    const struct {
        const char* set;
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {"windows-1251", "A\xE0", "A\xD0\xB0"},    {"KOI8-R", "A\xC1", "A\xD0\xB0"},
        {"ISO_8859-5:1988", "A\xD0", "A\xD0\xB0"}, {"windows-1253", "A\xE1", "A\xCE\xB1"},
        {"ISO_8859-2:1987", "A\xB1", "A\xC4\x85"}, {"Cp866", "A\xA0", "A\xD0\xB0"},
    };
    for (const auto& c : cases) {
        const std::vector<Converted> got = convertAtOnce({
            [&c] { return convertBuffer(c.set, "UTF-8", c.bytes); },
            [&c] { return convertBuffer("UTF-8", c.set, c.utf8); },
        });
        EXPECT_EQ(got[0].status, 1) << c.set;
        EXPECT_EQ(got[0].bytes, c.utf8) << c.set;
        EXPECT_EQ(got[1].status, 1) << c.set;
        EXPECT_EQ(got[1].bytes, c.bytes) << c.set;
    }
    NLS_EncTerminate();
}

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
