// vq-httpd with a TLS listener, driven by curl and openssl s_client: a static file over HTTPS,
// the protocol versions and suites the listener negotiates, the client certificate as a plug-in
// reads it (names against openssl's own reading, attribute values against the fields given to
// -subj, the request variable "auth-cert" against openssl's DER), the key size against the cipher
// curl reports, and client certificates that do not verify against the client CA for client use
// are not handed on. Certificates are made with openssl at
// run time.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "server_process.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

using vqtest::quote;

const char kClientSubject[] =
    "/C=DE/ST=Lower Saxony/L=Celle/O=Vandrel Test/OU=Servlets/CN=Client One"
    "/emailAddress=client1@example.org/UID=c1";

// Client certificates of the client CA with one extended key usage each: file name, usage.
const char* const kPurposeCertificates[][2] = {{"clientauth", "clientAuth"},
                                               {"serverauth", "serverAuth"},
                                               {"bothauth", "serverAuth,clientAuth"}};

// openssl commands that make <name>.pem and <name>.key, issued by the client CA for one purpose.
std::string purposeCertificates(const std::string& ec) {
    std::string make;
    for (const auto& c : kPurposeCertificates) {
        const std::string name = c[0];
        make += " && openssl req" + ec + " -keyout " + name + ".key -out " + name +
                ".csr -subj /CN=" + name + " && printf 'extendedKeyUsage=%s\\n' " + c[1] + " > " +
                name + ".ext" + " && openssl x509 -req -in " + name +
                ".csr -CA ca.pem -CAkey ca.key -CAcreateserial" + " -extfile " + name +
                ".ext -out " + name + ".pem -days 2";
    }
    return make;
}

class WebhostTlsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new vqtest::TempDir("webhost-tls");
        const std::string d = dir->path();
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2";
        const std::string make =
            "cd " + quote(d) + " && mkdir -p docs && printf 'over tls' > docs/f.txt" +
            " && openssl req -x509" + ec + " -keyout ca.key -out ca.pem -subj " +
            quote("/O=Vandrel Test/CN=Test Client CA") + " && openssl req -x509" + ec +
            " -keyout server.key -out server.pem -subj /CN=localhost" +
            " -addext subjectAltName=IP:127.0.0.1,DNS:localhost" + " && openssl req" + ec +
            " -keyout client.key -out client.csr -subj " + quote(kClientSubject) +
            " && openssl x509 -req -in client.csr -CA ca.pem -CAkey ca.key -CAcreateserial" +
            " -out client.pem -days 2" + " && openssl req -x509" + ec +
            " -keyout stranger.key -out stranger.pem -subj /CN=Stranger" + purposeCertificates(ec);
        certificatesMade =
            vqtest::exitCode("(" + make + ") >" + quote(d + "/certs.log") + " 2>&1") == 0;
        server = new vqtest::ServerProcess(
            d, std::string("Listen 127.0.0.1:0\nPortFile port\nErrorLog errors\n") +
                   "TlsCertificate server.pem\nTlsKey server.key\nTlsClientCA ca.pem\n" + "Load " +
                   VQ_PROGRAM_VQTESTPLUGIN + " tp_nametrans tp_certinfo\n" +
                   "VirtualServer id=vs1 docroot=docs default=yes\nObject name=default\n" +
                   "NameTrans fn=tp_nametrans from=/cert object=cert\n" +
                   "NameTrans fn=document-root\nService fn=send-file\n" +
                   "Object name=cert\nService fn=tp_certinfo\n");
        if (certificatesMade) startError = server->start();
    }
    static void TearDownTestSuite() {
        delete server;
        delete dir;
    }
    void SetUp() override {
        ASSERT_TRUE(certificatesMade) << vqtest::readFile(dir->file("certs.log"));
        ASSERT_EQ(startError, "");
    }

    // curl against the server; extra options before the URL.
    static std::string curl(const std::string& options, const std::string& path,
                            int* status = nullptr) {
        return vqtest::capture("cd " + quote(dir->path()) +
                                   " && curl -sS --max-time 30 --cacert server.pem " + options +
                                   " https://127.0.0.1:" + std::to_string(server->port()) + path,
                               status);
    }

    static vqtest::TempDir* dir;
    static vqtest::ServerProcess* server;
    static bool certificatesMade;
    static std::string startError;
};

