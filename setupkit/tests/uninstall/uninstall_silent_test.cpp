// The uninstall program run silently on a server root built as the installer leaves it, with
// product programs that record their calls: the order of the programs, the answer file they get,
// what is deleted and kept, the rewritten records, the server root's own removal, and the
// command-line variants.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "setupkit/whole_file.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/program.h"
#include "vqtest/temp_dir.h"

namespace {

using vqtest::fileExists;
using vqtest::quote;
using vqtest::readFile;
using vqtest::writeFile;

// Records "<name> <args>", the working directory, the answer file's mode and copy, and whether
// the product's binary is still there; exits with the code in rc.<name> (0 without one).
const char kProgram[] =
    "#!/bin/sh\n"
    "T=@T@\n"
    "n=$(basename \"$0\")\n"
    "echo \"$n $*\" >> \"$T/rec/seq\"\n"
    "pwd >> \"$T/rec/pwd\"\n"
    "stat -c %a \"$2\" >> \"$T/rec/mode\"\n"
    "cp \"$2\" \"$T/rec/answers.$n\"\n"
    "echo \"$2\" > \"$T/rec/answerfile\"\n"
    "if [ -e \"$T/root/bin/@NICK@/@NICK@.bin\" ]; then echo \"@NICK@ present\"; else echo \"@NICK@ "
    "gone\"; "
    "fi"
    " >> \"$T/rec/seq\"\n"
    "[ -f \"$T/rc.$n\" ] && exit $(cat \"$T/rc.$n\")\n"
    "exit 0\n";

// Fixture that builds a complete server root with two products, base and mail, whose removal
// programs are scripts that record how they were called. A test changes the root or drops an rc
// file, runs uninstall(), then compares the output, the records under rec and the files that are
// left. The paths in t_ and root_ belong to the latest build().
class UninstallSilent : public testing::Test {
  protected:
    // The tests that loop over cases call build() again, so one case cannot see what an earlier
    // one removed.
    void SetUp() override { build(); }
    // A new server root in a new folder.
    void build() {
        // The paths below all derive from this folder, so t_ and root_ are set again on every
        // build. A path a test computed before calling build() still points to the previous
        // folder.
        tmp_ = std::make_unique<vqtest::TempDir>("vquninst");
        t_ = tmp_->path();
        root_ = t_ + "/root";
        // mkdir makes one level at a time, so parents come before children. The empty entry is the
        // root itself.
        for (const char* d : {"", "/setup", "/setup/base", "/setup/mail", "/bin", "/bin/base",
                              "/bin/mail", "/data", "/shared", "/shared/config"})
            mkdir((root_ + d).c_str(), 0755);
        // The recordings lie beside the root, not inside it, so they can still be read after the
        // root has been removed.
        mkdir((t_ + "/rec").c_str(), 0755);
        // Without this marker the program refuses to run and reports that the folder is not a
        // server root.
        writeFile(root_ + "/.farrowend", "");
        // The root holds a link, not a copy of the program. The tests expect the root to be the
        // folder of the link, not that of the binary it points to.
        symlink(VQ_PROGRAM_UNINSTALL, (root_ + "/uninstall").c_str());
        writeFile(root_ + "/setup/setup.inf",
                  "[General]\nName=   Marquil Server Products\nVendor=   Orlen-Quenthal "
                  "Alliance\nComponents=   base,mail\n\n[base]\nComponentInfoFile=   "
                  "base/base.inf\n\n[mail]\nComponentInfoFile=   mail/mail.inf\n");
        writeFile(root_ + "/setup/setup.log", "log\n");
        // KeepDirectories is what saves data/ when core is removed, although core's log lists it.
        // The hidden component has no programs of its own, so it leaves no trace in rec/seq and is
        // checked through its file and its output line.
        writeFile(root_ + "/setup/base/base.inf",
                  "[General]\nNickName=   base\nName=   Base\nComponents=   core,hidden\n\n"
                  "[core]\nNickName=   core\nName=   Core\nPreUnInstall=   bin/base/preuninst\n"
                  "PostUnInstall=   bin/base/postuninst\nKeepDirectories=   data/\n\n"
                  "[hidden]\nNickName=   hidden\nName=   Hidden\nVisible=   False\n");
        // mta depends on base, so mail has to go first although the suite lists base first.
        writeFile(root_ + "/setup/mail/mail.inf",
                  "[General]\nNickName=   mail\nName=   Mail\nComponents=   mta\n\n[mta]\n"
                  "NickName=   mta\nName=   MTA\nDependencies=   base\n"
                  "PreUnInstall=   bin/mail/mtapre\nPostUnInstall=   bin/mail/mtapost\n");
        program("bin/base/preuninst", "base");
        program("bin/base/postuninst", "base");
        program("bin/mail/mtapre", "mail");
        program("bin/mail/mtapost", "mail");
        writeFile(root_ + "/bin/base/base.bin", "x");
        writeFile(root_ + "/bin/base/hidden.bin", "x");
        writeFile(root_ + "/bin/mail/mail.bin", "x");
        writeFile(root_ + "/data/db", "x");
        // The data directory is logged like any other installed path, so its survival tests
        // KeepDirectories and not a missing log entry.
        log("base/core.log", {"/bin/base/", "/bin/base/base.bin", "/bin/base/preuninst",
                              "/bin/base/postuninst", "/data/", "/data/db"});
        log("base/hidden.log", {"/bin/base/hidden.bin"});
        log("mail/mta.log",
            {"/bin/mail/", "/bin/mail/mail.bin", "/bin/mail/mtapre", "/bin/mail/mtapost"});
    }
    void program(const std::string& path, const std::string& nick) {
        std::string text = kProgram;
        // @T@ occurs once in the script, so one replacement is enough. The path is quoted because
        // it becomes a shell assignment.
        text.replace(text.find("@T@"), 3, quote(t_));
        // The nickname occurs several times, so the loop runs until no token is left. It ends only
        // because the nicknames used here do not contain the token themselves.
        for (size_t at; (at = text.find("@NICK@")) != std::string::npos;) text.replace(at, 6, nick);
        // The execute bits are needed because the uninstall program starts these scripts as
        // programs.
        writeFile(root_ + "/" + path, text, 0755);
    }
    // A path becomes one line of the component's log: the full path, three blanks and 0.
    // Directories keep their trailing slash. A second call for the same name replaces the whole
    // log, which tests use to change what a component owns.
    void log(const std::string& name, const std::vector<std::string>& paths) {
        std::string text;
        for (const std::string& p : paths) text += root_ + p + "   0\n";
        writeFile(root_ + "/setup/" + name, text);
    }
    // Runs the program with a clean HOME; stdin from `input`.
    vqtest::CommandResult uninstall(const std::string& args, const std::string& input = "",
                                    const std::string& how = "") {
        // TMPDIR points to the test folder so that leftover temporary files show up in
        // tempFiles(). The text in how and args goes to the shell as it is, so a caller quotes
        // what needs quoting. Standard error is merged, so error messages are found in the
        // result's out.
        std::string command = "cd " + quote(t_) + " && HOME=" + quote(t_) + " TMPDIR=" + quote(t_) +
                              " " + (how.empty() ? quote(root_ + "/uninstall") : how) + " " + args +
                              " 2>&1";
        return vqtest::runCommand(command, input);
    }
    bool exists(const std::string& relative) {
        // lstat does not follow links, so the uninstall link counts as present even if its target
        // is not. Paths start with a slash, and the empty string asks for the root itself.
        struct stat st;
        return lstat((root_ + relative).c_str(), &st) == 0;
    }
    std::vector<std::string> tempFiles() {
        std::vector<std::string> out;
        std::string listing = vqtest::capture("ls -a " + quote(t_));
        // This matches "uninst" anywhere in a name and keeps the text from there to the end of the
        // line, so a result may lack the start of the name. Only the test folder is listed, so the
        // link inside the root is not counted. An rc.preuninst file would be, so a test that
        // creates one cannot expect an empty list.
        for (size_t at = 0; (at = listing.find("uninst", at)) != std::string::npos; ++at)
            out.push_back(listing.substr(at, listing.find('\n', at) - at));
        return out;
    }

