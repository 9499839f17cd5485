// First use of the property tables from eight threads at once, shared strings read from several
// threads, and conversions and bundles under an error-checking process-wide lock (a second lock by
// the same thread would fail). Run again under ThreadSanitizer.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "error_checking_lock.h"
#include "nls.h"
#include "vquni/resource_bundle.h"
#include "vquni/unicode.h"
#include "vquni/unicode_locale.h"
#include "vquni/unicode_string.h"

namespace {

template <typename F>
void onEightThreads(F f) {
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            f(t);
        });
    go.store(true);
    for (std::thread& th : threads) th.join();
}

TEST(UnicodeThreads, FirstUseOfTheTablesFromEightThreads) {
    std::vector<long> sums(8, 0);
    onEightThreads([&](int t) {
        long sum = 0;
        for (unsigned c = 0; c < 65536; c += 7) {
            const unsigned short u = static_cast<unsigned short>(c);
            sum += Unicode::getType(u) + Unicode::characterDirection(u) + Unicode::toUpperCase(u) +
                   Unicode::toLowerCase(u);
        }
        sums[t] = sum;
    });
    for (long s : sums) EXPECT_EQ(s, sums[0]);
    EXPECT_EQ(Unicode::getType(0x0041), 1);
}

TEST(UnicodeThreads, SharedStringsAreReadFromSeveralThreads) {
    const UnicodeString shared("a shared string, as handed out of a cache");
    const UnicodeString copy(shared);
    std::vector<int32_t> hashes(8);
    onEightThreads([&](int t) {
        const unsigned short* units = shared.getUniChars();
        const unsigned short* again = copy;
        hashes[t] = shared.hashCode() + (units[0] == again[0] ? 0 : 1);
    });
    for (int32_t h : hashes) EXPECT_EQ(h, shared.hashCode());
}

TEST(UnicodeThreads, ConversionsUnderAnErrorCheckingLock) {
    ASSERT_EQ(NLS_EncInitialize(&vquni_test::errorCheckingLock(), "/nonexistent-vq-data"), 1);
    std::atomic<int> wrong{0};
    onEightThreads([&](int) {
        for (int i = 0; i < 50; ++i) {
            const UnicodeString s("caf\xC3\xA9 \xE2\x82\xAC", "UTF-8");
            if (s.isBogus() || s.length() != 6 || s[3] != 0x00E9 || s[5] != 0x20AC) ++wrong;
            char* back = s.toCString("ISO_8859-1:1987");
            if (back == nullptr || back[3] != '\xE9') ++wrong;
            delete[] back;
        }
    });
    NLS_EncTerminate();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(vquni_test::lockErrors(), 0);
}

// Eight threads open bundles of different locales of the shipped data at once, so that files
// are parsed, cached and found concurrently, and ask for display names through the default
// locale and the language-id map.
TEST(UnicodeThreads, BundlesOpenedFromEightThreads) {
    ASSERT_EQ(NLS_EncInitialize(&vquni_test::errorCheckingLock(), "/nonexistent-vq-data"), 1);
    Locale::setDataDirectory(VQ_SOURCE_DIR "/unicode/data");
    const char* locales[] = {"de_DE", "fr_CA", "ja_JP", "zh_TW", "en_GB", "it_IT", "fr", "zh_CN"};
    std::vector<std::string> results(8);
    onEightThreads([&](int t) {
        for (int round = 0; round < 3; ++round) {
            short status = 0;
            const UnicodeString path(Locale::getDataDirectory());
            const ResourceBundle bundle(path, Locale(locales[t]), status);
            UnicodeString name;
            bundle.getString(UnicodeString("LocaleString"), name, status);
            UnicodeString display;
            Locale(locales[t]).getDisplayName(Locale("en"), display);
            std::string text;
            for (int32_t i = 0; i < name.length(); ++i) text += static_cast<char>(name[i]);
            text += status <= 0 ? "" : "!";
            text += display.length() > 0 ? "" : "?";
            if (round == 0)
                results[t] = text;
            else if (results[t] != text)
                results[t] = "changed";
        }
    });
    for (int t = 0; t < 8; ++t) EXPECT_EQ(results[t], locales[t]);
    NLS_EncTerminate();
    EXPECT_EQ(vquni_test::lockErrors(), 0);
}

}  // namespace
