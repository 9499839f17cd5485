// Tests of NVPair: values, implicit lists, booleans, sections and views, copying, writing and
// the UTC time stamp.
#include "setupkit/nv_pair.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "setupkit/charset_seam.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/stdout_capture.h"
#include "vqtest/temp_dir.h"

namespace {

using vqtest::readFile;
using vqtest::TempDir;
using vqtest::writeFile;

// Copies the items into a vector and gives the array back through freeListItems(), so callers have
// nothing to release. The array ends with a null pointer; a missing or empty list gives a null
// array, hence an empty vector. Reading a plain value this way turns it into a list in the store,
// although the store is passed as const.
std::vector<std::string> items(const NVPair& store, const char* name) {
    std::vector<std::string> out;
    char** list = store.getListItems(name);
    for (char** p = list; p != nullptr && *p != nullptr; ++p) out.push_back(*p);
    NVPair::freeListItems(list);
    return out;
}

TEST(NVPair, NamesCompareWithoutCase) {
    NVPair store;
    store.set("ServerRoot", "/srv/root");
    EXPECT_STREQ(store.get("serverroot"), "/srv/root");
    EXPECT_STREQ(store.get("SERVERROOT"), "/srv/root");
    // Another spelling of a stored name replaces the value and adds no entry. The name keeps the
    // spelling it was first set with, so name(0) is still "ServerRoot".
    store.set("SERVERROOT", "/srv/other");
    EXPECT_EQ(store.numName(), 1);
    EXPECT_STREQ(store.name(0), "ServerRoot");
    EXPECT_STREQ(store.get("ServerRoot"), "/srv/other");
    // An index outside the range, on either side, gives null.
    EXPECT_EQ(store.name(1), nullptr);
    EXPECT_EQ(store.name(-1), nullptr);
}

TEST(NVPair, EmptyTextStoresButEmptyStringDoesNot) {
    NVPair store;
    store.set("k", "");
    ASSERT_NE(store.get("k"), nullptr);
    EXPECT_STREQ(store.get("k"), "");

    store.set("k", "old");
    // An empty VqString counts as no value at all, unlike "": the old text stays, and a name not
    // yet present is not created.
    store.set("k", VqString());
    EXPECT_STREQ(store.get("k"), "old");
    store.set("j", VqString());
    EXPECT_EQ(store.get("j"), nullptr);
    // The cast selects the const char* overload. A null pointer is ignored in the same way as an
    // empty VqString.
    store.set("j", static_cast<const char*>(nullptr));
    EXPECT_EQ(store.get("j"), nullptr);
    store.set("j", VqString("v"));
    EXPECT_STREQ(store.get("j"), "v");
}

TEST(NVPair, NumbersAreWrittenInDecimal) {
    NVPair store;
    store.set("long", -42L);
    store.set("int", 7);
    // This is the largest 64-bit unsigned value, and 4000000000 below is above the signed 32-bit
    // limit of 2147483647. Either would come out negative if it were formatted as a signed number
    // of its own width.
    store.set("big", 18446744073709551615UL);
    store.set("unsigned", 4000000000U);
    EXPECT_STREQ(store.get("long"), "-42");
    EXPECT_STREQ(store.get("int"), "7");
    EXPECT_STREQ(store.get("big"), "18446744073709551615");
    EXPECT_STREQ(store.get("unsigned"), "4000000000");
}

TEST(NVPair, RemoveAndRename) {
    NVPair store;
    store.set("a", "1");
    store.set("b", "2");
    store.remove("A");
    EXPECT_EQ(store.get("a"), nullptr);
    // Entries after a removed one move up, so "b" now has index 0. Code that removes while it
    // walks by index has to allow for this.
    EXPECT_STREQ(store.name(0), "b");
    store.rename("B", "c");
    EXPECT_STREQ(store.get("c"), "2");
    EXPECT_EQ(store.get("b"), nullptr);
}

TEST(NVPair, PlainValueBecomesListOnFirstListUse) {
    TempDir dir;
    writeFile(dir.file("p.inf"), "Components base, mail\n");
    NVPair store(dir.file("p.inf").c_str());
    EXPECT_STREQ(store.get("Components"), "base, mail");
    // This check has to come before items(): listExists() does not convert the value, while the
    // call below does.
    EXPECT_FALSE(store.listExists("Components"));

    // The text is split at the comma and the blank after it is dropped. From here on the name
    // belongs to a list and no longer to a value, so get() returns null.
    EXPECT_EQ(items(store, "Components"), (std::vector<std::string>{"base", "mail"}));
    EXPECT_EQ(store.get("Components"), nullptr);
    EXPECT_EQ(store.numListItems("Components"), 2);
    EXPECT_TRUE(store.listExists("Components"));
    EXPECT_EQ(store.numList(), 1);
    EXPECT_STREQ(store.list(0), "Components");
    EXPECT_EQ(store.list(1), nullptr);
}

TEST(NVPair, EveryListOperationConvertsFirst) {
    // Each operation but listExists sees the items of a freshly read value.
    struct Case {
        const char* what;
        // The lambdas below capture nothing, so they convert to this plain function pointer.
        bool (*check)(NVPair&);
    };
    const Case cases[] = {
        {"getListItem", [](NVPair& s) { return std::string(s.getListItem("L", 1)) == "b"; }},
        {"numListItems", [](NVPair& s) { return s.numListItems("L") == 3; }},
        {"inList", [](NVPair& s) { return s.inList("L", "C") != 0; }},
        {"add",
         [](NVPair& s) {
             s.add("L", "d");
             return s.numListItems("L") == 4;
         }},
        {"delListItem",
         [](NVPair& s) {
             s.delListItem("L", "a");
             return s.numListItems("L") == 2;
         }},
        {"delList",
         [](NVPair& s) {
             s.delList("L");
             return s.get("L") == nullptr && s.numList() == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new store for each case, because the first list operation converts the value and would
        // hide whether the next one does so itself.
        NVPair store;
        store.set("L", "a, b,c");
        EXPECT_TRUE(c.check(store));
        // The plain value is gone after each operation, even after those that only ask a question,
        // such as inList().
        EXPECT_EQ(store.get("L"), nullptr);
    }
}

TEST(NVPair, ListItemsCollapseWithoutCase) {
    NVPair store;
    // Three spellings of one item leave a single entry with the spelling added first. The empty
    // VqString adds nothing.
    store.add("Components", "mail");
    store.add("Components", "Mail");
    store.add("Components", VqString("MAIL"));
    store.add("Components", VqString());
    EXPECT_EQ(items(store, "Components"), (std::vector<std::string>{"mail"}));
    // The array form reads up to the null pointer. "Base" meets the "base" just added from the
    // same array and is dropped, so three items result.
    const char* more[] = {"base", "Base", "docs", nullptr};
    store.add("Components", more);
    EXPECT_EQ(items(store, "Components"), (std::vector<std::string>{"mail", "base", "docs"}));
    EXPECT_TRUE(store.inList("Components", "DOCS"));
    // The whole item has to match; "doc" is only the beginning of "docs".
    EXPECT_FALSE(store.inList("Components", "doc"));
    EXPECT_FALSE(store.inList("Components", nullptr));
    EXPECT_FALSE(store.inList(nullptr, "mail"));
    // One past the last of the three items.
    EXPECT_EQ(store.getListItem("Components", 3), nullptr);
    EXPECT_EQ(store.getListItem("Missing", 0), nullptr);
    EXPECT_EQ(store.numListItems("Missing"), 0);
    EXPECT_EQ(store.getListItems("Missing"), nullptr);
}

TEST(NVPair, EmptiedListIsNotReported) {
    NVPair store;
    store.add("L", "only");
    store.delListItem("L", "ONLY");
    // numList() counts list names, whether or not they hold items. Use listExists() or
    // getListItems() to learn if there is anything in a list.
    EXPECT_EQ(store.numList(), 1);        // the list stays ...
    EXPECT_FALSE(store.listExists("L"));  // ... but holds nothing
    EXPECT_EQ(store.getListItems("L"), nullptr);
}

TEST(NVPair, BooleansFromFileAreNotValues) {
    TempDir dir;
    // The '?' makes an entry a boolean, which is kept apart from the values: get() does not find
    // it and numName() does not count it. "Checked True" has no '?', so it stays a plain value and
    // keeps its capital letter.
    writeFile(dir.file("b.inf"), "Visible ? true\nMandatory ? FALSE\nChecked True\n");
    NVPair store(dir.file("b.inf").c_str());
    EXPECT_EQ(store.get("Visible"), nullptr);
    EXPECT_STREQ(store.get("Checked"), "True");
    EXPECT_EQ(store.numName(), 1);
    EXPECT_FALSE(store.isEmpty());
    // Booleans are written back with '?' in format 0 and as plain values in format 1.
    store.write(dir.file("out0").c_str());
    // Values are written before booleans, whatever their order in the file that was read. Booleans
    // come out in lower case, so "FALSE" becomes "false".
    EXPECT_EQ(readFile(dir.file("out0")), "Checked   True\nVisible?   true\nMandatory?   false\n");
    store.setFormat(1);
    store.write(dir.file("out1").c_str());
    EXPECT_EQ(readFile(dir.file("out1")),
              "[General]\nChecked=   True\nVisible=   true\nMandatory=   false\n");
    // Format 1 has no mark for booleans, so a round trip through it turns "Visible" into an
    // ordinary value that get() returns. The format is set before read() because it decides how
    // the lines are parsed.
    NVPair back;
    back.setFormat(1);
    back.read(dir.file("out1").c_str());
    EXPECT_STREQ(back.get("Visible"), "true");
}

TEST(NVPair, SectionsAndViews) {
    NVPair store;
    EXPECT_EQ(store.getSection("x"), nullptr);
    store.set("core", "a value, not a section");
    EXPECT_EQ(store.getSection("core"), nullptr);
    // The literal 0 is an int, so this is the lookup by index, not by name.
    EXPECT_EQ(store.getSection(0), nullptr);

    // The three-argument set() creates the section when it is not there yet. The plain value
    // "core" set above does not stand in its way.
    store.set("core", "Archive", "core.zip");
    store.set("core", "Size", 12L);
    store.set("core", "Name", VqString("Core"));
    // Without a section name the entry is dropped; it does not fall back to the top level, as the
    // check of get("Lost") shows.
    store.set(nullptr, "Lost", "x");
    store.add("core", "Files", "a");
    store.add("core", "Files", VqString("b"));
    const char* more[] = {"c", nullptr};
    store.add("core", "Files", more);
    store.add(nullptr, "Lost", "x");
    EXPECT_EQ(store.numSections(), 1);
    EXPECT_EQ(store.get("Lost"), nullptr);

    // The caller owns the returned object and deletes it. It is a view on the section, not a copy:
    // what is set through it remains in the store after the view is gone.
    NVPair* view = store.getSection("CORE");
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view->id(), "core");  // the stored spelling
    EXPECT_STREQ(view->get("archive"), "core.zip");
    EXPECT_STREQ(view->get("Size"), "12");
    EXPECT_EQ(view->numListItems("Files"), 3);
    view->set("Changed", "through the view");
    delete view;

    NVPair* again = store.getSection(0);
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again->id(), "core");
    EXPECT_STREQ(again->get("Changed"), "through the view");
    delete again;
    EXPECT_EQ(store.getSection(1), nullptr);

    NVPair* created = store.createSection("docs");
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->isEmpty());
    created->set("NickName", "docs");
    delete created;
    EXPECT_EQ(store.numSections(), 2);
    // createSection() returns a view of the existing section when the name is taken, with its
    // contents kept, so the count stays at 2.
    NVPair* existing = store.createSection("docs");
    EXPECT_STREQ(existing->get("NickName"), "docs");
    delete existing;
    EXPECT_EQ(store.numSections(), 2);
}

