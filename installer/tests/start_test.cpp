// The installer's start linked in: where the options point it (-i, -f, -b), the default answers
// of a run with pages, and the page texts with the suite's own over the built-in list.
#include <getopt.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "installer.h"
#include "setupkit/page_texts.h"
#include "vqtest/child.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

// Writes a file, making its folders first.
bool put(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return vqtest::writeFile(path, text);
}

std::string str(const VqString& s) {
    return s.data() != nullptr ? s.data() : "";
}

// An Installer made from a command line run in `dir`.
struct Started {
    Started(const std::string& dir, std::vector<std::string> args) {
        char cwd[4096];
        EXPECT_NE(getcwd(cwd, sizeof cwd), nullptr);
        EXPECT_EQ(chdir(dir.c_str()), 0);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        optind = 0;  // a fresh getopt scan for every command line
        installer.reset(new Installer(static_cast<int>(args.size()), argv.data()));
        EXPECT_EQ(chdir(cwd), 0);
    }
    std::unique_ptr<Installer> installer;
};

void writeSuite(const std::string& dir, const std::string& extra) {
    ASSERT_TRUE(put(dir + "/setup.inf", "Name Demo Server Products\nComponents base\n" + extra +
                                            "[base]\nComponentInfoFile base/base.inf\n"));
    ASSERT_TRUE(put(dir + "/base/base.inf", "Name Demo Base\nNickName base\n"));
}

TEST(InstallerStart, OptionsNameTheSourceAnswerFileAndRoot) {
    vqtest::TempDir t("installer-opts");
    writeSuite(t / "cd", "");
    ASSERT_TRUE(put(t / "cd/other.inf", "Name X\n"));
    struct Case {
        std::vector<std::string> args;
        std::string sourceDir, infoFile;
    } cases[] = {
        {{"/opt/suite/setup"}, "/opt/suite", "setup.inf"},
        {{"./setup"}, t.path(), "setup.inf"},
        {{"cd/setup"}, t / "cd", "setup.inf"},
        {{"setup", "-i", t / "cd/other.inf"}, t / "cd", "other.inf"},
        {{"setup", "-i", t / "cd/"}, t / "cd", "setup.inf"},
        {{"setup", "-i", "cd"}, t / "cd", "setup.inf"},
        {{"setup", "-i", "cd/other.inf"}, t / "cd", "other.inf"},
    };
    for (const Case& c : cases) {
        Started run(t.path(), c.args);
        EXPECT_EQ(str(run.installer->sourceDir), c.sourceDir) << c.args.back();
        EXPECT_EQ(str(run.installer->infoFile), c.infoFile) << c.args.back();
    }

    Started bare(t.path(), {"setup", "-s", "-f", "answers.inf", "-B", "-k", "-p"});
    EXPECT_EQ(bare.installer->mode, kInstallSilent);
    EXPECT_EQ(str(bare.installer->scriptFile), t / "answers.inf");
    EXPECT_FALSE(bare.installer->compareBuilds);
    EXPECT_TRUE(bare.installer->keepCache);
    EXPECT_TRUE(bare.installer->preInstallOnly);
    Started dotted(t.path(), {"setup", "-f", "./answers.inf"});
    EXPECT_EQ(str(dotted.installer->scriptFile), "./answers.inf");

    // -b: binaries only, the root made absolute without trailing slashes.
    Started binary(t.path(), {"setup", "-b", "root///"});
    EXPECT_EQ(binary.installer->mode, kInstallBinariesOnly);
    EXPECT_EQ(str(binary.installer->serverRoot), t / "root");
    Started slash(t.path(), {"setup", "-b", "/"});
    EXPECT_EQ(str(slash.installer->serverRoot), "/");
    // getopt stops at the first operand.
    Started operand(t.path(), {"setup", "extra", "-s"});
    EXPECT_EQ(operand.installer->mode, kInstallInteractive);
}

