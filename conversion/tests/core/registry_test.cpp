// The registry hash table and the registry-file token reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "registry.h"
#include "registry_file_reader.h"

// Letters are folded to upper case before adding, so "ab" gives 65 + 66 = 131. Keys that differ
// only in case therefore land in the same bucket, which the case-blind lookup needs.
TEST(TRegistry, HashIsACaseBlindByteSum) {
    EXPECT_EQ(TRegistry::hash(nullptr), 0u);
    EXPECT_EQ(TRegistry::hash("ab"), unsigned('A' + 'B'));
    EXPECT_EQ(TRegistry::hash("utf-8"), TRegistry::hash("UTF-8"));
    // Added as a signed char, 0xE9 would count as -23 and wrap to a huge unsigned value.
    EXPECT_EQ(TRegistry::hash("\xE9"), 0xE9u);  // bytes count as unsigned values
}

TEST(TRegistry, LaterEntriesHideEarlierOnesAndLookupIgnoresCase) {
    TRegistry aliases;
    aliases.addEntry(new TAliasEntry("latin1", "first"));
    aliases.addEntry(new TAliasEntry("LATIN1", "second"));
    auto* hit = static_cast<TAliasEntry*>(aliases.lookup("Latin1", nullptr));
    ASSERT_NE(hit, nullptr);
    EXPECT_STREQ(hit->canonical(), "second");
    // The hidden entry is still in the table and still counted; adding a key again does not
    // replace it.
    EXPECT_EQ(aliases.count(), 2);
    EXPECT_EQ(aliases.lookup("latin2", nullptr), nullptr);
}

TEST(TRegistry, TwoKeyEntriesAreFoundOnlyWithBothKeys) {
    TRegistry converters;
    converters.addEntry(new TEncodingEntry("UTF-8", "ISO-10646-UCS-2", "lib", "F", "#"));
    EXPECT_NE(converters.lookup("utf-8", "iso-10646-ucs-2"), nullptr);
    // The pair is ordered, source first: a row for one direction says nothing about the other.
    EXPECT_EQ(converters.lookup("ISO-10646-UCS-2", "UTF-8"), nullptr);
}

TEST(TRegistry, EnumerationVisitsBucketsInOrderAndChainsFromTheHead) {
    TRegistry table(7);
    // "A" (65) and "H" (72) share bucket 2 of 7; "B" (66) is in bucket 3.
    table.addEntry(new TAliasEntry("B", "b"));
    table.addEntry(new TAliasEntry("A", "a"));
    table.addEntry(new TAliasEntry("H", "h"));
    std::vector<std::string> seen;
    TRegistryEnumeration walk(&table);
    while (TRegistryEntry* e = walk.next()) seen.push_back(e->getPrimaryKey());
    // H comes before A because a new entry goes to the head of its chain, and B comes last though
    // it was added first. This is also why later entries hide earlier ones.
    EXPECT_EQ(seen, (std::vector<std::string>{"H", "A", "B"}));
}

namespace {

// Reads `text` as a registry file of `tokens`-token entries; refused entries show as "!".
std::vector<std::string> readAll(const std::string& text, int tokens) {
    // The stream reads the string's own memory, so text must outlive it. Mode "r" never writes
    // there, which makes the const_cast harmless.
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    std::vector<std::string> out;
    TRegistryFileReader reader(f);
    TRegistryFileReader::Result r;
    // Only kEnd stops the loop: after a refused entry the reader goes on with the next one.
    while ((r = reader.next(tokens)) != TRegistryFileReader::kEnd) {
        if (r == TRegistryFileReader::kRefused) {
            out.push_back("!");
            continue;
        }
        std::string entry;
        // Tokens are joined by single spaces, so the expected entries do not show which white
        // space or line breaks stood between them.
        for (int i = 0; i < tokens; ++i) entry += (i ? " " : "") + std::string(reader.token(i));
        out.push_back(entry);
    }
    std::fclose(f);
    return out;
}

}  // namespace

TEST(TRegistryFileReader, Grammar) {
    // The two lengths on either side of the limit: 63 is the longest token accepted.
    const std::string name63(63, 'n');
    const std::string name64(64, 'n');
    struct Case {
        const char* what;
        std::string text;
        int tokens;
        std::vector<std::string> entries;
    } cases[] = {
        {"tokens span lines", "a\nb c\t d", 2, {"a b", "c d"}},
        {"comment before an entry", "/ note\na b\n// more\nc d\n", 2, {"a b", "c d"}},
        {"slash inside an entry is a token", "a /b\n", 2, {"a /b"}},
        {"final comment without newline", "a b\n/ last", 2, {"a b"}},
        {"consecutive comments", "/x\n/y\n/z", 2, {}},
        {"five-token entries", "s t lib F # s2 t2 l2 F2 D2", 5, {"s t lib F #", "s2 t2 l2 F2 D2"}},
        {"63 bytes fit", name63 + " x", 2, {name63 + " x"}},
        {"64 bytes are refused, not truncated", name64 + " x\na b", 2, {"!", "a b"}},
        {"an entry cut by the end of the file", "a b c", 2, {"a b", "!"}},
        {"empty file", "", 5, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(readAll(c.text, c.tokens), c.entries) << c.what;
}
