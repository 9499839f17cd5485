// Product archive extraction: the extraction log against unzip -v and unzip -Z1, skipping what is
// unchanged, the listing sizes, the result texts, the signal handler, and backup copies.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "busy_files.h"
#include "resource_limits.h"
#include "setupkit/extraction_log.h"
#include "setupkit/nv_pair.h"
#include "setupkit/product.h"
#include "setupkit/setup_log.h"
#include "setupkit/uninstall_info.h"
#include "unzip_result_text.h"
#include "vqtest/child.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/stdout_capture.h"
#include "vqtest/temp_dir.h"

namespace {

using vqtest::capture;
using vqtest::exitCode;
using vqtest::readFile;

// A server root, a product source with two archives, and a product "base" over a small info file.
class Extraction : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = folder_.path();
        root_ = dir_ + "/root";
        source_ = dir_ + "/source";
        ASSERT_EQ(0, exitCode("mkdir -p " + root_ + " " + source_ + "/pkg " + dir_ + "/tree/bin " +
                              dir_ + "/tree/lib/deep"));
        ASSERT_EQ(
            0, exitCode("cd " + dir_ +
                        "/tree && printf 'hello\\n' > README && seq 1 500 > "
                        "lib/deep/data && printf '#!/bin/sh\\n' > bin/prog && chmod 755 bin/prog "
                        "&& : > empty && zip -q -r " +
                        source_ + "/pkg/base.zip ."));
        ASSERT_EQ(0, exitCode(VQ_PYTHON " -c \"import zipfile\n"
                                        "with zipfile.ZipFile('" +
                              source_ +
                              "/pkg/small.zip', 'w') as z:\n"
                              "    z.writestr('a/b/k2048', 'a' * 2048)\n"
                              "with zipfile.ZipFile('" +
                              source_ +
                              "/pkg/tiny.zip', 'w') as z:\n"
                              "    z.writestr('b100', 'b' * 100)\""));
        info_.set("NickName", "base");
        info_.set("LogFile", "base/base.log");
        info_.set("SourcePath", "pkg");
        product_.info = &info_;
        product_.setupDir = (root_ + "/setup").c_str();
        logPath_ = root_ + "/setup/base/base.log";
        archive_ = source_ + "/pkg/base.zip";
    }

    // Hard-links every extracted file into a side folder: a file that is written again gets a new
    // inode with one link, while a skipped one keeps its second link.
    void markFiles() {
        exitCode("rm -rf " + dir_ + "/marks && mkdir " + dir_ + "/marks && cd " +
                 vqtest::quote(root_) +
                 " && find . -path ./setup -prune -o -type f -print | while read f; do "
                 "ln \"$f\" " +
                 dir_ + "/marks/$(echo \"$f\" | tr / _); done");
    }
    // The extracted files (path below the root) that were written since markFiles.
    std::string rewritten() {
        return capture("cd " + vqtest::quote(root_) +
                       " && find . -path ./setup -prune -o -type f -links 1 -print | sort");
    }

    vqtest::TempDir folder_{"vqextract"};
    std::string dir_, root_, source_, logPath_, archive_;
    NVPair info_;
    Product product_;
};

TEST_F(Extraction, LogListsWhatUnzipNamesWithItsCrcs) {
    EXPECT_EQ(VqString(), product_.unzip(root_.c_str(), archive_.c_str(), nullptr));
    EXPECT_EQ(nullptr, product_.extractionLog);
    // Expected lines: every member of `unzip -Z1` below the root, with the CRC of `unzip -v`
    // in decimal (0 for directories and the empty file).
    std::string expected = capture("unzip -v " + archive_ +
                                   " | awk 'NF == 8 && $7 ~ /^[0-9a-f]+$/ {print $8, $7}' | "
                                   "while read name crc; do printf '%s/%s   %u\\n' " +
                                   root_ + " \"$name\" 0x$crc; done | sort");
    std::string names = capture("unzip -Z1 " + archive_ + " | sed 's|^|" + root_ + "/|' | sort");
    std::string log = capture("sort " + logPath_);
    EXPECT_EQ(expected, log);
    EXPECT_EQ(names, capture("awk '{print $1}' " + logPath_ + " | sort"));
    EXPECT_NE(std::string::npos, log.find(root_ + "/lib/deep/   0\n"));
    EXPECT_NE(std::string::npos, log.find(root_ + "/empty   0\n"));
    EXPECT_EQ(0, exitCode("test -x " + root_ + "/bin/prog"));
}

