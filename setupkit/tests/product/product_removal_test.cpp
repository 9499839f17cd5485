// Removing an installed product from its extraction log: what the keep lists keep (also when the
// server root is reached through a symbolic link), paths with blanks in new and old logs, the
// CRC column, directories, and the post-uninstall program moved out of the way.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "resource_limits.h"
#include "setupkit/extraction_log.h"
#include "setupkit/nv_pair.h"
#include "setupkit/product.h"
#include "setupkit/setup_log.h"
#include "vqtest/child.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

using vqtest::fileExists;
using vqtest::readFile;
using vqtest::writeFile;

class ProductRemoval : public testing::Test {
  protected:
    void SetUp() override {
        physical_ = tmp_.path() + "/physical root";
        link_ = tmp_.path() + "/linked root";
        for (const char* d : {"", "/bin", "/logs", "/logs/old", "/data", "/setup", "/setup/comp"})
            mkdir((physical_ + d).c_str(), 0755);
        symlink(physical_.c_str(), link_.c_str());
        for (const char* f : {"/bin/x", "/bin/keep", "/bin/my file", "/logs/a", "/logs/old/x",
                              "/data/123", "/data/y"})
            writeFile(physical_ + f, "x");
        info_.set("LogFile", "comp/comp.log");
    }
    // The extraction log, each path under `logRoot`, with the CRC column.
    void writeLog(const std::string& logRoot, const std::vector<std::string>& paths,
                  const std::string& extra = "") {
        std::string text;
        for (const std::string& p : paths)
            text += ExtractionLog::escape((logRoot + p).c_str()) + "   1234\n";
        writeFile(physical_ + "/setup/comp/comp.log", text + extra);
    }
    bool exists(const std::string& relative) {
        struct stat st;
        return lstat((physical_ + relative).c_str(), &st) == 0;
    }

    vqtest::TempDir tmp_{"vqremove"};
    std::string physical_, link_;
    NVPair info_;
    Product product_{&info_};
};

const std::vector<std::string> kInstalled = {"/bin/",  "/bin/x",    "/bin/keep",  "/bin/my file",
                                             "/logs/", "/logs/a",   "/logs/old/", "/logs/old/x",
                                             "/data/", "/data/123", "/data/y"};

TEST_F(ProductRemoval, KeepListsDecideWhatStays) {
    info_.set("KeepFiles", "BIN/keep, data/y");
    info_.set("KeepDirectories", "logs/");
    writeLog(physical_, kInstalled);
    EXPECT_EQ(0, product_.unInstall(VqString(physical_.c_str())));
    EXPECT_FALSE(exists("/bin/x"));
    EXPECT_FALSE(exists("/bin/my file"));
    EXPECT_TRUE(exists("/bin/keep"));
    EXPECT_TRUE(exists("/logs/a"));
    EXPECT_FALSE(exists("/logs/old/x"));  // only files directly in a kept directory stay
    EXPECT_FALSE(exists("/logs/old"));
    EXPECT_FALSE(exists("/data/123"));  // the CRC column never names a file
    EXPECT_TRUE(exists("/data/y"));
    EXPECT_TRUE(exists("/bin"));  // not empty
    EXPECT_TRUE(exists("/logs"));
    EXPECT_FALSE(exists("/setup/comp/comp.log"));
}

TEST_F(ProductRemoval, DirectoryItemWithoutSlashKeepsNothing) {
    info_.set("KeepDirectories", "bin");
    writeLog(physical_, {"/bin/", "/bin/x", "/bin/keep", "/bin/my file"});
    product_.unInstall(VqString(physical_.c_str()));
    EXPECT_FALSE(exists("/bin"));
}

TEST_F(ProductRemoval, RootReachedThroughAnotherPathKeepsTheKeptFiles) {
    info_.set("KeepFiles", "bin/keep");
    info_.set("KeepDirectories", "logs/");
    // Logged through the link, removed through the physical path, and the other way round.
    writeLog(link_, {"/bin/x", "/bin/keep", "/logs/a"});
    product_.unInstall(VqString(physical_.c_str()));
    EXPECT_FALSE(exists("/bin/x"));
    EXPECT_TRUE(exists("/bin/keep"));
    EXPECT_TRUE(exists("/logs/a"));
    writeLog(physical_, {"/bin/my file", "/bin/keep", "/logs/a"});
    product_.unInstall(VqString(link_.c_str()));
    EXPECT_FALSE(exists("/bin/my file"));
    EXPECT_TRUE(exists("/bin/keep"));
    EXPECT_TRUE(exists("/logs/a"));
}

