// Running `setup` and reading its log for the installer's tests.
#include "setup_runner.h"

#include <regex>

#include "kit_directory.h"
#include "vqtest/files.h"

namespace installertest {

// Builds answer text, runs a program and turns the log it names into entries a test can compare.
// runSetup finds the log path at the end of standard output, reads that file and splits it with
// logEntries; problems then filters the result. sampleAnswers works before a run: its caller
// writes the text to a file first.
std::string sampleAnswers(const std::string& serverRoot, const Keys& changes,
                          const std::string& tail) {
    const kitdirtest::KitDirectory& d = kitdirtest::kitDirectory();
    Keys keys = {{"FullMachineName", "demo.example.test"},
                 {"ServerRoot", serverRoot},
                 {"FarrowendUserID", "nobody"},
                 {"FarrowendGroup", "nogroup"},
                 {"ConfigDirectoryLdapURL", d.urlFor("o=QuenthalRoot")},
                 {"ConfigDirectoryAdminID", "admin"},
                 {"ConfigDirectoryAdminPwd", d.userPassword},
                 {"AdminDomain", "example.test"},
                 {"Components", "base, admin"},
                 {"InstallWhich", "1"}};
    for (const auto& change : changes) {
        bool found = false;
        // A replaced key keeps its place in the file. A later change to the same key wins.
        for (auto& key : keys)
            if (key.first == change.first) key.second = change.second, found = true;
        if (!found) keys.push_back(change);
    }
    std::string text = "[General]\n";
    // An empty value drops the whole line, so the file lacks the key.
    for (const auto& key : keys)
        if (!key.second.empty()) text += key.first + "   " + key.second + "\n";
    return text + tail;
}

std::vector<std::string> logEntries(const std::string& log) {
    static const std::regex kStamp(R"(^\[\d\d/\d\d/\d\d:\d\d:\d\d:\d\d\] - )");
    std::vector<std::string> entries;
    size_t at = 0;
    while (at < log.size()) {
        size_t nl = log.find('\n', at);
        std::string line = log.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? log.size() : nl + 1;
        std::smatch s;
        // Lines before the first stamp are dropped. A blank line after an entry becomes a trailing
        // line feed: stamped "A", a blank line, stamped "B" give "A\n" and "B".
        if (std::regex_search(line, s, kStamp))
            entries.push_back(line.substr(static_cast<size_t>(s.length())));
        else if (!entries.empty())
            entries.back() += "\n" + line;
    }
    return entries;
}

Outcome runSetup(const std::vector<std::string>& argv, const vqtest::ProgramOptions& options) {
    Outcome o;
    o.run = vqtest::runProgram(argv, options);
    std::smatch m;
    // Without this exact ending, blank line included, logPath and entries stay empty.
    static const std::regex kSee("See (.*) for possible errors\\.\n\n$");
    if (std::regex_search(o.run.out, m, kSee)) o.logPath = m[1];
    if (!o.logPath.empty()) o.entries = logEntries(vqtest::readFile(o.logPath));
    return o;
}

std::vector<std::string> problems(const Outcome& o) {
    std::vector<std::string> out;
    for (const std::string& e : o.entries)
        if (e.rfind("[Setup] Fatal ", 0) == 0 || e.rfind("[Setup] Warning ", 0) == 0)
            out.push_back(e);
    return out;
}

}  // namespace installertest
