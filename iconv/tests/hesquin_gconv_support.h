// The gconv tests' way of running a converting program: a shell command with given bytes on
// standard input, its output, messages and status; glibc's iconv command, and the C client
// (tests/hesquin_iconv_client.c) over iconv(3) or the module loader. GCONV_PATH names the staged
// gconv directory.
#ifndef HESQUIN_GCONV_SUPPORT_H
#define HESQUIN_GCONV_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace hesquintest {

struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

class GconvTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("GCONV_PATH"), nullptr);
        ASSERT_FALSE(dir_.path().empty());
    }

    // `command` with `input` on standard input.
    Ran shell(const std::string& command, const std::string& input) {
        const std::string in = dir_.file("input"), err = dir_.file("stderr");
        EXPECT_TRUE(vqtest::writeFile(in, input));
        Ran r;
        const auto result =
            vqtest::runCommand(command + " < " + vqtest::quote(in) + " 2> " + vqtest::quote(err));
        r.status = result.status;
        r.out = result.out;
        r.err = vqtest::readFile(err);
        return r;
    }

    Ran viaIconv(const std::string& options, const std::string& input) {
        return shell("iconv " + options, input);
    }

    Ran client(const std::string& how, const std::string& tocode, const std::string& input) {
        return shell(
            std::string(VQ_PROGRAM_HESQUIN_ICONV_CLIENT) + " " + how + " " + vqtest::quote(tocode),
            input);
    }

    vqtest::TempDir dir_{"hesquin_gconv"};
};

}  // namespace hesquintest

#endif