TEST(NVPair, SectionOfDuplicatesIsTheLast) {
    TempDir dir;
    writeFile(dir.file("d.inf"), "[core]\nN first\n[core]\nN second\n");
    NVPair store(dir.file("d.inf").c_str());
    // Both sections are kept and counted, but lookup by name finds the later one, so "N" reads
    // "second".
    EXPECT_EQ(store.numSections(), 2);
    NVPair* view = store.getSection("core");
    EXPECT_STREQ(view->get("N"), "second");
    delete view;
}

TEST(NVPair, AddSectionByNameReplacesWithCopy) {
    NVPair store;
    store.set("base", "Old", "1");
    store.set("other", "X", "1");
    NVPair source;
    source.set("NickName", "base");
    source.add("Components", "core");
    // With a name, the old section is replaced as a whole: "Old" disappears and nothing is merged.
    // The store takes a copy, so the change made to the source afterwards does not reach it.
    store.addSection("base", &source);
    source.set("NickName", "changed later");
    EXPECT_EQ(store.numSections(), 2);
    NVPair* view = store.getSection("base");
    EXPECT_EQ(view->get("Old"), nullptr);
    EXPECT_STREQ(view->get("NickName"), "base");
    EXPECT_TRUE(view->inList("Components", "core"));
    // A view of the section that is replaced may be the source.
    store.addSection("base", view);
    delete view;
    NVPair* after = store.getSection("base");
    EXPECT_STREQ(after->get("NickName"), "base");
    delete after;
    // A null source leaves the store as it is; the section is not removed.
    store.addSection("base", nullptr);
    EXPECT_EQ(store.numSections(), 2);
}

