// Runs the built murvane as its callers do: command words, standard input, environment, and
// optionally as the user nobody; returns its status and both output streams.
#ifndef ARCHIVEDIFF_TESTS_MURVANE_RUN_H
#define ARCHIVEDIFF_TESTS_MURVANE_RUN_H

#include <string>
#include <vector>

namespace archivediff_test {

struct MurvaneResult {
    int status = -1;
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string input;        // standard input
    std::string environment;  // "NAME=value ..." placed before the command, already quoted
    std::string directory;    // working directory, when not empty
    // A copy of murvane that nobody may execute, run through setpriv as nobody:nogroup.
    std::string asNobodyCopy;
};

MurvaneResult runMurvane(const std::vector<std::string>& args, const RunOptions& options = {});

// Copies the built murvane into `dir` (made world-searchable) for runs as nobody; the copy's path.
std::string copyForNobody(const std::string& dir);

// The lines of a text, without their newlines.
std::vector<std::string> lines(const std::string& text);

}  // namespace archivediff_test

#endif
