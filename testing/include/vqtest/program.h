// Runs a program directly (no shell) the way a user would: given standard input, a working
// folder and environment changes, with its standard output, standard error and exit status kept
// apart, for tests of command-line programs.
#ifndef VQTEST_PROGRAM_H
#define VQTEST_PROGRAM_H

#include <string>
#include <utility>
#include <vector>

namespace vqtest {

struct ProgramOptions {
    std::string input;    // standard input
    std::string workdir;  // working folder; empty: the test's own
    // Variables to set ({name, value}) or, with a null value, to remove.
    std::vector<std::pair<std::string, const char*>> environment;
    // PeerProcess only: standard output and error appended to this file instead of a pipe, for a
    // peer that may print more than the test reads (a server's log); runProgram keeps them apart.
    std::string outputFile;
};

struct ProgramResult {
    int status = -1;  // exit code (127 when it could not be started), -1 when it did not exit
    std::string out;
    std::string err;
};

// argv[0] is the program's path.
ProgramResult runProgram(const std::vector<std::string>& argv, const ProgramOptions& options = {});

}  // namespace vqtest

#endif