TEST(NVPair, AddSectionWithoutNameMerges) {
    NVPair store;
    store.set("Version", "4.0");
    store.set("Name", "Kept");
    store.set("Components", "base");
    NVPair source;
    source.set("Version", "4.5");
    source.set("Vendor", "Orlen-Quenthal Alliance");
    source.add("Components", "Base");
    source.add("Components", "mail");
    // With a null name the source is merged into the top level and no section is made. "Version"
    // is overwritten, "Name" is kept because the source lacks it, and "Vendor" is added. The plain
    // "base" is treated as a list, so "Base" is a duplicate and only "mail" is new.
    store.addSection(nullptr, &source);
    EXPECT_STREQ(store.get("Version"), "4.5");
    EXPECT_STREQ(store.get("Name"), "Kept");
    EXPECT_STREQ(store.get("Vendor"), "Orlen-Quenthal Alliance");
    EXPECT_EQ(items(store, "Components"), (std::vector<std::string>{"base", "mail"}));
    EXPECT_EQ(store.numSections(), 0);
}

TEST(NVPair, CopyAndAssignment) {
    TempDir dir;
    writeFile(dir.file("a.inf"), "[General]\nA=   1\n\n[s]\nB=   2\n");
    NVPair one;
    one.setFormat(1);
    one.read(dir.file("a.inf").c_str());
    one.id("answers");
    one.add("L", "x");

    NVPair copy(one);
    EXPECT_STREQ(copy.id(), "answers");
    copy.set("A", "changed");
    EXPECT_STREQ(one.get("A"), "1");
    // write() without a name goes to the file that was read, so the copy overwrites a.inf. The
    // object "one" still holds "1" in memory, and the checks further down rely on that.
    EXPECT_EQ(copy.write(), 0);  // the copy keeps the file name and the format
    EXPECT_EQ(readFile(dir.file("a.inf")), "[General]\nA=   changed\nL=   x\n\n[s]\nB=   2\n");

    NVPair assigned;  // format 0
    // Assignment takes over the entries and the id, but the target keeps its own format. The
    // output therefore has no [General] header and no '=', and the list is marked with ':'.
    assigned = one;
    EXPECT_STREQ(assigned.id(), "answers");
    EXPECT_STREQ(assigned.get("A"), "1");
    EXPECT_EQ(assigned.write(dir.file("assigned").c_str()), 0);
    EXPECT_EQ(readFile(dir.file("assigned")), "A   1\nL:   x\n\n[s]\nB   2\n");

    NVPair* view = one.getSection("s");
    assigned = *view;  // from a view: its own copy
    // The view is deleted before the checks, so they pass only if the assigned store holds its own
    // data. The section name "s" has become its id.
    delete view;
    EXPECT_STREQ(assigned.get("B"), "2");
    EXPECT_STREQ(assigned.id(), "s");

    // The reference names the same object, so this is an assignment to itself; the entries must
    // not be cleared before they are copied.
    NVPair& self = assigned;
    assigned = self;
    EXPECT_STREQ(assigned.get("B"), "2");
}

