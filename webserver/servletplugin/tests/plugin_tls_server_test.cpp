// vq-httpd with the servlet plug-in on a TLS listener that asks for client certificates, driven
// by curl: the certificate's names and attributes as the cgi servlet reads them, against
// openssl's own reading, and a web application's protected path with curl -u. Certificates are
// made with openssl at run time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "server_process.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/temp_dir.h"

namespace {

using vqtest::quote;

// The certificate fields: a value holding ',' shows the name's escape against the plain value.
const char kClientSubject[] =
    "/C=DE/ST=Lower Saxony/L=Celle/O=Vandrel Test, Servlets/OU=Web/CN=Client One"
    "/emailAddress=client1@example.org/UID=c1";
const char kCaSubject[] = "/C=DE/ST=Hamburg/O=Vandrel Test/OU=Certificates/CN=Test Client CA";
const char* const kAttributes[] = {"CN", "OU", "O", "C", "L", "ST", "E", "UID"};

// A name as openssl prints it with -nameopt RFC2253 ("subject=A=x,B=y\, z"): attribute to value,
// escapes undone, emailAddress under the short name E.
std::map<std::string, std::string> rfc2253Values(const std::string& line) {
    std::map<std::string, std::string> values;
    std::string type, value;
    bool inValue = false;
    const std::string name = line.substr(line.find('=') + 1);
    for (size_t i = 0; i <= name.size(); ++i) {
        const char c = i < name.size() ? name[i] : ',';
        if (c == '\\' && i + 1 < name.size()) {
            (inValue ? value : type) += name[++i];
        } else if (c == ',') {
            values[type == "emailAddress" ? "E" : type] = value;
            type.clear();
            value.clear();
            inValue = false;
        } else if (c == '=' && !inValue) {
            inValue = true;
        } else {
            (inValue ? value : type) += c;
        }
    }
    return values;
}

class WebServletPluginTls : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new vqtest::TempDir("servlettls");
        const vqtest::TempDir& d = *dir;
        for (const char* f : {"run", "docs", "apps/sec"})
            vqtest::exitCode("mkdir -p " + quote(d / f));
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2";
        const std::string make =
            "cd " + quote(d.path()) + " && openssl req -x509" + ec +
            " -keyout ca.key -out ca.pem -subj " + quote(kCaSubject) + " && openssl req -x509" +
            ec + " -keyout server.key -out server.pem -subj /CN=localhost" +
            " -addext subjectAltName=IP:127.0.0.1,DNS:localhost" + " && openssl req" + ec +
            " -keyout client.key -out client.csr -subj " + quote(kClientSubject) +
            " && openssl x509 -req -in client.csr -CA ca.pem -CAkey ca.key -CAcreateserial" +
            " -out client.pem -days 2";
        certificatesMade =
            vqtest::exitCode("(" + make + ") >" + quote(d / "certs.log") + " 2>&1") == 0;
        // alice holds admin, bob only user; hashes made by the peer.
        const std::string alice = vqtest::captureLine("openssl passwd -6 -salt alicesalt secret");
        const std::string bob = vqtest::captureLine("openssl passwd -6 -salt bobsalt hunter2");
        vqtest::writeFile(d / "users", "alice:" + alice + ":user,admin\nbob:" + bob + ":user\n");
        vqtest::writeFile(d / "webapps.conf",
                          "register /reg reg vq.servletengine.samples.Cgi\n"
                          "webapp /sec " +
                              (d / "apps/sec") +
                              "\nservlet /sec cgi vq.servletengine.samples.Cgi\n"
                              "map /sec /* cgi\nauth /sec BASIC Staff users\n"
                              "acl /sec /* - admin\n");
        server = new vqtest::ServerProcess(
            d.path(),
            "PortFile port\nErrorLog errors\nListen 127.0.0.1:0\nWorkers 4\nWorkingFolder run\n"
            "TlsCertificate server.pem\nTlsKey server.key\nTlsClientCA ca.pem\n"
            "JvmEngineJar " VQ_PROGRAM_SERVLETENGINE "\nJvmLibraryPath " +
                std::filesystem::path(VQ_PROGRAM_SESSMAP).parent_path().string() +
                "\nLoad " VQ_PROGRAM_SERVLETPLUGIN
                " VqServletEarlyInit VqServletLateInit VqServletNameTrans VqServletService\n"
                "Init fn=VqServletEarlyInit\nInit fn=VqServletLateInit\n"
                "VirtualServer id=web docroot=docs default=yes userdb-users=users webapps_file=" +
                (d / "webapps.conf") +
                "\nObject name=default\nNameTrans fn=VqServletNameTrans name=servlet\n"
                "NameTrans fn=document-root\nPathCheck fn=check-acl\nService fn=send-file\n"
                "Object name=servlet\nService fn=VqServletService\n");
        // As in the plain server test: the JVM's threads outlive the leak check at exit.
        const char* asan = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS",
               (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(), 1);
        if (certificatesMade) started = server->start();
    }
    static void TearDownTestSuite() {
        delete server;
        delete dir;
    }
    void SetUp() override {
        ASSERT_TRUE(certificatesMade) << vqtest::readFile(*dir / "certs.log");
        ASSERT_EQ(started, "");
    }

    // curl over TLS from the test's folder, trusting the server's certificate; options first.
    static std::string curl(const std::string& options, const std::string& path) {
        return vqtest::capture("cd " + quote(dir->path()) +
                               " && curl -sS --max-time 30 --cacert server.pem " + options + " " +
                               quote("https://127.0.0.1:" + std::to_string(server->port()) + path));
    }
    static std::string openssl(const std::string& what) {
        return vqtest::captureLine("openssl x509 -noout -" + what + " -nameopt RFC2253 -in " +
                                   quote(*dir / "client.pem"));
    }

    static vqtest::TempDir* dir;
    static vqtest::ServerProcess* server;
    static bool certificatesMade;
    static std::string started;
};
vqtest::TempDir* WebServletPluginTls::dir = nullptr;
vqtest::ServerProcess* WebServletPluginTls::server = nullptr;
bool WebServletPluginTls::certificatesMade = false;
std::string WebServletPluginTls::started;

