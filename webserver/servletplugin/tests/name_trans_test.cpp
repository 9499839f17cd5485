// Translation of requests of the in-process server to registered servlets and URI patterns: the
// request variables, the session id moved out of the URI, the local address key, and the script
// name a plain request is given before service; the boolean words of the configuration.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "servlet_name_trans.h"
#include "vq_servlet_server_impl.h"
#include "vqapi.h"
#include "vqhost_seam.h"
#include "vqtest/command.h"
#include "vqtest/temp_dir.h"

namespace {

// Makes a distinct pointer value from a small number. The tests here only compare these pointers
// and never dereference them.
void* entity(intptr_t v) {
    return reinterpret_cast<void*>(v);
}

// All tests of the suite share one started server and one set of registrations, made once before
// the first test. Each test builds its own requests, so request variables do not carry over
// between translations.
class WebServletNameTrans : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder = new vqtest::TempDir("servletnametrans");
        vqtest::exitCode("mkdir -p " + vqtest::quote(folder->file("docs")));
        // startFromText returns an empty string on success; on failure the assertion shows the
        // returned text and leaves before anything is registered.
        ASSERT_EQ(vqhost::startFromText("VirtualServer id=s docroot=docs default=yes\n"
                                        "Object name=default\nNameTrans fn=document-root\n"
                                        "Service fn=send-file\n",
                                        folder->path()),
                  "");
        VqServletServerImpl& server = VqServletServerImpl::_inst;
        // With neither host nor address given, "/reg" is found whatever host or address the
        // request has. The two entries after it each pass one key, and the pattern is kept apart
        // from the exact URIs.
        server.markServletURI("/reg", nullptr, nullptr, entity(1), "/srv/reg", "/srv");
        // The key parameter is a non-const char pointer, hence a named string and the address of
        // its first character instead of a literal.
        std::string address = "127.0.0.1";
        server.markServletURI("/local", nullptr, &address[0], entity(2), nullptr, nullptr);
        std::string host = "h.example";
        server.markServletURI("/byhost", &host[0], nullptr, entity(3), nullptr, nullptr);
        server.markRegexpURI("/pat/[a-z]*", entity(4));
    }
    // The server was started on the folder's path, so it is shut down before the folder object
    // goes.
    static void TearDownTestSuite() {
        vqhost::shutdownServer();
        delete folder;
    }
    static vqtest::TempDir* folder;

    // Holds copies of what a translation left in the request, because the run that owns the
    // request ends when translate() returns. The two flags tell a missing variable from an empty
    // one.
    struct Result {
        int rc;
        std::string uri, scriptName, pathInfo, sessionId, ppath, name;
        bool hasPathInfo, hasSessionId;
        void* entity;
        void* patternEntity;
        int mark;
    };

    // Runs the name translation alone, without serving the request, and gathers its effects. A
    // null host adds no Host header to the test request.
    static Result translate(const std::string& target, const char* host = nullptr) {
        vqhost::TestRequest r;
        r.target = target;
        if (host != nullptr) r.headers = {{"Host", host}};
        vqhost::RequestRun run(conf_get_vs(0), r);
        VqPblock* pb = INTpblock_create(2);
        // The "name" parameter is required: the next test shows the translation aborting without
        // it.
        INTpblock_nvinsert("name", "servlet", pb);
        Result out;
        out.rc = VqServletNameTrans(pb, run.session(), run.request());
        INTpblock_free(pb);
        out.uri = INTpblock_findval("uri", run.request()->reqpb);
        out.scriptName = run.var("script-name");
        out.pathInfo = run.var("path-info");
        out.hasPathInfo = run.hasVar("path-info");
        out.sessionId = run.var("JSESSIONID");
        out.hasSessionId = run.hasVar("JSESSIONID");
        out.ppath = run.var("ppath");
        out.name = run.var("name");
        out.entity = run.request()->entity;
        out.patternEntity = run.request()->patternEntity;
        out.mark = run.request()->mark;
        return out;
    }
};
vqtest::TempDir* WebServletNameTrans::folder = nullptr;

