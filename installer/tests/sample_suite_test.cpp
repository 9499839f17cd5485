// The sample-suite generator's options, checked with Debian's unzip and Python's zipfile: the
// uninstall program inside base's archive, the product of many small files, and the archive with
// a flipped data byte that the installer's extractor refuses as a severe error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uzp_alt_main.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

using vqtest::quote;

class InstallerSampleSuite : public ::testing::Test {
  protected:
    int generate(const std::string& options) {
        return vqtest::exitCode(VQ_PYTHON " " +
                                quote(VQ_SOURCE_DIR "/installer/examples/make_sample_suite.py") +
                                " " + quote(t_ / "suite") + " " + options);
    }
    // Python's view of an archive: one "name mode size compressed-size method" line a member.
    std::string members(const std::string& archive) {
        return vqtest::capture(
            VQ_PYTHON
            " -c 'import sys, zipfile\n"
            "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
            "    print(i.filename, oct(i.external_attr >> 16 & 0o7777), i.file_size, "
            "i.compress_size, i.compress_type)' " +
            quote(t_ / ("suite/" + archive)));
    }

    vqtest::TempDir t_{"installer-sample"};
};

TEST_F(InstallerSampleSuite, UninstallGoesIntoBaseArchiveAsAnExecutable) {
    ASSERT_TRUE(vqtest::writeFile(t_ / "uninstall", "#!/bin/sh\necho removing\n", 0700));
    ASSERT_EQ(generate("--uninstall " + quote(t_ / "uninstall")), 0);
    std::string listing = members("base/base.zip");
    EXPECT_NE(listing.find("\nuninstall 0o755 "), std::string::npos) << listing;
    // The program's bytes come out unchanged, next to the rest of base.
    EXPECT_EQ(vqtest::capture("unzip -p " + quote(t_ / "suite/base/base.zip") + " uninstall"),
              "#!/bin/sh\necho removing\n");
    EXPECT_NE(listing.find("bin/base-post.sh 0o755 "), std::string::npos) << listing;
    EXPECT_EQ(vqtest::exitCode("unzip -tqq " + quote(t_ / "suite/base/base.zip")), 0);
}

TEST_F(InstallerSampleSuite, BulkProductHoldsManySmallDeflatedFilesInTwoHundredFolders) {
    ASSERT_EQ(generate("--bulk-files 450 --answers " + quote(t_ / "answers.inf") +
                       " --password pw --user demo --group demogroup"),
              0);
    EXPECT_EQ(vqtest::exitCode("unzip -tqq " + quote(t_ / "suite/bulk/bulk.zip")), 0);
    // Files: 450, each a few hundred bytes and deflated; folders: 200, each holding some.
    std::string summary = vqtest::capture(
        VQ_PYTHON
        " -c 'import sys, zipfile\n"
        "files = [i for i in zipfile.ZipFile(sys.argv[1]).infolist() if not i.is_dir()]\n"
        "dirs = [i for i in zipfile.ZipFile(sys.argv[1]).infolist() if i.is_dir()]\n"
        "print(len(files), len(dirs), len({f.filename.rsplit(\"/\", 1)[0] for f in files}),\n"
        "      all(100 <= f.file_size < 1000 for f in files),\n"
        "      all(f.compress_type == zipfile.ZIP_DEFLATED for f in files),\n"
        "      len({f.CRC for f in files}))' " +
        quote(t_ / "suite/bulk/bulk.zip"));
    EXPECT_EQ(summary, "450 200 200 True True 450\n");

    // The suite offers it with its own info file, and the answers choose it.
    std::string setupInf = vqtest::readFile(t_ / "suite/setup.inf");
    EXPECT_NE(setupInf.find("Components               base, admin, bulk\n"), std::string::npos);
    EXPECT_NE(setupInf.find("[bulk]\nComponentInfoFile        bulk/bulk.inf\n"), std::string::npos);
    EXPECT_NE(
        vqtest::readFile(t_ / "suite/bulk/bulk.inf").find("Archive                  bulk.zip\n"),
        std::string::npos);
    std::string answers = vqtest::readFile(t_ / "answers.inf");
    EXPECT_NE(answers.find("Components               base, admin, bulk\n"), std::string::npos);
    EXPECT_NE(answers.find("FarrowendUserID          demo\nFarrowendGroup           demogroup\n"),
              std::string::npos);
    EXPECT_EQ(vqtest::capture("stat -c %a " + quote(t_ / "answers.inf")), "600\n");

    EXPECT_NE(generate("--bulk-files -1"), 0);
}

TEST_F(InstallerSampleSuite, CorruptArchiveFailsWithTheExtractorsSevereError) {
    ASSERT_EQ(generate("--corrupt-archive base/base.zip"), 0);
    // The directory is intact (a listing works), a member's data is not.
    EXPECT_EQ(vqtest::exitCode("unzip -l " + quote(t_ / "suite/base/base.zip") + " >/dev/null"), 0);
    EXPECT_EQ(vqtest::exitCode("unzip -tqq " + quote(t_ / "suite/base/base.zip") + " >/dev/null"),
              2);
    EXPECT_NE(vqtest::capture(VQ_PYTHON " -c 'import sys, zipfile\n"
                                        "print(zipfile.ZipFile(sys.argv[1]).testzip())' " +
                              quote(t_ / "suite/base/base.zip")),
              "None\n");

    // The installer's extractor gives a status its callers report as "Severe error found in zip
    // archive" (2 or 3).
    std::string archive = t_ / "suite/base/base.zip", into = t_ / "out";
    std::vector<std::string> words = {"setup", "-o", "-qq", archive, "-d", into};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    int status = UzpAltMain(static_cast<int>(words.size()), argv.data(), nullptr);
    EXPECT_TRUE(status == 2 || status == 3) << status;

    // The other archives stay whole.
    EXPECT_EQ(vqtest::exitCode("unzip -tqq " + quote(t_ / "suite/admin/admcore.zip")), 0);
}

}  // namespace
