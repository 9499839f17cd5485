// filename splitting and queries, shared files with their two positions and five errors, readers
// and line readers, and the colon-separated path splitter.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/filename.h"
#include "base/ps_scanner.h"
#include "base/reader.h"
#include "base/search_path.h"
#include "convert/cmap_resource.h"
#include "stream/file_reader.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

using tessmer::file;
using tessmer::filename;

namespace {

// Sets TMP for one test.
struct TmpVariable {
    // Saves the old value before changing it, and a null value unsets the variable. The destructor
    // puts the earlier state back, so the change ends with the scope.
    explicit TmpVariable(const char* value) {
        if (const char* old = std::getenv("TMP")) saved = old, had = true;
        if (value)
            setenv("TMP", value, 1);
        else
            unsetenv("TMP");
    }
    ~TmpVariable() {
        if (had)
            setenv("TMP", saved.c_str(), 1);
        else
            unsetenv("TMP");
    }
    std::string saved;
    // Tells a TMP that was unset from one set to the empty string, as saved is empty in both
    // cases.
    bool had = false;
};

std::string cwd() {
    // With a null buffer getcwd allocates the result itself, so it has to be released with free().
    char* p = getcwd(nullptr, 0);
    std::string s(p);
    free(p);
    return s;
}

TEST(FontsFilename, SplitsIntoPathStemAndExtension) {
    struct Case {
        const char* name;
        const char* path;
        const char* file;
        const char* ext;
        const char* base;
    };
    // The last slash ends the path, which keeps it, and the last dot after that starts the
    // extension, which drops it. So "x.tar.gz" splits into "x.tar" and "gz", and the dot in
    // "dir.d/file" does not count. The names "." and ".." are stems without an extension, while
    // ".profile" is an extension without a stem.
    const Case cases[] = {
        {"/usr/lib/x.tar.gz", "/usr/lib/", "x.tar", "gz", "x.tar.gz"},
        {"./dir/name", "./dir/", "name", "", "name"},
        {"..", "", "..", "", ".."},
        {".", "", ".", "", "."},
        {"a/..", "a/", "..", "", ".."},
        {".profile", "", "", "profile", ".profile"},
        {"dir.d/file", "dir.d/", "file", "", "file"},
        {"dir/", "dir/", "", "", ""},
        {"plain", "", "plain", "", "plain"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        filename n(c.name);
        EXPECT_STREQ(n.path().c_str(), c.path);
        EXPECT_STREQ(n.file().c_str(), c.file);
        EXPECT_STREQ(n.ext().c_str(), c.ext);
        EXPECT_STREQ(n.base().c_str(), c.base);
        EXPECT_STREQ(n.full().c_str(), c.name) << "full() gives the name back";
    }
}

TEST(FontsFilename, SettersAndCanonicalNames) {
    filename n("x.ttf");
    // A missing slash is added to a path, but an empty path stays empty and does not become the
    // root.
    n.setpath("fonts");
    EXPECT_STREQ(n.full().c_str(), "fonts/x.ttf");
    n.setpath("");
    EXPECT_STREQ(n.path().c_str(), "");
    n.setpath("/a/");
    n.setbase("y.tar.gz");
    EXPECT_STREQ(n.full().c_str(), "/a/y.tar.gz");
    EXPECT_STREQ(n.canonical().c_str(), "/a/y.tar.gz");
    // setbase() split the new name again, so the extension is now "gz"; clearing it removes the
    // dot as well and leaves "y.tar".
    n.setext("");
    EXPECT_STREQ(n.full().c_str(), "/a/y.tar");

    // A relative name gets the working directory put in front, but ".." is kept as it is and not
    // resolved.
    EXPECT_STREQ(filename("../f.pfb").canonical().c_str(), (cwd() + "/../f.pfb").c_str());
    EXPECT_STREQ(filename(filename::workdir).path().c_str(), (cwd() + "/").c_str());
    EXPECT_STREQ(filename(filename::workdir).full().c_str(), (cwd() + "/").c_str());
}

TEST(FontsFilename, TemporaryDirectoryAndFreshNames) {
    vqtest::TempDir dir("fonts-tmp");
    {
        // The inner scope restores TMP before the next TmpVariable saves it, so each one puts back
        // the right value.
        TmpVariable unset(nullptr);
        EXPECT_STREQ(filename(filename::tempdir).path().c_str(), "/tmp");
    }
    TmpVariable tmp(dir.path().c_str());
    EXPECT_STREQ(filename(filename::tempdir).path().c_str(), dir.path().c_str()) << "no / is added";
    filename a(filename::tempname);
    filename b(filename::tempname);
    // Unlike tempdir, a tempname has a slash between the directory and the file.
    EXPECT_STREQ(a.path().c_str(), (dir.path() + "/").c_str());
    EXPECT_STRNE(a.full().c_str(), b.full().c_str());
    EXPECT_TRUE(a.exists()) << "the name's file is made at once, so no one else can take it";
    EXPECT_EQ(a.type(), filename::regular);
}

TEST(FontsFilename, TypesAndRemoval) {
    vqtest::TempDir dir("fonts-type");
    ASSERT_TRUE(vqtest::writeFile(dir / "f", "x"));
    ASSERT_EQ(mkdir((dir / "d").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir / "p").c_str(), 0644), 0);
    EXPECT_EQ(filename((dir / "f").c_str()).type(), filename::regular);
    EXPECT_EQ(filename((dir / "d").c_str()).type(), filename::directory);
    EXPECT_EQ(filename((dir / "p").c_str()).type(), filename::fifo);
    EXPECT_EQ(filename("/dev/null").type(), filename::chardevice);
    // Asking for the type of a missing file throws, and the exception carries both errno and the
    // full name.
    try {
        filename((dir / "missing.x").c_str()).type();
        ADD_FAILURE() << "no xfileaccess";
    } catch (const filename::xfileaccess& e) {
        EXPECT_EQ(e.error, ENOENT);
        EXPECT_STREQ(e.name.c_str(), (dir / "missing.x").c_str());
    }
    filename((dir / "f").c_str()).remove();
    // remove() has to handle an empty directory as well as a file.
    filename((dir / "d").c_str()).remove();
    EXPECT_FALSE(filename((dir / "f").c_str()).exists());
    EXPECT_FALSE(filename((dir / "d").c_str()).exists());
    EXPECT_THROW(filename((dir / "f").c_str()).remove(), filename::xfileaccess);
}

TEST(FontsFile, ErrorCodesAndTexts) {
    vqtest::TempDir dir("fonts-err");
    ASSERT_TRUE(vqtest::writeFile(dir / "r", "data"));
    struct Case {
        // The failing call is wrapped in a function so that it runs inside the try block below and
        // not while the table is being built.
        std::function<void()> action;
        int code;
        std::string message;
    };
    // Code 1 is a mode outside the enumeration, 2 a failure of the system with its own error text,
    // 3 the use of a file that was never opened, and 4 an access against the mode. The write-only
    // case needs no prepared file because opening for writing creates it.
    const Case cases[] = {
        {[&] { file f(filename((dir / "r").c_str()), static_cast<file::fileaccess>(7)); }, 1,
         "Unknown file mode"},
        {[&] { file f(filename((dir / "missing").c_str()), file::readonly); }, 2,
         std::strerror(ENOENT)},
        {[&] { file().length(); }, 3, "File is not initialized"},
        {[&] { file().close(); }, 3, "File is not initialized"},
        {[&] {
             char b[4];
             file((dir / "w").c_str(), file::writeonly).blockread(b, 4);
         },
         4, "Attempting to read from a write-only file"},
        {[&] { file((dir / "r").c_str(), file::readonly).blockwrite("x", 1); }, 4,
         "Attempting to write to a read-only file"},
    };
    for (const Case& c : cases) {
        try {
            c.action();
            ADD_FAILURE() << "no fileerror for code " << c.code;
        } catch (const file::fileerror& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_STREQ(e.message().c_str(), c.message.c_str());
        }
    }
    // Declared outside the try block so that its state can be examined after the failed assign().
    file f;
    try {
        f.assign((dir / "missing").c_str(), file::readonly);
    } catch (const file::fileerror&) {
    }
    EXPECT_FALSE(f.isopen()) << "a failed open leaves a closed file";
}

// Every way the library opens a font, CMap or table file refuses what is not a regular file at
// once, with the error of a file it cannot open: a FIFO without a writer would stall the open and
// /dev/zero would never end.
TEST(FontsFile, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
    vqtest::TempDir dir("fonts-nonregular");
    std::string fifo = dir / "font.pfb";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    struct Opener {
        const char* what;
        std::function<void(const char*)> open;
    };
    // Braces around a lone filename(p) matter: with parentheses the line would declare a function,
    // open nothing and so throw nothing.
    const Opener openers[] = {
        {"file read-only", [](const char* p) { file f(filename(p), file::readonly); }},
        {"file write-only", [](const char* p) { file f(filename(p), file::writeonly); }},
        {"file read-write", [](const char* p) { file f(filename(p), file::readwrite); }},
        {"reader", [](const char* p) { tessmer::reader r(p); }},
        {"line reader", [](const char* p) { tessmer::linereader r{filename(p)}; }},
        {"file reader", [](const char* p) { tessmer::FileReader r{filename(p)}; }},
        {"PostScript scanner", [](const char* p) { tessmer::PSScanner s{filename(p)}; }},
        {"CMap", [](const char* p) { tessmer::CMap().read(filename(p)); }},
    };
    // Two character devices, a directory and a FIFO that has no writer. A blocking open of the
    // FIFO would hang the test rather than fail it.
    const std::string paths[] = {"/dev/zero", "/dev/null", dir / "folder", fifo};
    for (const std::string& path : paths) {
        for (const Opener& o : openers) {
            try {
                o.open(path.c_str());
                ADD_FAILURE() << o.what << " opened " << path;
            } catch (const file::fileerror& e) {
                EXPECT_EQ(e.code(), file::fileerror::kSystemerror) << o.what << " " << path;
            }
        }
    }
    // The loop has already required this open to throw, so here just the text is compared: a
    // directory reports EISDIR.
    try {
        file f(filename((dir / "folder").c_str()), file::readonly);
    } catch (const file::fileerror& e) {
        EXPECT_STREQ(e.message().c_str(), std::strerror(EISDIR));
    }
}

TEST(FontsFile, CreatesWithoutTruncatingAndSetsModes) {
    vqtest::TempDir dir("fonts-create");
    // The mode of a new file depends on the process's mask, so it is fixed here: 0666 without 022
    // gives the 0644 expected below.
    mode_t old = umask(022);
    {
        // The block closes the file before its mode is examined and before it is opened again.
        file w((dir / "new").c_str(), file::writeonly);
        EXPECT_EQ(w.blockwrite("hello", 5), 5u);
    }
    struct stat st;
    ASSERT_EQ(stat((dir / "new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    {
        file rw((dir / "new").c_str(), file::readwrite);
        EXPECT_EQ(rw.length(), 5) << "opening does not truncate";
        // Cuts "hello" down to the "he" that is read back at the end.
        rw.truncate(2);
        EXPECT_EQ(rw.length(), 2);
        rw.setmode(0600);
    }
    ASSERT_EQ(stat((dir / "new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(vqtest::readFile(dir / "new"), "he");
    // The mask belongs to the whole process, so later tests would inherit it.
    umask(old);
}

TEST(FontsFile, CopiesShareOneDescriptorAndBothPositions) {
    vqtest::TempDir dir("fonts-share");
    // Opening for reading and writing also creates the missing file.
    file a((dir / "f").c_str(), file::readwrite);
    EXPECT_EQ(a.blockwrite("hello world", 11), 11u);
    file b(a);
    EXPECT_TRUE(b.compare(a));
    EXPECT_EQ(b.writepos(), 11);
    // Moves the position through one copy and reads through the other: from 6, five bytes reach
    // the end at 11.
    b.setreadpos(6);
    char got[8] = {};
    EXPECT_EQ(a.blockread(got, 5), 5u) << "the read position is shared";
    EXPECT_STREQ(got, "world");
    EXPECT_TRUE(a.eof());

    // Reads and writes interleave, each at its own position.
    a.setreadpos(0);
    // Goes to the write position 11, not to the read position 0, and the following read still
    // starts at 0.
    EXPECT_EQ(b.blockwrite("!", 1), 1u);
    EXPECT_EQ(a.blockread(got, 5), 5u);
    EXPECT_EQ(std::string(got, 5), "hello");
    EXPECT_EQ(a.writepos(), 12);
    EXPECT_EQ(vqtest::readFile(dir / "f"), "hello world!");
    // Eight bytes are asked for, but from position 5 to the new end at 12 there are seven.
    EXPECT_EQ(a.blockread(got, 8), 7u);
    EXPECT_EQ(a.blockread(got, 8), 0u) << "0 at the end";

    b.close();
    EXPECT_FALSE(b.isopen());
    EXPECT_TRUE(a.isopen()) << "the descriptor stays while a copy holds it";
    // By now a is the last holder, so an assignment that released the old descriptor before taking
    // the new one would close the file.
    a = a;
    EXPECT_TRUE(a.isopen());
}

TEST(FontsReader, ClosedReaderSharesTheDummyFile) {
    vqtest::TempDir dir("fonts-reader");
    ASSERT_TRUE(vqtest::writeFile(dir / "f", "ab"));
    tessmer::reader r((dir / "f").c_str());
    EXPECT_EQ(r.nextchar(false), 'a');
    EXPECT_EQ(r.nextchar(), 'a');
    tessmer::reader copy(r);
    EXPECT_EQ(copy.nextchar(), 'a') << "a copy reads the file anew";
    // The original goes on from its own place, unmoved by what the copy read.
    EXPECT_EQ(r.nextchar(), 'b');
    EXPECT_EQ(r.nextchar(), -1);
    EXPECT_TRUE(r.ateof());
    r.close();
    EXPECT_FALSE(r.source().isopen());
    // A closed reader's file equals a default-constructed one, which is why closing again throws
    // the error for a file that is not open.
    EXPECT_TRUE(r.source().compare(file()));
    EXPECT_THROW(r.close(), file::fileerror);

    file f((dir / "f").c_str(), file::readonly);
    tessmer::reader shared(f);
    shared.nextchar();
    // One byte was taken, but the reader fills its buffer ahead and so has already read the whole
    // two-byte file.
    EXPECT_EQ(f.readpos(), 2) << "a reader over a file moves the file's position";
}

TEST(FontsLineReader, LineEndsNulsAndLongLines) {
    vqtest::TempDir dir("fonts-lines");
    std::string longLine(3000, 'x');
    std::string huge(70000, 'y');  // crosses the 64 KB read-ahead
    // The explicit length 12 keeps the text after the NUL, where a plain C string would end. The
    // pieces cover CR LF, a lone CR, a lone LF, an empty line and a last line without an end.
    ASSERT_TRUE(vqtest::writeFile(
        dir / "f", std::string("a\r\nb\rc\n\nd\0e\n", 12) + longLine + "\n" + huge + "\r\nlast"));
    tessmer::linereader r((dir / "f").c_str());
    std::vector<std::string> lines;
    while (!r.ateof()) lines.push_back(r.readline().c_str());
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "a");
    EXPECT_EQ(lines[1], "b");
    EXPECT_EQ(lines[2], "c");
    EXPECT_EQ(lines[3], "");
    // The NUL comes back as byte 2, so the line survives being read through c_str(). The literal
    // is split because "\x02e" would be taken as one hexadecimal escape.
    EXPECT_EQ(lines[4],
              "d\x02"
              "e");
    EXPECT_TRUE(lines[5] == longLine) << "a 3000-character line comes back whole";
    EXPECT_TRUE(lines[6] == huge) << lines[6].size() << " characters";
    EXPECT_EQ(lines[7], "last");
    // Eight lines but seven line ends, as "last" has none.
    EXPECT_EQ(r.lines(), 7u) << "the end of the file is no line end";
    EXPECT_STREQ(r.readline().c_str(), "");
    r.close();
    // Closing also resets the line count.
    EXPECT_EQ(r.lines(), 0u);

    ASSERT_TRUE(vqtest::writeFile(dir / "g", "a\r\nb\rc"));
    tessmer::linereader g((dir / "g").c_str());
    EXPECT_STREQ(g.readline().c_str(), "a");
    EXPECT_STREQ(g.readline().c_str(), "b");
    // The last line is returned without a line end, and the count stays at the two completed
    // lines.
    EXPECT_STREQ(g.readline().c_str(), "c");
    EXPECT_EQ(g.lines(), 2u);
}

TEST(FontsSearchPath, SplitsOnColonsOutsideQuotes) {
    struct Case {
        const char* path;
        std::vector<std::string> elements;
    };
    // Quotes protect a colon and are dropped, while a backslash keeps a quote as text. An empty
    // element between colons counts, but a colon at the end adds nothing after it: "a:" gives one
    // element and ":" one empty element. An unclosed quote runs to the end of the path.
    const Case cases[] = {
        {"a:\"b:c\":\\\"d\\\"", {"a", "b:c", "\"d\""}},
        {"a::b", {"a", "", "b"}},
        {"a:", {"a"}},
        {"", {}},
        {":", {""}},
        {"/usr/share/cmap:/opt/fonts/", {"/usr/share/cmap", "/opt/fonts/"}},
        {"\"unterminated:x", {"unterminated:x"}},
    };
    for (const Case& c : cases) {
        tessmer::list<tessmer::string> out;
        tessmer::SplitColonSeparatedPath(c.path, &out);
        std::vector<std::string> got;
        // The loop reads an element before it tests for the next one, so an empty list has to be
        // kept out of it.
        if (out.count() != 0) {
            out.toFirst();
            do got.push_back(out.current().c_str());
            while (out.skipForward(1) != 0);
        }
        EXPECT_EQ(got, c.elements) << c.path;
    }
}

}  // namespace
