// Running murvane under test through the shell, with its standard error kept apart.
#include "murvane_run.h"

#include <sys/stat.h>

#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace archivediff_test {

using vqtest::quote;

MurvaneResult runMurvane(const std::vector<std::string>& args, const RunOptions& options) {
    vqtest::TempDir io("murvane-io");
    vqtest::writeFile(io / "in", options.input);
    std::string command;
    if (!options.directory.empty()) command += "cd " + quote(options.directory) + " && ";
    // Left unquoted so that the shell reads it as assignments for this one command; callers quote
    // the values themselves.
    command += options.environment + " ";
    if (!options.asNobodyCopy.empty()) {
        command +=
            "setpriv --reuid=nobody --regid=nogroup --clear-groups " + quote(options.asNobodyCopy);
    } else {
        command += quote(VQ_PROGRAM_MURVANE);
    }
    // Quoting keeps a word such as "d;touch PWNED" a single argument.
    for (const std::string& arg : args) command += " " + quote(arg);
    // These redirections bind to the program alone, not to the "cd" before it.
    command += " <" + quote(io / "in") + " 2>" + quote(io / "err");
    vqtest::CommandResult run = vqtest::runCommand(command);
    return MurvaneResult{run.status, run.out, vqtest::readFile(io / "err")};
}

// The directory is opened to other users so that nobody can reach the copy; the returned path is
// meant for asNobodyCopy. A program name without "/" is used whole, since npos + 1 is 0.
std::string copyForNobody(const std::string& dir, const std::string& program) {
    chmod(dir.c_str(), 0755);
    std::string copy = dir + "/" + program.substr(program.rfind('/') + 1);
    vqtest::runCommand("cp " + quote(program) + " " + quote(copy) + " && chmod 755 " + quote(copy));
    return copy;
}

// A final newline adds no empty element, but empty lines inside count: "a\n\nb\n" gives "a", ""
// and "b".
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        result.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return result;
}

// For comparing output whose order is not fixed; a multiset still notices a line printed twice.
std::multiset<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> v = lines(text);
    return std::multiset<std::string>(v.begin(), v.end());
}

}  // namespace archivediff_test