TEST_F(Extraction, ReinstallSkipsUnchangedFilesAndRedoesChangedOnes) {
    ASSERT_EQ(VqString(), product_.unzip(root_.c_str(), archive_.c_str(), nullptr));
    std::string firstLog = readFile(logPath_);
    markFiles();
    ASSERT_EQ(VqString(), product_.unzip(root_.c_str(), archive_.c_str(), nullptr));
    // Nothing is written again, the empty file (its CRC 0 logged like a directory's) included.
    EXPECT_EQ("", rewritten());
    EXPECT_EQ(firstLog, readFile(logPath_));

    // A size change is noticed (also in the empty file); an edit of the same size is not (the
    // log's CRC is trusted).
    ASSERT_EQ(0, exitCode("printf x >> " + root_ + "/empty && printf 'changed!\\n' > " + root_ +
                          "/README.new && mv " + root_ + "/README.new " + root_ +
                          "/README && printf 'X' | dd of=" + root_ +
                          "/lib/deep/data bs=1 seek=0 conv=notrunc 2>/dev/null"));
    markFiles();
    ASSERT_EQ(VqString(), product_.unzip(root_.c_str(), archive_.c_str(), nullptr));
    EXPECT_EQ("./README\n./empty\n", rewritten());
    EXPECT_EQ("hello\n", readFile(root_ + "/README"));
    EXPECT_EQ("X", readFile(root_ + "/lib/deep/data").substr(0, 1));
}

// A server root with a blank, '=', ':' and '?' in it: the log's names end at none of them (they
// are escaped), read back whole, and the reinstall check finds every file again.
TEST_F(Extraction, PathsWithSeparatorCharactersReadBackWhole) {
    root_ = dir_ + "/my server=a:b?c";
    ASSERT_EQ(0, exitCode("mkdir -p " + vqtest::quote(root_)));
    product_.setupDir = (root_ + "/setup").c_str();
    logPath_ = root_ + "/setup/base/base.log";
    ASSERT_EQ(VqString(), product_.unzip(root_.c_str(), archive_.c_str(), nullptr));
    std::string names = capture("unzip -Z1 " + archive_ + " | sed 's|^|" + root_ + "/|' | sort");
    ExtractionLog log(logPath_.c_str());
    std::string read;
    for (int i = 0; i < log.size(); ++i) read += log.path(i) + "\n";
    EXPECT_EQ(names, capture("printf %s " + vqtest::quote(read) + " | sort"));
    markFiles();
    ASSERT_EQ(VqString(), product_.unzip(root_.c_str(), archive_.c_str(), nullptr));
    EXPECT_EQ("", rewritten());
}

TEST_F(Extraction, WithoutALogEverythingIsExtracted) {
    info_.remove("LogFile");
    ASSERT_EQ(VqString(), product_.unzip(root_.c_str(), archive_.c_str(), nullptr));
    EXPECT_EQ(0, Product::fileBegin((root_ + "/README").c_str(), &product_, 1234, 6));
    markFiles();
    ASSERT_EQ(VqString(), product_.unzip(root_.c_str(), archive_.c_str(), nullptr));
    EXPECT_EQ("./README\n./bin/prog\n./empty\n./lib/deep/data\n", rewritten());
    EXPECT_NE(0, access((root_ + "/setup").c_str(), F_OK));
}

TEST_F(Extraction, InstallExtractsTheArchivesAndUninstallRemovesThem) {
    NVPair answers;
    // The answers' section of the product comes first.
    answers.set("base", "Archive", "small.zip, tiny.zip");
    EXPECT_EQ(VqString(),
              product_.install(VqString(root_.c_str()), VqString(source_.c_str()), &answers));
    EXPECT_STREQ((root_ + "/setup").c_str(), product_.setupDir.data());
    EXPECT_EQ(std::string(2048, 'a'), readFile(root_ + "/a/b/k2048"));
    EXPECT_EQ(std::string(100, 'b'), readFile(root_ + "/b100"));
    // The archive has no entries for a/ and a/b/: they go when emptied, never with other files.
    ASSERT_TRUE(vqtest::writeFile(root_ + "/a/other", "not the product's\n"));
    EXPECT_EQ(0, product_.unInstall(VqString(root_.c_str())));
    EXPECT_FALSE(vqtest::fileExists(root_ + "/a/b"));
    EXPECT_EQ("not the product's\n", readFile(root_ + "/a/other"));
    EXPECT_FALSE(vqtest::fileExists(root_ + "/b100"));
    EXPECT_FALSE(vqtest::fileExists(logPath_));
    // A missing archive ends the loop with its text; a destination elsewhere gets the files.
    const std::string elsewhere = dir_ + "/elsewhere";
    answers.set("base", "Destination", elsewhere.c_str());
    answers.set("base", "Archive", "none.zip, tiny.zip");
    EXPECT_STREQ(
        "Zip archive not found\n",
        product_.install(VqString(root_.c_str()), VqString(source_.c_str()), &answers).data());
    EXPECT_FALSE(vqtest::fileExists(elsewhere + "/b100"));
}

