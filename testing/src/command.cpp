// Shell commands as test peers.
#include "vqtest/command.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace vqtest {

namespace {

// Runs shell commands through popen or system and reduces the raw wait status to an exit code, or
// -1 when there is none, as after a signal. The variant with input stores its text in a temporary
// file and hands over to the plain one, on which capture and captureLine are also built.
int statusOf(int raw) {
    return raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace

CommandResult runCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) result.out.append(buf, n);
    result.status = statusOf(pclose(pipe));
    return result;
}

CommandResult runCommand(const std::string& command, const std::string& input) {
    TempDir dir("vqinput");
    if (dir.path().empty() || !writeFile(dir / "in", input)) return CommandResult{};
    // The parentheses make the redirection feed a whole list such as "a; b", not just its last
    // command.
    return runCommand("( " + command + " ) < " + quote(dir / "in"));
}

std::string capture(const std::string& command, int* status) {
    CommandResult result = runCommand(command);
    if (status != nullptr) *status = result.status;
    return result.out;
}

std::string captureLine(const std::string& command, int* status) {
    std::string out = capture(command, status);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

int exitCode(const std::string& command) {
    fflush(nullptr);
    return statusOf(system(command.c_str()));
}

std::string quote(const std::string& word) {
    std::string q = "'";
    // A single quote cannot stand inside single quotes, so the word is closed, an escaped quote
    // added and the word reopened: it's becomes 'it'\''s'.
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace vqtest