vqtest::TempDir* WebhostTlsTest::dir = nullptr;
vqtest::ServerProcess* WebhostTlsTest::server = nullptr;
bool WebhostTlsTest::certificatesMade = false;
std::string WebhostTlsTest::startError;

TEST_F(WebhostTlsTest, StaticFileOverTls) {
    int status = -1;
    EXPECT_EQ(curl("", "/f.txt", &status), "over tls");
    EXPECT_EQ(status, 0);
    // Plain HTTP on the TLS port gets no page.
    std::string plain = vqtest::capture(
        "curl -s --max-time 10 http://127.0.0.1:" + std::to_string(server->port()) + "/f.txt");
    EXPECT_EQ(plain.find("over tls"), std::string::npos);
}

TEST_F(WebhostTlsTest, ClientCertificateAsThePluginReadsIt) {
    // -v writes the negotiated cipher to standard error, which goes into the output here.
    std::string out = curl("-v --cert client.pem --key client.key 2>&1", "/cert");
    auto values = vqtest::reportOf(out);
    const std::string d = quote(dir->path());
    EXPECT_EQ("subject=" + values["subject"],
              vqtest::captureLine("openssl x509 -noout -subject -nameopt RFC2253 -in " + d +
                                  "/client.pem"));
    EXPECT_EQ("issuer=" + values["issuer"],
              vqtest::captureLine("openssl x509 -noout -issuer -nameopt RFC2253 -in " + d +
                                  "/client.pem"));
    const std::map<std::string, std::string> fields = {{"C", "DE"},
                                                       {"ST", "Lower Saxony"},
                                                       {"L", "Celle"},
                                                       {"O", "Vandrel Test"},
                                                       {"OU", "Servlets"},
                                                       {"CN", "Client One"},
                                                       {"E", "client1@example.org"},
                                                       {"UID", "c1"}};
    for (const auto& f : fields) EXPECT_EQ(values["subject." + f.first], f.second) << f.first;
    EXPECT_EQ(values["issuer.CN"], "Test Client CA");
    EXPECT_EQ(values["issuer.O"], "Vandrel Test");
    EXPECT_EQ(values.count("issuer.UID"), 0u);

    // The key size is the one of the cipher curl reports (e.g. TLS_AES_256_GCM_SHA384).
    std::smatch cipher;
    ASSERT_TRUE(std::regex_search(out, cipher, std::regex("SSL connection using [^ ]+ / (\\S+)")))
        << out;
    std::smatch bits;
    std::string name = cipher[1];
    std::string expected = name.find("CHACHA20") != std::string::npos ? "256"
                           : std::regex_search(name, bits, std::regex("AES_?(\\d+)"))
                               ? bits[1].str()
                               : "?";
    EXPECT_EQ(values["keysize"], expected) << name;
    EXPECT_EQ(values["secret-keysize"], expected);
    EXPECT_EQ(values["security"], "1");
    EXPECT_EQ(values["url"], "https://127.0.0.1:" + std::to_string(server->port()) + "/x");
}

TEST_F(WebhostTlsTest, OnlyClientCertificatesOfTheClientCaAreHandedOn) {
    // The certificate curl presents (none for "") and the subject's common name the plug-in then
    // reads, or "none" when no certificate is handed on.
    const std::pair<std::string, std::string> cases[] = {
        {"", "none"},
        {"stranger", "none"},          // of another CA
        {"serverauth", "none"},        // of the client CA, for servers only
        {"client", "Client One"},      // no extended key usage: for any purpose
        {"clientauth", "clientauth"},  // for clients
        {"bothauth", "bothauth"},      // for servers and clients
    };
    for (const auto& c : cases) {
        const std::string options =
            c.first.empty() ? "" : "--cert " + c.first + ".pem --key " + c.first + ".key";
        auto values = vqtest::reportOf(curl(options, "/cert"));
        EXPECT_EQ(values.count("subject.CN") != 0 ? values["subject.CN"] : values["certificate"],
                  c.second)
            << c.first;
        // The request variable "auth-cert" holds the DER of a certificate handed on, in base64 on
        // one line, and is not there at all otherwise.
        if (c.second == "none") {
            EXPECT_EQ(values.count("auth-cert"), 0u) << c.first;
        } else {
            EXPECT_EQ(values["auth-cert"],
                      vqtest::capture("openssl x509 -outform DER -in " +
                                      quote(dir->file(c.first + ".pem")) + " | base64 -w0"))
                << c.first;
        }
    }
    EXPECT_NE(vqtest::readFile(dir->file("errors")).find("did not verify"), std::string::npos);

    // The requests of one connection share the verdict on its certificate (checked once).
    for (const auto& c : {std::make_pair("client", "subject.CN=Client One\n"),
                          std::make_pair("stranger", "certificate=none\n")}) {
        const std::string both =
            curl(std::string("--cert ") + c.first + ".pem --key " + c.first +
                     ".key https://127.0.0.1:" + std::to_string(server->port()) + "/cert",
                 "/cert");
        const size_t first = both.find(c.second);
        ASSERT_NE(first, std::string::npos) << both;
        EXPECT_NE(both.find(c.second, first + 1), std::string::npos) << both;
    }
}

