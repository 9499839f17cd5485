// The request road in memory, through the test seam: NameTrans alone with its variables, marks
// and trace points, exact response bytes, the types force-type gives, refusals before any
// directive, the buffered output stream, URI translation, child requests that start the
// response, and the server clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "vqhost_seam.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"
#include "vqtime.h"

namespace {

// Buffers its output, changes the status after writing (not yet sent), drops the first text and
// reports what the stream says of itself.
int bufferedService(VqPblock*, VqSession* sn, VqRequest* rq) {
    // The third argument, 64, leaves room for the first write: 7 bytes stay pending, so they can
    // still be dropped below. A failed push ends the request, as the steps that follow need the
    // stream.
    if (INTbuffered_stream_push(sn, rq, 64) != 0) return VQ_REQ_ABORTED;
    pblock_nvreplace("content-type", "text/plain", rq->srvhdrs);
    INThttp_start_response(sn, rq);
    INTnet_write(sn->csd, "dropped", 7);
    // Starts at -1, which no count of bytes can be, so a control call that left it unset would
    // show as "pending=-1" in the response.
    int pending = -1;
    INTbuffered_stream_control(sn, rq, VQ_STREAM_GET_PENDING, &pending);
    std::string report = "pending=" + std::to_string(pending);
    // The reset drops the 7 body bytes but keeps the content-type set above, which the test
    // expects in the final head. It has to come before the flush, since text already sent could
    // not be taken back.
    if (INTbuffered_stream_control(sn, rq, VQ_STREAM_RESET, nullptr) != 0) return VQ_REQ_ABORTED;
    INThttp_status(sn, rq, 202, "Taken");
    report += " committed=" +
              std::to_string(INTbuffered_stream_control(sn, rq, VQ_STREAM_IS_COMMITTED, nullptr));
    // The translation runs in the middle of this response. Its result is copied into the report
    // before it is freed, and a null result is written as "(null)" because a std::string cannot be
    // built from a null pointer.
    char* path = INTservact_translate_uri("/plain.txt", sn);
    report += " translated=" + std::string(path == nullptr ? "(null)" : path) + "\n";
    INTsystem_free(path);
    INTnet_write(sn->csd, report.data(), int(report.size()));
    INTbuffered_stream_control(sn, rq, VQ_STREAM_FLUSH, nullptr);
    // The earlier report has been written, so the string is reused for a second line. Only the
    // state after the flush is asked here: 0 before it and 1 after it show that the flush is what
    // commits the head.
    report = "committed=" +
             std::to_string(INTbuffered_stream_control(sn, rq, VQ_STREAM_IS_COMMITTED, nullptr)) +
             "\n";
    INTnet_write(sn->csd, report.data(), int(report.size()));
    return INTbuffered_stream_pop(sn, rq) == 0 ? VQ_REQ_PROCEED : VQ_REQ_ABORTED;
}

// Claims /first/... for the object "first"; /starts/... it claims by starting the response itself,
// with a header naming the path.
int childFirstNameTrans(VqPblock*, VqSession* sn, VqRequest* rq) {
    const std::string uri = INTpblock_findval("uri", rq->reqpb);
    // rfind with position 0 can match only at the very start, so this is a prefix test. The name
    // set here picks the object "first", whose Service is childFirstService.
    if (uri.rfind("/first/", 0) == 0) {
        pblock_nvreplace("name", "first", rq->vars);
        return VQ_REQ_PROCEED;
    }
    // Any other path is declined, which lets the next NameTrans directive, document-root, map it
    // to a file.
    if (uri.rfind("/starts/", 0) != 0) return VQ_REQ_NOACTION;
    pblock_nvreplace("x-started-by", uri.c_str(), rq->srvhdrs);
    INThttp_start_response(sn, rq);
    // This is the path a translation of /starts/... reports: the test expects
    // "translated=/started" after a head that carries X-Started-By.
    pblock_nvreplace("ppath", "/started", rq->vars);
    return VQ_REQ_PROCEED;
}

// /first/<include|forward|translate>/<buffered|direct>/<path>: hands /<path> to a child request
// (or translates it) before writing anything, with or without a buffered stream; then writes
// only what a translation gave. /first/include-more/... writes "+more" after the include;
// /first/forward-after-404/... starts a 404 response before it forwards (an error page's road).
int childFirstService(VqPblock*, VqSession* sn, VqRequest* rq) {
    const std::string uri = INTpblock_findval("uri", rq->reqpb);
    // 7 is the length of "/first/". For /first/include/buffered/plain.txt modeAt is 14 and pathAt
    // 23, which gives how "include", mode "buffered" and path "/plain.txt". The target must hold
    // all three parts. The path may itself begin with /first/, and then the child request is split
    // here again.
    const size_t modeAt = uri.find('/', 7), pathAt = uri.find('/', modeAt + 1);
    const std::string how = uri.substr(7, modeAt - 7),
                      mode = uri.substr(modeAt + 1, pathAt - modeAt - 1);
    const std::string path = uri.substr(pathAt);
    // Remembers whether a stream was really pushed, so that the pop at the end matches it; in
    // direct mode the push is not even tried.
    const bool pushed = mode == "buffered" && INTbuffered_stream_push(sn, rq, 64) == 0;
    int result = VQ_REQ_PROCEED;
    if (how == "translate") {
        char* translated = INTservact_translate_uri(path.c_str(), sn);
        const std::string text =
            "translated=" + std::string(translated == nullptr ? "(null)" : translated);
        INTsystem_free(translated);
        INTnet_write(sn->csd, text.data(), int(text.size()));
    } else {
        // A prefix test, so "forward-after-404" is a forward too. Whatever is neither a
        // translation nor a forward is treated as an include.
        const bool forward = how.rfind("forward", 0) == 0;
        if (how == "forward-after-404") {
            // The response is started before the child runs, so its head is settled: the test
            // expects the 404 line without the file's Content-Type or Content-Length, followed by
            // the file's text.
            INThttp_status(sn, rq, 404, nullptr);
            INThttp_start_response(sn, rq);
        }
        result = internalRedirect(sn, rq, path.c_str(), nullptr,
                                  forward ? VQ_REDIRECT_FORWARD : VQ_REDIRECT_INCLUDE);
        // Five more bytes after the included file. They are why an include must not pass on the
        // file's Content-Length: with a length of 5, a client would stop after "hello".
        if (how == "include-more") INTnet_write(sn->csd, "+more", 5);
    }
    // Popped only after the child has returned, so short output such as "hello" is still held
    // while the child runs and the head is sent afterwards.
    if (pushed) INTbuffered_stream_pop(sn, rq);
    return result;
}

// One server is started for the whole suite and each test sends its own requests through
// RequestRun, without a socket. The tests share the configuration, the files under docs and the
// registered functions.
class WebhostRoadTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new vqtest::TempDir("webhost-road");
        // The order of the NameTrans lines matters: the two plug-in lines come first, then the
        // test's own function, and document-root takes what they decline. No object "echo" is
        // defined, as the test that claims /echo runs NameTrans alone. The limit of 10 is what an
        // 11-byte body exceeds in the refusal test.
        std::string conf = std::string("MaxRequestBody 10\nLoad ") + VQ_PROGRAM_VQTESTPLUGIN +
                           " tp_nametrans\n" +
                           "VirtualServer id=vs1 docroot=docs\nObject name=default\n"
                           "NameTrans fn=tp_nametrans from=/echo object=echo\n"
                           "NameTrans fn=tp_nametrans from=/buf object=buf\n"
                           "NameTrans fn=test-child-first-nametrans\n"
                           "NameTrans fn=document-root\n"
                           "ObjectType fn=force-type ext=.log type=text/x-log\n"
                           "ObjectType fn=force-type ext=.jsonl content-type=application/jsonl\n"
                           "Service fn=send-file\n"
                           "Object name=buf\nService fn=test-buffered\n"
                           "Object name=first\nService fn=test-child-first\n";
        vqtest::exitCode("mkdir -p " + vqtest::quote(dir->file("docs")));
        vqtest::writeFile(dir->file("docs/plain.txt"), "hello");
        vqtest::writeFile(dir->file("docs/a.log"), "hello");
        vqtest::writeFile(dir->file("docs/a.jsonl"), "hello");
        // The configuration refers to these three functions by name, so they are registered before
        // the server is started from it.
        INTfunc_insert("test-buffered", bufferedService);
        INTfunc_insert("test-child-first", childFirstService);
        INTfunc_insert("test-child-first-nametrans", childFirstNameTrans);
        startError = vqhost::startFromText(conf, dir->path());
    }

    // A start error is kept by the suite's set-up and checked here, so a failed start fails each
    // test with its text instead of letting the test run without a server.
    void SetUp() override { ASSERT_EQ(startError, ""); }

    static VqVirtualServer* vs() { return conf_get_vs(0); }
    // Expected paths are built from the root the server reports, because the temporary folder
    // differs from run to run.
    static std::string docs() { return INTvs_get_doc_root(vs()); }

    static vqtest::TempDir* dir;
    static std::string startError;
};