TEST(InstallerStart, DefaultAnswers) {
    vqtest::TempDir t("installer-defaults");
    struct Case {
        std::string suiteKeys;
        std::string installType;
    } modes[] = {
        {"MODE Express\n", "1"}, {"MODE custom\n", "3"}, {"MODE ALLMODES\n", "2"}, {"", "2"}};
    for (const Case& c : modes) {
        vqtest::ChildResult r = vqtest::runInChild([&] {
            setenv("HOME", t.path().c_str(), 1);
            writeSuite(t / "suite", c.suiteKeys);
            Started run(t.path(), {t / "suite/setup"});
            Installer& in = *run.installer;
            if (in.getNewProducts(in.sourceDir, "setup.inf") != Installer::kSuiteLoaded)
                std::exit(3);
            NVPair a;
            in.initDefaultAnswer(&a);
            std::printf("%s|%s|%s|%s|%s|%s|%d\n", a.get("InstallType"), a.get("SetupType"),
                        a.get("FarrowendUserID"), a.get("FarrowendGroup"),
                        a.get("ConfigDirectoryAdminID"),
                        a.get("ConfigDirectoryAdminPwd") ? a.get("ConfigDirectoryAdminPwd") : "-",
                        static_cast<int>(in.requireDomain));
        });
        ASSERT_EQ(r.status, 0) << c.suiteKeys;
        // Without a defaults file the password is the build setting's.
        const std::string setting = VQ_DEFAULT_ADMIN_PASSWORD;
        const std::string password = setting.empty() ? "-" : setting;
        // As root the servers' default owner is "nobody" with that user's own group.
        if (getuid() == 0) {
            EXPECT_EQ(r.out, c.installType + "|Setup|nobody|nogroup|admin|" + password + "|1\n")
                << c.suiteKeys;
        } else {
            EXPECT_EQ(r.out.substr(0, 8), c.installType + "|Setup|") << c.suiteKeys;
        }
    }

    // Run by anyone else: that user's own name and group, and an empty default password is none.
    if (getuid() == 0) {
        const struct passwd* nobody = getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        const struct group* own = getgrgid(nobody->pw_gid);
        ASSERT_NE(own, nullptr);
        std::string ownGroup = own->gr_name;
        ASSERT_TRUE(put(t / "plain/.vqsetup-default", "[General]\nConfigDirectoryAdminPwd=\n"));
        std::filesystem::permissions(t.path(), static_cast<std::filesystem::perms>(0755));
        vqtest::ChildResult plain = vqtest::runInChild([&] {
            setenv("HOME", (t / "plain").c_str(), 1);
            writeSuite(t / "suite", "");
            if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
                setuid(nobody->pw_uid) != 0)
                std::exit(4);
            Started run(t.path(), {t / "suite/setup"});
            NVPair a;
            run.installer->initDefaultAnswer(&a);
            std::printf("%s|%s|%s\n", a.get("FarrowendUserID"), a.get("FarrowendGroup"),
                        a.get("ConfigDirectoryAdminPwd") ? "pwd" : "-");
        });
        ASSERT_EQ(plain.status, 0);
        EXPECT_EQ(plain.out, "nobody|" + ownGroup + "|-\n");
    }

    // The suite's keys and the user's defaults.
    vqtest::ChildResult r = vqtest::runInChild([&] {
        setenv("HOME", t.path().c_str(), 1);
        put(t / ".vqsetup-default",
            "[General]\nFarrowendUserID=   daemon\nFarrowendGroup=   daemon\n"
            "InstallType=   3\n"
            "ConfigDirectoryLdapURL=   ldap://127.0.0.1:1/o=QuenthalRoot\n"
            "FullMachineName=   demo.example.test\nConfigDirectoryAdminID=   boss\n"
            "ConfigDirectoryAdminPwd=   s3cret\n");
        writeSuite(t / "suite2",
                   "DefaultInstallDirectory /opt/demo\nSecurityCheck False\n"
                   "RequireDomain no\n");
        Started run(t.path(), {t / "suite2/setup"});
        Installer& in = *run.installer;
        if (in.getNewProducts(in.sourceDir, "setup.inf") != Installer::kSuiteLoaded) std::exit(3);
        NVPair a;
        in.initDefaultAnswer(&a);
        for (const char* key :
             {"FarrowendUserID", "FarrowendGroup", "InstallType", "ConfigDirectoryLdapURL",
              "FullMachineName", "ConfigDirectoryAdminID", "ConfigDirectoryAdminPwd", "ServerRoot",
              "SecurityCheck", "RequireDomain"})
            std::printf("%s=%s\n", key, a.get(key) ? a.get(key) : "(none)");
        std::printf("requireDomain=%d needSecurity=%d\n", static_cast<int>(in.requireDomain),
                    Product::_needSecurity);
    });
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "FarrowendUserID=daemon\nFarrowendGroup=daemon\nInstallType=3\n"
              "ConfigDirectoryLdapURL=ldap://127.0.0.1:1/o=QuenthalRoot\n"
              "FullMachineName=demo.example.test\nConfigDirectoryAdminID=boss\n"
              "ConfigDirectoryAdminPwd=s3cret\n"
              "ServerRoot=/opt/demo\nSecurityCheck=False\nRequireDomain=no\n"
              "requireDomain=0 needSecurity=0\n");
}

