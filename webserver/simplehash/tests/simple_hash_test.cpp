// The chained hash table against std::unordered_map, its growth and free pool, a failing block
// allocation, and readers and a writer through its lock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "simple_hash_alloc.h"
#include "simple_string_hash.h"

namespace {

// Counts the values released through datadelete, which the plain string table leaves alone.
class CountingHash : public SimpleStringHash {
  public:
    using SimpleStringHash::SimpleStringHash;
    void datadelete(void* data) override {
        ++deleted;
        std::free(data);
    }
    int deleted = 0;
};

void* value(int v) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(v));
}

// Entries per bucket (the average chain) stay at or below one throughout.
TEST(WebSimpleHashTest, RandomOperationsAgreeWithUnorderedMap) {
    std::mt19937 rng(20240611);
    SimpleStringHash table(10);
    std::unordered_map<std::string, intptr_t> model;
    for (int step = 0; step < 20000; ++step) {
        std::string key = "k" + std::to_string(rng() % 500);
        switch (rng() % 8) {
            case 0:
            case 1:
            case 2: {
                intptr_t v = intptr_t(rng() % 100000) + 1;
                int r = table.insert(key.c_str(), value(int(v)));
                bool fresh = model.emplace(key, v).second;
                ASSERT_EQ(r, fresh ? 1 : 0) << key;
                break;
            }
            case 3:
            case 4: {
                void* got = table.remove(key.c_str());
                auto it = model.find(key);
                ASSERT_EQ(got, it == model.end() ? nullptr : value(int(it->second))) << key;
                if (it != model.end()) model.erase(it);
                break;
            }
            case 5:
                if (rng() % 200 == 0) {
                    table.removeAll();
                    model.clear();
                }
                break;
            default: {
                auto it = model.find(key);
                ASSERT_EQ(table.lookup(key.c_str()),
                          it == model.end() ? nullptr : value(int(it->second)));
            }
        }
        ASSERT_EQ(table.entryCount(), model.size());
        ASSERT_LE(table.entryCount(), table.bucketCount());
    }
    // Every entry is reached once by the iterator, with its own key.
    SimpleHashIterator it(&table);
    size_t seen = 0;
    while (void* data = it.next()) {
        ++seen;
        EXPECT_EQ(model.at(static_cast<const char*>(it.getKey())), intptr_t(data));
        EXPECT_EQ(*it.getValPtr(), data);
    }
    EXPECT_EQ(seen, model.size());
}

TEST(WebSimpleHashTest, EdgeCases) {
    SimpleStringHash table(10);
    char key[8] = "one";
    ASSERT_EQ(table.insert(key, value(1)), 1);
    key[0] = 'X';  // the table keeps its own copy of the key
    EXPECT_EQ(table.lookup("one"), value(1));
    EXPECT_EQ(table.insert("one", value(2)), 0);
    EXPECT_EQ(table.lookup("one"), value(1));

    // A stored null looks like an absent key.
    ASSERT_EQ(table.insert("null", nullptr), 1);
    EXPECT_EQ(table.lookup("null"), nullptr);
    EXPECT_EQ(table.lookup("absent"), nullptr);
    EXPECT_EQ(table.remove("absent"), nullptr);
    EXPECT_EQ(table.entryCount(), 2u);

    // Ten entries fit ten buckets; the eleventh doubles them once, and all are still found.
    SimpleStringHash grow(10);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(grow.insert(("e" + std::to_string(i)).c_str(), value(i + 1)), 1);
    EXPECT_EQ(grow.bucketCount(), 10u);
    ASSERT_EQ(grow.insert("e10", value(11)), 1);
    EXPECT_EQ(grow.bucketCount(), 20u);
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(grow.lookup(("e" + std::to_string(i)).c_str()), value(i + 1)) << i;
}

TEST(WebSimpleHashTest, RemoveAllReleasesValuesAndReusesEntries) {
    CountingHash table(10);
    for (int i = 0; i < 25; ++i) table.insert(("v" + std::to_string(i)).c_str(), std::malloc(4));
    const unsigned long blocks = table.blockCount(), buckets = table.bucketCount();
    void* removed = table.remove("v3");  // handed back, not released
    table.removeAll();
    EXPECT_EQ(table.deleted, 24);
    std::free(removed);
    EXPECT_EQ(table.entryCount(), 0u);
    EXPECT_EQ(table.bucketCount(), buckets);
    EXPECT_EQ(table.lookup("v1"), nullptr);
    table.removeAll();  // nothing to do
    for (int i = 0; i < 25; ++i) table.insert(("w" + std::to_string(i)).c_str(), std::malloc(4));
    EXPECT_EQ(table.blockCount(), blocks);
    table.removeAll();
}

void* failingAllocator(std::size_t) {
    return nullptr;
}

TEST(WebSimpleHashTest, FailingBlockAllocationStoresNothing) {
    SimpleStringHash table(4);
    ASSERT_EQ(table.insert("kept", value(1)), 1);
    // The first block holds 8 entries; use them up so the next insertion needs a new block.
    for (int i = 0; i < 7; ++i)
        ASSERT_EQ(table.insert(("f" + std::to_string(i)).c_str(), value(2)), 1);
    const unsigned long buckets = table.bucketCount();
    vqsimplehash::blockAllocator = failingAllocator;
    EXPECT_EQ(table.insert("lost", value(3)), -1);
    EXPECT_EQ(table.insert("lost", value(3)), -1);  // and again: nothing half-made remains
    vqsimplehash::blockAllocator = std::malloc;
    EXPECT_EQ(table.entryCount(), 8u);
    EXPECT_EQ(table.bucketCount(), buckets);
    EXPECT_EQ(table.lookup("lost"), nullptr);
    EXPECT_EQ(table.lookup("kept"), value(1));
    EXPECT_EQ(table.insert("lost", value(3)), 1);
}

// Readers look up under the read lock while a writer inserts and removes under the write lock.
TEST(WebSimpleHashTest, ReadersAndWriterThroughTheLock) {
    SimpleStringHash table(8);
    for (int i = 0; i < 50; ++i) table.insert(("fixed" + std::to_string(i)).c_str(), value(i + 1));
    std::vector<std::thread> threads;
    for (int r = 0; r < 4; ++r)
        threads.emplace_back([&table] {
            for (int round = 0; round < 2000; ++round) {
                table.readLock();
                void* v = table.lookup(("fixed" + std::to_string(round % 50)).c_str());
                table.unlock();
                ASSERT_EQ(v, value(round % 50 + 1));
            }
        });
    threads.emplace_back([&table] {
        for (int round = 0; round < 2000; ++round) {
            std::string key = "moving" + std::to_string(round % 300);
            table.lock();
            if (table.insert(key.c_str(), value(round + 1)) == 0) table.remove(key.c_str());
            table.unlock();
        }
    });
    for (auto& t : threads) t.join();
    EXPECT_EQ(table.lookup("fixed7"), value(8));
}

}  // namespace
