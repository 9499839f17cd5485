// The servlet session over requests of the in-process server: form parameters against Python's
// reading of the same texts, the request body by line, by byte and by block, CGI variables,
// response headers and status, and the content-type and content-length readers.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "vq_servlet_session_impl.h"
#include "vqapi.h"
#include "vqhost_seam.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/hex.h"
#include "vqtest/temp_dir.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Fixture whose tests share one running server and one temporary folder. Each test builds its own
// RequestRun and session on top, so request state such as a consumed body or a status set earlier
// does not carry over from one case to the next.
class WebServletSession : public ::testing::Test {
  protected:
    // The folder and docs/real.txt are made before the server starts, because the configuration
    // names docs as its docroot. The limit of 4096 bytes for a request body is what the "5000"
    // case further down exceeds.
    static void SetUpTestSuite() {
        folder = new vqtest::TempDir("servletsession");
        vqtest::exitCode("mkdir -p " + vqtest::quote(folder->file("docs")));
        vqtest::writeFile(folder->file("docs/real.txt"), "x");
        const std::string err = vqhost::startFromText(
            "MaxRequestBody 4096\nVirtualServer id=s docroot=docs default=yes\n"
            "Object name=default\nNameTrans fn=document-root\nService fn=send-file\n",
            folder->path());
        ASSERT_EQ(err, "");
    }
    // The server stops first, since its document root lies inside the folder that is deleted next.
    static void TearDownTestSuite() {
        vqhost::shutdownServer();
        delete folder;
    }

    static vqtest::TempDir* folder;

    // Builds a form POST whose Content-Length is computed from the body, so the two agree. Tests
    // that need a mismatching length or another content type fill in a TestRequest themselves.
    static vqhost::TestRequest post(const std::string& target, const std::string& body) {
        vqhost::TestRequest r;
        r.method = "POST";
        r.target = target;
        r.body = body;
        r.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                     {"Content-Length", std::to_string(body.size())}};
        return r;
    }
};
vqtest::TempDir* WebServletSession::folder = nullptr;

// Python's pairs of the query followed by the body, each text as hex.
Pairs pythonPairs(const std::string& query, const std::string& body) {
    // Latin-1 maps each byte to one character and back, so percent-decoded bytes such as C3 A9
    // come out unchanged instead of being read as UTF-8. keep_blank_values retains a name without
    // a value, which Python would otherwise drop.
    const std::string program =
        "import sys, urllib.parse as u\n"
        "for t in sys.argv[1:]:\n"
        "  for n, v in u.parse_qsl(bytes.fromhex(t).decode('latin-1'), keep_blank_values=True,"
        " encoding='latin-1'):\n"
        "    print(n.encode('latin-1').hex(), v.encode('latin-1').hex())\n";
    // The texts travel as hex, so '&', '%' and '+' never reach the shell or the argument list as
    // such. The query goes first, which puts its pairs ahead of those of the body.
    const std::string out = vqtest::capture(VQ_PYTHON " -c " + vqtest::quote(program) + " " +
                                            vqtest::quote(vqtest::hex(query) + "") + " " +
                                            vqtest::quote(vqtest::hex(body)));
    Pairs pairs;
    size_t at = 0;
    // Each output line is a name, a space and a value. For "61 31\n" the space is at 2 and the
    // line end at 5, giving "61" and the two characters from 3, "31". A blank value leaves a
    // length of 0 and so an empty string.
    while (at < out.size()) {
        const size_t space = out.find(' ', at), end = out.find('\n', at);
        pairs.emplace_back(out.substr(at, space - at), out.substr(space + 1, end - space - 1));
        at = end + 1;
    }
    return pairs;
}

