// Runs the built murvane as its callers do: command words, standard input, environment, and
// optionally as the user nobody; returns its status and both output streams.
#ifndef ARCHIVEDIFF_TESTS_MURVANE_RUN_H
#define ARCHIVEDIFF_TESTS_MURVANE_RUN_H

#include <set>
#include <string>
#include <vector>

namespace archivediff_test {

struct MurvaneResult {
    int status = -1;
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string input;  // standard input
    // Placed before the command, already quoted: "NAME=value ..." words, or a command that runs
    // murvane under a limit ("prlimit --nofile=20:20").
    std::string environment;
    std::string directory;  // working directory, when not empty
    // A copy of murvane that nobody may execute, run through setpriv as nobody:nogroup.
    std::string asNobodyCopy;
};

MurvaneResult runMurvane(const std::vector<std::string>& args, const RunOptions& options = {});

// Copies the built murvane, or another built `program`, into `dir` (made world-searchable) for
// runs as nobody; the copy's path.
std::string copyForNobody(const std::string& dir, const std::string& program = VQ_PROGRAM_MURVANE);

// The lines of a text, without their newlines.
std::vector<std::string> lines(const std::string& text);
// The same in sorted order, for output whose order the file system decides.
std::multiset<std::string> sortedLines(const std::string& text);

}  // namespace archivediff_test

#endif