TEST_F(Extraction, ErrorTexts) {
    const std::pair<int, const char*> table[] = {
        {0, ""},
        {1, ""},
        {2, "Severe error found in zip archive\n"},
        {3, "Severe error found in zip archive\n"},
        {4, "Memory allocation error during unzipping\n"},
        {7, "Memory allocation error during unzipping\n"},
        {9, "Zip archive not found\n"},
        {11, "No file found in zip archive\n"},
        {81, "No file found in zip archive\n"},
        {50, "Disk full\n"},
        {51, "Unexpected EOF during archive processing\n"},
        {80, "User interrupt\n"},
        {8, "Internal error\n"},
        {10, "Internal error\n"},
        {82, "Internal error\n"},
    };
    for (const auto& [result, text] : table) EXPECT_STREQ(text, unzipResultText(result)) << result;
    EXPECT_EQ(VqString("Zip archive not found\n"),
              product_.unzip(root_.c_str(), (source_ + "/none.zip").c_str(), nullptr));
    EXPECT_EQ(VqString("Zip archive not found\n"),
              product_.extract(root_.c_str(), (source_ + "/none.zip").c_str(), nullptr, nullptr));
}

TEST_F(Extraction, RenamedFileIsReported) {
    Product::unzipRename = 0;
    ASSERT_EQ(0, exitCode("echo old > " + root_ + "/README"));
    uzptest::setBusyFileName("README");
    ASSERT_EQ(VqString(), product_.unzip(root_.c_str(), archive_.c_str(), nullptr));
    uzptest::setBusyFileName(nullptr);
    EXPECT_EQ(1, Product::unzipRename);
    EXPECT_EQ("old\n", readFile(root_ + "/README.deleteme"));
    EXPECT_EQ("hello\n", readFile(root_ + "/README"));
}

TEST_F(Extraction, ListingAddsKilobytesPerArchive) {
    info_.set("Archive", "small.zip, tiny.zip");
    EXPECT_EQ(4, product_.requiredDiskSpace(source_.c_str(), nullptr));
    EXPECT_EQ(8, product_.requiredDiskSpace(source_.c_str(), nullptr));  // never reset
    std::string total = capture("unzip -l " + source_ + "/pkg/small.zip | tail -1");
    EXPECT_EQ(2048, std::stol(total));
    NVPair answers;
    answers.set("base", "Archive", "tiny.zip");
    Product other(&info_);
    EXPECT_EQ(1, other.requiredDiskSpace(source_.c_str(), &answers));
    info_.remove("Archive");
    Product none(&info_);
    EXPECT_EQ(0, none.requiredDiskSpace(source_.c_str(), nullptr));
}

TEST_F(Extraction, SignalDispositionsAreKept) {
    struct sigaction mine {
    }, before{}, after{};
    mine.sa_handler = [](int) {};
    sigaction(SIGINT, &mine, &before);
    ASSERT_EQ(VqString(), product_.unzip(root_.c_str(), archive_.c_str(), nullptr));
    sigaction(SIGINT, &before, &after);
    EXPECT_EQ(mine.sa_handler, after.sa_handler);
}

TEST_F(Extraction, SigHandlerTexts) {
    struct {
        int signal, status;
        const char* text;
    } cases[] = {{SIGINT, 80, "Interrupt. Extraction aborts.\n"},
                 {SIGTERM, 80, "Interrupt. Extraction aborts.\n"},
                 {SIGBUS, 3, "Bus Error. Archive probably corrupt.\n"},
                 {SIGSEGV, 3, "Segmentation violation. Archive probably corrupt.\n"}};
    for (const auto& c : cases) {
        vqtest::ChildResult r = vqtest::runInChild([&] { Product::sigHandler(c.signal); });
        EXPECT_EQ(c.status, r.status);
        EXPECT_EQ(c.text, r.out);
    }
}

