// Fuzz target over the plug-in's request translation: servlets registered by URI, by host and by
// local address, and a URI pattern, against fuzzed URIs and Host headers ("uri\nhost"). The
// translation must proceed or decline, give back the URI as it was less a trailing session id it
// moved into "JSESSIONID", and name a script that is a prefix of that URI.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sample_servlets.h"
#include "servlet_name_trans.h"
#include "vq_servlet_server_impl.h"
#include "vqapi.h"
#include "vqhost_seam.h"

namespace {

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

struct Fixture {
    std::string folder;
    VqVirtualServer* vs = nullptr;

    Fixture() {
        char pattern[] = "/tmp/vq-nametrans-fuzz.XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        folder = pattern;
        if (!vqhost::startFromText("ErrorLog /dev/null\nVirtualServer id=s default=yes\n"
                                   "Object name=default\n",
                                   folder)
                 .empty())
            std::abort();
        vs = conf_get_vs(0);
        registerSampleServlets();
        VqServletServerImpl::_inst.markRegexpURI("@.*\\.shtml", sampleEntity(6));
    }
    ~Fixture() {
        if (std::system(("rm -rf " + folder).c_str()) != 0) std::fputs("folder left\n", stderr);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    const size_t newline = text.find('\n');
    std::string uri = text.substr(0, newline);
    if (uri.empty() || uri[0] != '/') uri = "/" + uri;

    vqhost::TestRequest request;
    if (newline != std::string::npos) request.headers = {{"Host", text.substr(newline + 1)}};
    vqhost::RequestRun run(fixture.vs, request);
    VqRequest* rq = run.request();
    pblock_nvreplace("uri", uri.c_str(), rq->reqpb);

    VqPblock* pb = INTpblock_create(2);
    INTpblock_nvinsert("name", "servlet", pb);
    const int rc = VqServletNameTrans(pb, run.session(), rq);
    INTpblock_free(pb);
    if (rc != VQ_REQ_PROCEED && rc != VQ_REQ_NOACTION) std::abort();

    const char* after = INTpblock_findval("uri", rq->reqpb);
    if (after == nullptr) std::abort();
    if (run.hasVar("JSESSIONID")) {
        if (uri != std::string(after) + kSessionIdParameter + run.var("JSESSIONID")) std::abort();
    } else if (uri != after) {
        std::abort();
    }
    if (rc == VQ_REQ_PROCEED && rq->mark != 2) std::abort();
    if (rc == VQ_REQ_NOACTION) deriveScriptName(rq);
    if (run.hasVar("script-name") && !startsWith(after, run.var("script-name"))) std::abort();
    return 0;
}
