// Exhausted memory: whichever allocation fails, through the x* wrappers' allocator seam, the run
// ends with "Out of memory." inside the error frame (hence its second period) and status 2.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "commands.h"
#include "filter_table.h"
#include "memory.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

const char kOutOfMemory[] = "\nmurvane: ERROR: Out of memory\\.\\.\n";

int allocationsLeft = 0;

void* failAfterCountdown(void* block, size_t size) {
    if (allocationsLeft-- <= 0) return nullptr;
    return realloc(block, size);
}

TEST(ArchivediffMemoryDeathTest, FirstAllocationFails) {
    EXPECT_EXIT(
        {
            allocationsLeft = 0;
            setReallocator(failAfterCountdown);
            FilterTable table;
            table.insert("/a", '+');
        },
        testing::ExitedWithCode(2), kOutOfMemory);
}

// A command part-way through a list: the table's growth fails after some entries went in.
TEST(ArchivediffMemoryDeathTest, FailureInsideACommand) {
    vqtest::TempDir dir("murvane-memory");
    std::string list;
    for (int i = 0; i < 500; ++i) list += "+ /entry/" + std::to_string(i) + "\n";
    ASSERT_TRUE(vqtest::writeFile(dir / "list", list));
    std::string path = dir / "list";
    std::string program = "murvane", command = "sort_list", ignored = "x";
    char* argv[] = {&program[0], &command[0], &ignored[0], &path[0], nullptr};
    EXPECT_EXIT(
        {
            allocationsLeft = 40;
            setReallocator(failAfterCountdown);
            dispatch(4, argv);
        },
        testing::ExitedWithCode(2), kOutOfMemory);
}

TEST(ArchivediffMemory, SeamRestoresRealloc) {
    setReallocator(nullptr);
    FilterTable table;
    table.insert("/a", '+');
    EXPECT_EQ(table.typeOf("/a"), '+');
}

}  // namespace