// An interrupt during extraction ends the program through the kit's handler with 80, and the log
// of that archive is not written. The child ignores SIGINT outside the extraction, and the parent
// sends it again and again until the child ends, so one lands while the extractor runs.
TEST_F(Extraction, InterruptDuringExtractionExits80) {
    std::string big = source_ + "/pkg/many.zip";
    ASSERT_EQ(
        0, exitCode(VQ_PYTHON " -c \"import zipfile\n"
                              "with zipfile.ZipFile('" +
                    big +
                    "', 'w') as z:\n"
                    "    for i in range(5000): z.writestr('d%d/f%d' % (i % 50, i), 'x' * 100)\""));
    // Ignored from before the fork, so no early signal ends the child before the extractor runs.
    void (*previous)(int) = signal(SIGINT, SIG_IGN);
    vqtest::ChildResult r =
        vqtest::runInChild([&] { product_.unzip(root_.c_str(), big.c_str(), nullptr); },
                           [&](pid_t pid) {
                               for (int i = 0; i < 20000 && kill(pid, SIGINT) == 0; ++i) {
                                   siginfo_t ended{};
                                   if (waitid(P_PID, static_cast<id_t>(pid), &ended,
                                              WEXITED | WNOHANG | WNOWAIT) != 0 ||
                                       ended.si_pid != 0) {
                                       break;
                                   }
                                   std::this_thread::sleep_for(std::chrono::milliseconds(1));
                               }
                           });
    signal(SIGINT, previous);
    EXPECT_EQ(80, r.status);
    EXPECT_EQ("Interrupt. Extraction aborts.\n", r.out);
    EXPECT_NE(0, access(logPath_.c_str(), F_OK));
}

TEST_F(Extraction, BackupAndRestoreFiles) {
    ASSERT_EQ(0, exitCode("mkdir -p " + root_ + "/config " + root_ + "/setup/base && echo v1 > " +
                          root_ + "/config/x.conf && echo keep > " + root_ + "/config/r.conf"));
    info_.set("BackupFiles", "config/x.conf, config/missing.conf");
    info_.set("RestoreFiles", "config/r.conf config/absent.conf");
    product_.backupFiles("BackupFiles", root_.c_str(), root_.c_str());
    std::string copies = capture("cd " + root_ + "/config && ls x.conf.*");
    ASSERT_EQ(
        0, exitCode("cd " + root_ + "/config && ls x.conf.* | grep -Eq '^x\\.conf\\.[0-9]{14}$'"))
        << copies;
    copies.pop_back();
    EXPECT_EQ("v1\n", readFile(root_ + "/config/" + copies));
    EXPECT_EQ(root_ + "/config/" + copies + "\n", readFile(logPath_));
    EXPECT_NE(0, exitCode("ls " + root_ + "/config/missing.conf* >/dev/null 2>&1"));

    product_.backupFiles("RestoreFiles", root_.c_str(), root_.c_str());
    EXPECT_EQ("keep\n", readFile(root_ + "/config/r.conf.backup"));
    EXPECT_EQ(root_ + "/config/" + copies + "\n", readFile(logPath_));  // not logged
    ASSERT_EQ(0, exitCode("echo overwritten > " + root_ + "/config/r.conf"));
    product_.restoreFiles(root_.c_str());
    EXPECT_EQ("keep\n", readFile(root_ + "/config/r.conf"));
    EXPECT_NE(0, access((root_ + "/config/r.conf.backup").c_str(), F_OK));
    EXPECT_NE(0, access((root_ + "/config/absent.conf").c_str(), F_OK));
}

// Items named with "./" or "//", absolute ones below the destination and absolute ones elsewhere
// (walked from "/", so named without links) are copied like any other.
TEST_F(Extraction, BackupItemsNamedOtherWays) {
    vqtest::TempDir folder("vqelsewhere");
    const std::string elsewhere = std::filesystem::canonical(folder.path()).string();
    ASSERT_EQ(0, exitCode("mkdir -p " + root_ + "/config && echo x > " + root_ +
                          "/config/x.conf && echo y > " + root_ + "/config/y.conf && echo z > " +
                          elsewhere + "/z.conf"));
    const std::string items =
        "./config//x.conf " + root_ + "/config/y.conf " + elsewhere + "/z.conf";
    info_.set("RestoreFiles", items.c_str());
    product_.backupFiles("RestoreFiles", root_.c_str(), root_.c_str());
    EXPECT_EQ("x\n", readFile(root_ + "/config/x.conf.backup"));
    EXPECT_EQ("y\n", readFile(root_ + "/config/y.conf.backup"));
    EXPECT_EQ("z\n", readFile(elsewhere + "/z.conf.backup"));
}

