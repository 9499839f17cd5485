// Helpers of the extractor tests: the archives that data/make_fixtures.py builds once per test
// program, in a sandbox with a folder that must stay empty, and fresh folders to extract into.
#pragma once

#include <string>

#include "vqtest/command.h"
#include "vqtest/temp_dir.h"

namespace uzptest {

// A sandbox shared by the tests of one program: <base>/fx holds the archives, <base>/outside
// must stay empty whatever is extracted, and each test extracts below <base>/work.
struct Sandbox {
    vqtest::TempDir base{"uzptest"};
    std::string dir = base.path();
    Sandbox() {
        vqtest::exitCode("mkdir -p " + dir + "/outside " + dir + "/work");
        vqtest::exitCode(VQ_PYTHON " " VQ_TEST_DATA_DIR "/make_fixtures.py " + dir + "/fx");
    }
};

inline const std::string& sandbox() {
    static const Sandbox kBox;
    return kBox.dir;
}

inline std::string archive(const std::string& name) {
    return sandbox() + "/fx/" + name;
}

// A fresh, empty directory below the sandbox's work folder.
inline std::string freshDir(const std::string& name) {
    std::string dir = sandbox() + "/work/" + name;
    vqtest::exitCode("rm -rf " + vqtest::quote(dir) + " && mkdir -p " + vqtest::quote(dir));
    return dir;
}

}  // namespace uzptest
