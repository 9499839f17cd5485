// Fuzz target over the plug-in's request translation and the configuration texts it reads. The
// input is "uri\nhost\naddress": the URI and Host header of a request, and the four bytes of the
// local address it came in on (127.0.0.1 without them). The registry holds "/app", "/" and "/a/b"
// in the host and address tables (and the sample servlets), two patterns, and two web applications.
// The translation must proceed or decline (or redirect to a web application's folder), give back
// the URI as it was less a session id it moved into "JSESSIONID", and for a registered servlet or
// pattern give a "script-name" and "path-info" that join to the URI up to its last ';'. The whole
// input also goes through the boolean-word reader, the "Signals" splitter and the content type's
// charset.
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sample_servlets.h"
#include "servlet_name_trans.h"
#include "servlet_startup.h"
#include "vq_servlet_server_impl.h"
#include "vq_servlet_session_impl.h"
#include "vqapi.h"
#include "vqhost_seam.h"
#include "vqtest/temp_dir.h"
#include "web_app_vs_entry.h"

namespace {

struct Fixture {
    std::string folder;
    VqVirtualServer* vs = nullptr;

    Fixture() {
        folder = vqtest::processTempDir("vq-nametrans-fuzz");
        if (!vqhost::startFromText("ErrorLog /dev/null\nVirtualServer id=s default=yes\n"
                                   "Object name=default\n",
                                   folder)
                 .empty())
            std::abort();
        vs = conf_get_vs(0);
        registerSampleServlets();
        VqServletServerImpl& server = VqServletServerImpl::_inst;
        server.markRegexpURI("@.*\\.shtml", sampleEntity(6));
        // Each URI under a host (the short name too) and under a local address, "/app" also as
        // the default; "/" only by host and address, so that the patterns stay reachable.
        intptr_t next = 10;
        for (const char* uri : {"/app", "/", "/a/b"}) {
            std::string host = "h.example", address = "10.0.0.1";
            server.markServletURI(uri, &host[0], nullptr, sampleEntity(next++), "/srv/h", "/srv");
            server.markServletURI(uri, nullptr, &address[0], sampleEntity(next++), nullptr,
                                  nullptr);
        }
        server.markServletURI("/app", nullptr, nullptr, sampleEntity(next++), nullptr, nullptr);

        // Web applications, as the engine's start-up publishes them into the server's slot.
        g_webAppSlot = INTvs_alloc_slot();
        auto* entry = new WebAppVSEntry(vs, "webapps");
        entry->generation = 1;
        INTvs_set_data(vs, g_webAppSlot, entry);
        for (const char* sub : {"/w", "/wx"}) {
            const std::string dir = folder + sub;
            if (mkdir(dir.c_str(), 0700) != 0) std::abort();
            entry->support->AddWebAppObject(sub, dir.c_str(), nullptr);
            for (const char* map : {"/s/*", "*.jsp"}) {
                std::string p = map;
                entry->support->AddServletPathMap(sub, &p[0], "s");
            }
        }
    }
};

// The configuration readers on any text: words 1, 0 or -1; a list of 1 to 50 numbers; a charset
// that is the rest of the text after "charset=".
void readConfigurationTexts(const std::string& text) {
    const int word = readBooleanWord(text.c_str());
    if (word < -1 || word > 1) std::abort();
    const std::string signals = parseSignals(text.c_str());
    int numbers = 0;
    for (size_t at = 0; at <= signals.size(); ++numbers) {
        size_t end = signals.find(',', at);
        if (end == std::string::npos) end = signals.size();
        size_t digit = at < end && signals[at] == '-' ? at + 1 : at;
        if (digit == end) std::abort();
        for (size_t i = digit; i < end; ++i)
            if (!std::isdigit(static_cast<unsigned char>(signals[i]))) std::abort();
        at = end + 1;
    }
    if (numbers < 1 || numbers > 50) std::abort();
    const char* charset = VqServletSessionImpl::getCharacterEncoding(text.c_str());
    if (charset != nullptr) {
        const size_t at = static_cast<size_t>(charset - text.c_str());
        if (at < 8 || at > text.size() || *charset == '\0' ||
            strncasecmp(charset - 8, "charset=", 8) != 0)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    const std::string raw(reinterpret_cast<const char*>(data), size);
    const size_t hostAt = raw.find('\n');
    const size_t addressAt = hostAt == std::string::npos ? hostAt : raw.find('\n', hostAt + 1);
    auto text = [](std::string s) { return s.substr(0, s.find('\0')); };
    std::string uri = text(raw.substr(0, hostAt));
    if (uri.empty() || uri[0] != '/') uri = "/" + uri;

    // An empty host line sends no Host header: the registry then looks the address up.
    vqhost::TestRequest request;
    const std::string host =
        hostAt == std::string::npos ? "" : text(raw.substr(hostAt + 1, addressAt - hostAt - 1));
    if (!host.empty()) request.headers = {{"Host", host}};
    vqhost::RequestRun run(fixture.vs, request);
    VqRequest* rq = run.request();
    pblock_nvreplace("uri", uri.c_str(), rq->reqpb);
    pblock_nvreplace("ppath", uri.c_str(), rq->vars);  // the server starts it as the URI
    VqSession* sn = run.session();
    if (addressAt != std::string::npos && size - addressAt > 4)
        std::memcpy(&sn->localAddr, data + addressAt + 1, 4);

    VqPblock* pb = INTpblock_create(2);
    INTpblock_nvinsert("name", "servlet", pb);
    const int rc = VqServletNameTrans(pb, sn, rq);
    INTpblock_free(pb);
    const bool webApp = (rq->attributes & VQ_RQ_ATTR_WEBAPP) != 0;
    // A web application's folder asked for without its '/' is redirected.
    if (rc != VQ_REQ_PROCEED && rc != VQ_REQ_NOACTION && !(webApp && rc == VQ_REQ_ABORTED))
        std::abort();

    const char* after = INTpblock_findval("uri", rq->reqpb);
    if (after == nullptr) std::abort();
    if (run.hasVar("JSESSIONID")) {
        if (uri != std::string(after) + kSessionIdParameter + run.var("JSESSIONID")) std::abort();
    } else if (uri != after) {
        std::abort();
    }
    if (rc == VQ_REQ_PROCEED && !webApp) {
        if (rq->mark != 2) std::abort();
        // A web application's "script-name" names its servlet; here it is a part of the URI.
        const std::string joined = run.var("script-name") + run.var("path-info");
        if (joined != uri.substr(0, uri.rfind(';'))) std::abort();
    }
    readConfigurationTexts(text(raw));
    return 0;
}