TEST_F(WebServletPluginTls, ClientCertificateVariablesAgreeWithOpenssl) {
    std::string query =
        "?n=CLIENT_CERT_SUBJECT_DN&n=CLIENT_CERT_ISSUER_DN&n=HTTPS&n=SERVER_PORT"
        "&n=HTTP_ACCEPT_ENCODING";
    for (const char* attribute : kAttributes)
        query += std::string("&n=CLIENT_CERT_SUBJECT_") + attribute + "&n=CLIENT_CERT_ISSUER_" +
                 attribute;
    // curl names its own encodings; its trace shows what it sent.
    const std::string trace = *dir / "trace.txt";
    auto values = vqtest::reportOf(curl(
        "--compressed -v --cert client.pem --key client.key 2>" + quote(trace), "/reg/x" + query));
    const std::string subject = openssl("subject"), issuer = openssl("issuer");
    ASSERT_EQ(subject.rfind("subject=", 0), 0u) << subject;
    EXPECT_EQ("subject=" + values["CLIENT_CERT_SUBJECT_DN"], subject);
    EXPECT_EQ("issuer=" + values["CLIENT_CERT_ISSUER_DN"], issuer);
    EXPECT_NE(subject.find("Vandrel Test\\, Servlets"), std::string::npos) << subject;
    auto subjectValues = rfc2253Values(subject), issuerValues = rfc2253Values(issuer);
    for (const char* attribute : kAttributes) {
        // Attributes the name lacks (the issuer's E and UID) read as Java's null.
        auto value = [](const std::map<std::string, std::string>& of, const char* a) {
            auto found = of.find(a);
            return found == of.end() ? std::string("null") : found->second;
        };
        EXPECT_EQ(values[std::string("CLIENT_CERT_SUBJECT_") + attribute],
                  value(subjectValues, attribute))
            << attribute;
        EXPECT_EQ(values[std::string("CLIENT_CERT_ISSUER_") + attribute],
                  value(issuerValues, attribute))
            << attribute;
    }
    EXPECT_EQ(values["CLIENT_CERT_SUBJECT_O"], "Vandrel Test, Servlets");
    EXPECT_EQ(values["CLIENT_CERT_ISSUER_UID"], "null");
    EXPECT_EQ(values["HTTPS"], "ON");
    EXPECT_EQ(values["SERVER_PORT"], std::to_string(server->port()));
    const std::string sent = vqtest::captureLine("sed -n 's/^> Accept-Encoding: //p' " +
                                                 quote(trace) + " | tr -d '\\r'");
    ASSERT_FALSE(sent.empty()) << vqtest::readFile(trace);
    EXPECT_EQ(values["HTTP_ACCEPT_ENCODING"], sent);

    // Without a certificate the names are null; the connection is still secure.
    values = vqtest::reportOf(curl("",
                                   "/reg/x?n=CLIENT_CERT_SUBJECT_DN&n=CLIENT_CERT_SUBJECT_CN"
                                   "&n=HTTPS"));
    EXPECT_EQ(values["CLIENT_CERT_SUBJECT_DN"], "null");
    EXPECT_EQ(values["CLIENT_CERT_SUBJECT_CN"], "null");
    EXPECT_EQ(values["HTTPS"], "ON");
}

TEST_F(WebServletPluginTls, ProtectedPathWithCurlUser) {
    struct {
        const char* user;  // curl -u, or null
        const char* status;
    } const logins[] = {
        {nullptr, "401"},       {"alice:wrong", "401"},  {"nobody:secret", "401"},
        {"bob:hunter2", "403"}, {"alice:secret", "200"},
    };
    for (const auto& login : logins) {
        SCOPED_TRACE(login.user != nullptr ? login.user : "(none)");
        const std::string user =
            login.user != nullptr ? "-u " + quote(login.user) + " " : std::string();
        const std::string head = *dir / "head.txt";
        const std::string body =
            curl(user + "-D " + quote(head), "/sec/page?n=REMOTE_USER&n=AUTH_TYPE");
        std::string headers = vqtest::readFile(head);
        EXPECT_EQ(headers.substr(9, 3), login.status) << headers;
        std::transform(headers.begin(), headers.end(), headers.begin(), ::tolower);
        if (std::string(login.status) == "401") {
            EXPECT_NE(headers.find("www-authenticate: basic realm=\"staff\"\r\n"),
                      std::string::npos)
                << headers;
        }
        if (std::string(login.status) == "200") {
            EXPECT_EQ(body, "REMOTE_USER=alice\nAUTH_TYPE=basic\n");
        }
    }
}

}  // namespace
