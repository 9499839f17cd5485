// Runs a shell command as a test peer: its standard output, its exit status, or both, and quoting
// of words for the shell.
#ifndef VQTEST_COMMAND_H
#define VQTEST_COMMAND_H

#include <string>

namespace vqtest {

// Exit status of a finished command: its exit code, or -1 when it did not exit normally.
struct CommandResult {
    int status = -1;
    std::string out;  // standard output, as written
};

// Runs the command through /bin/sh; standard error goes where the test's does.
CommandResult runCommand(const std::string& command);
// The same with `input` on the command's standard input.
CommandResult runCommand(const std::string& command, const std::string& input);
// Standard output only; *status gets the exit status when given.
std::string capture(const std::string& command, int* status = nullptr);
// Standard output with trailing line ends removed.
std::string captureLine(const std::string& command, int* status = nullptr);
// Exit status only; output goes where the test's does.
int exitCode(const std::string& command);
// One shell word in single quotes.
std::string quote(const std::string& word);

}  // namespace vqtest

#endif
