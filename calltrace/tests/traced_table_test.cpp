// The table of traced functions as the generator read it: the 288 names, the counts every
// declaration must meet (most are provisional), the rows given in full exactly as given, and
// the 108 type names the interceptors hand to the printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "traced_table.h"
#include "vqtest/files.h"

namespace {

// Walks the generated table and compares it with numbers and lists written out here. rows() gives
// the tests one way to loop over the table, findRow() picks single rows by name, and isString()
// and hasString() decide what counts as text. Some tests fix totals over the whole table, others
// fix exact names, parameters and types, so a changed declaration usually has to be matched in
// several of them. The table is only read, so the tests do not depend on their order.
std::vector<const TracedRow*> rows() {
    std::vector<const TracedRow*> all;
    for (size_t i = 0; i < kTracedRowCount; ++i) all.push_back(&kTracedRows[i]);
    return all;
}

// Compares the text of the names and returns the first match, or nullptr for an unknown name, so
// callers check the result before using it.
const TracedRow* findRow(const std::string& name) {
    for (const TracedRow* row : rows()) {
        if (name == row->name) return row;
    }
    return nullptr;
}

// Only plain char at exactly one pointer level counts. "unsigned char" at level 1 is a pointer,
// and char at level 2 or 3, such as cert_array in certlib_get_x509_pattern, is counted by its
// level.
bool isString(const char* type, int level) {
    return std::string(type) == "char" && level == 1;
}

bool hasString(const TracedRow& row) {
    // The null test has to come first: a row without a result has no type name, and isString()
    // would build a std::string from a null pointer.
    if (row.resultType != nullptr && isString(row.resultType, row.resultLevel)) return true;
    for (int i = 0; i < row.paramCount; ++i) {
        if (isString(row.params[i].type, row.params[i].level)) return true;
    }
    return false;
}

// Compares two sets, so both a missing and a surplus function fail, whatever the order of the
// table or the list.
TEST(CalltraceTable, NamesAreExactlyTheTracedFunctions) {
    std::istringstream list(vqtest::readFile(vqtest::dataFile("traced_names.txt")));
    std::set<std::string> expected;
    for (std::string line; std::getline(list, line);) {
        // Empty lines and lines starting with # are left out; any other line is taken whole as a
        // function name, including any spaces in it.
        if (!line.empty() && line[0] != '#') expected.insert(line);
    }
    // Checks the list itself before it is used as the measure. A name listed twice collapses in
    // the set and shows up here as a lower count.
    ASSERT_EQ(expected.size(), 288U);
    std::set<std::string> actual;
    for (const TracedRow* row : rows()) actual.insert(row->name);
    // The set drops repeated names, so it is smaller than the table when two rows share one.
    EXPECT_EQ(actual.size(), kTracedRowCount) << "a name appears twice";
    EXPECT_EQ(actual, expected);
}

// Puts each row in exactly one kind, so the four numbers add up to the 288 functions: 104 + 161 +
// 14 + 9.
TEST(CalltraceTable, ResultsByKind) {
    std::map<std::string, int> kinds;
    for (const TracedRow* row : rows()) {
        // The order of the cases matters. A null result type must be dealt with before isString()
        // reads it, and strings must be picked out before the level test, which would count them
        // as pointers. certlib_keys_dir (char, level 1) is a string, ssh_xstrdup (void, level 1) a
        // pointer and pkcs11_setup (SshExternalKey, level 0) a value.
        if (row->resultType == nullptr) {
            ++kinds["none"];
        } else if (isString(row->resultType, row->resultLevel)) {
            ++kinds["string"];
        } else {
            ++kinds[row->resultLevel == 0 ? "value" : "pointer"];
        }
    }
    EXPECT_EQ(kinds, (std::map<std::string, int>{
                         {"none", 104}, {"value", 161}, {"pointer", 14}, {"string", 9}}));
}

// The counts on the right add up to 288 rows, and count times rows adds up to 672 parameters, the
// same total as in the next test. The one row with 13 parameters is ssh_ike_connect_ipsec, which
// fills TracedRow's params array completely; a longer declaration would need a larger array.
TEST(CalltraceTable, ParameterCounts) {
    std::map<int, int> histogram;
    // Only parameter counts that occur get an entry, so 8 and 9 are missing from the expected map,
    // and a row with either would fail the comparison.
    for (const TracedRow* row : rows()) ++histogram[row->paramCount];
    EXPECT_EQ(histogram, (std::map<int, int>{{0, 18},
                                             {1, 67},
                                             {2, 83},
                                             {3, 88},
                                             {4, 16},
                                             {5, 8},
                                             {6, 3},
                                             {7, 1},
                                             {10, 1},
                                             {11, 1},
                                             {12, 1},
                                             {13, 1}}));
}

// Counts parameters by kind and, separately, rows by whether they hold a string. The kinds add up
// to the table's 672 parameters: 408 + 156 + 67 + 40 + 1.
TEST(CalltraceTable, ParametersByKindAndRowsWithStrings) {
    std::map<std::string, int> kinds;
    int rowsWithString = 0;
    int rowsWithNothing = 0;
    for (const TracedRow* row : rows()) {
        for (int i = 0; i < row->paramCount; ++i) {
            const TracedParam& p = row->params[i];
            // Strings are taken out of level 1, so "level 1" means the other single pointers. For
            // ssh_vsnprintf this adds two to "string" (str and format) and two to "level 0" (size
            // and ap).
            ++kinds[isString(p.type, p.level) ? "string" : "level " + std::to_string(p.level)];
        }
        // The bool adds 0 or 1, so a row counts once however many strings it has, in parameters or
        // result. That is why 58 rows can hold 67 string parameters and 9 string results.
        rowsWithString += hasString(*row);
        // Rows with neither parameters nor a result, such as ssh_event_loop_run; ssh_time has no
        // parameters either but returns a value, so it is not counted.
        rowsWithNothing += row->paramCount == 0 && row->resultType == nullptr;
    }
    EXPECT_EQ(
        kinds,
        (std::map<std::string, int>{
            {"level 0", 408}, {"level 1", 156}, {"string", 67}, {"level 2", 40}, {"level 3", 1}}));
    EXPECT_EQ(rowsWithString, 58);
    EXPECT_EQ(rowsWithNothing, 5);
}

// Rows whose declaration names no parameter must use the names arg0, arg1 and so on, counted from
// zero in declaration order. The set of such rows is compared whole, so a row that gains or loses
// the mark fails too.
TEST(CalltraceTable, UnnamedParametersArePositional) {
    std::set<std::string> unnamed;
    for (const TracedRow* row : rows()) {
        if (!row->unnamed) continue;
        unnamed.insert(row->name);
        for (int i = 0; i < row->paramCount; ++i) {
            // One side is a std::string, so this compares text and not addresses. The last of 13
            // parameters is arg12.
            EXPECT_EQ(row->params[i].name, "arg" + std::to_string(i)) << row->name;
        }
    }
    EXPECT_EQ(unnamed, (std::set<std::string>{"ssh_ike_connect", "ssh_ike_connect_delete",
                                              "ssh_ike_connect_ipsec", "ssh_ike_connect_notify",
                                              "ssh_psystem_free_node", "pkcs11_setup",
                                              "ssh_ek_generate_accelerated_private_key"}));
    const TracedRow* init = findRow("certlib_init");
    // Stops the test here, because the next check reads through the pointer.
    ASSERT_NE(init, nullptr);
    EXPECT_STREQ(init->params[0].name, "type") << "declared names are kept, also type words";
}

// A copy of TracedParam with owned strings, so that == compares the text. Comparing the table's
// const char* members directly would compare addresses, which may differ for equal names.
struct GivenParam {
    std::string name;
    std::string type;
    int level;
    // Lets whole parameter lists be compared with one vector comparison, which also covers their
    // length and order.
    bool operator==(const GivenParam& o) const {
        return name == o.name && type == o.type && level == o.level;
    }
};

// GoogleTest uses this to print a parameter when a comparison fails, for example
// "cert_array:char/3" for name, type and pointer level. It stands in the same namespace as
// GivenParam so that the lookup finds it.
std::ostream& operator<<(std::ostream& os, const GivenParam& p) {
    return os << p.name << ":" << p.type << "/" << p.level;
}

// The expected form of one declaration, with the parameters in order. When resultType is null the
// level has no meaning and is not compared.
struct GivenRow {
    std::string name;
    std::vector<GivenParam> params;
    const char* resultType;  // nullptr: none
    int resultLevel;
};

// The declarations given in full with the interceptor pattern.
const GivenRow kGiven[] = {
    {"certlib_keys_dir", {}, "char", 1},
    {"certlib_init", {{"type", "int", 0}, {"param", "int", 0}}, nullptr, 0},
    {"certlib_refresh", {{"func", "int", 1}}, nullptr, 0},
    {"certlib_match_cert",
     {{"certp", "struct certlib_cert", 1}, {"certspec", "struct certlib_certspec", 1}},
     "int",
     0},
    {"certlib_find_local_ident",
     {{"certspec", "struct certlib_certspec", 1}},
     "struct certlib_cert",
     1},
    {"certlib_get_x509_pattern",
     {{"cert", "SshX509Certificate", 0}, {"cert_array", "char", 3}},
     "int",
     0},
    {"ssh_log_register_callback",
     {{"log_callback", "SshLogCallback", 0}, {"context", "void", 1}},
     nullptr,
     0},
    {"ssh_buffer_ptr", {{"buffer", "SshBuffer", 0}}, "unsigned char", 1},
    {"ssh_xstrdup", {{"str", "void", 1}}, "void", 1},
    {"ssh_ike_id_to_string",
     {{"buffer", "char", 1}, {"buflen", "size_t", 0}, {"id", "SshIkePayloadID", 0}},
     "char",
     1},
    {"ssh_vsnprintf",
     {{"str", "char", 1}, {"size", "size_t", 0}, {"format", "char", 1}, {"ap", "va_list", 0}},
     "int",
     0},
    {"ssh_ike_connect_ipsec",
     {{"arg0", "SshIkeServerContext", 0},
      {"arg1", "SshIkeNegotiation", 1},
      {"arg2", "SshIkeNegotiation", 0},
      {"arg3", "char", 1},
      {"arg4", "char", 1},
      {"arg5", "SshIkePayloadID", 0},
      {"arg6", "SshIkePayloadID", 0},
      {"arg7", "int", 0},
      {"arg8", "SshIkePayloadSA", 1},
      {"arg9", "void", 1},
      {"arg10", "SshUInt32", 0},
      {"arg11", "SshIkeNotify", 0},
      {"arg12", "void", 1}},
     "SshIkeErrorCode",
     0},
    {"pkcs11_setup", {{"arg0", "char", 2}, {"arg1", "char", 1}}, "SshExternalKey", 0},
    {"ssh_ike_data_attribute_list_add_int",
     {{"list", "SshIkeSAAttributeList", 0}, {"type", "SshUInt16", 0}, {"number", "SshUInt64", 0}},
     nullptr,
     0},
    {"ssh_ber_time_set_from_unix_time",
     {{"ber_time", "SshBerTime", 0}, {"unix_time", "SshTime", 0}},
     nullptr,
     0},
    {"ssh_readable_time_string",
     {{"input_time", "SshTime", 0}, {"local_time", "Boolean", 0}},
     "char",
     1},
    {"ssh_time", {}, "SshTime", 0},
    {"ssh_event_loop_run", {}, nullptr, 0},
    {"ssh_x509_cert_set_quenthal_comment",
     {{"c", "SshX509Certificate", 0},
      {"comment", "SshX509ExtQuenthalComment", 1},
      {"critical", "Boolean", 0}},
     nullptr,
     0},
};

// Checks both directions: every row listed in kGiven matches the table and is marked as given, and
// no other row carries the mark.
TEST(CalltraceTable, GivenRowsAreAsGivenAndTheOnlyOnesMarkedSo) {
    std::set<std::string> given;
    for (const GivenRow& expected : kGiven) {
        // Collected for the last loop, which needs to know the rows that may be marked.
        given.insert(expected.name);
        const TracedRow* row = findRow(expected.name);
        // Ends the whole test at the first name the table lacks, so later rows are not looked at
        // until that is put right.
        ASSERT_NE(row, nullptr) << expected.name;
        EXPECT_TRUE(row->given) << expected.name;
        // The table keeps a fixed array with a count, so only the first paramCount entries are
        // copied; those beyond it are not part of the declaration.
        std::vector<GivenParam> params;
        for (int i = 0; i < row->paramCount; ++i) {
            params.push_back({row->params[i].name, row->params[i].type, row->params[i].level});
        }
        EXPECT_EQ(params, expected.params) << expected.name;
        // Checks that both sides have a result or both have none, before the types are compared as
        // text. If only one is null, this line reports it and the block below is skipped, since
        // EXPECT does not stop the test.
        EXPECT_EQ(row->resultType == nullptr, expected.resultType == nullptr) << expected.name;
        if (row->resultType != nullptr && expected.resultType != nullptr) {
            EXPECT_STREQ(row->resultType, expected.resultType) << expected.name;
            EXPECT_EQ(row->resultLevel, expected.resultLevel) << expected.name;
        }
    }
    // These six are not in kGiven, so the loop above does not compare their parameters. This one
    // checks only their func parameter and leaves the rest open.
    for (const char* name :
         {"certlib_iterate_certs", "certlib_iterate_keys", "certlib_iterate_crls",
          "certlib_find_cert_spec", "certlib_find_local_cert_spec", "certlib_find_crl_spec"}) {
        const TracedRow* row = findRow(name);
        ASSERT_NE(row, nullptr) << name;
        bool funcIsIntPointer = false;
        for (int i = 0; i < row->paramCount; ++i) {
            const TracedParam& p = row->params[i];
            // Name, type and level must agree on the same parameter, but it may stand at any
            // position. |= keeps a match found earlier when later parameters differ.
            funcIsIntPointer |=
                std::string(p.name) == "func" && std::string(p.type) == "int" && p.level == 1;
        }
        EXPECT_TRUE(funcIsIntPointer) << name << ": func goes to the printer as int at level 1";
    }
    for (const TracedRow* row : rows()) {
        // Compares the mark with membership in kGiven: a row newly marked as given must also be
        // added to that list, or it fails here.
        EXPECT_EQ(row->given, given.count(row->name) == 1) << row->name;
    }
}

// The names handed to the type printer, each held by its own pf_<Type>_str.
const std::set<std::string> kTypeNames = {"Boolean",
                                          "SshAuditContext",
                                          "SshAuditParams",
                                          "SshBerTime",
                                          "SshBuffer",
                                          "SshCMCertList",
                                          "SshCMCertificate",
                                          "SshCMConfig",
                                          "SshCMContext",
                                          "SshCMCrl",
                                          "SshCMCrlList",
                                          "SshCMKeyClass",
                                          "SshCMLocalNetwork",
                                          "SshCMSearchConstraints",
                                          "SshCMSearchResult",
                                          "SshCMStatus",
                                          "SshCMValidityConstraints",
                                          "SshCertDBKey",
                                          "SshCharset",
                                          "SshCryptoProgressMonitor",
                                          "SshCryptoStatus",
                                          "SshDN",
                                          "SshEkAuthenticationCB",
                                          "SshEkGetPrivateKeyCB",
                                          "SshEkNotifyCB",
                                          "SshEkProvider",
                                          "SshEkProviderFlags",
                                          "SshEkStatus",
                                          "SshEkStatusCB",
                                          "SshErrorCallback",
                                          "SshExternalKey",
                                          "SshHash",
                                          "SshIkeAttributes",
                                          "SshIkeContext",
                                          "SshIkeDOI",
                                          "SshIkeDataAttribute",
                                          "SshIkeErrorCode",
                                          "SshIkeExchangeType",
                                          "SshIkeIpsecAttributes",
                                          "SshIkeIpsecKeymat",
                                          "SshIkeIpsecSAHandler",
                                          "SshIkeNegotiation",
                                          "SshIkeNotify",
                                          "SshIkeNotifyMessageType",
                                          "SshIkePMContext",
                                          "SshIkeParams",
                                          "SshIkePayloadID",
                                          "SshIkePayloadSA",
                                          "SshIkePayloadT",
                                          "SshIkeProtocolIdentifiers",
                                          "SshIkeSAAttributeList",
                                          "SshIkeServerContext",
                                          "SshIoCallback",
                                          "SshLogCallback",
                                          "SshMPInt",
                                          "SshMPInteger",
                                          "SshMPIntegerConst",
                                          "SshMapping",
                                          "SshOidStruct",
                                          "SshOperationHandle",
                                          "SshPSystemDef",
                                          "SshPSystemError",
                                          "SshPSystemNode",
                                          "SshPSystemStatus",
                                          "SshPrivateKey",
                                          "SshPublicKey",
                                          "SshSignalCallback",
                                          "SshSignedWord",
                                          "SshStr",
                                          "SshTime",
                                          "SshTimeoutCallback",
                                          "SshUInt16",
                                          "SshUInt32",
                                          "SshUInt64",
                                          "SshWord",
                                          "SshX509CRLReasonCode",
                                          "SshX509CertType",
                                          "SshX509Certificate",
                                          "SshX509Crl",
                                          "SshX509EncodeCB",
                                          "SshX509ExtAuthInfoAccess",
                                          "SshX509ExtCRLDistPoints",
                                          "SshX509ExtIssuingDistPoint",
                                          "SshX509ExtKeyId",
                                          "SshX509ExtQuenthalComment",
                                          "SshX509ExtPolicyConstraints",
                                          "SshX509ExtPolicyInfo",
                                          "SshX509ExtPolicyMappings",
                                          "SshX509ExtType",
                                          "SshX509GeneralSubtree",
                                          "SshX509Name",
                                          "SshX509OidList",
                                          "SshX509PkAlgorithm",
                                          "SshX509PkAlgorithmDef",
                                          "SshX509RevokedCerts",
                                          "SshX509Status",
                                          "SshX509UsageFlags",
                                          "char",
                                          "int",
                                          "long",
                                          "size_t",
                                          "struct certlib_cert",
                                          "struct certlib_certspec",
                                          "unsigned char",
                                          "unsigned int",
                                          "unsigned long",
                                          "va_list",
                                          "void"};

// Ties three things together: the strings the interceptors use, the types the declarations use and
// the list above. A new type in a declaration therefore needs an entry in the list and a string of
// its own.
TEST(CalltraceTable, TypeNameStringsAreExactlyTheTypesOfTheDeclarations) {
    // The set silently drops a name written twice in the list above, so its size is checked first.
    ASSERT_EQ(kTypeNames.size(), 108U);
    std::set<std::string> strings;
    // Each entry is the address of a string pointer, so one dereference gives the text. Inserting
    // it in a set makes two strings with the same text count once, which the size check below
    // reports.
    for (size_t i = 0; i < kTypeNameStringCount; ++i) strings.insert(*kTypeNameStrings[i]);
    EXPECT_EQ(strings.size(), kTypeNameStringCount) << "a type name has two strings";
    EXPECT_EQ(strings, kTypeNames);

    // Gathers the base types of all parameters and results, ignoring pointer levels: char at
    // levels 1, 2 and 3 is one name, while "unsigned char" is another. certlib_match_cert adds
    // "struct certlib_cert", "struct certlib_certspec" and, from its result, "int".
    std::set<std::string> used;
    for (const TracedRow* row : rows()) {
        for (int i = 0; i < row->paramCount; ++i) used.insert(row->params[i].type);
        // A row without a result has a null type here, from which no std::string can be built.
        if (row->resultType != nullptr) used.insert(row->resultType);
    }
    // Equality catches a listed type that no declaration uses as well as a used type that is not
    // listed.
    EXPECT_EQ(used, kTypeNames);
}

}  // namespace