    std::unique_ptr<vqtest::TempDir> tmp_;
    std::string t_, root_;
};

TEST_F(UninstallSilent, RemovesEverythingInReverseDependencyOrder) {
    auto r = uninstall("-s", "");
    ASSERT_EQ(0, r.status) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("\nUninstallation completed. UnInstall might have been "
                                            "unable to\nremove some files."))
        << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("\033")) << "no screen control in silent mode";
    const std::string answerFile = t_ + "/rec/answerfile";
    // Every script overwrites this record, so it names the file given to the last one. Using that
    // name in all the expected calls below also proves that the four programs got the same answer
    // file.
    const std::string name = readFile(answerFile).substr(0, readFile(answerFile).find('\n'));
    const std::string f = " -f " + name;
    // mta before core; each pre program sees its files, each post program runs as a moved copy.
    EXPECT_EQ("mtapre" + f + "\nmail present\nmtapost-post" + f + "\nmail gone\npreuninst" + f +
                  "\nbase present\npostuninst-post" + f + "\nbase gone\n",
              readFile(t_ + "/rec/seq"));
    // One line per program: the answer file is readable and writable by its owner alone at each
    // call.
    EXPECT_EQ("600\n600\n600\n600\n", readFile(t_ + "/rec/mode"));
    // The product programs run in /tmp, whatever folder the uninstall program was started from and
    // whatever TMPDIR says.
    EXPECT_EQ("/tmp\n/tmp\n/tmp\n/tmp\n", readFile(t_ + "/rec/pwd"));
    // The script's copy is read because the answer file itself is gone once the run ends.
    const std::string answers = readFile(t_ + "/rec/answers.mtapre");
    EXPECT_NE(std::string::npos, answers.find("ServerRoot=   " + root_ + "\n")) << answers;
    // No -u was given, so this is the default administrator name.
    EXPECT_NE(std::string::npos, answers.find("ConfigDirectoryAdminID=   admin\n")) << answers;
    EXPECT_FALSE(fileExists(name)) << "the answer file is removed";
    EXPECT_TRUE(tempFiles().empty());
    EXPECT_TRUE(exists("/data/db"));
    EXPECT_FALSE(exists("/bin/base/hidden.bin")) << "the hidden component goes with its product";
    // Each component is removed once, the hidden one too.
    for (const char* name : {"Core", "Hidden", "MTA"}) {
        const std::string line = std::string("Uninstalling ") + name + "...\n";
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
        // Equal first and last positions mean the line occurs exactly once.
        EXPECT_EQ(r.out.find(line), r.out.rfind(line)) << line << r.out;
    }
    EXPECT_FALSE(exists("/bin/mail"));
    // The post programs ran as renamed copies, since their originals are deleted with the product.
    // The copies have to be gone from the root too.
    EXPECT_FALSE(exists("/mtapost-post"));
    EXPECT_FALSE(exists("/postuninst-post"));
    EXPECT_FALSE(exists("/setup"));
    // The program's own link and the data keep the root.
    EXPECT_TRUE(exists("/.farrowend"));
    // No log lists the link in this setup. The next test adds it to a log and expects it to go.
    EXPECT_TRUE(exists("/uninstall"));
}

