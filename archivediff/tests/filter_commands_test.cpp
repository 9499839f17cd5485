// Golden cases of the filter-list and plain-list commands: merging and ordering, the three
// ancestor rules, the integrity check, package contents, name lists and mount tables.
#include <gtest/gtest.h>

#include "golden_case.h"

namespace archivediff_test {
namespace {

// The cases append the surviving entry, name first and then type, as in "/a +". The text is
// compared exactly with standard error, so its spacing and spelling must stay as the program
// prints them.
const std::string kDuplicateWarning =
    "WARNING:  murvane: Ignoring duplicate filter entry. Choosen entry will be: ";

// Holds no state of its own: each GoldenCase carries all its inputs, and runGolden writes them to
// a new temporary directory, so cases can run in any order.
class ArchivediffSortList : public testing::TestWithParam<GoldenCase> {};
TEST_P(ArchivediffSortList, PrintsMergedTable) {
    // The command word goes in front of the case's words, so {"x", "{list}"} runs as "sort_list x"
    // followed by the path of the written list.
    runGolden(GetParam(), "sort_list");
}
// When two entries share a name, "+" beats "-" in either order and "." beats "-"; only differing
// types give a warning. Longer names are printed first, and among equal lengths the one read last:
// "/ab" is read before "/de", yet "/de" comes out first, and the shorter "/c" ends the table. An
// entry needs a type, one blank and a name, so "+/x" and "+ " are dropped, while the trailing
// blanks of "/a b  " belong to the name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchivediffSortList,
    testing::Values(
        GoldenCase{"include_then_exclude_keeps_include",
                   {"x", "{list}"},
                   "+ /a\n- /a\n",
                   "",
                   "",
                   "+ /a\n",
                   kDuplicateWarning + "/a +\n"},
        GoldenCase{"exclude_then_include_becomes_include",
                   {"x", "{list}"},
                   "- /a\n+ /a\n",
                   "",
                   "",
                   "+ /a\n",
                   kDuplicateWarning + "/a +\n"},
        GoldenCase{
            "equal_types_merge_silently", {"x", "{list}"}, "- /a\n- /a\n", "", "", "- /a\n", ""},
        GoldenCase{"keep_and_exclude_keeps_keep",
                   {"x", "{list}"},
                   ". /a\n- /a\n",
                   "",
                   "",
                   ". /a\n",
                   kDuplicateWarning + "/a .\n"},
        GoldenCase{"longest_first_then_last_read",
                   {"x", "{list}"},
                   "+ /ab\n- /c\n+ /de\n",
                   "",
                   "",
                   "+ /de\n+ /ab\n- /c\n",
                   ""},
        GoldenCase{"non_entries_ignored_names_kept_whole",
                   {"x", "{list}"},
                   "# comment\n\n+/x\n+ \nchecklist\n*  /y\n- /a b  \n",
                   "",
                   "",
                   "- /a b  \n",
                   ""},
        GoldenCase{"standard_input_when_not_named", {"x"}, "", "", "- /s\n", "- /s\n", ""},
        GoldenCase{"dash_is_standard_input", {"x", "-"}, "", "", "+ /s\n", "+ /s\n", ""}));

// A suite separate from the sort_list one because each instantiation is bound to one fixture, and
// here the output is a single type character rather than a table.
class ArchivediffCheckName : public testing::TestWithParam<GoldenCase> {};
TEST_P(ArchivediffCheckName, PrintsDecidingType) {
    runGolden(GetParam(), "check_name");
}
// The entry for the name itself answers with its own type; otherwise the nearest listed ancestor
// decides, and with none the answer is "+". A "." entry counts differently from above: ". /usr"
// gives "." for /usr but "-" for /usr/bin/ls. With "- /usr" and "+ /usr/bin", /usr/bin/ls gets "+"
// because /usr/bin is nearer. A single word is the name, and the list then comes from standard
// input. Unlike in sort_list, "-" is an ordinary file name here, so that case relies on no such
// file in the working directory.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchivediffCheckName,
    testing::Values(
        GoldenCase{"keep_ancestor_excludes", {"{list}", "/usr/bin/ls"}, ". /usr\n", "", "", "-\n"},
        GoldenCase{"include_ancestor", {"{list}", "/usr/bin/ls"}, "+ /usr/bin\n", "", "", "+\n"},
        GoldenCase{"empty_list_includes", {"{list}", "/usr/bin/ls"}, "", "", "", "+\n"},
        GoldenCase{"own_keep_entry", {"{list}", "/usr"}, ". /usr\n", "", "", ".\n"},
        GoldenCase{"own_exclude_entry", {"{list}", "/usr"}, "- /usr\n", "", "", "-\n"},
        GoldenCase{"nearest_ancestor_decides",
                   {"{list}", "/usr/bin/ls"},
                   "- /usr\n+ /usr/bin\n",
                   "",
                   "",
                   "+\n"},
        GoldenCase{"root_as_ancestor", {"{list}", "/etc/passwd"}, "- /\n", "", "", "-\n"},
        GoldenCase{"list_from_standard_input", {"/usr/bin/ls"}, "", "", "- /usr/bin\n", "-\n"},
        GoldenCase{"dash_names_a_file",
                   {"-", "/x"},
                   "",
                   "",
                   "- /x\n",
                   "",
                   "\nmurvane: ERROR: Error during file comparsion.\n",
                   2}));

