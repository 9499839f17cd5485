// vq-httpd with a TLS listener, driven by curl: a static file over HTTPS, the client certificate
// as a plug-in reads it (names against openssl's own reading, attribute values against the fields
// given to -subj), the key size against the cipher curl reports, and client certificates that do
// not verify against the client CA are not handed on. Certificates are made with openssl at run
// time.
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
            " -keyout stranger.key -out stranger.pem -subj /CN=Stranger";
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

TEST_F(WebhostTlsTest, OnlyCertificatesOfTheClientCaAreHandedOn) {
    EXPECT_EQ(vqtest::reportOf(curl("", "/cert"))["certificate"], "none");
    EXPECT_EQ(
        vqtest::reportOf(curl("--cert stranger.pem --key stranger.key", "/cert"))["certificate"],
        "none");
    EXPECT_NE(vqtest::readFile(dir->file("errors")).find("did not verify"), std::string::npos);
}

}  // namespace