TEST_F(WebServletSession, ParametersOfQueryAndFormBodyAgreeWithPython) {
    // Each row is a query and a body. They cover a name without '=', a name repeated across both
    // texts, '+' as a space, an empty name, an empty piece between two '&', the malformed escapes
    // %zz and %4, raw UTF-8 bytes, and escaped separators that must not split a pair.
    const std::pair<std::string, std::string> cases[] = {
        {"", "a=1&b"},
        {"x=1&x=2", "x=3"},
        {"sp=a+b&pct=%41%2b%3D", "e=&=v&&k=%zz%4"},
        {"u=%C3%A9t%C3%A9", "caf%C3%A9=cr%C3%A8me"},
        {"q=a%26b%3Dc", "plus=1%2B1+%3D+2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + " | " + c.second);
        vqhost::RequestRun run(conf_get_vs(0), post("/form?" + c.first, c.second));
        VqServletSessionImpl session(nullptr, run.session(), run.request());
        // The doubled negation demands null for an absent name. The lookup comes before the
        // request's paramList is read below.
        ASSERT_NE(session.getParameter("nothing-of-that-name") == nullptr, false);
        const auto* list = static_cast<VqParamList*>(run.request()->orig_rq->paramList);
        ASSERT_NE(list, nullptr);
        // The strings are built from the stored lengths rather than up to a NUL, so a decoded zero
        // byte would still show in the comparison.
        Pairs ours;
        for (int i = 0; i < list->count; ++i)
            ours.emplace_back(
                vqtest::hex(std::string(list->items[i].name, list->items[i].nameLength)),
                vqtest::hex(std::string(list->items[i].value, list->items[i].valueLength)));
        const Pairs expected = pythonPairs(c.first, c.second);
        EXPECT_EQ(ours, expected);
        // Every value of a name, in order.
        for (const auto& p : expected) {
            // Turns the hex name back into bytes, two digits at a time, because getParameterValues
            // takes the plain name.
            std::string name;
            for (size_t i = 0; i < p.first.size(); i += 2)
                name += static_cast<char>(std::stoi(p.first.substr(i, 2), nullptr, 16));
            // Such a name would be cut at its zero byte when passed as a C string, so it could not
            // be looked up.
            if (name.find('\0') != std::string::npos) continue;
            char** values = nullptr;
            // For the row with x in both texts the three values 1, 2 and 3 are expected, the
            // query's before the body's. The caller releases the array itself with INTsystem_free,
            // but not the strings in it.
            const int n = session.getParameterValues(name.c_str(), values);
            std::vector<std::string> got, want;
            for (int i = 0; i < n; ++i) got.push_back(vqtest::hex(values[i]));
            INTsystem_free(values);
            for (const auto& q : expected)
                if (q.first == p.first) want.push_back(q.second);
            EXPECT_EQ(got, want) << name;
        }
        // The body was taken for the parameters: the servlet sees no content-length.
        EXPECT_EQ(session.getContentLength(), -1);
        EXPECT_EQ(INTpblock_findval("content-length", run.request()->headers), nullptr);
    }
    // The same reading with fixed expectations: a name without '=' is present with an empty value,
    // not null, and names come back in the order they were sent.
    vqhost::RequestRun run(conf_get_vs(0), post("/form", "a=1&b"));
    VqServletSessionImpl session(nullptr, run.session(), run.request());
    EXPECT_STREQ(session.getParameter("a"), "1");
    EXPECT_STREQ(session.getParameter("b"), "");
    char** names = nullptr;
    ASSERT_EQ(session.getAllParameterNames(names), 2);
    EXPECT_STREQ(names[0], "a");
    EXPECT_STREQ(names[1], "b");
    INTsystem_free(names);
}

TEST_F(WebServletSession, BodyIsLeftAloneWithoutAPlainAcceptableLength) {
    // Each row breaks one condition for taking the body as parameters: trailing letters, a sign, a
    // number too large for 64 bits, a length above the limit, another content type, another
    // method. The body sent is the same five bytes each time.
    struct {
        const char* contentLength;
        const char* contentType;
        const char* method;
    } const cases[] = {
        {"5abc", "application/x-www-form-urlencoded", "POST"},
        {"+5", "application/x-www-form-urlencoded", "POST"},
        {"99999999999999999999", "application/x-www-form-urlencoded", "POST"},
        {"5000", "application/x-www-form-urlencoded", "POST"},  // above MaxRequestBody
        {"5", "text/plain", "POST"},
        {"5", "application/x-www-form-urlencoded", "PUT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentLength + std::string(" ") + c.contentType + " " + c.method);
        vqhost::TestRequest r;
        r.method = c.method;
        r.target = "/f?q=1";
        r.body = "a=1&b";
        r.headers = {{"Content-Type", c.contentType}, {"Content-Length", c.contentLength}};
        vqhost::RequestRun run(conf_get_vs(0), r);
        VqServletSessionImpl session(nullptr, run.session(), run.request());
        // The query is still parsed when the body is not, so q is found while the body's a is
        // missing.
        EXPECT_STREQ(session.getParameter("q"), "1");
        EXPECT_EQ(session.getParameter("a"), nullptr);
        // The buffer starts as zeros, so the five bytes read end in a NUL for the text comparison.
        char body[16] = {};
        EXPECT_EQ(session.read(body, sizeof body), 5) << "the body stays for the servlet";
        EXPECT_STREQ(body, "a=1&b");
    }
    // Only plain digits that fit an int are a length. 2147483647 is the largest 32-bit value, and
    // one more gives -1, as do an empty text, a sign, blanks and a hex prefix.
    const std::pair<const char*, int> lengths[] = {
        {"0", 0},           {"17", 17}, {"2147483647", 2147483647},
        {"2147483648", -1}, {"", -1},   {"-1", -1},
        {" 5", -1},         {"5 ", -1}, {"0x10", -1}};
    for (const auto& l : lengths)
        EXPECT_EQ(VqServletSessionImpl::parseContentLength(l.first), l.second) << l.first;
    EXPECT_EQ(VqServletSessionImpl::parseContentLength(nullptr), -1);
}

// One body is consumed by mixed calls, so each expectation depends on the position the previous
// call left. The request is a PUT without form headers.
TEST_F(WebServletSession, BodyByLineByteAndBlock) {
    vqhost::TestRequest r;
    r.method = "PUT";
    r.target = "/up";
    r.body = "ab\ncdef\nrest-of-it";
    vqhost::RequestRun run(conf_get_vs(0), r);
    VqServletSessionImpl session(nullptr, run.session(), run.request());
    char buf[64] = {};
    EXPECT_EQ(session.readLine(buf, 1), 1) << "one byte though it is not a line end";
    EXPECT_EQ(buf[0], 'a');
    // The line continues after the byte already taken: "b" and its line end, which is part of the
    // result and of the count.
    EXPECT_EQ(session.readLine(buf, sizeof buf), 2);
    EXPECT_EQ(std::string(buf, 2), "b\n");
    EXPECT_EQ(session.read(), 'c');
    EXPECT_EQ(session.readLine(buf, sizeof buf), 4);
    EXPECT_EQ(std::string(buf, 4), "def\n");
    // The result 1 reports success, not the number of bytes: five bytes, "rest-", are passed over
    // and "of-it" remains for the next read.
    EXPECT_EQ(session.skip(5), 1);
    EXPECT_GT(session.available(-1), 0);
    EXPECT_EQ(session.read(buf, sizeof buf), 5);
    EXPECT_EQ(std::string(buf, 5), "of-it");
    // From here the body is used up. Reads and available give -1, while skip gives 0.
    EXPECT_EQ(session.read(buf, sizeof buf), -1);
    EXPECT_EQ(session.readLine(buf, sizeof buf), -1);
    EXPECT_EQ(session.read(), -1);
    EXPECT_EQ(session.available(-1), -1);
    EXPECT_EQ(session.skip(1), 0);
    // A null buffer or a zero length gives 0 even at the end of the body, so it differs from the
    // -1 that marks the end.
    EXPECT_EQ(session.read(nullptr, 4), 0);
    EXPECT_EQ(session.readLine(buf, 0), 0);
}

TEST_F(WebServletSession, CgiVariables) {
    vqhost::TestRequest r;
    r.target = "/real.txt?k=v";
    r.headers = {{"Accept-Encoding", "gzip, br"},
                 {"User-Agent", "ua/1"},
                 {"Accept-Language", "fr"},
                 {"Host", "h.example:81"},
                 {"X-Long_Name", "xl"}};
    r.clientIp = "10.1.2.3";
    vqhost::RequestRun run(conf_get_vs(0), r);
    VqServletSessionImpl session(nullptr, run.session(), run.request());
    // The value is placed in the request's variables by hand, for the SCRIPT_NAME row below.
    pblock_nvreplace("script-name", "/real.txt", run.request()->vars);
    // Request headers are found with or without the HTTP_ prefix. SERVER_PORT is 80 although the
    // Host header says 81, so it does not come from that header, and REMOTE_HOST falls back to the
    // address here.
    const std::pair<const char*, const char*> cases[] = {
        {"HTTP_ACCEPT_ENCODING", "gzip, br"},
        {"HTTP_X_LONG_NAME", nullptr},  // '_' always becomes '-'
        {"HTTP_USER_AGENT", "ua/1"},
        {"USER_AGENT", "ua/1"},
        {"ACCEPT_LANGUAGE", "fr"},
        {"HOST", "h.example:81"},
        {"GATEWAY_INTERFACE", "CGI/1.1"},
        {"HTTPS", "OFF"},
        {"SERVER_PORT", "80"},
        {"REMOTE_ADDR", "10.1.2.3"},
        {"REMOTE_HOST", "10.1.2.3"},
        {"REQUEST_METHOD", "GET"},
        {"METHOD", "GET"},
        {"QUERY_STRING", "k=v"},
        {"QUERY", "k=v"},
        {"URI", "/real.txt"},
        {"SCRIPT_NAME", "/real.txt"},
        {"SERVER_PROTOCOL", "HTTP/1.1"},
        {"CLIENT_CERT_SUBJECT_DN", nullptr},
        {"CLIENT_CERT_SUBJECT_CN", nullptr},
        {"CONTENT_LENGTH", nullptr},
        {"NO_SUCH_NAME", nullptr},
    };
    for (const auto& c : cases) {
        const char* v = session.getCgiVariable(c.first);
        if (c.second == nullptr)
            EXPECT_EQ(v, nullptr) << c.first << " gave " << v;
        else
            EXPECT_STREQ(v, c.second) << c.first;
    }
    EXPECT_EQ(session.getCgiVariable(nullptr), nullptr);
    EXPECT_STREQ(session.getCgiVariable("SERVER_SOFTWARE"), INTconf_server_version());
    // A path is translated only if the file exists under the docroot; a missing file and an empty
    // path give null.
    EXPECT_STREQ(session.getRealPath("/real.txt"), (folder->file("docs") + "/real.txt").c_str());
    EXPECT_EQ(session.getRealPath("/missing.txt"), nullptr);
    EXPECT_EQ(session.getRealPath(""), nullptr);
    // There is no translated path until path info is set, and then it follows the same docroot
    // mapping. Empty path info reads back as null.
    EXPECT_EQ(session.getPathTranslated(), nullptr);
    session.setPathInfo("/real.txt");
    EXPECT_STREQ(session.getPathTranslated(), (folder->file("docs") + "/real.txt").c_str());
    session.setPathInfo("");
    EXPECT_EQ(session.getPathInfo(), nullptr);
}

TEST_F(WebServletSession, HeadersStatusAndTheFirstWrite) {
    vqhost::TestRequest r;
    r.target = "/w";
    r.headers = {{"X-Mixed-Case", "m"}};
    vqhost::RequestRun run(conf_get_vs(0), r);
    VqServletSessionImpl session(nullptr, run.session(), run.request());
    EXPECT_STREQ(session.getHeader("x-MIXED-case"), "m");
    // A very long name must simply count as not found.
    const std::string longName(5000, 'X');
    EXPECT_EQ(session.getHeader(longName.c_str()), nullptr);
    // A null array is accepted, repeated calls must agree on the count, and a capacity of 0 yields
    // 0.
    EXPECT_EQ(session.getAllHeaderNames(nullptr, 100), session.getAllHeaderNames(nullptr, 100));
    EXPECT_EQ(session.getAllHeaderNames(nullptr, 0), 0);

    // Adding under a different spelling keeps both values, since names are matched without regard
    // to case. The capacity caps the result: two values with room for four, one with room for one.
    session.addHeader("Set-Cookie", "a=1");
    session.addHeader("SET-COOKIE", "b=2");
    session.addHeader("X-None", nullptr);
    char* values[4];
    EXPECT_EQ(session.getAllResponseHeaders("set-cookie", values, 4), 2);
    EXPECT_EQ(session.getAllResponseHeaders("Set-Cookie", values, 1), 1);
    EXPECT_EQ(session.getAllResponseHeaders(nullptr, values, 4), 0);
    session.setHeader("Set-Cookie", "c=3");  // replaces one of them
    EXPECT_EQ(session.getAllResponseHeaders("set-cookie", nullptr, 4), 2);
    // Setting a null value removes the header, again whatever the case of the name.
    session.setHeader("X-Gone", "1");
    session.setHeader("x-gone", nullptr);
    EXPECT_EQ(session.getResponseHeader("X-Gone"), nullptr);

    // The single getter returns the text after "charset=" with its blanks, whereas the list getter
    // trims it. A charset of blanks alone therefore gives no entry.
    session.setHeader("Content-Type", "text/html; Charset= utf-8 ");
    EXPECT_STREQ(session.getResponseCharacterEncoding(), " utf-8 ");
    char* encodings[1];
    ASSERT_EQ(session.getAllResponseCharacterEncodings(encodings), 1);
    EXPECT_STREQ(encodings[0], "utf-8");
    session.setHeader("Content-Type", "text/html; charset=  ");
    EXPECT_EQ(session.getAllResponseCharacterEncodings(encodings), 0);

    // The arguments are an offset and a length: offset 2 passes over "xx" and 5 bytes send
    // "hello".
    char text[] = "xxhello";
    EXPECT_EQ(session.write(text, 2, 0), 0);
    EXPECT_EQ(session.write(text, 2, 5), 5);
    EXPECT_EQ(run.request()->status, 200) << "the first write sets 200";
    // Changing the status after the first write alters the request's field only; the response
    // below still begins with 200.
    INThttp_status(run.session(), run.request(), 203, nullptr);
    EXPECT_EQ(session.write(text, 2, 5), 5);
    EXPECT_EQ(run.request()->status, 203) << "a second write keeps the status";
    EXPECT_EQ(run.response().rfind("HTTP/1.1 200", 0), 0u) << run.response();
    EXPECT_NE(run.response().find("hellohello"), std::string::npos);

    // A fresh run is needed because the first one has already sent its status line.
    vqhost::RequestRun second(conf_get_vs(0), r);
    VqServletSessionImpl other(nullptr, second.session(), second.request());
    // This content type must no longer read back after setStatus, whose last argument is kept as
    // vq-errordesc.
    other.setHeader("Content-Type", "pellam-internal/x");
    other.setStatus(404, "Gone", "no such page");
    EXPECT_EQ(other.getResponseHeader("content-type"), nullptr);
    EXPECT_STREQ(INTpblock_findval("vq-errordesc", second.request()->vars), "no such page");
    EXPECT_EQ(second.request()->status, 404);
    char more[] = "x";
    other.write(more, 0, 1);
    EXPECT_EQ(second.request()->status, 404) << "a status set before the first write stays";
}

// These helpers are static and work on text alone, so the test needs neither the fixture nor a
// server.
TEST(WebServletSessionText, CharsetAndTrim) {
    // The search is for "charset=" anywhere in the text and in any case, which is why "xcharset=y"
    // gives "y". An empty value gives null.
    const std::pair<const char*, const char*> cases[] = {
        {"text/html; charset=UTF-8", "UTF-8"},
        {"text/html;CHARSET=iso-8859-1", "iso-8859-1"},
        {"text/html; charset=", nullptr},
        {"text/html", nullptr},
        {"charset=x", "x"},
        {"text/plain; xcharset=y", "y"},
    };
    for (const auto& c : cases) {
        const char* got = VqServletSessionImpl::getCharacterEncoding(c.first);
        if (c.second == nullptr)
            EXPECT_EQ(got, nullptr) << c.first;
        else
            EXPECT_STREQ(got, c.second) << c.first;
    }
    EXPECT_EQ(VqServletSessionImpl::getCharacterEncoding(nullptr), nullptr);
    char padded[] = " \t a b \r\n";
    EXPECT_STREQ(VqServletSessionImpl::trim(padded), "a b");
    // The size includes the ending NUL, so four bytes hold three letters of "ABCDEF".
    char lower[4];
    EXPECT_STREQ(VqServletSessionImpl::cvt2lower("ABCDEF", lower, 4), "abc");
}

}  // namespace