// A log that cannot be written fails the extraction as a file that cannot be written does, and
// the old log stays as it was: here a file-size limit (a full disk on any file system) that every
// extracted file fits under and the log, of many entries, does not.
TEST_F(Extraction, ALogThatCannotBeWrittenFailsTheExtraction) {
    const std::string many = source_ + "/pkg/many.zip";
    ASSERT_EQ(0, exitCode(VQ_PYTHON " -c \"import zipfile\n"
                                    "with zipfile.ZipFile('" +
                          many +
                          "', 'w') as z:\n"
                          "    for i in range(200): z.writestr('d/f%03d' % i, 'x')\""));
    ASSERT_EQ(0, exitCode("mkdir -p " + root_ + "/setup/base && echo 'old   1' > " + logPath_));
    vqtest::ChildResult r = vqtest::runInChild([&] {
        kittest::limitFileSize(4096);
        std::printf("%s", product_.unzip(root_.c_str(), many.c_str(), nullptr).data());
    });
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("Disk full\n", r.out);
    EXPECT_EQ("x", readFile(root_ + "/d/f199"));
    EXPECT_EQ("old   1\n", readFile(logPath_));
    EXPECT_EQ("base.log\n", capture("ls -A " + root_ + "/setup/base"));
}

// An administrator's edited file that cannot be copied is never replaced: the copy fails (here
// the file is larger than a file-size limit, a full disk on any file system), or it is made but
// its line cannot go into the extraction log (which would leave it behind at uninstallation, so
// it goes again). Either way the product stops before its archive is extracted, with the failure
// logged and as the result, and nothing is left of the copy.
TEST_F(Extraction, AFailedBackupCopyStopsTheProductBeforeExtraction) {
    const std::string edited = "the administrator's own README, made longer than the limit\n";
    const struct {
        const char* name;
        const char* key;
        size_t logBytes;  // the log's size before: above the limit, its next line cannot go in
        rlim_t limit;
    } cases[] = {
        {"the copy fails", "BackupFiles", 0, 16},
        {"the restore copy fails", "RestoreFiles", 0, 16},
        {"the copy's line cannot be logged", "BackupFiles", 200, 100},
    };
    NVPair answers;
    answers.set("base", "Archive", "base.zip");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, exitCode("rm -rf " + root_ + " && mkdir -p " + root_ + "/setup/base"));
        ASSERT_TRUE(vqtest::writeFile(root_ + "/README", edited));
        // The log's one line, so long that the next cannot go in.
        const std::string log = c.logBytes > 0 ? std::string(c.logBytes - 1, 'x') + "\n" : "";
        if (c.logBytes > 0) {
            ASSERT_TRUE(vqtest::writeFile(logPath_, log));
        }
        info_.set(c.key, "README");
        vqtest::ChildResult r = vqtest::runInChild([&] {
            // The install log goes to the pipe of standard output, which no file-size limit
            // reaches; the result follows it.
            setupSetLogFile("/dev/stdout");
            kittest::limitFileSize(c.limit);
            const VqString error =
                product_.install(VqString(root_.c_str()), VqString(source_.c_str()), &answers);
            std::printf("result: %s", error.data() != nullptr ? error.data() : "");
        });
        info_.remove(c.key);
        const std::string failure = "Not copied, File too large: " + root_ + "/README\n";
        EXPECT_NE(std::string::npos, r.out.find("] - [Setup] Warning " + failure)) << r.out;
        EXPECT_EQ(r.out.size() - failure.size() - 8, r.out.find("result: " + failure)) << r.out;
        EXPECT_EQ(edited, readFile(root_ + "/README"));
        EXPECT_FALSE(vqtest::fileExists(root_ + "/bin/prog"));
        EXPECT_EQ("README\nsetup\n", capture("ls -A " + root_));
        EXPECT_EQ(log, c.logBytes > 0 ? readFile(logPath_) : "");
    }
}