TEST_F(UninstallSilent, RootGoesWhenOnlyItsMarkersAreLeft) {
    // This file and the marker are in no log, so the root can only disappear if neither of them
    // counts as content worth keeping.
    writeFile(root_ + "/uninstall.inf", "");
    // The data directory moves from core's log to mta's. mta has no KeepDirectories, so nothing
    // protects the data here and it goes with the component.
    log("mail/mta.log",
        {"/bin/mail/", "/bin/mail/mail.bin", "/bin/mail/mtapre", "/bin/mail/mtapost", "/uninstall",
         "/shared/", "/shared/config/", "/data/", "/data/db"});
    log("base/core.log", {"/bin/", "/bin/base/", "/bin/base/base.bin", "/bin/base/preuninst",
                          "/bin/base/postuninst"});
    auto r = uninstall("-s");
    ASSERT_EQ(0, r.status) << r.out;
    EXPECT_FALSE(exists("")) << vqtest::capture("ls -aR " + quote(root_));
}

// A reader of the output that goes away while the products are removed ends the run as an
// interrupt does (status 2): the answer file, which holds the password, does not stay.
TEST_F(UninstallSilent, ReaderGoneEndsAsAnInterrupt) {
    // The status goes to a file because a pipeline reports the status of its last command, which
    // is head and not the uninstall program.
    const std::string status = t_ + "/status";
    // head leaves after one byte, so later output of the uninstall program meets a closed pipe
    // while it still has work to do.
    vqtest::runCommand("cd " + quote(t_) + " && (HOME=" + quote(t_) + " TMPDIR=" + quote(t_) + " " +
                       quote(root_ + "/uninstall") + " -s; echo $? > " + quote(status) +
                       ") | head -c 1 >/dev/null");
    EXPECT_EQ("2\n", readFile(status));
    EXPECT_TRUE(tempFiles().empty()) << tempFiles()[0];
}

// One row per variant: the arguments, standard input, what is printed, and whether mail's
// binary, base's binary and the suite record are left afterwards.
struct Variant {
    const char* name;
    std::string args;
    std::string input;
    std::string printed;
    bool mailLeft, baseLeft, recordsLeft;
};

