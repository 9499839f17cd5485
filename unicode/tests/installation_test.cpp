// The shared libraries as `cmake --install` lays them out (the library files in one folder, the
// data directory "vqcnv31" beside them) find their converter and locale data without being told;
// the argument-less defaults stay the current directory from the build tree or without that
// folder, and VQ_NLS_DATADIRECTORY wins over the installation.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "vqtest/files.h"
#include "vqtest/program.h"
#include "vqtest/temp_dir.h"

namespace {

class UnicodeInstallation : public ::testing::Test {
  protected:
    // The libraries copied under their sonames into <tmp>/lib, with or without lib/vqcnv31/.
    std::string layOut(bool withData) {
        const std::string lib = dir_ / "lib";
        EXPECT_EQ(::mkdir(lib.c_str(), 0755), 0);
        for (const auto& [file, soname] :
             {std::pair<std::string, std::string>{VQ_PROGRAM_VQCNV31, "libvqcnv31.so.1"},
              {VQ_PROGRAM_VQUNI31, "libvquni31.so.1"}}) {
            EXPECT_TRUE(vqtest::writeFile(lib + "/" + soname, vqtest::readFile(file)));
        }
        if (withData) {
            EXPECT_EQ(::mkdir((lib + "/vqcnv31").c_str(), 0755), 0);
        }
        return lib;
    }
    // The probe's two lines, run from `lib` (empty: the build tree) with the variable when given.
    std::string probe(const std::string& lib, const char* variable = nullptr) {
        vqtest::ProgramOptions options;
        options.workdir = dir_.path();
        options.environment = {{"VQ_NLS_DATADIRECTORY", variable}};
        if (!lib.empty()) options.environment.push_back({"LD_LIBRARY_PATH", lib.c_str()});
        const vqtest::ProgramResult run = vqtest::runProgram({VQ_PROGRAM_UNICODE_INSTALLATION_PROBE}, options);
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    }
    vqtest::TempDir dir_{"vquni-installation"};
};

TEST_F(UnicodeInstallation, AnInstallationUsesItsOwnDataDirectory) {
    const std::string lib = layOut(true);
    const std::string data = lib + "/vqcnv31/";
    EXPECT_EQ(probe(lib), data + "conv31/\n" + data + "locale31/\n");
    EXPECT_EQ(probe(lib, "/elsewhere"), "/elsewhere/conv31/\n/elsewhere/locale31/\n");
}

TEST_F(UnicodeInstallation, WithoutItsDataDirectoryTheCurrentDirectoryServes) {
    EXPECT_EQ(probe(layOut(false)), "./conv31/\n./locale31/\n");
    EXPECT_EQ(probe(""), "./conv31/\n./locale31/\n");  // the build tree's libraries
}

}  // namespace