TEST_F(ProductRemoval, OlderLogLinesWithRawBlanks) {
    writeLog(physical_, {}, physical_ + "/bin/my file   1234\n" + physical_ + "/bin/x\n\n");
    product_.unInstall(VqString(physical_.c_str()));
    EXPECT_FALSE(exists("/bin/my file"));
    EXPECT_FALSE(exists("/bin/x"));
    EXPECT_TRUE(exists("/bin/keep"));
}

TEST_F(ProductRemoval, PostUninstallProgramIsMovedOutOfTheWay) {
    writeFile(physical_ + "/bin/post", "#!/bin/sh\n");
    chmod((physical_ + "/bin/post").c_str(), 0750);
    info_.set("PostUnInstall", "bin/post");
    writeLog(physical_, {"/bin/post", "/bin/x"});
    product_.unInstall(VqString(physical_.c_str()));
    EXPECT_STREQ((physical_ + "/post-post").c_str(), info_.get("PostUnInstall"));
    EXPECT_FALSE(exists("/bin/post"));
    struct stat st;
    ASSERT_EQ(0, stat((physical_ + "/post-post").c_str(), &st));
    EXPECT_EQ(0750u, st.st_mode & 0777);
}

TEST_F(ProductRemoval, ProgramsOutsideTheRootOrUnmovableStayWhereTheyAre) {
    const std::string outside = tmp_.path() + "/tools post";
    writeFile(outside, "#!/bin/sh\n");
    VqString program(outside.c_str());
    product_.relocate(physical_.c_str(), program);
    EXPECT_STREQ(outside.c_str(), program.data());
    EXPECT_TRUE(fileExists(outside));
    // A directory in the way of the new name: neither renamed nor copied, the path is kept.
    writeFile(physical_ + "/bin/post", "#!/bin/sh\n");
    mkdir((physical_ + "/post-post").c_str(), 0755);
    writeFile(physical_ + "/post-post/x", "x");
    program = "bin/post";
    product_.relocate(physical_.c_str(), program);
    EXPECT_STREQ((physical_ + "/bin/post").c_str(), program.data());
    EXPECT_TRUE(fileExists(physical_ + "/bin/post"));
    // Inside the root through the link counts as inside.
    program = (link_ + "/bin/post").c_str();
    rmdir((physical_ + "/post-post/x").c_str());
    unlink((physical_ + "/post-post/x").c_str());
    rmdir((physical_ + "/post-post").c_str());
    product_.relocate(physical_.c_str(), program);
    EXPECT_STREQ((physical_ + "/post-post").c_str(), program.data());
}

TEST_F(ProductRemoval, MissingLogOrNoLogFileDoesNothing) {
    info_.remove("LogFile");
    EXPECT_EQ(0, product_.unInstall(VqString(physical_.c_str())));
    info_.set("LogFile", "none.log");
    EXPECT_EQ(0, product_.unInstall(VqString(physical_.c_str())));
    EXPECT_TRUE(exists("/bin/x"));
}

// Only what lies below the root goes: a path elsewhere, one climbing out with "..", one through a
// linked folder (inside the root, pointing out) and a relative one climbing out all stay, and the
// install log names each of them.
TEST_F(ProductRemoval, NothingOutsideTheRootIsDeleted) {
    const std::string outside = tmp_.path() + "/outside";
    mkdir(outside.c_str(), 0755);
    writeFile(outside + "/victim", "x");
    writeFile(tmp_.path() + "/sibling", "x");
    symlink(outside.c_str(), (physical_ + "/data/linked").c_str());
    const std::string log = tmp_.path() + "/install.log";
    ASSERT_EQ(1, setupSetLogFile(log.c_str()));
    writeLog("",
             {outside + "/victim", physical_ + "/../sibling", physical_ + "/data/linked/victim",
              physical_ + "/data/linked/", physical_ + "/bin/x"},
             "../outside/victim   0\n");
    EXPECT_EQ(0, product_.unInstall(VqString(physical_.c_str())));
    EXPECT_TRUE(fileExists(outside + "/victim"));
    EXPECT_TRUE(fileExists(tmp_.path() + "/sibling"));
    EXPECT_FALSE(exists("/bin/x"));
    EXPECT_FALSE(exists("/data/linked"));  // the link itself lies inside and goes
    const std::string logged = readFile(log);
    for (const std::string& p :
         {outside + "/victim", physical_ + "/../sibling", physical_ + "/data/linked/victim",
          physical_ + "/../outside/victim"})
        EXPECT_NE(std::string::npos, logged.find("Not removed, outside the server root: " + p))
            << p;
}