// The printed lines must equal the input lines that pass, in input order and with any leading "."
// intact, since runGolden compares the whole output.
class ArchivediffFilterNames : public testing::TestWithParam<GoldenCase> {};
TEST_P(ArchivediffFilterNames, PrintsKeptLines) {
    runGolden(GetParam(), "filter_names");
}
// "./var/adm" and "/var/x" are both matched against "/var", with or without the leading dot.
// Matching stops at whole path components, so "- /var" drops "./var" but leaves "./var2". In the
// last case /a/c/keep/x survives through the nearer "+ /a/c/keep" although /a/c is excluded, and
// /a/d survives because no entry covers it. Names come from the second word's file, or from
// standard input without one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchivediffFilterNames,
    testing::Values(
        GoldenCase{"exclude_var_keeps_var2",
                   {"{list}"},
                   "- /var\n",
                   "",
                   "./var2\n./var/adm\n./var\n/var/x\n/other\n",
                   "./var2\n/other\n"},
        GoldenCase{
            "keep_entries_are_ignored", {"{list}"}, ". /var\n", "", "./var/adm\n", "./var/adm\n"},
        GoldenCase{"unlisted_one_character_names_printed_neither_way",
                   {"{list}"},
                   "- /nothing\n",
                   "",
                   "./\n.\nx\n./ab\n",
                   "./ab\n"},
        GoldenCase{"listed_one_character_name", {"{list}"}, "+ /\n", "", "./\n/\n", "./\n/\n"},
        // Found entries move to the front of their group; the answers stay the same.
        GoldenCase{"many_names_of_one_directory",
                   {"{list}", "{file}"},
                   "- /a/b\n- /a/c\n+ /a/c/keep\n",
                   "/a/b/1\n/a/c/1\n/a/b/2\n/a/d\n/a/c/keep/x\n/a/c/2\n",
                   "",
                   "/a/d\n/a/c/keep/x\n"}));

// Success is silent: an accepted list expects empty outputs and status 0, a refused one the
// message on standard error and status 2.
class ArchivediffIntegrityCheck : public testing::TestWithParam<GoldenCase> {};
TEST_P(ArchivediffIntegrityCheck, RefusesExcludedPackagedFiles) {
    runGolden(GetParam(), "integrity_check");
}
// "%s" is a placeholder that registered() fills in; the rest is compared exactly, spelling
// included.
const std::string kRegistered =
    "ERROR: File %s registred in package database - can not be excluded.\n";
std::string registered(const std::string& name) {
    std::string text = kRegistered;
    // Replaces the two characters of "%s", so registered("/var") begins "ERROR: File /var
    // registred". Without the placeholder, find would return npos and replace would throw.
    return text.replace(text.find("%s"), 2, name);
}
// The message names the filter entry that decided, not the packaged file: /var/spool/lp/x under "-
// /var/spool" reports /var/spool. Types "f" and "s" are refused, "v" and "e" pass, and a "." entry
// refuses just as "-" does. A nearer "+ /var/spool" lifts "- /var". Lines without a type field,
// such as "/var/y", are skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchivediffIntegrityCheck,
    testing::Values(GoldenCase{"excluded_ancestor_named",
                               {"{list}", "{file}"},
                               "- /var/spool\n",
                               "/var/spool/lp/x f none 0644 root lp\n",
                               "",
                               "",
                               registered("/var/spool"),
                               2},
                    GoldenCase{"volatile_may_be_excluded",
                               {"{list}", "{file}"},
                               "- /var/spool\n",
                               "/var/spool/lp/x v none 0644 root lp\n/var/spool/lp/y e none\n",
                               "",
                               "",
                               ""},
                    GoldenCase{"keep_entry_also_refused",
                               {"{list}"},
                               ". /var/spool\n",
                               "",
                               "/var/spool/lp/x f\n",
                               "",
                               registered("/var/spool"),
                               2},
                    GoldenCase{"own_entry_named",
                               {"{list}"},
                               "- /var/spool/lp/x\n",
                               "",
                               "/var/spool/lp/x\tf\n",
                               "",
                               registered("/var/spool/lp/x"),
                               2},
                    GoldenCase{"nearer_include_wins",
                               {"{list}"},
                               "- /var\n+ /var/spool\n",
                               "",
                               "/var/spool/lp/x f\n",
                               "",
                               ""},
                    GoldenCase{"link_target_split_at_equals",
                               {"{list}"},
                               "- /var\n",
                               "",
                               "/var/l=../t s none\n",
                               "",
                               registered("/var"),
                               2},
                    GoldenCase{"comments_and_short_lines_skipped",
                               {"{list}"},
                               "- /var\n",
                               "",
                               "# /var/x f\n/var/y\n\n   \n",
                               "",
                               ""}));

