// FolderPath, the open folders of a walk's path, made to keep a single folder below its base open
// (a descriptor limit of 18): on the way back each folder is opened again, and only when it is
// the very folder the walk left, whatever is renamed meanwhile.
#include "folder_path.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "vqtest/temp_dir.h"

namespace {

constexpr int kDepth = 5;

// The folders d1/d2/.../d5 below `root`.
std::string folderName(int level) {
    std::string name;
    for (int i = 1; i <= level; ++i) name += "/d" + std::to_string(i);
    return name;
}

bool sameFolder(int fd, const std::string& path) {
    struct stat a;
    struct stat b;
    return fd >= 0 && fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

class ArchivediffFolderPath : public testing::Test {
  protected:
    void SetUp() override {
        for (int level = 1; level <= kDepth; ++level) {
            ASSERT_EQ(mkdir((root_.path() + folderName(level)).c_str(), 0755), 0);
        }
        // The number of folders kept open is read from the limit when the path is made.
        struct rlimit usual;
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &usual), 0);
        struct rlimit low = usual;
        low.rlim_cur = 18;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
        path_ = std::make_unique<FolderPath>();
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &usual), 0);
        ASSERT_GE(path_->push(NameAt::path(root_.path())), 0);
        for (int level = 1; level <= kDepth; ++level) {
            ASSERT_GE(path_->push(path_->entry("d" + std::to_string(level))), 0);
        }
    }

    vqtest::TempDir root_{"murvane-folder-path"};
    std::unique_ptr<FolderPath> path_;
};

TEST_F(ArchivediffFolderPath, EachFolderIsOpenAgainOnTheWayBack) {
    for (int level = kDepth - 1; level >= 0; --level) {
        path_->pop();
        EXPECT_TRUE(sameFolder(path_->fd(), root_.path() + folderName(level))) << level;
    }
}

// The deepest folder moved elsewhere: its ".." is another folder now, and the one above it is
// found again by the names the walk took.
TEST_F(ArchivediffFolderPath, AChildMovedAwayLeavesItsFolderReachable) {
    ASSERT_EQ(rename((root_.path() + folderName(kDepth)).c_str(), (root_ / "moved").c_str()), 0);
    path_->pop();
    EXPECT_TRUE(sameFolder(path_->fd(), root_.path() + folderName(kDepth - 1)));
}

// The deepest folder moved elsewhere, and the one above it replaced by another of the same name:
// neither way leads back to the folder left, so nothing is walked in its place and its entries
// are missing.
TEST_F(ArchivediffFolderPath, AFolderReplacedIsNotTakenForIt) {
    std::string replaced = root_.path() + folderName(kDepth - 1);
    ASSERT_EQ(rename((root_.path() + folderName(kDepth)).c_str(), (root_ / "moved").c_str()), 0);
    ASSERT_EQ(rename(replaced.c_str(), (root_ / "old").c_str()), 0);
    ASSERT_EQ(mkdir(replaced.c_str(), 0755), 0);
    path_->pop();
    EXPECT_EQ(path_->fd(), -1);
    EXPECT_EQ(path_->error(), ENOENT);
}

}  // namespace