// When mta's pre program fails, both end of input and a plain Return take the default answer, no.
// That keeps mail and its record, yet the run goes on and removes base, although mta depends on
// it.
TEST_F(UninstallSilent, Variants) {
    const std::string ssl =
        "ERROR: can't run silent installation due to default SSL enabled\nConfig Directory. Please "
        "specify Non-SSL enabled Config Directory\nthrough command line option -l <LdapURL>\n";
    const std::vector<Variant> variants = {
        {"-S keeps the records", "-s -S", "", "Uninstallation completed", false, false, true},
        {"failed pre program, end of input", "-s", "",
         "ERROR. Failure uninstalling MTA. Do you want to continue [n]? ", true, false, true},
        {"failed pre program, answered y", "-s", "y\n", "Uninstallation completed", false, false,
         false},
        {"failed pre program, answered Return", "-s", "\n", "continue [n]?", true, false, true},
        {"recorded directory without credentials", "-s", "",
         "ERROR: please specify configuration admin ID and password\n", true, true, true},
        {"ldaps refused", "-s -u a -p b -l ldaps://h:636/o=x", "", ssl, true, true, true},
        {"ldaps with -force", "-s -l ldaps://127.0.0.1:9/o=x -force", "",
         "Uninstallation completed", false, false, false},
        {"-forced is not -force", "-s -l ldaps://127.0.0.1:9/o=x -forced", "",
         "ERROR: please specify configuration admin ID and password\n", true, true, true},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        build();
        std::string name = v.name;
        // The script exits with the number in this file, so mta's pre program reports failure with
        // 3. Setup is chosen by the row's name: renaming a row can silently drop its preparation.
        if (name.find("failed pre program") == 0) writeFile(t_ + "/rc.mtapre", "3\n");
        // A recorded directory makes the silent run ask for credentials. The other rows have no
        // such record, so a plain -s works for them.
        if (name == "recorded directory without credentials")
            writeFile(root_ + "/shared/config/ldap.conf",
                      "ConfigURL ldap://127.0.0.1:9/o=QuenthalRoot\n");
        auto r = uninstall(v.args, v.input);
        // Refusals and declined removals also end with status 0, so only the message and the
        // remaining files tell the rows apart.
        EXPECT_EQ(0, r.status);
        EXPECT_NE(std::string::npos, r.out.find(v.printed)) << r.out;
        EXPECT_EQ(v.mailLeft, exists("/bin/mail/mail.bin"));
        EXPECT_EQ(v.baseLeft, exists("/bin/base/base.bin"));
        EXPECT_EQ(v.recordsLeft, exists("/setup/setup.inf"));
        if (name == "failed pre program, end of input") {
            // mail stays listed, base is gone from the records.
            EXPECT_NE(std::string::npos,
                      readFile(root_ + "/setup/setup.inf").find("Components=   mail\n"));
            EXPECT_TRUE(exists("/setup/mail/mail.inf"));
        }
        EXPECT_TRUE(tempFiles().empty());
    }
}

// The records a removal changes cannot be written (strace fails their writes, as a full disk
// would): here base stays, its core's removal program failing, so base's record and the suite's
// are rewritten. Each failure is named on standard error and fails the run; the old records stay
// whole, and a later run removes the rest.
TEST_F(UninstallSilent, UnwritableRecordsFailTheRun) {
    const std::string strace = vqtest::captureLine("command -v strace");
    if (strace.empty()) GTEST_SKIP() << "strace is not installed (scripts/packages.txt)";
    const std::string suite = root_ + "/setup/setup.inf", base = root_ + "/setup/base/base.inf";
    // The records are read before the run so that the comparison afterwards would catch a partly
    // written file as well as a changed one.
    const std::string suiteText = readFile(suite), baseText = readFile(base);
    writeFile(t_ + "/rc.preuninst", "3\n");
    // LeakSanitizer cannot run under strace.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    // The setting is appended, so options already present in the environment are kept.
    const std::string asan = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    vqtest::ProgramOptions options;
    options.workdir = t_;
    options.environment = {
        {"HOME", t_.c_str()}, {"TMPDIR", t_.c_str()}, {"ASAN_OPTIONS", asan.c_str()}};
    // strace makes the write calls fail with "no space left on device". The -P options added below
    // limit this to the named paths, so the program's messages and the scripts' recordings are
    // still written.
    std::vector<std::string> argv = {strace, "-qq",         "-o", "/dev/null",
                                     "-e",   "trace=write", "-e", "inject=write:error=ENOSPC"};
    // Both the record and its pending name are listed, so the failure hits whichever of the two is
    // written: two records with two names make four paths.
    for (const std::string& record : {suite, base})
        for (const std::string& path : {record, vq::pendingName(record)})
            argv.insert(argv.end(), {"-P", path});
    argv.insert(argv.end(), {root_ + "/uninstall", "-s"});
    const vqtest::ProgramResult r = vqtest::runProgram(argv, options);
    // Unlike a refused run, which ends with 0, a record that could not be written gives status 1.
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    for (const std::string& record : {suite, base})
        EXPECT_NE(r.err.find("ERROR: Can't write to " + record + "\n"), std::string::npos) << r.err;
    // mail's files are already gone at this point, but the suite record still lists mail. The
    // later run has to cope with a product whose files no longer exist.
    EXPECT_EQ(readFile(suite), suiteText);
    EXPECT_EQ(readFile(base), baseText);
    EXPECT_FALSE(exists("/bin/mail/mail.bin"));
    EXPECT_TRUE(exists("/bin/base/base.bin"));

    // Without its rc file the script exits with 0 again, so core can be removed this time.
    unlink((t_ + "/rc.preuninst").c_str());
    const vqtest::CommandResult later = uninstall("-s");
    EXPECT_EQ(later.status, 0) << later.out;
    EXPECT_FALSE(exists("/bin/base/base.bin"));
    EXPECT_FALSE(exists("/setup/base")) << readFile(suite);
}