TEST(NVPair, AssignedStoreForgetsItsFileName) {
    TempDir dir;
    writeFile(dir.file("a.inf"), "A 1\n");
    NVPair target(dir.file("a.inf").c_str());
    NVPair other;
    other.set("B", "2");
    // The target was read from a.inf, but the assignment drops that name, and "other" has none to
    // give. write() then goes to standard output and the file keeps its old contents.
    target = other;
    vqtest::OutputCapture out;
    EXPECT_EQ(target.write(), 0);
    EXPECT_EQ(out.text(), "B   2\n");
    out.restore();
    EXPECT_EQ(readFile(dir.file("a.inf")), "A 1\n");
}

TEST(NVPair, ClearAndRead) {
    TempDir dir;
    writeFile(dir.file("one.inf"), "[General]\nA=   1\n");
    writeFile(dir.file("two.inf"), "B=   2\n");
    NVPair store;
    store.setFormat(1);
    store.id("x");
    store.read(dir.file("one.inf").c_str());
    EXPECT_STREQ(store.get("A"), "1");
    // read() starts from nothing: the entries of the first file and the id are gone. The format
    // set above remains in force, since "B=   2" is still read as "B" with the value "2".
    store.read(dir.file("two.inf").c_str());
    EXPECT_EQ(store.get("A"), nullptr);
    EXPECT_STREQ(store.get("B"), "2");
    EXPECT_EQ(store.id(), nullptr);
    store.clear();
    EXPECT_TRUE(store.isEmpty());
    store.set("C", "3");
    EXPECT_EQ(store.write(dir.file("three").c_str()), 0);
    EXPECT_EQ(readFile(dir.file("three")), "C   3\n");  // clear() goes back to format 0
}

