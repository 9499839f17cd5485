// Test helpers shared by the setup kit's tests: run a system command as a peer and read its output
// or its exit code, and a scratch directory that is removed again.
#ifndef VQ_TESTS_PEER_COMMAND_H
#define VQ_TESTS_PEER_COMMAND_H

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace peer {

// The command's standard output as written; *status gets its exit code.
inline std::string capture(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    int raw = pclose(pipe);
    if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

// The command's standard output with trailing line ends removed; *status gets its exit code.
inline std::string run(const std::string& command, int* status = nullptr) {
    std::string out = capture(command, status);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The command's exit code (-1 when it did not exit normally); its output goes where the test's
// does.
inline int exitCode(const std::string& command) {
    int raw = system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

inline std::string quote(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class ScratchDir {
  public:
    ScratchDir() {
        char pattern[] = "/tmp/vqtest.XXXXXX";
        path_ = mkdtemp(pattern) ? pattern : "";
    }
    ~ScratchDir() {
        if (!path_.empty()) run("rm -rf " + quote(path_));
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  private:
    std::string path_;
};

inline bool writeFile(const std::string& path, const std::string& content) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace peer

#endif
