// Helpers of the extractor tests: a scratch directory, shell commands with their status and
// output, and the archives that data/make_fixtures.py builds once per test program.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace uzptest {

// Runs a shell command; its exit status (-1 when it did not exit normally).
inline int run(const std::string& command) {
    int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Runs a shell command and returns what it printed on standard output.
inline std::string capture(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int raw = pclose(p);
    if (status != nullptr) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

inline std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A sandbox shared by the tests of one program: <base>/fx holds the archives, <base>/outside
// must stay empty whatever is extracted, and each test extracts below <base>/work.
struct Sandbox {
    std::string dir;
    Sandbox() {
        char tmpl[] = "/tmp/uzptest.XXXXXX";
        dir = mkdtemp(tmpl);
        run("mkdir -p " + dir + "/outside " + dir + "/work");
        run("python3 " VQ_TEST_DATA_DIR "/make_fixtures.py " + dir + "/fx");
    }
    ~Sandbox() { run("rm -rf " + quote(dir)); }
};

inline const std::string& sandbox() {
    static const Sandbox box;
    return box.dir;
}

inline std::string archive(const std::string& name) {
    return sandbox() + "/fx/" + name;
}

// A fresh, empty directory below the sandbox's work folder.
inline std::string freshDir(const std::string& name) {
    std::string dir = sandbox() + "/work/" + name;
    run("rm -rf " + quote(dir) + " && mkdir -p " + quote(dir));
    return dir;
}

}  // namespace uzptest