TEST(NVPair, MissingFileGivesEmptyStore) {
    NVPair store("/nonexistent/dir/file.inf");
    EXPECT_TRUE(store.isEmpty());
    // The name is kept although nothing could be read. write() tries that path and fails; a store
    // without a name would write to standard output and return 0.
    EXPECT_EQ(store.write(), -1);
    NVPair unnamed(static_cast<const char*>(nullptr));
    EXPECT_TRUE(unnamed.isEmpty());
}

TEST(NVPair, IsEmptySeesEveryKindOfEntry) {
    NVPair a;
    EXPECT_TRUE(a.isEmpty());
    // Each store gets just one kind of entry, so each check shows that this kind alone makes a
    // store non-empty.
    a.stampTime();
    EXPECT_FALSE(a.isEmpty());
    NVPair b;
    b.add("L", "x");
    EXPECT_FALSE(b.isEmpty());
    NVPair c;
    // Deleting the view removes only the view. The section stays, and even without entries it
    // counts.
    delete c.createSection("s");
    EXPECT_FALSE(c.isEmpty());
}

TEST(NVPair, WriteOfStoreBuiltEmptyGoesToStandardOutput) {
    TempDir dir;
    NVPair store;
    store.set("Name", "value");
    vqtest::OutputCapture out;
    EXPECT_EQ(store.write(), 0);
    EXPECT_EQ(store.write(), 0);  // standard output is still open for the second write
    printf("after\n");
    EXPECT_EQ(out.text(), "Name   value\nName   value\nafter\n");
}

