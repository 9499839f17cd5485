// Running the built `setup` program as a user would, and reading what it leaves: the install log's
// entries and the sample answer file of the generated suite, against the setup kit's slapd.
#ifndef VQ_INSTALLER_TESTS_SETUP_RUNNER_H
#define VQ_INSTALLER_TESTS_SETUP_RUNNER_H

#include <string>
#include <utility>
#include <vector>

#include "vqtest/program.h"

namespace installertest {

struct Outcome {
    vqtest::ProgramResult run;
    std::string logPath;               // from "See ... for possible errors."
    std::vector<std::string> entries;  // the log's entries without their time stamps
};

using Keys = std::vector<std::pair<std::string, std::string>>;

// The sample answers for the fixture's directory with some keys replaced or added ("" removes
// one), followed by tail.
std::string sampleAnswers(const std::string& serverRoot, const Keys& changes = {},
                          const std::string& tail = "[admin]\nComponents admcore, admdocs\n");

// A log's entries: each starts at a time-stamped line; its text may hold line feeds.
std::vector<std::string> logEntries(const std::string& log);

// Runs argv and reads the log the run names on standard output.
Outcome runSetup(const std::vector<std::string>& argv, const vqtest::ProgramOptions& options);

// The Fatal and Warning entries.
std::vector<std::string> problems(const Outcome& o);

}  // namespace installertest

#endif
