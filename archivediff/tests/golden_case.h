// One golden case of a list command: the command words, a filter list and a second input written
// to files, standard input, and the exact outputs and status expected.
#ifndef ARCHIVEDIFF_TESTS_GOLDEN_CASE_H
#define ARCHIVEDIFF_TESTS_GOLDEN_CASE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "murvane_run.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace archivediff_test {

struct GoldenCase {
    const char* title;
    // "{list}" and "{file}" stand for files holding `list` and `file`.
    std::vector<std::string> args;
    std::string list;
    std::string file;
    std::string input;
    std::string out;
    std::string err;
    int status = 0;

    GoldenCase(const char* title, std::vector<std::string> args, std::string list, std::string file,
               std::string input, std::string out, std::string err = "", int status = 0)
        : title(title),
          args(std::move(args)),
          list(std::move(list)),
          file(std::move(file)),
          input(std::move(input)),
          out(std::move(out)),
          err(std::move(err)),
          status(status) {}
};

inline void PrintTo(const GoldenCase& c, std::ostream* os) {
    *os << c.title;
}

// Runs `command` (when given) followed by the case's words.
inline void runGolden(const GoldenCase& c, const std::string& command = "") {
    vqtest::TempDir dir("murvane-golden");
    vqtest::writeFile(dir / "list", c.list);
    vqtest::writeFile(dir / "file", c.file);
    std::vector<std::string> args;
    if (!command.empty()) args.push_back(command);
    for (const std::string& arg : c.args) {
        if (arg == "{list}") {
            args.push_back(dir / "list");
        } else if (arg == "{file}") {
            args.push_back(dir / "file");
        } else {
            args.push_back(arg);
        }
    }
    MurvaneResult r = runMurvane(args, RunOptions{c.input, "", "", ""});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
}

}  // namespace archivediff_test

#endif