// An extraction log grows by appended lines; a line cut off at its end (a write that failed or
// was killed half way) names nothing that was logged. It is never read, and the next line
// appended replaces it rather than continuing it, so every name appended is read back whole.
TEST(ExtractionLogIndex, ACutLastLineIsNeitherReadNorContinued) {
    const std::string longName(5000, 'n');
    const struct {
        std::string before;  // the log's text
        std::string read;    // the names read from it, one per line
    } cases[] = {
        {"/r/a   1\n/r/b   2\n", "/r/a\n/r/b\n"},
        {"/r/a   1\n/r/b   2\n/r/lib/libfo", "/r/a\n/r/b\n"},
        {"/r/a   1\n/r/b   2", "/r/a\n"},
        {"/r/lib/libfo", ""},
        {"/r/a   1\n" + longName, "/r/a\n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before.substr(0, 40));
        vqtest::TempDir dir("vqlog");
        const std::string path = dir / "setup/base/base.log";
        ASSERT_EQ(0, exitCode("mkdir -p " + vqtest::quote(dir / "setup/base")));
        ASSERT_TRUE(vqtest::writeFile(path, c.before));
        auto names = [&] {
            ExtractionLog log(path.c_str());
            std::string read;
            for (int i = 0; i < log.size(); ++i) read += log.path(i) + "\n";
            return read;
        };
        EXPECT_EQ(c.read, names());
        logUninstallInfo(dir.path().c_str(), "base", "base", "/srv/conf.1");
        EXPECT_EQ(c.read + "/srv/conf.1\n", names());
        const std::string whole = c.before.substr(0, c.before.rfind('\n') + 1);
        EXPECT_EQ((c.before.find('\n') == std::string::npos ? "" : whole) + "/srv/conf.1\n",
                  readFile(path));
    }
}

TEST(ExtractionLogIndex, FirstMatchWithoutRegardToCase) {
    vqtest::TempDir dir("vqlog");
    std::string path = dir / "x.log";
    vqtest::writeFile(path, "/r/README   11\n/r/readme   22\n/r/dir/   0\n");
    ExtractionLog log(path.c_str());
    EXPECT_STREQ("11", log.value("/r/readme"));
    EXPECT_STREQ("0", log.value("/R/DIR/"));
    EXPECT_EQ(nullptr, log.value("/r/other"));
    log.record("/r/ReadMe", "33");
    log.record("/r/new", "44");
    EXPECT_STREQ("33", log.value("/r/README"));
    EXPECT_EQ(4, log.size());
    ASSERT_EQ(0, log.write(path.c_str()));
    EXPECT_EQ("/r/README   33\n/r/readme   22\n/r/dir/   0\n/r/new   44\n", readFile(path));
}

TEST(ExtractionLogIndex, SeparatorCharactersAreEscapedAndOrdinaryPathsAreNot) {
    struct Case {
        const char* path;
        const char* line;  // as written to the file
    };
    const Case cases[] = {
        {"/opt/my server/bin/tool", "/opt/my\\20server/bin/tool   7"},
        {"/a=b:c?d", "/a\\3Db\\3Ac\\3Fd   7"},
        {"/tab\there\\x", "/tab\\09here\\5Cx   7"},
        {"#not-a-comment", "\\23not-a-comment   7"},
        {"[not-a-section]", "\\5Bnot-a-section]   7"},
        {"/usr/lib/x-1.2_3+#[~]/\xC3\xA9", "/usr/lib/x-1.2_3+#[~]/\xC3\xA9   7"},
    };
    vqtest::TempDir dir("vqlog");
    std::string path = dir / "x.log";
    {
        ExtractionLog log(path.c_str());
        for (const Case& c : cases) log.record(c.path, "7");
        ASSERT_EQ(0, log.write(path.c_str()));
    }
    std::string expected;
    for (const Case& c : cases) expected += std::string(c.line) + "\n";
    EXPECT_EQ(expected, readFile(path));
    ExtractionLog again(path.c_str());
    ASSERT_EQ(static_cast<int>(sizeof cases / sizeof cases[0]), again.size());
    for (int i = 0; i < again.size(); ++i) {
        EXPECT_EQ(cases[i].path, again.path(i));
        EXPECT_STREQ("7", again.value(cases[i].path)) << cases[i].path;
    }
    // A backup copy appended to the log is escaped the same way.
    ASSERT_EQ(0, exitCode("mkdir -p " + vqtest::quote(dir / "setup/base")));
    logUninstallInfo(dir.path().c_str(), "base", "base", "/srv/my conf.1");
    EXPECT_EQ("/srv/my\\20conf.1\n", readFile(dir / "setup/base/base.log"));
    ExtractionLog backups((dir / "setup/base/base.log").c_str());
    EXPECT_EQ("/srv/my conf.1", backups.path(0));
}

}  // namespace
