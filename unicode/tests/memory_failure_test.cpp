// Running out of memory: whichever allocation of an operation fails, the Unicode library reports
// it as the operation's value (a bogus string, false, a marker, status 5, null) and throws
// nothing, a result it does give is the right one, and what it allocated is released
// (LeakSanitizer checks at the end of the program). The program replaces the global allocation
// functions with ones that fail the allocation of a chosen number.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "unicode_test_support.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"
#include "vquni/hashkey.h"
#include "vquni/hashtable.h"
#include "vquni/reg_exp.h"
#include "vquni/resource_bundle.h"
#include "vquni/resource_data.h"
#include "vquni/unicode_locale.h"
#include "vquni/unicode_string.h"

namespace {

// The countdown. While armed, the allocation numbered `failAt` (counted from 0) fails: the
// nothrow forms return null and the others throw std::bad_alloc.
struct Countdown {
    bool armed = false;
    long seen = 0;
    long failAt = 0;
    bool failed = false;
};
Countdown countdown;

void* allocate(std::size_t size) {
    if (countdown.armed && countdown.seen++ == countdown.failAt) {
        countdown.failed = true;
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}

void arm(long failAt) {
    countdown = Countdown{true, 0, failAt, false};
}

// Whether the chosen allocation happened (and failed).
bool disarm() {
    countdown.armed = false;
    return countdown.failed;
}

// Runs `operation` once failing its first allocation, once failing its second, and so on, and a
// last time when it makes fewer allocations than the number chosen; `check(result, failed)`
// judges each run after the countdown is disarmed.
template <typename Operation, typename Check>
void failEachAllocation(Operation operation, Check check) {
    const long kMostAllocations = 100000;
    for (long n = 0; n < kMostAllocations; ++n) {
        arm(n);
        auto result = operation();
        const bool failed = disarm();
        check(result, failed);
        if (!failed || ::testing::Test::HasFatalFailure()) return;
    }
    ADD_FAILURE() << "the operation kept allocating";
}

std::vector<unsigned short> units(const char* text) {
    std::vector<unsigned short> out(text, text + std::char_traits<char>::length(text));
    out.push_back(0);
    return out;
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* block = allocate(size)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* block = allocate(size)) return block;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}

namespace {

// The matcher's answers stay right or become "no match"; its markers become "invalid". A text
// that matches the part after '~' is never taken for one that does not.
TEST(UnicodeMemoryFailure, MatcherAnswersNoMatch) {
    struct Case {
        const char* text;
        const char* exp;
        bool matches;
    };
    const Case kCases[] = {
        {"abc", "a*c", true},           {"abc", "*(x|b)*", true},    {"abd", "(a|x)b[cd]", true},
        {"q", "[a-z]$", true},          {"abc", "a*~*b*", false},    {"axc", "a*~*b*", true},
        {"abc", "(a|b)*~(x|y)*", true}, {"xbc", "*c~(x|y)*", false},
    };
    for (const Case& c : kCases) {
        const std::vector<unsigned short> text = units(c.text);
        const std::vector<unsigned short> exp = units(c.exp);
        const unsigned textLength = static_cast<unsigned>(text.size() - 1);
        const unsigned expLength = static_cast<unsigned>(exp.size() - 1);
        ASSERT_EQ(RegExp::search(text.data(), textLength, exp.data(), expLength), c.matches)
            << c.text << " " << c.exp;
        failEachAllocation(
            [&] { return RegExp::search(text.data(), textLength, exp.data(), expLength); },
            [&](bool found, bool failed) {
                EXPECT_TRUE(found == c.matches || (failed && !found)) << c.text << " " << c.exp;
            });
        const int valid = RegExp::validSubExpression(exp.data(), 0);
        failEachAllocation(
            [&] { return RegExp::validSubExpression(exp.data(), 0); },
            [&](int result, bool failed) {
                EXPECT_TRUE(result == valid || (failed && result == RegExp::kInvalidExpression))
                    << c.exp;
            });
    }
}

// A block as text: its tags and values, one per line, sorted (slot order depends on the sizes
// the table went through).
std::string dump(const Hashtable& block) {
    std::vector<std::string> lines;
    Hashtable::Enumeration* entries = block.createEnumeration();
    Hashkey* key = nullptr;
    void* value = nullptr;
    while (entries != nullptr && entries->nextElement(key, value)) {
        std::string line = vquni_test::ascii(static_cast<UnicodeStringKey*>(key)->string()) + ":";
        const ResourceBundleData* data = static_cast<const ResourceBundleData*>(value);
        if (data->getDynamicClassID() == &StringList::fgClassID) {
            const StringList* list = static_cast<const StringList*>(data);
            for (int32_t i = 0; i < list->count(); ++i)
                line += " [" + vquni_test::ascii(list->strings()[i]) + "]";
        } else if (data->getDynamicClassID() == &String2dList::fgClassID) {
            const String2dList* array = static_cast<const String2dList*>(data);
            for (int32_t r = 0; r < array->rowCount(); ++r)
                for (int32_t c = 0; c < array->columnCount(); ++c)
                    line += " " + std::to_string(r) + "/" + std::to_string(c) + "[" +
                            vquni_test::ascii(array->rows()[r][c]) + "]";
        } else {
            std::vector<std::string> items;
            Hashtable::Enumeration* pairs =
                static_cast<const TaggedList*>(data)->table().createEnumeration();
            Hashkey* itemKey = nullptr;
            void* item = nullptr;
            while (pairs != nullptr && pairs->nextElement(itemKey, item))
                items.push_back(
                    vquni_test::ascii(static_cast<UnicodeStringKey*>(itemKey)->string()) + "=" +
                    vquni_test::ascii(*static_cast<UnicodeString*>(item)));
            delete pairs;
            std::sort(items.begin(), items.end());
            for (const std::string& i : items) line += " {" + i + "}";
        }
        lines.push_back(line);
    }
    delete entries;
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// What a parse delivered, in room taken before the countdown is armed.
struct Delivered {
    static const int kMostBlocks = 8;
    Hashtable* blocks[kMostBlocks] = {};
    int count = 0;
    ~Delivered() {
        for (int i = 0; i < count; ++i) delete blocks[i];
    }
};

void keep(const UnicodeString&, Hashtable* block, void* context) {
    Delivered* d = static_cast<Delivered*>(context);
    if (d->count < Delivered::kMostBlocks)
        d->blocks[d->count++] = block;
    else
        delete block;
}

std::string dumpAll(const Delivered& d) {
    std::string out;
    for (int i = 0; i < d.count; ++i) out += "--\n" + dump(*d.blocks[i]);
    return out;
}

// A parse ends with status 5 or delivers exactly what a parse with memory enough delivers.
TEST(UnicodeMemoryFailure, ParseEndsWithStatusFive) {
    const std::string path = vqtest::dataFile("bundles/every_construct.txt");
    Delivered reference;
    short referenceStatus = 0;
    ResourceBundle::parse(path.c_str(), keep, &reference, referenceStatus);
    ASSERT_EQ(referenceStatus, 0);
    const std::string expected = dumpAll(reference);
    ASSERT_NE(expected.find("Version: [3]"), std::string::npos) << expected;
    failEachAllocation(
        [&] {
            Delivered* d = new (std::nothrow) Delivered;
            short status = 0;
            if (d != nullptr) ResourceBundle::parse(path.c_str(), keep, d, status);
            return std::make_pair(d, status);
        },
        [&](std::pair<Delivered*, short> result, bool failed) {
            const short status = result.second;
            if (result.first == nullptr) {
                EXPECT_TRUE(failed);
            } else if (status == 0) {
                EXPECT_EQ(dumpAll(*result.first), expected);
            } else {
                EXPECT_TRUE(failed);
                EXPECT_EQ(status, ResourceBundle::kInternalError);
            }
            delete result.first;
        });
}

// "tag=item" for each item of a tagged array that is not bogus, sorted.
std::vector<std::string> itemsOf(const UnicodeString* tags, const UnicodeString* items,
                                 int32_t count) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < count; ++i)
        if (!tags[i].isBogus() && !items[i].isBogus())
            out.push_back(vquni_test::ascii(tags[i]) + "=" + vquni_test::ascii(items[i]));
    std::sort(out.begin(), out.end());
    return out;
}

// What one bundle gave; nothing in it allocates but the library's own values.
struct Read {
    short opened = 0;
    short stringStatus = 0;
    UnicodeString only;
    short taggedStatus = 0;
    int32_t count = -1;
    UnicodeString* tags = nullptr;
    UnicodeString* items = nullptr;
    char version[16] = {};
};

// The locale is made before the countdown: what a failed allocation does to a Locale is the
// Locale's business, not the bundle's.
Read readBundle(const UnicodeString& folder, const Locale& locale) {
    Read r;
    const ResourceBundle bundle(folder, locale, r.opened);
    bundle.getString(UnicodeString("Only"), r.only, r.stringStatus);
    bundle.getTaggedArray(UnicodeString("Countries"), r.tags, r.items, r.count, r.taggedStatus);
    if (const char* version = bundle.getVersionNumber())
        std::strncpy(r.version, version, sizeof r.version - 1);
    return r;
}

// Opening a bundle and reading it: status 5, a bogus copy, or the right values. Each run reads
// the files of a folder of its own, since parsed files stay in the process-wide cache.
TEST(UnicodeMemoryFailure, BundleLookupsEndWithStatusFive) {
    short status = 0;
    Locale::setDefault(Locale("en_US"), status);
    vqtest::TempDir dir("vquni-memory");
    const std::string root = vqtest::readFile(vqtest::dataFile("bundles/every_construct.txt"));
    int folders = 0;
    auto newFolder = [&] {
        const std::string folder = dir / std::to_string(folders++);
        EXPECT_EQ(::mkdir(folder.c_str(), 0755), 0);
        EXPECT_TRUE(vqtest::writeFile(folder + "/en_US.txt", root));
        EXPECT_TRUE(vqtest::writeFile(folder + "/en.txt", "en { Only { here } }\n"));
        return UnicodeString((folder + "/").c_str());
    };
    const Locale locale("en_US_X");
    const Read expected = readBundle(newFolder(), locale);
    ASSERT_EQ(expected.opened, ResourceBundle::kFallbackWarning);
    ASSERT_EQ(expected.stringStatus, 0);
    ASSERT_EQ(vquni_test::ascii(expected.only), "here");
    ASSERT_STREQ(expected.version, "2.3");
    ASSERT_EQ(expected.taggedStatus, 0);
    const std::vector<std::string> countries =
        itemsOf(expected.tags, expected.items, expected.count);
    ASSERT_EQ(countries, (std::vector<std::string>{"GB=United Kingdom", "US=United States"}));
    UnicodeString folder = newFolder();
    failEachAllocation(
        [&] { return readBundle(folder, locale); },
        [&](const Read& r, bool failed) {
            folder = newFolder();
            if (r.opened == ResourceBundle::kInternalError) {
                EXPECT_TRUE(failed);
            } else {
                EXPECT_EQ(r.opened, expected.opened);
            }
            if (r.stringStatus == 0) {
                EXPECT_TRUE(r.only.isBogus() || r.only == expected.only);
            } else {
                EXPECT_TRUE(failed) << r.stringStatus;
            }
            if (r.taggedStatus == 0) {
                EXPECT_EQ(r.count, expected.count);
                const std::vector<std::string> got = itemsOf(r.tags, r.items, r.count);
                for (const std::string& item : got)
                    EXPECT_NE(std::find(countries.begin(), countries.end(), item), countries.end())
                        << item;
                if (!failed) {
                    EXPECT_EQ(got, countries);
                }
            } else {
                EXPECT_TRUE(failed) << r.taggedStatus;
                EXPECT_EQ(r.tags, nullptr);
            }
            // A bundle that did not open reads as one without its blocks: without the
            // Version tag its version is "2.0".
            const bool unopened = r.opened == ResourceBundle::kInternalError;
            EXPECT_TRUE(std::string(r.version) == expected.version ||
                        (failed && r.version[0] == '\0') ||
                        (unopened && std::string(r.version) == "2.0"))
                << r.version;
            delete[] r.tags;
            delete[] r.items;
        });
    delete[] expected.tags;
    delete[] expected.items;
}

int deletedValues = 0;
void countDeletion(void* value) {
    if (value != nullptr) ++deletedValues;
}

// A table whose slots could not be allocated stores nothing and keeps nothing it was given; an
// enumeration that cannot be allocated is null.
TEST(UnicodeMemoryFailure, TableWithoutSlotsDisposesOfWhatItIsGiven) {
    arm(0);
    Hashtable table(true, countDeletion);
    ASSERT_TRUE(disarm());
    ASSERT_EQ(table.slotCount(), 0);
    static int value;
    deletedValues = 0;
    EXPECT_EQ(table.put(new LongKey(1), &value), nullptr);
    EXPECT_EQ(deletedValues, 1);
    EXPECT_EQ(table.get(LongKey(1)), nullptr);
    EXPECT_EQ(table.count(), 0);

    Hashtable full(true, nullptr);
    full.put(new LongKey(2), &value);
    arm(0);
    Hashtable::Enumeration* entries = full.createEnumeration();
    EXPECT_TRUE(disarm());
    EXPECT_EQ(entries, nullptr);
    delete entries;
}

// A tagged list that cannot store an item says so and stays as it was.
TEST(UnicodeMemoryFailure, TaggedListPutSaysFalse) {
    TaggedList list;
    ASSERT_TRUE(list.put(UnicodeString("a"), UnicodeString("1")));
    failEachAllocation([&] { return list.put(UnicodeString("b"), UnicodeString("2")); },
                       [&](bool stored, bool failed) {
                           EXPECT_TRUE(stored || failed);
                           const UnicodeString* b = list.get(UnicodeString("b"));
                           if (stored) {
                               EXPECT_TRUE(b != nullptr && *b == UnicodeString("2"));
                           }
                           EXPECT_EQ(*list.get(UnicodeString("a")), UnicodeString("1"));
                       });
}

// Strings record the failure as their bogus state and never throw.
TEST(UnicodeMemoryFailure, StringsTurnBogus) {
    short status = 0;
    Locale::setDefault(Locale("en_US"), status);
    const UnicodeString a("a longer text than the first allocation of a string takes");
    failEachAllocation(
        [&] {
            UnicodeString copy(a);
            copy += a;
            copy.toUpper();
            return copy;
        },
        [&](const UnicodeString& copy, bool failed) {
            if (!copy.isBogus()) {
                UnicodeString expected(a);
                expected += a;
                expected.toUpper();
                EXPECT_EQ(copy, expected);
            } else {
                EXPECT_TRUE(failed);
            }
        });
}

}  // namespace
