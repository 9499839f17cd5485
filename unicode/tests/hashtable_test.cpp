// Hashtable against std::unordered_map over 100,000 random operations, long churn of distinct
// keys, the growth points, ownership of keys and values, and enumeration.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "vquni/hashtable.h"

namespace {

void* asValue(intptr_t v) {
    return reinterpret_cast<void*>(v);
}

UnicodeString textKey(int n) {
    return UnicodeString(("key-" + std::to_string(n)).c_str());
}

// Puts a new key object; when the table already had an equal key it keeps its own, so the one
// given here is the caller's to delete.
void* putOwned(Hashtable& table, Hashkey* key, void* value) {
    const bool present = table.get(*key) != nullptr;
    void* previous = table.put(key, value);
    if (present) delete key;
    return previous;
}

TEST(UnicodeHashtable, AgreesWithUnorderedMapOverRandomOperations) {
    std::mt19937 random(20240611);
    Hashtable table(true, nullptr);
    std::unordered_map<std::string, intptr_t> model;  // "L<n>" or "S<n>"
    for (int op = 0; op < 100000; ++op) {
        const int n = static_cast<int>(random() % 3000) - 1500;
        const bool textual = random() % 2 == 0;
        const std::string name = (textual ? "S" : "L") + std::to_string(n);
        auto makeKey = [&]() -> Hashkey* {
            if (textual) return new UnicodeStringKey(textKey(n));
            return new LongKey(n);
        };
        const int kind = static_cast<int>(random() % 10);
        auto it = model.find(name);
        if (kind < 5) {
            const intptr_t value = op + 1;
            void* previous = putOwned(table, makeKey(), asValue(value));
            EXPECT_EQ(previous, it == model.end() ? nullptr : asValue(it->second)) << name;
            model[name] = value;
        } else if (kind < 8) {
            Hashkey* key = makeKey();
            EXPECT_EQ(table.remove(*key), it == model.end() ? nullptr : asValue(it->second))
                << name;
            delete key;
            if (it != model.end()) model.erase(it);
        } else {
            Hashkey* key = makeKey();
            EXPECT_EQ(table.get(*key), it == model.end() ? nullptr : asValue(it->second)) << name;
            delete key;
        }
        ASSERT_EQ(table.count(), static_cast<int32_t>(model.size()));
    }
}

TEST(UnicodeHashtable, ChurnOfDistinctKeysFinishes) {
    // Every key is new, so removed slots are never reused by an equal key: without rebuilds at
    // the same size the table would run out of empty slots and a miss would probe forever.
    Hashtable table(true, nullptr);
    for (int32_t i = 0; i < 200000; ++i) {
        table.put(new LongKey(i), asValue(1));
        if (i >= 10) {
            const LongKey old(i - 10);
            ASSERT_EQ(table.remove(old), asValue(1));
        }
        const LongKey absent(-1 - i);
        ASSERT_EQ(table.get(absent), nullptr);
    }
    EXPECT_EQ(table.count(), 10);
    EXPECT_EQ(table.slotCount(), 131);
}

TEST(UnicodeHashtable, GrowthPoints) {
    Hashtable table;
    EXPECT_EQ(table.slotCount(), 131);
    std::vector<LongKey*> keys;
    for (int i = 0; i < 66; ++i) {
        keys.push_back(new LongKey(i));
        table.put(keys.back(), asValue(i + 1));
    }
    EXPECT_EQ(table.slotCount(), 131);
    keys.push_back(new LongKey(66));
    table.put(keys.back(), asValue(67));
    EXPECT_EQ(table.slotCount(), 257);
    for (int i = 0; i < 67; ++i) EXPECT_EQ(table.get(*keys[i]), asValue(i + 1));
    for (LongKey* k : keys) delete k;  // the table does not own them

    EXPECT_EQ(Hashtable(100).slotCount(), 67);
    EXPECT_EQ(Hashtable(10).slotCount(), 17);
    // Sizes below 1 all give the table that -1 gives, which keeps what is put in it.
    for (int32_t size : {INT32_MIN, INT32_MIN + 1, -1000, -1, 0}) {
        Hashtable sized(size);
        EXPECT_EQ(sized.slotCount(), 17) << size;
        LongKey* key = new LongKey(size);
        sized.put(key, asValue(7));
        EXPECT_EQ(sized.get(LongKey(size)), asValue(7)) << size;
        EXPECT_EQ(sized.count(), 1) << size;
        delete key;
    }
    EXPECT_EQ(Hashtable::leastGreaterPrimeIndex(16), 0);
    EXPECT_EQ(Hashtable::leastGreaterPrimeIndex(17), 0);
    EXPECT_EQ(Hashtable::leastGreaterPrimeIndex(130), 2);
    EXPECT_EQ(Hashtable::leastGreaterPrimeIndex(131), 3);
    EXPECT_EQ(Hashtable::leastGreaterPrimeIndex(2147483647), 27);
}

std::vector<void*> gDeleted;
void recordDeleted(void* value) {
    gDeleted.push_back(value);
}

TEST(UnicodeHashtable, EqualKeysNegativeHashesAndKeyClasses) {
    gDeleted.clear();
    {
        Hashtable table(true, recordDeleted);
        EXPECT_EQ(table.put(new LongKey(-5), asValue(1)), nullptr);
        EXPECT_EQ(gDeleted, std::vector<void*>{nullptr});  // the deleter also gets the null
        LongKey second(-5);
        EXPECT_EQ(table.put(&second, asValue(2)), nullptr);  // the first value went to the deleter
        EXPECT_EQ(gDeleted.back(), asValue(1));
        EXPECT_EQ(table.count(), 1);
        EXPECT_EQ(table.get(LongKey(-5)), asValue(2));
        // A string key whose hash equals a number key's is still another key.
        const UnicodeString a("a");
        EXPECT_EQ(UnicodeStringKey(a).hashCode(), LongKey('a').hashCode());
        table.put(new LongKey('a'), asValue(3));
        EXPECT_EQ(table.get(UnicodeStringKey(a)), nullptr);
        EXPECT_FALSE(UnicodeStringKey(a) == LongKey('a'));
        EXPECT_EQ(table.remove(LongKey('a')), nullptr);  // handed to the deleter
        EXPECT_EQ(gDeleted.back(), asValue(3));
    }
    EXPECT_EQ(gDeleted.back(), asValue(2));  // what remained went to the deleter at destruction
}

TEST(UnicodeHashtable, EnumerationAndItsRemoval) {
    Hashtable table(true, nullptr);
    for (int i = 0; i < 20; ++i) table.put(new UnicodeStringKey(textKey(i)), asValue(i + 1));
    Hashtable::Enumeration* e = table.createEnumeration();
    std::map<intptr_t, int> seen;
    Hashkey* key = nullptr;
    void* value = nullptr;
    int removed = 0;
    while (e->nextElement(key, value)) {
        ++seen[reinterpret_cast<intptr_t>(value)];
        if (reinterpret_cast<intptr_t>(value) % 2 == 0) {
            EXPECT_EQ(e->removeElement(), value);
            delete key;  // the caller owns what it removed
            ++removed;
        }
    }
    EXPECT_EQ(seen.size(), 20u);
    EXPECT_EQ(removed, 10);
    EXPECT_EQ(table.count(), 10);
    EXPECT_EQ(e->removeElement(), nullptr);
    delete e;
    EXPECT_EQ(table.get(UnicodeStringKey(textKey(0))), asValue(1));
    EXPECT_EQ(table.get(UnicodeStringKey(textKey(1))), nullptr);
    // A removed key comes back as a new entry.
    table.put(new UnicodeStringKey(textKey(1)), asValue(100));
    EXPECT_EQ(table.get(UnicodeStringKey(textKey(1))), asValue(100));
    EXPECT_EQ(table.count(), 11);
}

}  // namespace
