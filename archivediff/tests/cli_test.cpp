// The command line as the archive tools meet it: usage errors and their statuses, the error
// frames of each command, the version line, names far longer than a line buffer, and the texts
// under a translated catalogue.
#include <gtest/gtest.h>

#include <regex>

#include "golden_case.h"
#include "murvane_run.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace archivediff_test {
namespace {

using vqtest::quote;

// Runs murvane with chosen arguments, input and environment and compares its status, standard
// error and, in nearly every test, standard output with exact expected text. Untranslated tests
// call runMurvane or hand a case to runGolden; the catalogue tests go through translated(), which
// puts a French environment in front of the same call. Status 1 stands for a wrong command line, 2
// for an input that cannot be opened or is refused, and 0 for a run that finishes, even with
// warnings. Files a test needs are made in a temporary directory of its own.
const std::string kUsage = "USAGE: murvane command [command arguments]\n";

// Argument counts one below and one above what each command takes.
TEST(ArchivediffUsage, WrongArgumentCountsAreUsageErrors) {
    // Counts leave out the command word. dir_compare fails with one argument and with four, since
    // it takes two roots and an optional input before them. do_file_list, do_x_list and
    // contents_to_filter have only a row for too many, because they also run with no argument. ver
    // has no row: it ignores whatever follows it. The commands index args directly, as
    // dir_state_save does with args[0], so the count must be refused before they run.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"check_name"},
        {"check_name", "a", "b", "c"},
        {"contents_to_filter", "a", "b"},
        {"dir_exec"},
        {"dir_exec", "a", "b"},
        {"dir_state_check"},
        {"dir_state_check", "a", "b", "c"},
        {"dir_state_save"},
        {"dir_state_save", "a", "b", "c", "d"},
        {"do_file_list", "a", "b"},
        {"do_x_list", "a", "b"},
        {"filter_dir"},
        {"filter_dir", "a", "b", "c"},
        {"filter_names"},
        {"filter_names", "a", "b", "c"},
        {"full_dir_compare", "a"},
        {"full_dir_compare", "a", "b", "c", "d"},
        {"integrity_check"},
        {"integrity_check", "a", "b", "c"},
        {"mountpoints_to_filter"},
        {"mountpoints_to_filter", "a", "b", "c"},
        {"dir_compare", "a"},
        {"dir_compare", "a", "b", "c", "d"},
        {"sort_list"},
        {"sort_list", "a", "b", "c"},
    };
    for (const auto& args : cases) {
        // The empty row is handled first because args[0] does not exist there. The row check_name
        // a b c is labelled "check_name with 3".
        SCOPED_TRACE(args.empty() ? "(none)"
                                  : args[0] + " with " + std::to_string(args.size() - 1));
        MurvaneResult r = runMurvane(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, kUsage);
        EXPECT_EQ(r.out, "");
    }
}

// Case, a trailing space and a mere prefix all make a different word. An empty word still counts
// as a command word: it gets the unknown-command text with nothing after it, whereas no word at
// all gets kUsage.
TEST(ArchivediffUsage, CommandWordsMatchExactly) {
    for (std::string word : {"frob", "Sort_list", "sort_list ", "sort", ""}) {
        MurvaneResult r = runMurvane({word, "x"});
        EXPECT_EQ(r.status, 1) << word;
        EXPECT_EQ(r.err, "USAGE: Unknown command " + word + "\n");
    }
}

// A filter list that cannot be opened: each command's own message inside the error frame.
TEST(ArchivediffErrors, MissingFilterListMessagePerCommand) {
    const std::string missing = "/nonexistent/filter.list";
    // Compared byte for byte, spelling included, so this text and the program's message have to
    // change together. Unlike cannotOpen, it does not name the list.
    const std::string comparison = "\nmurvane: ERROR: Error during file comparsion.\n";
    const std::string cannotOpen = "\nmurvane: ERROR: Cannot open input " + missing + ".\n";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"check_name", missing, "/x"}, comparison},
        {{"dir_state_save", missing, "/tmp"}, comparison},
        {{"filter_dir", missing, "/tmp"}, cannotOpen},
        {{"filter_names", missing}, cannotOpen},
        {{"integrity_check", missing}, cannotOpen},
    };
    for (const auto& [args, err] : cases) {
        // A name waits on standard input, so the empty output of filter_names shows that it
        // stopped at the list before answering for any name.
        MurvaneResult r = runMurvane(args, RunOptions{"/x\n", "", "", ""});
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.err, err) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
    }
}