TEST_F(UninstallSilent, ServerRootIsWhereTheProgramLies) {
    // Where the program is started from (under the test's folder) and how it is named.
    const std::vector<std::pair<std::string, std::string>> ways = {
        {"/root", "./uninstall"}, {"", "@ROOT@/uninstall"}, {"/rec", "../root/uninstall"}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.second);
        build();
        std::string how = way.second;
        // The token has six characters, so substr(6) leaves "/uninstall". The shell joins it to
        // the quoted root as one word.
        if (how.find("@ROOT@") == 0) how = quote(root_) + how.substr(6);
        // The command is built by hand because uninstall() always starts from the test folder, and
        // the starting folder is what varies here.
        std::string out = vqtest::capture("cd " + quote(t_ + way.first) + " && HOME=" + quote(t_) +
                                          " TMPDIR=" + quote(t_) + " " + how + " -s -S");
        EXPECT_NE(std::string::npos, out.find("Uninstallation completed")) << out;
        // The answer file must hold the full path of the root even when the program was started as
        // ./uninstall.
        EXPECT_NE(std::string::npos,
                  readFile(t_ + "/rec/answers.mtapre").find("ServerRoot=   " + root_ + "\n"));
    }
}

TEST_F(UninstallSilent, InitFailuresChangeNothing) {
    struct Case {
        const char* name;
        std::string message;  // @ROOT@ stands for the server root
    };
    const std::vector<Case> cases = {
        {"no marker", "ERROR: @ROOT@ is not a server root\n"},
        {"no record", "ERROR: uninstallation database not found\n"},
        {"empty list", "ERROR: uninstallation database not found\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        // The root's path differs after each build(), so the token can be filled in only now.
        std::string message = c.message;
        if (message.find("@ROOT@") != std::string::npos)
            message.replace(message.find("@ROOT@"), 6, root_);
        std::string name = c.name;
        if (name == "no marker") unlink((root_ + "/.farrowend").c_str());
        if (name == "no record") unlink((root_ + "/setup/setup.inf").c_str());
        if (name == "empty list")
            writeFile(root_ + "/setup/setup.inf", "[General]\nName=   S\nComponents=   \n");
        auto r = uninstall("-s");
        EXPECT_EQ(0, r.status);
        // The whole output is compared, so the run must print the one error and nothing else.
        EXPECT_EQ(message, r.out);
        EXPECT_TRUE(exists("/bin/mail/mail.bin"));
        // The scripts create this file on their first call, so its absence shows that no product
        // program was started.
        EXPECT_FALSE(fileExists(t_ + "/rec/seq"));
    }
}

TEST_F(UninstallSilent, HelpText) {
    auto r = uninstall("-h");
    EXPECT_EQ(0, r.status);
    // Only two pieces of the help are matched, so other lines of it may change without failing
    // this test.
    EXPECT_NE(std::string::npos,
              r.out.find("Usage: uninstall [-s -u <uid> -p <password -l <LdapURL>] [-h] "
                         "[-force]\n"));
    EXPECT_NE(std::string::npos, r.out.find("   -force\tforce silent uninstall even with wrong "
                                            "admin ID and admin password\n"));
}

}  // namespace
