// vq-httpd with the servlet plug-in on a TLS listener that asks for client certificates, driven
// by curl: the certificate's names and attributes as the cgi servlet reads them, against
// openssl's own reading, and a web application's protected path with curl -u; names OpenSSL does
// not make or load (string types it would not choose, values that are no string, malformed
// UTF-8) made by GnuTLS's certtool and presented by gnutls-cli; web applications protected by
// methods the server cannot check. Certificates are made at run time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "server_process.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/hex.h"
#include "vqtest/temp_dir.h"

namespace {

using vqtest::quote;

// The certificate fields: a value holding ',' shows the name's escape against the plain value.
const char kClientSubject[] =
    "/C=DE/ST=Lower Saxony/L=Celle/O=Vandrel Test, Servlets/OU=Web/CN=Client One"
    "/emailAddress=client1@example.org/UID=c1";
const char kCaSubject[] = "/C=DE/ST=Hamburg/O=Vandrel Test/OU=Certificates/CN=Test Client CA";
const char* const kAttributes[] = {"CN", "OU", "O", "C", "L", "ST", "E", "UID"};

// A value in RFC 4514's hex form, which certtool encodes as given: the DER of the bytes under the
// tag (short values only).
std::string hexValue(unsigned char tag, const std::string& bytes) {
    return "#" + vqtest::hex(std::string(1, char(tag)) + char(bytes.size()) + bytes);
}

// Names of client certificates certtool makes (file, RFC 4514 text; "" for no subject at all).
std::vector<std::pair<std::string, std::string>> oddNames() {
    std::string units;
    for (int i = 0; i < 2000; ++i) units += "OU=unit " + std::to_string(i) + ",";
    const std::string probe = ",O=Probe";
    return {
        {"t61", "CN=" + hexValue(0x14, "M\xfcller") + probe},  // ISO 8859-1 bytes
        {"literal", "CN=" + hexValue(0x0C, "#4dfc6c6c6572") + probe},
        {"universal", "CN=" + hexValue(0x1C, std::string("\0\0\0M\0\0\0\xfc\0\0\0l", 12)) + probe},
        {"bmp", "CN=" + hexValue(0x1E, std::string("\x20\xac\0u\0r\0o", 8)) + probe},
        {"emptyvalue", "CN=x,OU=" + hexValue(0x0C, "") + probe},
        {"overlong", "CN=" + hexValue(0x0C, "admin\xc0\x80.evil") + probe},
        {"nul", "CN=" + hexValue(0x0C, std::string("admin\0.evil", 11)) + probe},
        {"octets", "CN=" + hexValue(0x04, "\x01\x02\x03") + probe},
        {"empty", ""},
        {"units", units + "O=Probe"},
    };
}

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
        for (const char* f : {"run", "docs", "apps/sec", "apps/cc", "apps/ssl", "apps/open"})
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
                              "acl /sec /* - admin\n" +
                              protectedApplication(d, "cc", "CLIENT-CERT") +
                              protectedApplication(d, "ssl", "SSL") +
                              protectedApplication(d, "open", "none"));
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
    // The lines of a web application /<name> served by the cgi servlet whose every path the
    // authentication method protects for admins.
    static std::string protectedApplication(const vqtest::TempDir& d, const std::string& name,
                                            const std::string& method) {
        const std::string app = "/" + name;
        return "webapp " + app + " " + (d / ("apps/" + name)) + "\nservlet " + app +
               " cgi vq.servletengine.samples.Cgi\nmap " + app + " /* cgi\nauth " + app + " " +
               method + " Certs users\nacl " + app + " /* - admin\n";
    }
    // The certificates of oddNames, issued by the client CA for client use to one key; "" or
    // what certtool said.
    static std::string makeOddCertificates() {
        std::string failures;
        const std::string d = quote(dir->path());
        if (vqtest::exitCode("cd " + d +
                             " && openssl genpkey -algorithm ec -pkeyopt "
                             "ec_paramgen_curve:prime256v1 -out odd.key 2>/dev/null") != 0)
            return "no key for the certificates";
        for (const auto& name : oddNames()) {
            // A certificate without a subject names its holder in its alternative names.
            vqtest::writeFile(*dir / (name.first + ".tmpl"),
                              (name.second.empty() ? "email = holder@example.org\n"
                                                   : "dn = \"" + name.second + "\"\n") +
                                  "expiration_days = 2\ntls_www_client\nsigning_key\n");
            const vqtest::CommandResult r = vqtest::runCommand(
                "cd " + d +
                " && certtool --generate-certificate --load-privkey odd.key"
                " --load-ca-certificate ca.pem --load-ca-privkey ca.key --template " +
                name.first + ".tmpl --outfile " + name.first + ".pem 2>&1");
            if (r.status != 0) failures += name.first + ": " + r.out;
        }
        return failures;
    }
    // The cgi servlet's answer to a GET of path over gnutls-cli presenting a certificate of
    // oddNames (gnutls-cli loads names OpenSSL refuses).
    static std::string gnutlsGet(const std::string& certificate, const std::string& path) {
        const vqtest::CommandResult r = vqtest::runCommand(
            "cd " + quote(dir->path()) +
                " && gnutls-cli --logfile=/dev/null --x509cafile server.pem --x509certfile " +
                certificate + ".pem --x509keyfile odd.key -p " + std::to_string(server->port()) +
                " 127.0.0.1 2>/dev/null",
            "GET " + path + " HTTP/1.0\r\n\r\n");
        const size_t body = r.out.find("\r\n\r\n");
        return body == std::string::npos ? r.out : r.out.substr(body + 4);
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
        "&n=HTTP_ACCEPT_ENCODING&n=CLIENT_CERT";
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
    // The certificate itself: its DER in base64 on one line.
    EXPECT_EQ(values["CLIENT_CERT"], vqtest::capture("openssl x509 -outform DER -in " +
                                                     quote(*dir / "client.pem") + " | base64 -w0"));
    const std::string sent = vqtest::captureLine("sed -n 's/^> Accept-Encoding: //p' " +
                                                 quote(trace) + " | tr -d '\\r'");
    ASSERT_FALSE(sent.empty()) << vqtest::readFile(trace);
    EXPECT_EQ(values["HTTP_ACCEPT_ENCODING"], sent);

    // Without a certificate the names are null; the connection is still secure.
    values = vqtest::reportOf(curl("",
                                   "/reg/x?n=CLIENT_CERT_SUBJECT_DN&n=CLIENT_CERT_SUBJECT_CN"
                                   "&n=HTTPS&n=CLIENT_CERT"));
    EXPECT_EQ(values["CLIENT_CERT_SUBJECT_DN"], "null");
    EXPECT_EQ(values["CLIENT_CERT_SUBJECT_CN"], "null");
    EXPECT_EQ(values["CLIENT_CERT"], "null");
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

// A web application protected by a method the server cannot check (a client certificate, SSL) is
// refused to everyone, with or without a login or a certificate, and the server says why in its
// log; one protected by no method stays open.
TEST_F(WebServletPluginTls, ApplicationsOfUncheckedMethodsAreRefused) {
    const std::string login = "-u alice:secret ",
                      certificate = "--cert client.pem --key client.key ";
    const struct {
        const char* path;
        std::string options;
        const char* status;
    } cases[] = {
        {"/cc/page", "", "403"},
        {"/cc/page", login, "403"},
        {"/cc/page", certificate, "403"},
        {"/ssl/page", "", "403"},
        {"/ssl/page", certificate + login, "403"},
        {"/open/page", "", "200"},
        {"/sec/page", "", "401"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.options);
        const std::string head = *dir / "head.txt";
        curl(c.options + "-D " + quote(head), std::string(c.path) + "?n=REMOTE_USER");
        EXPECT_EQ(vqtest::readFile(head).substr(9, 3), c.status) << vqtest::readFile(head);
    }
    EXPECT_TRUE(
        server->waitForLog("web application /cc asks for authentication method "
                           "CLIENT-CERT, which this server cannot check"))
        << server->log();
    EXPECT_TRUE(server->waitForLog("web application /ssl asks for authentication method SSL"))
        << server->log();
}

// What a client sends never holds the server's own form of U+0000: an overlong NUL in a header
// field is no U+0000 to the servlet but the field's bytes, read as ISO-8859-1 as malformed UTF-8
// is.
TEST_F(WebServletPluginTls, AnOverlongNulFromTheClientIsNoNul) {
    const auto values = vqtest::reportOf(
        curl("-H \"$(printf 'X-Name: admin\\300\\200.evil')\"", "/reg/x?n=HTTP_X_NAME"));
    EXPECT_EQ(values.at("HTTP_X_NAME"), "admin\xc3\x80\xc2\x80.evil");
}

// Every value reads as the text it holds, whatever string type holds it; what is no string or
// cannot be read as one comes in RFC 4514's hex form, which no text value gives, so two different
// names never read alike; an empty name or value reads as empty, not as missing.
TEST_F(WebServletPluginTls, CertificateNamesOfEveryKind) {
    ASSERT_EQ(makeOddCertificates(), "");
    const std::string cn = "CLIENT_CERT_SUBJECT_CN", ou = "CLIENT_CERT_SUBJECT_OU",
                      dn = "CLIENT_CERT_SUBJECT_DN";
    const std::string overlong = hexValue(0x0C, "admin\xc0\x80.evil");
    const struct {
        const char* certificate;
        std::string variable, expected;  // "null" for Java's null
    } cases[] = {
        {"t61", cn, "M\xc3\xbcller"},
        {"t61", dn, "CN=M\xc3\xbcller,O=Probe"},
        {"literal", cn, "#4dfc6c6c6572"},
        {"literal", dn, "CN=\\#4dfc6c6c6572,O=Probe"},
        {"universal", cn, "M\xc3\xbcl"},
        {"universal", dn, "CN=M\xc3\xbcl,O=Probe"},
        {"bmp", cn, "\xe2\x82\xacuro"},
        {"emptyvalue", ou, ""},
        {"emptyvalue", dn, "CN=x,OU=,O=Probe"},
        {"empty", dn, ""},
        {"empty", cn, "null"},
        {"empty", "CLIENT_CERT_ISSUER_CN", "Test Client CA"},
        {"overlong", cn, overlong},
        {"overlong", dn, "CN=" + overlong + ",O=Probe"},
        {"nul", cn, hexValue(0x0C, std::string("admin\0.evil", 11))},
        {"octets", cn, "#0403010203"},
        {"octets", dn, "CN=#0403010203,O=Probe"},
        // The first value in the name's order, which certtool writes last first.
        {"units", ou, "unit 1999"},
    };
    std::map<std::string, std::map<std::string, std::string>> answers;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.certificate) + " " + c.variable);
        auto& values = answers[c.certificate];
        if (values.empty()) {
            std::string query = "/reg/x?n=" + cn + "&n=" + ou + "&n=" + dn +
                                "&n=CLIENT_CERT_ISSUER_CN&n=CLIENT_CERT";
            values = vqtest::reportOf(gnutlsGet(c.certificate, query));
            // Every certificate here verifies, so each is handed on whole: the base64 of its
            // PEM file on one line.
            EXPECT_EQ(values["CLIENT_CERT"],
                      vqtest::capture("sed '1d;$d' " +
                                      quote(*dir / (std::string(c.certificate) + ".pem")) +
                                      " | tr -d '\\n'"));
        }
        EXPECT_EQ(values[c.variable], c.expected);
    }
    // A name of 2,000 values reads as OpenSSL reads it.
    const auto units = vqtest::reportOf(gnutlsGet("units", "/reg/x?n=" + dn));
    EXPECT_EQ("subject=" + units.at(dn),
              vqtest::captureLine("openssl x509 -noout -subject -nameopt RFC2253 -in " +
                                  quote(*dir / "units.pem")));
}

}  // namespace