vqtest::TempDir* WebhostRoadTest::dir = nullptr;
std::string WebhostRoadTest::startError;

TEST_F(WebhostRoadTest, NameTransAloneSetsVariablesMarksAndTracePoints) {
    vqhost::TestRequest claimed;
    claimed.target = "/echo/a%20b?x=1";
    // Only the address counts: the request must hand on this very pointer. The variable is
    // declared before the run so that it outlives it.
    int ssi = 0;
    claimed.ssiBlock = &ssi;
    vqhost::RequestRun run(vs(), claimed);
    EXPECT_EQ(run.nameTrans(), VQ_REQ_PROCEED);
    EXPECT_EQ(run.var("name"), "echo");
    EXPECT_EQ(run.request()->mark, VQ_MARK_PLUGIN);
    EXPECT_EQ(run.request()->ssiBlock, &ssi);
    EXPECT_EQ(INTpblock_findval("query", run.request()->reqpb), std::string("x=1"));
    using Trace = std::vector<std::pair<std::string, std::string>>;
    // The path is traced decoded and without its query: /echo/a%20b?x=1 gives "/echo/a b". There
    // is one point because the first directive claims the request and the later ones are not run.
    EXPECT_EQ(run.tracePoints(), (Trace{{"tp-nametrans", "/echo/a b"}}));

    vqhost::TestRequest file;
    file.target = "/plain.txt";
    vqhost::RequestRun other(vs(), file);
    EXPECT_EQ(other.nameTrans(), VQ_REQ_PROCEED);
    EXPECT_FALSE(other.hasVar("name"));
    EXPECT_EQ(other.var("ppath"), docs() + "/plain.txt");
    EXPECT_EQ(other.request()->mark, VQ_MARK_DOCROOT);
    // Two points, one from each tp_nametrans line: both see the path and decline it, and
    // document-root then sets ppath. The suite's own NameTrans function leaves no trace point.
    EXPECT_EQ(other.tracePoints(),
              (Trace{{"tp-nametrans", "/plain.txt"}, {"tp-nametrans", "/plain.txt"}}));
}

