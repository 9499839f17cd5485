// Helpers of the resource library's tests (see res_test_support.h).
#include "res_test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "nls.h"
#include "nls_resource.h"
#include "vqtest/command.h"
#include "vqtest/files.h"

namespace vqres_test {

WorkDir::WorkDir() : dir_("vqres") {
    char cwd[PATH_MAX];
    // If the current folder can't be read, previous_ stays empty and the destructor doesn't try to
    // go back.
    if (getcwd(cwd, sizeof cwd) != nullptr) previous_ = cwd;
    EXPECT_EQ(chdir(dir_.path().c_str()), 0);
}

// The body runs before dir_ is destroyed, so the process has left the folder by the time it is
// removed.
WorkDir::~WorkDir() {
    if (!previous_.empty()) {
        EXPECT_EQ(chdir(previous_.c_str()), 0);
    }
}

void writeTree(const std::string& root, const std::map<std::string, std::string>& files) {
    for (const auto& [name, content] : files) {
        const std::string path = root + "/" + name;
        // The search starts behind root, so only folders below it are made: g/grammar.properties
        // creates root/g.
        for (size_t slash = path.find('/', root.size() + 1); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            // The result is ignored because the folder may exist already; a real failure shows
            // when the file is written.
            mkdir(path.substr(0, slash).c_str(), 0755);
        }
        ASSERT_TRUE(vqtest::writeFile(path, content)) << path;
    }
}

void run(const std::string& dir, const std::string& command) {
    ASSERT_EQ(vqtest::exitCode("cd " + vqtest::quote(dir) + " && " + command), 0) << command;
}

void makeJar(const std::string& dir, const std::string& archive, const std::string& entries) {
    // The entries are left unquoted so that the shell splits them into names; they must not
    // contain blanks.
    run(dir, "jar cf " + vqtest::quote(archive) + " " + entries);
}

void useConverters() {
    // The static runs the setup once and keeps its result, so later calls fail too if it failed.
    static const bool kDone = [] {
        return NLS_EncInitialize(nullptr, VQ_PROGRAM_RESOURCES_NLSDATA) == 1;
    }();
    ASSERT_TRUE(kDone);
}

void resetResources() {
    NLS_ResTerminate();
}

std::string utf8(const UnicodeString& text) {
    useConverters();
    char* bytes = text.toCString("UTF-8");
    std::string out = bytes != nullptr ? bytes : "";
    delete[] bytes;
    return out;
}

UnicodeString fromUtf8(const std::string& text) {
    useConverters();
    return UnicodeString(text.c_str(), "UTF-8");
}

}  // namespace vqres_test
