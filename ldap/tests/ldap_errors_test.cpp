// Result codes: the text of every code, the printed forms of the error state (including texts
// far longer than any fixed area), and reading results out of received messages.
#include <errno.h>
#include <gtest/gtest.h>
#include <ldap.h>

#include <memory>
#include <string>

#include "ldap_int.h"

namespace {

// Lets a test return early from a failed assertion and still release its handle; unique_ptr does
// not call this for a null pointer.
struct HandleDeleter {
    void operator()(LDAP* ld) const { ldap_unbind(ld); }
};
using Handle = std::unique_ptr<LDAP, HandleDeleter>;

// A received message: the element positioned after the message id, as the reader leaves it.
LDAPMessage* makeMessage(BerElement* ber, int chained_type = 0) {
    // Switches the element from writing to reading, so that the scan below starts at the first
    // byte written.
    ber_reset(ber, 1);
    ber_int_t id = 0;
    ber_len_t len;
    // Enters the outer sequence and consumes the message id, which leaves the position at the
    // operation's tag.
    EXPECT_NE(ber_scanf(ber, "{i", &id), LBER_ERROR);
    // Zeroed memory gives a null lm_chain, so a message stands alone until a test links another to
    // it.
    auto* lm = static_cast<LDAPMessage*>(ldap_x_calloc(1, sizeof(LDAPMessage)));
    lm->lm_msgid = id;
    // Peeking reads the operation tag without consuming it, so the parser under test still finds
    // it.
    lm->lm_msgtype = static_cast<int>(ber_peek_tag(ber, &len));
    // The message holds the element from here on, so the builders below do not free it themselves.
    lm->lm_ber = ber;
    (void)chained_type;
    return lm;
}

// Builds a result with id 7 and the given operation tag. The code is written as an enumerated
// value, followed by the matched DN and the text.
LDAPMessage* resultMessage(int type, int code, const char* matched, const char* text,
                           const char** refs = nullptr) {
    BerElement* ber = ber_alloc_t(LBER_USE_DER);
    ber_printf(ber, "{it{ess", 7, (ber_tag_t)type, code, matched, text);
    // Referrals go in while the result sequence is still open. "v" walks the array up to its null
    // pointer, so refs must be terminated.
    if (refs != nullptr) ber_printf(ber, "t{v}", (ber_tag_t)LDAP_TAG_REFERRAL, refs);
    ber_printf(ber, "}}");
    return makeMessage(ber);
}

LDAPMessage* entryMessage() {
    BerElement* ber = ber_alloc_t(LBER_USE_DER);
    // The inner "{}" is an empty attribute list: these entries only take up places in a chain.
    ber_printf(ber, "{it{s{}}}", 7, (ber_tag_t)LDAP_RES_SEARCH_ENTRY, "cn=e");
    return makeMessage(ber);
}

std::string perrorText(LDAP* ld, const char* prefix) {
    // ldap_perror writes to the standard error stream, so its output can be compared only by
    // capturing that stream around the call.
    testing::internal::CaptureStderr();
    ldap_perror(ld, prefix);
    return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(LdapErrorTexts, EveryCodeOfTheTable) {
    const std::pair<int, const char*> table[] = {
        {0, "Success"},
        {1, "Operations error"},
        {2, "Protocol error"},
        {3, "Timelimit exceeded"},
        {4, "Sizelimit exceeded"},
        {5, "Compare false"},
        {6, "Compare true"},
        {7, "Authentication method not supported"},
        {8, "Strong authentication required"},
        {9, "Partial results and referral received"},
        {10, "Referral received"},
        {11, "Administrative limit exceeded"},
        {12, "Unavailable critical extension"},
        {13, "Confidentiality required"},
        {14, "SASL bind in progress"},
        {16, "No such attribute"},
        {17, "Undefined attribute type"},
        {18, "Inappropriate matching"},
        {19, "Constraint violation"},
        {20, "Type or value exists"},
        {21, "Invalid syntax"},
        {32, "No such object"},
        {33, "Alias problem"},
        {34, "Invalid DN syntax"},
        {35, "Object is a leaf"},
        {36, "Alias dereferencing problem"},
        {48, "Inappropriate authentication"},
        {49, "Invalid credentials"},
        {50, "Insufficient access"},
        {51, "DSA is busy"},
        {52, "DSA is unavailable"},
        {53, "DSA is unwilling to perform"},
        {54, "Loop detected"},
        {60, "Sort Control is missing"},
        {61, "Search results exceed the range specified by the offsets"},
        {64, "Naming violation"},
        {65, "Object class violation"},
        {66, "Operation not allowed on nonleaf"},
        {67, "Operation not allowed on RDN"},
        {68, "Already exists"},
        {69, "Cannot modify object class"},
        {70, "Results too large"},
        {71, "Affects multiple servers"},
        {80, "Unknown error"},
        {81, "Can't contact LDAP server"},
        {82, "Local error"},
        {83, "Encoding error"},
        {84, "Decoding error"},
        {85, "Timed out"},
        {86, "Unknown authentication method"},
        {87, "Bad search filter"},
        {88, "User cancelled operation"},
        {89, "Bad parameter to an ldap routine"},
        {90, "Out of memory"},
        {91, "Can't connect to the LDAP server"},
        {92, "Not supported by this version of the LDAP protocol"},
        {93, "Requested LDAP control not found"},
        {94, "No results returned"},
        {95, "More results to return"},
        {96, "Client detected loop"},
        {97, "Referral hop limit exceeded"},
    };
    // A row lost in an edit would otherwise go unnoticed, since the loop checks only the rows that
    // are there.
    EXPECT_EQ(sizeof(table) / sizeof(table[0]), 61u);
    for (const auto& [code, text] : table) EXPECT_STREQ(ldap_err2string(code), text) << code;
    // Codes in the gaps (15, 22), below zero and past the last row (98, 200) share the text of
    // code 80.
    for (int code : {15, -1, 22, 98, 200}) EXPECT_STREQ(ldap_err2string(code), "Unknown error");
}

TEST(LdapPerror, ConnectErrorAddsTheSystemText) {
    Handle ld(ldap_init("h", 0));
    ldap_set_lderrno(ld.get(), LDAP_CONNECT_ERROR, nullptr, nullptr);
    // Set after ldap_set_lderrno, so that nothing done in that call can replace the value whose
    // text is expected.
    errno = ECONNREFUSED;
    EXPECT_EQ(perrorText(ld.get(), "demo"),
              "demo: Can't connect to the LDAP server - Connection refused\n");
}

TEST(LdapPerror, MatchedAndAdditionalInfoLines) {
    Handle ld(ldap_init("h", 0));
    // The handle takes over the matched and text strings, which is why they are heap copies and
    // are not freed here.
    ldap_set_lderrno(ld.get(), LDAP_NO_SUCH_OBJECT, vqldapi_strdup("dc=a,dc=test"), nullptr);
    // A null prefix also drops the ": " that would follow it, on the first line and on the matched
    // line alike.
    EXPECT_EQ(perrorText(ld.get(), nullptr), "No such object\nmatched: dc=a,dc=test\n");
    // An empty matched string prints no line of its own, just as a null one does not.
    ldap_set_lderrno(ld.get(), LDAP_INSUFFICIENT_ACCESS, vqldapi_strdup(""),
                     vqldapi_strdup("no write access"));
    EXPECT_EQ(perrorText(ld.get(), "p"),
              "p: Insufficient access\np: additional info: no write access\n");
    // Unlike ldap_err2string, which says "Unknown error" for 200, ldap_perror names the number.
    ldap_set_lderrno(ld.get(), 200, nullptr, nullptr);
    EXPECT_EQ(perrorText(ld.get(), "demo"), "demo: Not an LDAP errno 200\n");
}

// Without a handle the text comes from errno alone, and the output ends without a line break.
TEST(LdapPerror, NullHandlePrintsTheSystemErrorWithoutNewline) {
    errno = ENOENT;
    EXPECT_EQ(perrorText(nullptr, "x"), "x: No such file or directory");
}

TEST(LdapPerror, ServerTextsOfAnyLengthArePrintedWhole) {
    Handle ld(ldap_init("h", 0));
    std::string text(5000, 't');
    std::string matched(3000, 'm');
    ldap_set_lderrno(ld.get(), LDAP_OTHER, vqldapi_strdup(matched.c_str()),
                     vqldapi_strdup(text.c_str()));
    // Comparing the whole output catches a cut in either text as well as a missing prefix or line
    // break.
    std::string printed = perrorText(ld.get(), "big");
    EXPECT_EQ(printed, "big: Unknown error\nbig: matched: " + matched +
                           "\nbig: additional info: " + text + "\n");
}

TEST(LdapParseResult, CodeMatchedTextAndReferrals) {
    Handle ld(ldap_init("h", 0));
    const char* refs[] = {"ldap://a/", "ldap://b/dc=x", nullptr};
    LDAPMessage* res = resultMessage(LDAP_RES_SEARCH_RESULT, LDAP_REFERRAL, "dc=m", "see", refs);
    int code = -1;
    char* matched = nullptr;
    char* text = nullptr;
    char** referrals = nullptr;
    // The final 0 keeps the message alive, because it is parsed a second time below; that call
    // passes 1 and gives it up.
    ASSERT_EQ(ldap_parse_result(ld.get(), res, &code, &matched, &text, &referrals, nullptr, 0),
              LDAP_SUCCESS);
    EXPECT_EQ(code, LDAP_REFERRAL);
    EXPECT_STREQ(matched, "dc=m");
    EXPECT_STREQ(text, "see");
    // Asserted because the next lines index the array, whose end is marked by a null pointer.
    ASSERT_NE(referrals, nullptr);
    EXPECT_STREQ(referrals[0], "ldap://a/");
    EXPECT_STREQ(referrals[1], "ldap://b/dc=x");
    EXPECT_EQ(referrals[2], nullptr);
    // The three outputs are copies that belong to the caller, and the array of referrals has its
    // own release call.
    ber_svecfree(referrals);
    ldap_memfree(matched);
    ldap_memfree(text);
    // Parsed again without asking for the referrals: they are skipped.
    EXPECT_EQ(ldap_parse_result(ld.get(), res, &code, nullptr, nullptr, nullptr, nullptr, 1),
              LDAP_SUCCESS);
    char* m = nullptr;
    // The matched DN is stored on the handle even when the caller did not ask for it. The pointer
    // refers to the handle's own string and so is not freed here.
    EXPECT_EQ(ldap_get_lderrno(ld.get(), &m, nullptr), LDAP_REFERRAL);
    EXPECT_STREQ(m, "dc=m");
}

TEST(LdapParseResult, ChainWithoutResultGivesNoResults) {
    Handle ld(ldap_init("h", 0));
    LDAPMessage* chain = entryMessage();
    // Two entries and no result: the parser has to reach the end of the chain before it can report
    // that there is none.
    chain->lm_chain = entryMessage();
    int code = -1;
    EXPECT_EQ(ldap_parse_result(ld.get(), chain, &code, nullptr, nullptr, nullptr, nullptr, 1),
              LDAP_NO_RESULTS_RETURNED);
    // The return value and the code kept on the handle must agree.
    EXPECT_EQ(ldap_get_lderrno(ld.get(), nullptr, nullptr), LDAP_NO_RESULTS_RETURNED);
    EXPECT_EQ(ldap_parse_result(nullptr, nullptr, &code, nullptr, nullptr, nullptr, nullptr, 0),
              LDAP_PARAM_ERROR);
}

TEST(LdapParseResult, TwoResultsInAChainGiveMoreResults) {
    Handle ld(ldap_init("h", 0));
    LDAPMessage* chain = entryMessage();
    // The chain is an entry, a result with code 0 and a result with code 4. The code must come
    // from the first result, while the return value tells that another one follows.
    chain->lm_chain = resultMessage(LDAP_RES_SEARCH_RESULT, 0, "", "");
    chain->lm_chain->lm_chain = resultMessage(LDAP_RES_SEARCH_RESULT, 4, "", "");
    int code = -1;
    EXPECT_EQ(ldap_parse_result(ld.get(), chain, &code, nullptr, nullptr, nullptr, nullptr, 1),
              LDAP_MORE_RESULTS_TO_RETURN);
    EXPECT_EQ(code, LDAP_SUCCESS);
}

TEST(LdapParseResult, BindResponseWithCredentialsAndResult2Error) {
    Handle ld(ldap_init("h", 0));
    BerElement* ber = ber_alloc_t(LBER_USE_DER);
    // "to" writes the credentials as a string under their own tag, with 2 as its length. They
    // follow the text, so the parser has to cope with an element beyond the usual three.
    ber_printf(ber, "{it{essto}}", 3, (ber_tag_t)LDAP_RES_BIND, LDAP_INVALID_CREDENTIALS, "", "bad",
               (ber_tag_t)LDAP_TAG_SASL_RES_CREDS, "xy", (ber_len_t)2);
    LDAPMessage* res = makeMessage(ber);
    // Returns the server's own code instead of the status of the parsing, and the 1 frees the
    // message.
    EXPECT_EQ(ldap_result2error(ld.get(), res, 1), LDAP_INVALID_CREDENTIALS);
    char* text = nullptr;
    EXPECT_EQ(ldap_get_lderrno(ld.get(), nullptr, &text), LDAP_INVALID_CREDENTIALS);
    EXPECT_STREQ(text, "bad");
}

TEST(LdapParseResult, TruncatedResultIsADecodingError) {
    Handle ld(ldap_init("h", 0));
    // A result that stops after its code.
    BerElement* ber = ber_alloc_t(LBER_USE_DER);
    // The message is well formed as BER, but the matched DN and the text are absent, so parsing
    // fails on a missing element and not on a bad length.
    ber_printf(ber, "{it{e}}", 3, (ber_tag_t)LDAP_RES_SEARCH_RESULT, 0);
    LDAPMessage* res = makeMessage(ber);
    // A non-null marker that must never be read or freed: it shows that the failing call itself
    // cleared the output, which a null start value could not show.
    char* matched = reinterpret_cast<char*>(1);
    EXPECT_EQ(ldap_parse_result(ld.get(), res, nullptr, &matched, nullptr, nullptr, nullptr, 1),
              LDAP_DECODING_ERROR);
    EXPECT_EQ(matched, nullptr);
    EXPECT_EQ(ldap_get_lderrno(ld.get(), nullptr, nullptr), LDAP_DECODING_ERROR);
}