// Through a descriptor: the same bytes as a write by name, at the descriptor's offset, which stays
// open; a descriptor that cannot be written gives -1.
TEST(NVPair, WriteToDescriptorWritesWhatWriteByNameWrites) {
    TempDir dir("nvpair-fd");
    NVPair store;
    store.setFormat(1);
    // A value, a list and a section, so that the comparison covers each of these kinds of output.
    store.set("ServerRoot", "/srv/root");
    store.add("Components", "base");
    store.add("Components", "admin");
    store.set("admin", "Components", "admcore");
    ASSERT_EQ(store.write((dir / "by-name").c_str()), 0);
    int fd = open((dir / "by-fd").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // The two "#" lines frame the store's output. The first shows that writeTo() continues at the
    // current offset and does not start over; the second has to land directly behind the output,
    // so everything must have reached the descriptor by the time writeTo() returns.
    ASSERT_EQ(::write(fd, "#\n", 2), 2);
    EXPECT_EQ(store.writeTo(fd), 0);
    EXPECT_EQ(::write(fd, "#\n", 2), 2);  // still open
    close(fd);
    EXPECT_EQ(readFile(dir / "by-fd"), "#\n" + readFile(dir / "by-name") + "#\n");
    // This descriptor is open and valid but refuses writes, a different failure from the -1 tried
    // below.
    int readOnly = open((dir / "by-name").c_str(), O_RDONLY);
    ASSERT_GE(readOnly, 0);
    EXPECT_EQ(store.writeTo(readOnly), -1);
    close(readOnly);
    EXPECT_EQ(store.writeTo(-1), -1);
}

TEST(NVPair, StampTimeIsUtcNow) {
    NVPair store;
    time_t before = time(nullptr);
    store.stampTime();
    int status = -1;
    // Runs after the stamp was taken, so its time can only be the same or slightly later; the
    // tolerance below covers that delay.
    const std::string fromDate = vqtest::captureLine("date -u +%Y%m%d%H%M%SZ", &status);
    ASSERT_EQ(status, 0);

    const char* stamp = store.timeStamp();
    ASSERT_NE(stamp, nullptr);
    // Eight digits of date, six of time and the "Z". The null check above has to come first,
    // because strlen() cannot take a null pointer.
    ASSERT_EQ(strlen(stamp), 15u);
    EXPECT_EQ(stamp[14], 'Z');
    // Both stamps read back as UTC instants no more than two seconds apart.
    auto instant = [](const std::string& text) {
        struct tm t = {};
        EXPECT_NE(strptime(text.c_str(), "%Y%m%d%H%M%SZ", &t), nullptr) << text;
        // timegm() reads the fields as UTC; mktime() would shift them by the local zone's offset.
        return timegm(&t);
    };
    EXPECT_LE(std::labs(instant(stamp) - instant(fromDate)), 2);
    EXPECT_LE(std::labs(instant(stamp) - before), 2);
}

TEST(NVPair, StampedStoreReadsBackWithStampAsSection) {
    // A one-word header is indistinguishable from a section name when read back.
    TempDir dir;
    NVPair store;
    store.set("NickName", "base");
    store.stampTime();
    std::string stamp = store.timeStamp();
    store.write(dir.file("prodinfo").c_str());
    // The stamp is written as a header line in front of the entries. On reading, the entries below
    // it thus belong to a section of that name, and neither timeStamp() nor a top-level get()
    // finds anything.
    EXPECT_EQ(readFile(dir.file("prodinfo")), "[" + stamp + "]\nNickName   base\n");
    NVPair back(dir.file("prodinfo").c_str());
    EXPECT_EQ(back.timeStamp(), nullptr);
    EXPECT_EQ(back.get("NickName"), nullptr);
    NVPair* section = back.getSection(stamp.c_str());
    ASSERT_NE(section, nullptr);
    EXPECT_STREQ(section->get("NickName"), "base");
    delete section;
}

// Marks converted texts so the test sees which ones went through the converter.
char* markUtf8(const char* text) {
    // The result is memory from malloc(), as strdup() gives it, and not a pointer to the temporary
    // string, which ends with this statement.
    return strdup(("u8:" + std::string(text)).c_str());
}
// The two converters use different prefixes, so a result shows which ones ran and in what order:
// "u8:loc:example.com" went to local first and to UTF-8 second.
char* markLocal(const char* text) {
    return strdup(("loc:" + std::string(text)).c_str());
}

TEST(NVPair, ConversionGoesThroughTheCharsetSeam) {
    NVPair store;
    store.set("AdminDomain", "example.com");
    store.set("Other", "o");
    store.add("L", "i");
    store.set("s", "V", "v");

    store.toUTF8("AdminDomain");  // ASCII: the local character-set layer leaves it as it is
    EXPECT_STREQ(store.get("AdminDomain"), "example.com");

    // The converters are set by a free function and not on a store, so they are not tied to this
    // object. The call with two nulls at the end takes them out again, so that they do not stay in
    // place for tests that run later.
    vqSetCharsetConverters(markUtf8, markLocal);
    // With a name, only that entry is converted; "Other" stays untouched.
    store.toLocal("AdminDomain");
    EXPECT_STREQ(store.get("AdminDomain"), "loc:example.com");
    EXPECT_STREQ(store.get("Other"), "o");
    // A null name converts the whole store: the values, the list items and the entries inside
    // sections. Text that was converted before is converted again, since the store keeps no record
    // of it.
    store.toUTF8(nullptr);
    EXPECT_STREQ(store.get("AdminDomain"), "u8:loc:example.com");
    EXPECT_STREQ(store.get("Other"), "u8:o");
    EXPECT_STREQ(store.getListItem("L", 0), "u8:i");
    NVPair* section = store.getSection("s");
    EXPECT_STREQ(section->get("V"), "u8:v");
    delete section;
    vqSetCharsetConverters(nullptr, nullptr);
}

}  // namespace