TEST(InstallerStart, PageTextsTakeTheSuitesOwn) {
    // The keys in their fixed order.
    const char* const keys[] = {"Vendor",
                                "Name",
                                "dialog_welcome_text",
                                "dialog_welcome_text2",
                                "dialog_welcome_prompt",
                                "kesmar_dialog_welcome_text",
                                "kesmar_dialog_welcome_text2",
                                "kesmar_dialog_welcome_prompt",
                                "dialog_license_text",
                                "dialog_license_prompt",
                                "dialog_selection_text1",
                                "dialog_selection_text2",
                                "dialog_selection_text3",
                                "dialog_clientorserver_text",
                                "dialog_clientorserver_prompt",
                                "kesmar_dialog_clientorserver_text",
                                "kesmar_dialog_clientorserver_prompt",
                                "dialog_installtype_text",
                                "dialog_installtype_prompt",
                                "kesmar_dialog_installtype_text",
                                "kesmar_dialog_installtype_prompt",
                                "dialog_serverroot_text",
                                "dialog_serverroot_prompt",
                                "dialog_clientroot_text",
                                "dialog_clientroot_prompt",
                                "dialog_hostname_text",
                                "kesmar_dialog_hostname_text",
                                "dialog_hostname_prompt",
                                "dialog_frwuser_text",
                                "dialog_frwuser_prompt",
                                "dialog_removeinstallinfo_text",
                                "dialog_removeinstallinfo_prompt",
                                "dialog_ldapinfo_text",
                                "dialog_ldapinfo_prompt",
                                "dialog_installdn_text",
                                "dialog_installdn_prompt",
                                "dialog_ldapuser_text",
                                "dialog_ldapuser_prompt",
                                "dialog_userdirectoryinfo_text",
                                "dialog_userdirectoryinfo_prompt",
                                "dialog_userdirectoryadmin_text",
                                "dialog_userdirectoryadmin_prompt",
                                "message_verifyldapinfo1",
                                "message_askinstalldnnext1",
                                "message_verifyldapuser1",
                                "message_verifyldapuser2",
                                "message_verifyldapuser3",
                                "message_verifyldapuser4",
                                "message_verifyldapuser5",
                                "message_verifyldapuser6",
                                "message_verifyinstallprivilege1",
                                "message_verifyinstallprivilege2",
                                "message_verifyinstallprivilege3",
                                "message_verifyinstallprivilege4",
                                "message_checkserverroot1",
                                "message_checkserverroot2",
                                "message_checkcomponentdependency1",
                                "message_checkcomponentdependency2",
                                "message_checkcomponentdependency3",
                                "message_checkcomponentdependency4",
                                "message_checkcomponentdependency5",
                                "message_checkcomponentdependency6",
                                "message_verifyfrwuser1",
                                "message_verifyfrwuser2",
                                "message_verifyfrwgroup1",
                                "message_verifyfrwgroup2",
                                "message_verifyfrwgroup3",
                                "message_verifyfrwgroup4",
                                "message_uninst_verifyselection1"};
    ASSERT_EQ(sizeof keys / sizeof keys[0], 69u);
    for (size_t i = 0; i < 69; ++i) {
        ASSERT_NE(string_table[i].key, nullptr);
        EXPECT_STREQ(string_table[i].key, keys[i]) << i;
        EXPECT_NE(string_table[i].text[0], '\0') << keys[i];
    }
    EXPECT_EQ(string_table[69].key, nullptr);

    // A suite with its own name and a resource file: "Name" fills the three rows, a non-empty
    // resource value replaces its row only, an empty one replaces nothing.
    vqtest::TempDir t("installer-texts");
    writeSuite(t / "suite", "resource texts.res\n");
    ASSERT_TRUE(put(t / "suite/texts.res",
                    "dialog_license_prompt Agree to the demo terms?\n"
                    "dialog_welcome_prompt \n"));
    ASSERT_TRUE(put(t / "answers.inf", "ServerRoot /nonexistent\n"));
    vqtest::ChildResult r = vqtest::runInChild([&] {
        setenv("TMPDIR", t.path().c_str(), 1);
        Started run(t.path(), {t / "suite/setup", "-s", "-f", t / "answers.inf"});
        if (run.installer->init() != 0) std::exit(3);
        std::printf("%s\n--\n%s\n--\n%s\n--\n%s\n--\n%s\n--\n%s\n",
                    getResource("dialog_welcome_text").data(),
                    getResource("kesmar_dialog_welcome_text").data(),
                    getResource("dialog_selection_text1").data(),
                    getResource("dialog_selection_text2").data(),
                    getResource("dialog_license_prompt").data(),
                    getResource("dialog_welcome_prompt").data());
        run.installer->removeTempAnswerFile();
    });
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "Welcome to the Demo Server Products installation program\n"
              "This program will install Marquil Server Products and the\n"
              "Marquil Console on your computer.\n\n"
              "It is recommended that you have \"root\" privilege to install the\nsoftware.\n--\n"
              "Welcome to the Demo Server Products configuration program\n"
              "This program will configure Marquil Server Products and the\n"
              "Marquil Console on your computer.\n\n"
              "You must have \"root\" privilege to configure the\nsoftware.\n--\n"
              "Demo Server Products components:\n--\n%s components:\n--\n"
              "Agree to the demo terms?\n--\n"
              "Would you like to continue with installation?\n");
}

}  // namespace