TEST_F(WebServletNameTrans, RegisteredServletsAndPatterns) {
    // The URI is cut at its last ';', giving the session id "abc123", and the remaining "/reg/x/y"
    // splits after the registered "/reg" into script name and path info.
    Result r = translate("/reg/x/y;jsessionid=abc123");
    EXPECT_EQ(r.rc, VQ_REQ_PROCEED);
    EXPECT_EQ(r.scriptName, "/reg");
    EXPECT_EQ(r.pathInfo, "/x/y");
    EXPECT_EQ(r.sessionId, "abc123");
    EXPECT_EQ(r.uri, "/reg/x/y") << "the servlet sees the URI without the parameter";
    EXPECT_EQ(r.ppath, "/srv/reg");
    EXPECT_EQ(r.name, "servlet");
    EXPECT_EQ(r.entity, entity(1));
    EXPECT_EQ(r.mark, 2);

    r = translate("/reg/x;a=1;jsessionid=s2");
    EXPECT_EQ(r.sessionId, "s2") << "only the last parameter counts";
    EXPECT_EQ(r.uri, "/reg/x;a=1");
    EXPECT_EQ(r.pathInfo, "/x;a=1");

    // Here the last parameter is "b=2", so the session id before it is not recognised and the URI
    // stays whole.
    r = translate("/reg/x;jsessionid=s3;b=2");
    EXPECT_FALSE(r.hasSessionId);
    EXPECT_EQ(r.uri, "/reg/x;jsessionid=s3;b=2");

    // An exact match leaves "path-info" unset, whereas a trailing slash yields "/".
    r = translate("/reg");
    EXPECT_EQ(r.scriptName, "/reg");
    EXPECT_FALSE(r.hasPathInfo);
    r = translate("/reg/");
    EXPECT_EQ(r.pathInfo, "/");

    // The local address 127.0.0.1 keys the servlet; the Host header keys another.
    r = translate("/local/z");
    EXPECT_EQ(r.rc, VQ_REQ_PROCEED);
    EXPECT_EQ(r.entity, entity(2));
    EXPECT_EQ(translate("/byhost", "h.example").entity, entity(3));
    // A servlet registered under "h.example" also answers to the short host name "h".
    EXPECT_EQ(translate("/byhost", "h").entity, entity(3));
    EXPECT_EQ(translate("/byhost", "other.example").rc, VQ_REQ_NOACTION);

    // The class [a-z]* cannot match '/', so the pattern covers "/pat/abc" and the rest becomes
    // path info. A pattern match fills patternEntity and leaves entity null.
    r = translate("/pat/abc/more");
    EXPECT_EQ(r.rc, VQ_REQ_PROCEED);
    EXPECT_EQ(r.scriptName, "/pat/abc");
    EXPECT_EQ(r.pathInfo, "/more");
    EXPECT_EQ(r.patternEntity, entity(4));
    EXPECT_EQ(r.entity, nullptr);

    r = translate("/nothing;jsessionid=zz");
    EXPECT_EQ(r.rc, VQ_REQ_NOACTION);
    EXPECT_EQ(r.uri, "/nothing;jsessionid=zz") << "the cut ';' is put back";
    EXPECT_FALSE(r.hasSessionId);
    // A declined request ends with mark 3, where the successful translation above left 2.
    EXPECT_EQ(r.mark, 3);
}

// Calls the translation three times on one request, so each outcome depends on the state the
// earlier calls left: aborted without a name, then translated, then declined.
TEST_F(WebServletNameTrans, SecondPassMissingNameAndTracePoints) {
    vqhost::TestRequest req;
    req.target = "/reg/a";
    vqhost::RequestRun run(conf_get_vs(0), req);
    VqPblock* pb = INTpblock_create(2);
    EXPECT_EQ(VqServletNameTrans(pb, run.session(), run.request()), VQ_REQ_ABORTED);
    INTpblock_nvinsert("name", "servlet", pb);
    EXPECT_EQ(VqServletNameTrans(pb, run.session(), run.request()), VQ_REQ_PROCEED);
    EXPECT_EQ(VqServletNameTrans(pb, run.session(), run.request()), VQ_REQ_NOACTION)
        << "the request is already in this object";
    INTpblock_free(pb);
    const auto points = run.tracePoints();
    std::vector<std::pair<std::string, std::string>> ours;
    // Other steps of the server may record trace points too, so only those with "NameTrans" in
    // their name are compared.
    for (const auto& p : points)
        if (p.first.find("NameTrans") != std::string::npos) ours.push_back(p);
    // The aborted call leaves just its start point. The successful one adds four, with the
    // web-application lookup declining between start and finish, and the repeated call adds start
    // and noaction without reaching that lookup.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"ServletNameTrans_start", "ServletNameTrans-start"},
        {"ServletNameTrans_start", "ServletNameTrans-start"},
        {"WebAppNameTrans_start", "WebAppNameTrans-start"},
        {"WebAppNameTrans_noaction", "WebAppNameTrans-noaction"},
        {"ServletNameTrans_finish", "ServletNameTrans-finish"},
        {"ServletNameTrans_start", "ServletNameTrans-start"},
        {"ServletNameTrans_noaction", "ServletNameTrans-noaction"},
    };
    EXPECT_EQ(ours, expected);
}