TEST_F(WebhostRoadTest, ExactResponseBytes) {
    vqhost::TestRequest request;
    request.target = "/plain.txt";
    vqhost::RequestRun run(vs(), request);
    EXPECT_EQ(run.serve(), VQ_REQ_PROCEED);
    EXPECT_EQ(run.response(),
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello");

    // The same request is changed and given to a new run. The head must be identical to that of
    // GET, including the length of 5, with nothing after the blank line.
    request.method = "HEAD";
    vqhost::RequestRun head(vs(), request);
    head.serve();
    EXPECT_EQ(head.response(),
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\n");
}

// force-type takes the type as "type" or as "content-type" (the servlet layer's spelling).
TEST_F(WebhostRoadTest, ForceTypeTakesEitherSpellingOfTheType) {
    // The two forced types each use one spelling of the parameter; /plain.txt matches neither
    // extension and shows that other files keep their usual type.
    const struct {
        const char* target;
        const char* type;
    } cases[] = {
        {"/a.log", "text/x-log"}, {"/a.jsonl", "application/jsonl"}, {"/plain.txt", "text/plain"}};
    for (const auto& c : cases) {
        vqhost::TestRequest request;
        request.target = c.target;
        vqhost::RequestRun run(vs(), request);
        run.serve();
        EXPECT_EQ(run.response(), std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + c.type +
                                      "\r\nContent-Length: 5\r\n\r\nhello")
            << c.target;
    }
}

TEST_F(WebhostRoadTest, RefusedBeforeAnyDirective) {
    // The encoded dots show that the path is judged after decoding, and "relative" lacks the
    // leading slash. "eleven byte" is 11 bytes, one over the configured limit of 10, so /echo is
    // refused for its body alone.
    struct Case {
        const char* target;
        std::string body;
        const char* status;
    } cases[] = {{"/a/../plain.txt", "", "HTTP/1.1 400 "},
                 {"/%2e%2e/plain.txt", "", "HTTP/1.1 400 "},
                 {"/echo%00x", "", "HTTP/1.1 400 "},
                 {"relative", "", "HTTP/1.1 400 "},
                 {"/echo", "eleven byte", "HTTP/1.1 413 "}};
    for (const Case& c : cases) {
        vqhost::TestRequest request;
        request.method = "POST";
        request.target = c.target;
        request.body = c.body;
        vqhost::RequestRun run(vs(), request);
        run.serve();
        EXPECT_EQ(run.response().rfind(c.status, 0), 0u) << c.target << ": " << run.response();
        // tp_nametrans records a point even for paths it declines, so an empty list proves that
        // NameTrans was never reached.
        EXPECT_TRUE(run.tracePoints().empty()) << c.target;
    }
}

TEST_F(WebhostRoadTest, BufferedStreamDefersTheStart) {
    vqhost::TestRequest request;
    request.target = "/buf";
    vqhost::RequestRun run(vs(), request);
    EXPECT_EQ(run.serve(), VQ_REQ_PROCEED);
    // The status line is the one set after the first start call, and the text "dropped" is gone.
    // There is no Content-Length. The last line was written after the flush and simply follows the
    // first.
    EXPECT_EQ(run.response(),
              "HTTP/1.1 202 Taken\r\nContent-Type: text/plain\r\n\r\n"
              "pending=7 committed=0 translated=" +
                  docs() + "/plain.txt\ncommitted=1\n");
}

// A child request that starts the response gives it its head, also when the response is committed
// only after the child has ended (buffered output) and when the child is itself inside a child.
TEST_F(WebhostRoadTest, ChildThatStartsTheResponseGivesItsHead) {
    const std::string file =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello";
    // An included file's length is not the response's: the including request may write more.
    const std::string included = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nhello";
    // In the nested cases one include anywhere in the chain is enough to lose the length, whether
    // it is the outer or the inner request. The 87-byte error page is longer than the 64 given to
    // the push, so that case also covers output beyond it.
    const struct {
        const char* target;
        std::string response;
    } cases[] = {
        {"/first/include/buffered/plain.txt", included},
        {"/first/include/direct/plain.txt", included},
        {"/first/include-more/buffered/plain.txt", included + "+more"},
        {"/first/include-more/direct/plain.txt", included + "+more"},
        {"/first/forward/buffered/plain.txt", file},
        {"/first/forward/direct/plain.txt", file},
        {"/first/include/buffered/first/forward/direct/plain.txt", included},
        {"/first/forward/direct/first/include/buffered/plain.txt", included},
        // A response already started keeps its status through a forward.
        {"/first/forward-after-404/buffered/plain.txt", "HTTP/1.1 404 Not Found\r\n\r\nhello"},
        {"/first/forward/buffered/missing.txt",
         "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 87\r\n\r\n"
         "<HTML><HEAD><TITLE>404 Not Found</TITLE></HEAD>\n<BODY><H1>Not "
         "Found</H1></BODY></HTML>\n"},
        {"/first/translate/buffered/starts/x",
         "HTTP/1.1 200 OK\r\nX-Started-By: /starts/x\r\n\r\ntranslated=/started"},
    };
    for (const auto& c : cases) {
        vqhost::TestRequest request;
        request.target = c.target;
        vqhost::RequestRun run(vs(), request);
        run.serve();
        EXPECT_EQ(run.response(), c.response) << c.target;
    }
}

TEST_F(WebhostRoadTest, SeamSessionWithACertificate) {
    // A certificate whose subject holds a comma and two organisational units.
    const std::string pem = dir->file("seam.pem");
    // The subject reaches openssl with a backslash before the comma. In RFC 2253 form the parts
    // come in reverse order with the comma escaped: CN=seam,OU=Two,OU=One,O=Acme\, Inc.
    ASSERT_EQ(vqtest::exitCode(
                  "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1"
                  " -nodes -days 1 -keyout " +
                  vqtest::quote(dir->file("seam.key")) + " -out " + vqtest::quote(pem) + " -subj " +
                  vqtest::quote("/O=Acme\\, Inc/OU=One/OU=Two/CN=seam") + " 2>/dev/null"),
              0);
    vqhost::TestRequest request;
    request.target = "/plain.txt";
    request.clientCertPem = vqtest::readFile(pem);
    request.keySize = 128;
    vqhost::RequestRun run(vs(), request);
    VqSession* sn = run.session();
    ASSERT_NE(sn->clientCert, nullptr);
    EXPECT_STREQ(INTpblock_findval("keysize", sn->client), "128");
    char* dn = nullptr;
    ASSERT_EQ(ldapu_get_cert_subject_dn(sn->clientCert, &dn), LDAPU_SUCCESS);
    // The expected name comes from openssl itself, so order and escaping are compared with an
    // independent writer; sed removes only the "subject=" label.
    EXPECT_EQ(std::string(dn),
              vqtest::captureLine("openssl x509 -noout -subject -nameopt RFC2253 -in " +
                                  vqtest::quote(pem) + " | sed 's/^subject=//'"));
    INTsystem_free(dn);
    char** values = nullptr;
    // The type is asked for in lower case and still matches OU. The values come in the
    // certificate's order in an array that ends with a null pointer.
    ASSERT_EQ(ldapu_get_cert_ava_val(sn->clientCert, 0, "ou", &values), LDAPU_SUCCESS);
    // These are fatal checks: if the array ended early, going on would read past its terminator.
    ASSERT_NE(values[0], nullptr);
    ASSERT_NE(values[1], nullptr);
    EXPECT_STREQ(values[0], "One");
    EXPECT_STREQ(values[1], "Two");
    EXPECT_EQ(values[2], nullptr);
    ldapu_free_cert_ava_val(values);
    // Neither type is in the subject. The array was freed just above, so the null check after
    // these calls also shows that a failed lookup does not leave the old pointer behind.
    EXPECT_EQ(ldapu_get_cert_ava_val(sn->clientCert, 0, "UID", &values), LDAPU_FAILED);
    EXPECT_EQ(ldapu_get_cert_ava_val(sn->clientCert, 0, "XYZ", &values), LDAPU_FAILED);
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(ldapu_get_cert_subject_dn(nullptr, &dn), LDAPU_FAILED);

    // Without a certificate the session has a null clientCert, and keysize is absent rather than
    // "0".
    vqhost::TestRequest plain;
    vqhost::RequestRun none(vs(), plain);
    EXPECT_EQ(none.session()->clientCert, nullptr);
    EXPECT_EQ(INTpblock_findval("keysize", none.session()->client), nullptr);
}

TEST_F(WebhostRoadTest, ClockSeam) {
    vqhost::setClock(1234);
    EXPECT_EQ(ft_time(), 1234);
    // Zero gives the clock back to real time, which also keeps the fixed value from reaching later
    // tests. One second of difference is allowed because the two clocks may be read on either side
    // of a tick.
    vqhost::setClock(0);
    EXPECT_LE(std::abs(long(ft_time() - time(nullptr))), 1);
}

}  // namespace