// A log's last line without its line end was cut off (by a full disk or a kill): it names
// nothing that was logged, so the file whose name it begins stays.
TEST_F(ProductRemoval, ACutLastLineNamesNothing) {
    writeLog(physical_, {"/bin/x"}, physical_ + "/logs/a");
    EXPECT_EQ(0, product_.unInstall(VqString(physical_.c_str())));
    EXPECT_FALSE(exists("/bin/x"));
    EXPECT_TRUE(exists("/logs/a"));
    EXPECT_FALSE(exists("/setup/comp/comp.log"));
}

// Names whose removal fails (here no descriptor is left to reach a folder below the root, or
// none to read the log) keep the log: it is rewritten with only their lines (and those of their
// folders still there), a warning names each, and a later run finishes the removal.
TEST_F(ProductRemoval, FilesThatCannotBeRemovedKeepTheirLog) {
    const std::string log = physical_ + "/setup/comp/comp.log";
    auto logged = [&](const char* p) {
        return ExtractionLog::escape((physical_ + p).c_str()) + "   1234\n";
    };
    const std::string full = logged("/top") + logged("/bin/") + logged("/bin/x") +
                             logged("/bin/my file") + logged("/data/123");
    const struct {
        const char* name;
        int descriptors;
        std::string result;  // what the child printed: the result, then the warnings
        std::string kept;    // the log afterwards
        bool topGone;
    } cases[] = {
        {"no descriptor to read the log", 0, "1\nNot removed, Too many open files: " + log + "\n",
         full, false},
        {"none to reach a folder", 2,
         "1\nNot removed, Too many open files: " + physical_ + "/bin/x\n" +
             "Not removed, Too many open files: " + physical_ + "/bin/my file\n" +
             "Not removed, Too many open files: " + physical_ + "/data/123\n" +
             "Extraction log kept for the files not removed: " + log + "\n",
         logged("/bin/") + logged("/bin/x") + logged("/bin/my file") + logged("/data/123"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mkdir((physical_ + "/bin").c_str(), 0755);
        for (const char* f : {"/top", "/bin/x", "/bin/my file", "/data/123"})
            writeFile(physical_ + f, "x");
        writeFile(log, full);
        vqtest::ChildResult r = vqtest::runInChild([&] {
            kittest::leaveDescriptors(c.descriptors);
            std::vector<std::string> notRemoved;
            std::printf("%d\n", product_.unInstall(VqString(physical_.c_str()), &notRemoved));
            for (const std::string& warning : notRemoved) std::printf("%s\n", warning.c_str());
        });
        EXPECT_EQ(0, r.status);
        EXPECT_EQ(c.result, r.out);
        EXPECT_EQ(c.kept, readFile(log));
        EXPECT_EQ(!c.topGone, exists("/top"));
        EXPECT_TRUE(exists("/bin/x"));
        EXPECT_EQ("comp.log\n",
                  vqtest::capture("ls -A " + vqtest::quote(physical_ + "/setup/comp")));

        // With descriptors again, the rest goes, and the log with it.
        std::vector<std::string> notRemoved;
        EXPECT_EQ(Product::kRemoved, product_.unInstall(VqString(physical_.c_str()), &notRemoved));
        EXPECT_TRUE(notRemoved.empty());
        for (const char* gone :
             {"/top", "/bin/x", "/bin/my file", "/data/123", "/setup/comp/comp.log"})
            EXPECT_FALSE(exists(gone)) << gone;
        EXPECT_TRUE(exists("/bin/keep"));  // not logged, so its folder stays
    }
}

}  // namespace