TEST_F(WebServletNameTrans, ScriptNameOfAPlainRequest) {
    // The script name is the URI less its path info when that is a suffix: "/a/b/c/d" less "/c/d"
    // gives "/a/b". When it is no suffix, as "/y" for "/a/x/", only a trailing slash is dropped,
    // and the lone "/" stays.
    struct {
        const char* uri;
        const char* pathInfo;
        const char* scriptName;
    } const cases[] = {
        {"/a/b/c/d", "/c/d", "/a/b"}, {"/a/b/", nullptr, "/a/b"}, {"/", nullptr, "/"},
        {"/a/x/", "/y", "/a/x"},      {"/a/b/c/", "/c/", "/a/b"}, {"/a/b/c", "/x", "/a/b/c"},
    };
    for (const auto& c : cases) {
        vqhost::TestRequest req;
        req.target = c.uri;
        vqhost::RequestRun run(conf_get_vs(0), req);
        // Rows with a null path info run with the variable unset, not empty.
        if (c.pathInfo != nullptr) pblock_nvreplace("path-info", c.pathInfo, run.request()->vars);
        deriveScriptName(run.request());
        EXPECT_EQ(run.var("script-name"), c.scriptName) << c.uri;
    }
    // A servlet folder: the class name is the segment after the folder's URI.
    vqhost::TestRequest req;
    req.target = "/servlets/Hello/extra/info";
    vqhost::RequestRun run(conf_get_vs(0), req);
    // Taking the base "/srv/servlets" off the path leaves "/Hello/extra/info". The same tail taken
    // off the URI leaves "/servlets", and the tail's first segment is the class name, the rest its
    // path info.
    pblock_nvreplace("ntrans-base", "/srv/servlets", run.request()->vars);
    pblock_nvreplace("path", "/srv/servlets/Hello/extra/info", run.request()->vars);
    deriveScriptName(run.request());
    EXPECT_EQ(run.var("sjava_uri_base"), "/servlets");
    EXPECT_EQ(run.var("sjava_className"), "Hello");
    EXPECT_EQ(run.var("sjava_scriptName"), "/servlets/Hello");
    EXPECT_EQ(run.var("sjava_pathInfo"), "/extra/info");
    EXPECT_EQ(run.var("sjava_dir_base"), "/srv/servlets");
    // No "path-info" was set for this request, so the plain script name remains the full URI
    // beside the sjava_ variables.
    EXPECT_EQ(run.var("script-name"), "/servlets/Hello/extra/info");
}

// Case and leading blanks are ignored, and the word ends at a blank or comma, so "yes,please" is 1
// and ",yes", whose first word is empty, is -1. The whole word must match: "yess", "enabledx" and
// "10" give -1, not the value of their beginning.
TEST(WebServletBooleanWords, Table) {
    const std::pair<const char*, int> cases[] = {
        {"1", 1},      {"y", 1},       {"ON", 1},         {"  yes", 1},     {"True", 1},
        {"enable", 1}, {"enabled", 1}, {"yes,please", 1}, {"0", 0},         {"N", 0},
        {"no", 0},     {"off", 0},     {"false ", 0},     {"disable", 0},   {"disabled", 0},
        {"", -1},      {"  ", -1},     {"maybe", -1},     {"enabledx", -1}, {",yes", -1},
        {"10", -1},    {"yess", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(readBooleanWord(c.first), c.second) << c.first;
    // A null text counts as no recognised word, like an empty one.
    EXPECT_EQ(readBooleanWord(nullptr), -1);
}

}  // namespace