class ArchivediffPlainLists : public testing::TestWithParam<GoldenCase> {};
TEST_P(ArchivediffPlainLists, PrintsEntries) {
    // No command is passed, so the first word of each case is the command itself; that lets one
    // suite cover several commands.
    runGolden(GetParam());
}
// A type of "v" or "volatile" makes an exclusion, after blanks or a tab, while "/d" has no type
// and yields nothing. The two plain lists prefix every line, so an empty one becomes "+ " or "- "
// with its trailing blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchivediffPlainLists,
    testing::Values(
        GoldenCase{"contents_volatile_become_exclusions",
                   {"contents_to_filter", "{file}"},
                   "",
                   "/a v none\n/b f none\n# /c v\n/d\n/e\tvolatile x\n  /f   v\n",
                   "",
                   "- /a\n- /e\n- /f\n"},
        GoldenCase{"file_list_keeps_empty_lines",
                   {"do_file_list"},
                   "",
                   "",
                   "a\n\nb c\n",
                   "+ a\n+ \n+ b c\n"},
        GoldenCase{
            "x_list_keeps_empty_lines", {"do_x_list", "{file}"}, "", "a\n\n", "", "- a\n- \n"},
        GoldenCase{"last_line_without_newline", {"do_x_list", "-"}, "", "", "a\nb", "- a\n- b\n"}));

// The mount stream: a file-system table (mount point in field 3, type in field 4), "mnttab",
// then a mount table in the layout of /proc/self/mounts.
const std::string kMountStream =
    "# device raw mountpoint type pass boot options\n"
    "/dev/dsk/1 /dev/rdsk/1 /a/b nfs 1 yes -\n"
    "/dev/dsk/2 /dev/rdsk/2 /a nfs 1 yes -\n"
    "/dev/dsk/3 /dev/rdsk/3 /ab/c nfs 1 yes -\n"
    "/dev/dsk/4 /dev/rdsk/4 /a/local ext4 1 yes -\n"
    "/dev/dsk/5 - /a/swapped swap - no -\n"
    "short - /a/short\n"
    "srv:/d - /a/twice nfs - yes -\n"
    "mnttab\n"
    "srv:/e /a/m nfs rw 0 0\n"
    "tmpfs /a/t tmpfs rw 0 0\n"
    "/dev/sda1 /a/e ext4 rw 0 0\n"
    "mnttab /a/mnttab mntfs rw 0 0\n"
    "srv:/d /a/twice nfs rw 0 0\n"
    "# /a/hash nfs rw 0 0\n"
    "proc\n";

// Like the plain lists, these cases carry their own command word, because the root comes right
// after it.
class ArchivediffMountFilter : public testing::TestWithParam<GoldenCase> {};
TEST_P(ArchivediffMountFilter, PrintsMountsBelowRoot) {
    runGolden(GetParam());
}
// The root is cut off the front of each mount point, so /a/b under /a prints as /b. The root
// itself prints nothing, and /ab/c is not below /a. Only the nfs mounts are printed, not ext4,
// swap, tmpfs or mntfs. A repeated mount is printed twice, once per table. After the "mnttab" line
// the mount point is field 2 and "#" is an ordinary device name, hence /hash. The three fixed
// lines follow even an empty stream.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchivediffMountFilter,
    testing::Values(
        GoldenCase{"below_a_root",
                   {"mountpoints_to_filter", "/a", "{file}"},
                   "",
                   kMountStream,
                   "",
                   ". /b\n. /twice\n. /m\n. /twice\n. /hash\n. /proc\n. /tmp\n. /var/run\n"},
        GoldenCase{"below_slash",
                   {"mountpoints_to_filter", "/"},
                   "",
                   "",
                   "x - / nfs\nx - /n nfs\nmnttab\nx / nfs\nx /m nfs\n",
                   ". /n\n. /m\n. /proc\n. /tmp\n. /var/run\n"},
        GoldenCase{"empty_stream_fixed_lines",
                   {"mountpoints_to_filter", "/"},
                   "",
                   "",
                   "",
                   ". /proc\n. /tmp\n. /var/run\n"}));

}  // namespace
}  // namespace archivediff_test