// Only TLS 1.2 and 1.3 are negotiated, with ECDHE and AES-GCM or ChaCha20-Poly1305 suites and
// the groups X25519, P-256 and P-384; any other hello gets no ServerHello. The server's key is
// P-256, so its 1.2 suites are the ECDSA ones.
TEST_F(WebhostTlsTest, OnlyTls12And13WithCurrentSuites) {
    // s_client's options and the session it reports ("" where no ServerHello may come back).
    const std::pair<std::string, std::string> cases[] = {
        {"-tls1 -cipher 'ALL:@SECLEVEL=0'", ""},
        {"-tls1_1 -cipher 'ALL:@SECLEVEL=0'", ""},
        {"-tls1_2 -cipher ECDHE-ECDSA-AES128-SHA", ""},  // CBC
        {"-tls1_2 -cipher ECDHE-ECDSA-AES128-CCM", ""},
        {"-tls1_2 -curves secp521r1", ""},
        {"-tls1_3 -ciphersuites TLS_AES_128_CCM_SHA256", ""},
        {"-tls1_3 -groups ffdhe2048", ""},
        {"-tls1_2 -cipher ECDHE-ECDSA-AES128-GCM-SHA256",
         "TLSv1.2, Cipher is ECDHE-ECDSA-AES128-GCM-SHA256"},
        {"-tls1_2 -cipher ECDHE-ECDSA-AES256-GCM-SHA384",
         "TLSv1.2, Cipher is ECDHE-ECDSA-AES256-GCM-SHA384"},
        {"-tls1_2 -cipher ECDHE-ECDSA-CHACHA20-POLY1305",
         "TLSv1.2, Cipher is ECDHE-ECDSA-CHACHA20-POLY1305"},
        {"-tls1_3 -ciphersuites TLS_AES_128_GCM_SHA256 -groups P-384",
         "TLSv1.3, Cipher is TLS_AES_128_GCM_SHA256"},
        {"-tls1_3 -ciphersuites TLS_AES_128_GCM_SHA256",
         "TLSv1.3, Cipher is TLS_AES_128_GCM_SHA256"},
        {"-tls1_3 -ciphersuites TLS_AES_256_GCM_SHA384 -groups P-256",
         "TLSv1.3, Cipher is TLS_AES_256_GCM_SHA384"},
        {"-tls1_3 -ciphersuites TLS_CHACHA20_POLY1305_SHA256 -groups X25519",
         "TLSv1.3, Cipher is TLS_CHACHA20_POLY1305_SHA256"},
    };
    for (const auto& c : cases) {
        // -msg traces every handshake message received, by name.
        const std::string trace = vqtest::capture(
            "openssl s_client -connect 127.0.0.1:" + std::to_string(server->port()) + " -msg " +
            c.first + " </dev/null 2>&1");
        ASSERT_NE(trace.find("ClientHello"), std::string::npos) << c.first << "\n" << trace;
        if (c.second.empty()) {
            EXPECT_EQ(trace.find("ServerHello"), std::string::npos) << c.first << "\n" << trace;
        } else {
            EXPECT_NE(trace.find("New, " + c.second), std::string::npos) << c.first << "\n"
                                                                         << trace;
        }
    }
}

}  // namespace
