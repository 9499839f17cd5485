// The product's directory steps after PostInstall against slapd: its LDIF files land below the
// administration domain (ldapsearch is the peer), a failing PostInstall or LDIF file stops them,
// and a schema file that cannot be loaded is not the step's result.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "kit_directory.h"
#include "setupkit/nv_pair.h"
#include "setupkit/product.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

using kitdirtest::kitDirectory;
using vqtest::writeFile;

class DirectorySteps : public testing::Test {
  protected:
    void SetUp() override {
        root_ = tmp_.path() + "/root";
        source_ = tmp_.path() + "/source";
        for (const std::string& d : {root_, root_ + "/bin", source_, source_ + "/pkg"})
            mkdir(d.c_str(), 0755);
        info_.set("NickName", "prod");
        info_.set("SourcePath", "pkg");
        writeFile(root_ + "/bin/post", "#!/bin/sh\nexit $(cat \"$0.status\")\n");
        chmod((root_ + "/bin/post").c_str(), 0755);
        status("0");
        // The server lives for the whole test run: entries of an earlier run go first.
        if (kitDirectory().ok) {
            for (const char* name : {"step one", "step two", "step three", "step four"})
                kitDirectory().removeTree(std::string("cn=") + name +
                                          ",ou=example.test,o=QuenthalRoot");
        }
    }
    void status(const char* s) { writeFile(root_ + "/bin/post.status", s); }
    void ldif(const char* file, const char* name) {
        writeFile(source_ + "/pkg/" + file, std::string("dn: cn=") + name +
                                                "\nobjectClass: vqResourceRef\ncn: " + name + "\n");
    }
    NVPair answersFor(const std::string& password) {
        const auto& dir = kitDirectory();
        NVPair answers;
        answers.set("ConfigDirectoryLdapURL", dir.urlFor("o=QuenthalRoot").c_str());
        answers.set("ConfigDirectoryAdminID", "admin");
        answers.set("ConfigDirectoryAdminPwd", password.c_str());
        answers.set("AdminDomain", "example.test");
        return answers;
    }
    bool found(const std::string& name) {
        return !kitDirectory().search("cn=" + name + ",ou=example.test,o=QuenthalRoot").empty();
    }
    int postInstall(const NVPair& answers) {
        return product_.postInstall(VqString(root_.c_str()), VqString(source_.c_str()), "answers",
                                    &answers);
    }

    vqtest::TempDir tmp_{"vqsteps"};
    std::string root_, source_;
    NVPair info_;
    Product product_{&info_};
};

TEST_F(DirectorySteps, LdifFilesLandBelowTheDomain) {
    const auto& dir = kitDirectory();
    ASSERT_TRUE(dir.ok);
    ldif("one.ldif", "step one");
    ldif("two.ldif", "step two");
    info_.set("PostInstall", "bin/post");
    info_.set("UpdateLdif", "one.ldif, two.ldif");
    // A schema file the server cannot take does not decide the result.
    writeFile(source_ + "/pkg/x.schema", "attributetype ( 2.25.1 NAME 'x' )\n");
    info_.set("UpdateSchema", "x.schema");
    NVPair answers = answersFor(dir.userPassword);
    EXPECT_NE(0, product_.insertSchemaFiles(VqString(source_.c_str()), &answers));
    EXPECT_EQ(0, postInstall(answers));
    EXPECT_TRUE(found("step one"));
    EXPECT_TRUE(found("step two"));
}

TEST_F(DirectorySteps, FailuresStopTheSteps) {
    const auto& dir = kitDirectory();
    ASSERT_TRUE(dir.ok);
    ldif("three.ldif", "step three");
    ldif("four.ldif", "step four");
    info_.set("PostInstall", "bin/post");
    info_.set("UpdateLdif", "three.ldif four.ldif");
    status("5");
    EXPECT_EQ(5 << 8, postInstall(answersFor(dir.userPassword)));
    EXPECT_FALSE(found("step three"));
    status("0");
    EXPECT_EQ(146, postInstall(answersFor("wrong")));
    EXPECT_FALSE(found("step three"));
    // A missing file stops the list before the next one.
    info_.set("UpdateLdif", "missing.ldif, four.ldif");
    EXPECT_NE(0, postInstall(answersFor(dir.userPassword)));
    EXPECT_FALSE(found("step four"));
    // Nothing to load: 0.
    info_.remove("UpdateLdif");
    EXPECT_EQ(0, postInstall(answersFor(dir.userPassword)));
}

}  // namespace