// Every other named input: one line naming it twice, status 2, before anything is written.
TEST(ArchivediffErrors, UnopenableInputLinePerCommand) {
    vqtest::TempDir dir("murvane-input");
    vqtest::writeFile(dir / "list", "+ /\n");
    const std::string list = dir / "list";
    const std::string missing = dir / "missing";
    const std::string line =
        "ERROR:  murvane: Cannot open input " + missing + ": " + missing + "\n";
    // Where a filter list comes first it is the readable one, so the failure can only come from
    // the input after it. With three arguments the compare commands take the first as input and
    // the last two as roots, which exist here.
    const std::vector<std::vector<std::string>> cases = {
        {"sort_list", "x", missing},
        {"contents_to_filter", missing},
        {"dir_state_check", missing, dir.path()},
        {"do_file_list", missing},
        {"do_x_list", missing},
        {"filter_names", list, missing},
        {"integrity_check", list, missing},
        {"mountpoints_to_filter", "/", missing},
        {"dir_compare", missing, dir.path(), dir.path()},
        {"full_dir_compare", missing, dir.path(), dir.path()},
    };
    for (const auto& args : cases) {
        MurvaneResult r = runMurvane(args);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.err, line) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
    }
    // A directory opens but holds no lines: it is refused the same way.
    MurvaneResult r = runMurvane({"do_x_list", dir.path()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ERROR:  murvane: Cannot open input " + dir.path() + ": " + dir.path() + "\n");
}

TEST(ArchivediffVersion, OneLineWithVersionAndCommit) {
    MurvaneResult r = runMurvane({"ver", "any", "words"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    std::smatch m;
    // regex_match has to cover the whole text, so a second line or a longer commit fails. It is an
    // ASSERT because the groups of m are read below.
    ASSERT_TRUE(std::regex_match(r.err, m, std::regex("murvane ([0-9.]+) ([0-9a-f]{12})\n")))
        << r.err;
    EXPECT_EQ(m[1].str(), MURVANE_VERSION);
    // cat-file -e exits with 0 only when the object exists, and ^{commit} demands that it leads to
    // a commit. The test therefore needs git and a source directory that is a repository holding
    // that commit.
    EXPECT_EQ(vqtest::exitCode("git -C " + quote(VQ_SOURCE_DIR) + " cat-file -e " + m[2].str() +
                               "^{commit}"),
              0)
        << "the commit is not in this repository: " << m[2].str();
}

// Lines far longer than the 1,023-character pieces the tools once read: a tail that looks like
// an entry never becomes one, and names come back whole.
TEST(ArchivediffLongNames, FiveThousandCharacterNamesStayWhole) {
    // In the line "+ " + dir, the two characters of the type, the slash and 1020 a's make exactly
    // 1,023, so a second piece would begin with "- /x" and read as an entry. Changing the 1020
    // loses that alignment.
    const std::string dir = "/" + std::string(1020, 'a') + "- /x" + std::string(3975, 'b');
    ASSERT_EQ(dir.size(), 5000u);
    // 5000 + 1 + 4999 gives a name of 10,000 characters directly below dir.
    const std::string name = dir + "/" + std::string(4999, 'c');

    // A tail taken for an entry would add a third line to the output.
    runGolden(GoldenCase("sort_list", {"sort_list", "x"}, "", "", "+ " + dir + "\n- /y\n",
                         "+ " + dir + "\n- /y\n"));
    runGolden(
        GoldenCase("check_name", {"check_name", "{list}", name}, "- " + dir + "\n", "", "", "-\n"));
    runGolden(GoldenCase("check_name_unlisted", {"check_name", "{list}", "/x/y"}, "- " + dir + "\n",
                         "", "", "+\n"));
    // The first name lies below dir and is dropped. The second merely starts with the same
    // characters, without a slash after them, and must stay. The leading "." is ignored in
    // matching but kept in the output.
    runGolden(GoldenCase("filter_names", {"filter_names", "{list}"}, "- " + dir + "\n", "",
                         "." + name + "\n." + dir + "x\n", "." + dir + "x\n"));
    runGolden(
        GoldenCase("do_file_list", {"do_file_list"}, "", "", name + "\n", "+ " + name + "\n"));
}

// Translated texts appear inside their fixed frames; standard output is never translated.
class ArchivediffCatalogue : public testing::Test {
  protected:
    // The catalogue and the locale are made once per ctest run (tests/make_catalogue.sh); when
    // they are missing every test fails.
    void SetUp() override {
        // Checked before each test because, without the locale, both runs of
        // StandardOutputIsNotTranslated would be untranslated and it would pass without proving
        // anything.
        ASSERT_TRUE(vqtest::fileExists(kPrepared + "/locales/fr_FR.UTF-8"))
            << "msgfmt or localedef failed, or the test did not run through ctest";
    }

    static MurvaneResult translated(const std::vector<std::string>& args,
                                    const std::string& input = "") {
        // LANGUAGE is removed because gettext prefers it to LC_ALL when choosing a catalogue, so a
        // setting of the user's could change the texts. LOCPATH lets the C library find the
        // prepared locale without it being installed on the system.
        std::string env =
            "env -u LANGUAGE LC_ALL=fr_FR.UTF-8 LOCPATH=" + quote(kPrepared + "/locales") +
            " MURVANE_LOCALEDIR=" + quote(kPrepared + "/catalogue");
        return runMurvane(args, RunOptions{input, env, "", ""});
    }

    static inline const std::string kPrepared = VQ_PREPARED_ARCHIVEDIFF_CATALOGUE;
};

TEST_F(ArchivediffCatalogue, ErrorsAndWarningsTranslatedInsideFrames) {
    vqtest::TempDir work("murvane-translated");
    vqtest::writeFile(work / "list", "- /var\n");
    const std::string missing = work / "missing";
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string err;
        int status;
    };
    // The warning rows end with 0. For sort_list the first entry read wins, so "/a +" is kept and
    // "- /a" ignored. The integrity_check error names the excluded entry /var, not the /var/x that
    // was read. In dir_state_save the walk of "/" looks up the missing root with "/" appended,
    // warns and returns, and with no "+" entry nothing else is walked.
    const std::vector<Case> cases = {
        {{}, "", "UTILISATION : murvane commande [arguments]\n", 1},
        {{"frob"}, "", "UTILISATION : commande inconnue frob\n", 1},
        {{"check_name", missing, "/x"}, "", "\nmurvane: ERREUR : Erreur de comparaison.\n", 2},
        {{"filter_dir", missing},
         "",
         "\nmurvane: ERREUR : Impossible d'ouvrir l'entrée " + missing + ".\n",
         2},
        {{"do_x_list", missing},
         "",
         "ERREUR :  murvane: Impossible d'ouvrir l'entrée " + missing + ": " + missing + "\n",
         2},
        {{"sort_list", "x"},
         "+ /a\n- /a\n",
         "AVERTISSEMENT :  murvane: Entrée en double ignorée, entrée retenue: /a +\n",
         0},
        {{"integrity_check", work / "list"},
         "/var/x f\n",
         "ERREUR : le fichier /var est enregistré dans la base des paquets et ne peut être "
         "exclu.\n",
         2},
        {{"dir_state_save", work / "list", missing},
         "",
         "AVERTISSEMENT : impossible d'examiner " + missing + "/.\n",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        MurvaneResult r = translated(c.args, c.input);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

TEST_F(ArchivediffCatalogue, StandardOutputIsNotTranslated) {
    vqtest::TempDir work("murvane-translated");
    vqtest::writeFile(work / "list", "# liste\n+ /\n- /var\n");
    // The test writes nothing to the directory between the two runs of dir_state_save, so both
    // describe the same files.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"sort_list", "x", work / "list"}, ""},
        {{"mountpoints_to_filter", "/"}, "x - /n nfs\n"},
        {{"dir_state_save", work / "list", work.path()}, ""},
        {{"contents_to_filter"}, "/a v\n"},
    };
    for (const auto& [args, input] : cases) {
        MurvaneResult plain = runMurvane(args, RunOptions{input, "LC_ALL=C", "", ""});
        MurvaneResult french = translated(args, input);
        // Two empty outputs would also be equal, so the plain run must first be shown to print
        // something.
        EXPECT_FALSE(plain.out.empty()) << args[0];
        EXPECT_EQ(french.out, plain.out) << args[0];
    }
}

}  // namespace
}  // namespace archivediff_test
