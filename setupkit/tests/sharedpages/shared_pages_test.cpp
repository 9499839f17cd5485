// The shared pages on a scripted curses screen: yes/no judging, and the configuration-directory
// chain (URL, administration domain, administrator and password) checked against slapd, with
// the installer's checks answered by a recording stand-in.
#include "setupkit/shared_pages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kit_directory.h"
#include "scripted_screen.h"
#include "setupkit/dialog_manager.h"
#include "setupkit/installer_services.h"
#include "setupkit/page_texts.h"
#include "setupkit/set_up.h"

namespace {

using scripted::keys;
using scripted::script;

constexpr int kCtrlB = 2;

std::string text(const char* s) {
    return s != nullptr ? s : "(null)";
}

// The installer's checks: each refuses when its refusal text is set, and records its call.
struct RecordingServices : InstallerServices {
    std::string calls;
    VqString domainRefusal, privilegeRefusal;
    bool needUserDirectory = false;
    VqString userDirectoryMessage;
    VqString verifyInstallPrivilege(const char* url, const char* user, const char* password,
                                    const char* domain) override {
        calls += "privilege(" + text(url) + "," + text(user) + "," + text(password) + "," +
                 text(domain) + ")";
        return privilegeRefusal;
    }
    VqString verifyInstallDomain(const char* url, const char* domain) override {
        calls += "domain(" + text(url) + "," + text(domain) + ")";
        return domainRefusal;
    }
    Bool needUserDirAuth() override { return needUserDirectory; }
    VqString getUserDirectory(const char*, const char*, const char*, const char*, char** url,
                              char**, char**) override {
        if (url != nullptr) *url = strdup("ldap://users.test:389/o=Users");
        return userDirectoryMessage;
    }
    Bool getLocalLdapInfo(char**, char**, char**) override { return 0; }
};

class SharedPages : public ScriptedScreen {
  protected:
    void SetUp() override {
        clear();
        enableScreenBack();
        _w_isendwin = 0;
        app_.answers = &answers_;
        app_.wizard = &wizard_;
        app_.setInstallerServices(&services_);
        wizard_.setParent(&app_);
        wizard_.setDefaultScript(&answers_);
        for (Dialog* page : {askLdapInfo(), askInstallDN(), askLdapUser(), askUserDirectoryInfo(),
                             askUserDirectoryAdmin()}) {
            page->setDone(0);
            page->setAnswer(nullptr);
            page->registerDialogLast(&wizard_);
        }
    }
    // Runs page with the keys; everything drawn on the way is gathered in shown.
    DialogAction run(Dialog* page, const std::string& typed) {
        script(keys(typed));
        DialogAction result = page->execute();
        EXPECT_TRUE(scripted::scriptUsedUp()) << typed;
        shown_ = drawn();
        return result;
    }
    const kitdirtest::KitDirectory& dir_ = kitdirtest::kitDirectory();
    ::SetUp app_;
    NVPair answers_;
    Wizard wizard_;
    RecordingServices services_;
    std::string shown_;
};

TEST(SharedPagesYesNo, AnswersAreJudgedByTheirFirstLetter) {
    struct Case {
        const char* answer;
        Bool defaultNo, defaultYes;
    } cases[] = {{"", 1, 1},    {nullptr, 1, 1}, {"\n", 1, 1}, {"y", 0, 1},
                 {"Yes", 0, 1}, {"no", 1, 0},    {"x", 1, 0},  {"YES please", 0, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.defaultNo, yesNoDefaultNo(c.answer)) << text(c.answer);
        EXPECT_EQ(c.defaultYes, yesNoDefaultYes(c.answer)) << text(c.answer);
    }
    EXPECT_TRUE(isDefault("yes", "YES"));
    EXPECT_FALSE(isDefault("maybe", "Maybe"));  // the word is only ever Yes or No
}

TEST_F(SharedPages, LdapsAddressIsRefusedBeforeAnyConnection) {
    ASSERT_TRUE(dir_.ok);
    // Port 1 on the loopback: a connection attempt would give the unreachable-server text.
    EXPECT_EQ(kDialogSame, run(askLdapInfo(), "LDAPS://127.0.0.1:1/\n "));
    EXPECT_NE(
        std::string::npos,
        shown_.find(
            ("ERROR: " + std::string(getResource("message_verifyldapinfo1").data())).substr(0, 60)))
        << shown_;
    EXPECT_EQ(nullptr, answers_.get("ConfigDirectoryLdapURL"));
    EXPECT_FALSE(askLdapInfo()->isDone());
}

TEST_F(SharedPages, DirectoryAddressIsCheckedStoredAndNotCheckedTwice) {
    ASSERT_TRUE(dir_.ok);
    // A server that does not answer: the error, the page again, nothing accepted.
    EXPECT_EQ(kDialogSame, run(askLdapInfo(), "ldap://127.0.0.1:1/\n "));
    EXPECT_NE(std::string::npos, shown_.find("ERROR: ")) << shown_;
    EXPECT_FALSE(askLdapInfo()->isDone());

    ASSERT_EQ(kDialogNext, run(askLdapInfo(), dir_.url + "\n"));
    EXPECT_EQ(dir_.urlFor("o=QuenthalRoot"), text(answers_.get("ConfigDirectoryLdapURL")));
    EXPECT_TRUE(askLdapInfo()->isDone());
    // Shown again, the stored address is the default in the form it was typed.
    EXPECT_EQ(kDialogNext, run(askLdapInfo(), "\n"));
    EXPECT_NE(std::string::npos, shown_.find("[" + dir_.url + "]")) << shown_;

    // Confirmed again (case aside), the address is taken without a new check: with a stored
    // address whose server is gone, a check would fail.
    answers_.set("ConfigDirectoryLdapURL", "ldap://127.0.0.1:1/o=QuenthalRoot");
    EXPECT_EQ(kDialogNext, run(askLdapInfo(), "LDAP://127.0.0.1:1/\n"));
}

TEST_F(SharedPages, AdministrationDomainMustNotBreakItsDistinguishedName) {
    answers_.set("ConfigDirectoryLdapURL", "ldap://h:389/o=QuenthalRoot");
    answers_.set("AdminDomain", "guessed.test");
    const std::string refusal = getResource("message_askinstalldnnext1").data();
    for (const char* bad : {"ou=x", "a,b"}) {
        EXPECT_EQ(kDialogSame, run(askInstallDN(), std::string(bad) + "\n "));
        EXPECT_NE(std::string::npos, shown_.find(refusal.substr(0, 40))) << shown_;
        EXPECT_EQ(std::string::npos, shown_.find("ERROR: ERROR:")) << shown_;
    }
    EXPECT_EQ("", services_.calls);
    // The stored domain is the default; the installer may refuse it.
    services_.domainRefusal = "No such domain.";
    EXPECT_EQ(kDialogSame, run(askInstallDN(), "\n "));
    EXPECT_NE(std::string::npos, shown_.find("ERROR: No such domain.")) << shown_;
    EXPECT_EQ("domain(ldap://h:389/o=QuenthalRoot,guessed.test)", services_.calls);
    services_.domainRefusal = VqString("");
    EXPECT_EQ(kDialogNext, run(askInstallDN(), "mine.test\n"));
    EXPECT_EQ("mine.test", text(answers_.get("AdminDomain")));
}

TEST_F(SharedPages, AdministratorPasswordIsCheckedStoredAndWiped) {
    ASSERT_TRUE(dir_.ok);
    const std::string url = dir_.urlFor("o=QuenthalRoot");
    answers_.set("ConfigDirectoryLdapURL", url.c_str());
    answers_.set("AdminDomain", "example.test");
    Dialog* page = askLdapUser();
    const std::string wrong = "Wr0ngSecret";

    // Return alone at the password asks again; a wrong password is refused, and neither the
    // password nor its trace stays in the page's answer: the page offers the ID again.
    EXPECT_EQ(kDialogSame, run(page, dir_.adminDN + "\n\n" + wrong + "\n "));
    EXPECT_NE(std::string::npos,
              shown_.find("ERROR: " + std::string(getResource("message_verifyldapuser3").data())))
        << shown_;
    EXPECT_EQ(dir_.adminDN, text(page->answer()));
    EXPECT_EQ(dir_.adminDN, text(answers_.get("ConfigDirectoryAdminID")));
    EXPECT_EQ(nullptr, answers_.get("ConfigDirectoryAdminPwd"));
    EXPECT_EQ(std::string::npos, shown_.find(wrong));

    // Control-B at the password goes back.
    EXPECT_EQ(kDialogPrev, run(page, "\n" + std::string(1, kCtrlB)));

    // Without "SetupType" (the uninstaller) the right password ends the sequence.
    EXPECT_EQ(kDialogFinish, run(page, "\n" + dir_.userPassword + "\n"));
    EXPECT_EQ(dir_.userPassword, text(answers_.get("ConfigDirectoryAdminPwd")));
    EXPECT_EQ("privilege(" + url + "," + dir_.adminDN + "," + dir_.userPassword + ",example.test)",
              services_.calls);
    EXPECT_EQ(dir_.adminDN, text(page->answer()));
    EXPECT_TRUE(page->isDone());
    EXPECT_EQ(std::string::npos, shown_.find(dir_.userPassword));
}

TEST_F(SharedPages, InstallerGoesOnToTheUserDirectoryPages) {
    ASSERT_TRUE(dir_.ok);
    const std::string url = dir_.urlFor("o=QuenthalRoot");
    answers_.set("ConfigDirectoryLdapURL", url.c_str());
    answers_.set("SetupType", "2");
    Dialog* page = askLdapUser();
    // The installer may refuse the administrator for the domain.
    services_.privilegeRefusal = "Not allowed here.";
    EXPECT_EQ(kDialogSame, run(page, dir_.adminDN + "\n" + dir_.userPassword + "\n "));
    EXPECT_NE(std::string::npos, shown_.find("ERROR: Not allowed here.")) << shown_;
    EXPECT_EQ(nullptr, answers_.get("ConfigDirectoryAdminPwd"));
    services_.privilegeRefusal = VqString("");
    // No user directory needed: the sequence ends.
    EXPECT_EQ(kDialogFinish, run(page, "\n" + dir_.userPassword + "\n"));
    EXPECT_EQ(url, text(answers_.get("UserDirectoryLdapURL")));
    EXPECT_EQ(dir_.adminDN, text(answers_.get("UserDirectoryAdminID")));
    // Needed and found: its address is stored and its administrator page follows.
    services_.needUserDirectory = true;
    EXPECT_EQ(kDialogNext, run(page, "\n" + dir_.userPassword + "\n"));
    EXPECT_EQ("ldap://users.test:389/o=Users", text(answers_.get("UserDirectoryLdapURL")));
    // The user directory's administrator, on the fixture's own directory.
    answers_.set("UserDirectoryLdapURL", url.c_str());
    Dialog* admin = askUserDirectoryAdmin();
    EXPECT_EQ(kDialogFinish, run(admin, "\n" + dir_.userPassword + "\n"));
    EXPECT_NE(std::string::npos, shown_.find("    " + url)) << shown_;
    EXPECT_EQ(dir_.userPassword, text(answers_.get("UserDirectoryAdminPwd")));
    EXPECT_EQ(dir_.adminDN, text(admin->answer()));
}

TEST_F(SharedPages, WelcomeTextsFollowTheFlag) {
    DialogInput page(nullptr, nullptr, nullptr, welcomeSetup, nullptr, nullptr);
    page.registerDialogLast(&wizard_);
    welcomeSetup(&page);
    EXPECT_STREQ(getResource("dialog_welcome_prompt").data(), page.prompt());
    answers_.set("KesmarVandrel", "TRUE");
    welcomeSetup(&page);
    EXPECT_STREQ(getResource("kesmar_dialog_welcome_prompt").data(), page.prompt());
    EXPECT_STREQ(getResource("kesmar_dialog_welcome_text").data(), page.text());
}

}  // namespace
