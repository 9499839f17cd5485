// Helpers of the resource library's tests (see res_test_support.h).
#include "res_test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <vector>

#include "nls.h"
#include "nls_resource.h"
#include "vqtest/command.h"
#include "vqtest/files.h"

namespace vqres_test {

WorkDir::WorkDir() : dir_("vqres") {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) previous_ = cwd;
    EXPECT_EQ(chdir(dir_.path().c_str()), 0);
}

WorkDir::~WorkDir() {
    if (!previous_.empty()) {
        EXPECT_EQ(chdir(previous_.c_str()), 0);
    }
}

void writeTree(const std::string& root, const std::map<std::string, std::string>& files) {
    for (const auto& [name, content] : files) {
        const std::string path = root + "/" + name;
        for (size_t slash = path.find('/', root.size() + 1); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            mkdir(path.substr(0, slash).c_str(), 0755);
        }
        ASSERT_TRUE(vqtest::writeFile(path, content)) << path;
    }
}

void run(const std::string& dir, const std::string& command) {
    ASSERT_EQ(vqtest::exitCode("cd " + vqtest::quote(dir) + " && " + command), 0) << command;
}

void makeJar(const std::string& dir, const std::string& archive, const std::string& entries) {
    run(dir, "jar cf " + vqtest::quote(archive) + " " + entries);
}

void useConverters() {
    static const bool done = [] { return NLS_EncInitialize(nullptr, VQ_RES_NLS_DATA) == 1; }();
    ASSERT_TRUE(done);
}

void resetResources() {
    NLS_ResTerminate();
}

std::string utf8(const UnicodeString& text) {
    std::string out;
    for (int32_t i = 0; i < text.length(); ++i) {
        const unsigned u = text[i];
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | u >> 6);
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | u >> 12);
            out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

UnicodeString fromUtf8(const std::string& text) {
    std::vector<unsigned short> units;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : 2;
        unsigned value = extra == 0 ? c : extra == 1 ? c & 0x1F : c & 0x0F;
        for (int k = 1; k <= extra && i + k < text.size(); ++k)
            value = value << 6 | (text[i + k] & 0x3F);
        units.push_back(static_cast<unsigned short>(value));
        i += 1 + extra;
    }
    return UnicodeString(units.data(), static_cast<int32_t>(units.size()));
}

}  // namespace vqres_test
