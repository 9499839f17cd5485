// Fuzz target over request mapping: a fixed set of web applications ("/a", "/a/b", "/a/" and a
// default one, with path, exact, extension, invoker and default mappings) plus one web application
// whose pattern is fuzzed, and fuzzed URIs and "ppath" values. The input is "uri\nppath\npattern".
// The mapping must answer -2, -1 or 0, leave the URI as it was, and for a servlet give a servlet
// path and path info that join to the path after the context path (for the URIs the server
// accepts).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "c_vs_web_app_support.h"
#include "vqapi.h"
#include "vqhost_seam.h"
#include "vqtest/temp_dir.h"

namespace {

std::string joined(const std::string& base, const std::string& tail) {
    if (!tail.empty() && tail[0] == '/' && !base.empty() && base.back() == '/')
        return base + tail.substr(1);
    return base + tail;
}

struct Fixture {
    std::string folder;
    VqVirtualServer* vs = nullptr;
    CVSWebAppSupport* support = nullptr;

    Fixture() {
        // The folder goes when the run ends (the server and the table live to the end).
        folder = vqtest::processTempDir("vq-mapping-fuzz");
        for (const char* sub : {"/a", "/a/d", "/ab", "/root", "/root/d", "/f"})
            if (mkdir((folder + sub).c_str(), 0700) != 0) std::abort();
        FILE* index = std::fopen((folder + "/a/d/index.jsp").c_str(), "w");
        if (index == nullptr) std::abort();
        std::fclose(index);
        if (!vqhost::startFromText(
                 "ErrorLog /dev/null\nVirtualServer id=vs1\nObject name=default\n", folder)
                 .empty())
            std::abort();
        vs = conf_get_vs(0);
        support = new CVSWebAppSupport(vs);
        support->AddWebAppObject("/a", (folder + "/a").c_str(), nullptr);
        support->AddWebAppObject("/a/b", (folder + "/ab").c_str(), nullptr);
        support->AddWebAppObject("/a/", (folder + "/a").c_str(), nullptr);
        support->AddWebAppObject("", (folder + "/root").c_str(), nullptr);
        for (const char* context : {"/a", "/a/b", "/a/", ""}) {
            for (const char* map : {"/x/*=xs", "/x=x", "*.jsp=jsp", "/servlet/*=invoker"}) {
                std::string pair = map;
                size_t eq = pair.find('=');
                std::string pattern = pair.substr(0, eq);
                support->AddServletPathMap(context, &pattern[0], pair.c_str() + eq + 1);
            }
            support->AddIndexFileList(context, "index.html,index.jsp");
        }
        std::string slash = "/";
        support->AddServletPathMap("", &slash[0], "default");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    std::string parts[3];
    bool present[3] = {false, false, false};
    size_t at = 0;
    for (int i = 0; i < 3 && at <= text.size(); ++i) {
        size_t end = i < 2 ? text.find('\n', at) : std::string::npos;
        if (end == std::string::npos) end = text.size();
        parts[i] = text.substr(at, end - at);
        present[i] = true;
        at = end + 1;
    }
    // URIs of the server's requests always start with '/'.
    std::string uri = parts[0].empty() || parts[0][0] != '/' ? "/" + parts[0] : parts[0];

    fixture.support->AddWebAppObject("/f", (fixture.folder + "/f").c_str(), nullptr);
    if (present[2]) {
        std::string pattern = parts[2];
        fixture.support->AddServletPathMap("/f", &pattern[0], "fz");
        if (pattern != parts[2]) std::abort();  // the caller's pattern text is restored
    }

    vqhost::TestRequest request;
    vqhost::RequestRun run(fixture.vs, request);
    VqRequest* rq = run.request();
    pblock_nvreplace("uri", uri.c_str(), rq->reqpb);
    if (present[1])
        pblock_nvreplace("ppath", parts[1].c_str(), rq->vars);
    else
        INTparam_free(INTpblock_fr("ppath", rq->vars, 1));

    int result = fixture.support->MatchServletMap(fixture.vs, "vs1", 1, nullptr, run.session(), rq);
    if (result != 0 && result != -1 && result != -2) std::abort();
    if (uri != INTpblock_findval("uri", rq->reqpb)) std::abort();
    // The join holds for the paths the server lets through (no "//", "/./" or "/../").
    if (result == 0 && run.hasVar("servlet-path") && run.hasVar("script-name") &&
        !INTutil_uri_is_evil(uri.c_str())) {
        auto* app = static_cast<CWebApp*>(rq->entity);
        std::string rest = uri.substr(size_t(app->GetContextPathLen()));
        std::string servletPath = run.var("servlet-path");
        std::string pathInfo = run.var("path-info");
        bool defaultServlet = servletPath == "/" && pathInfo == rest;
        // A folder's welcome page names its servlet path itself.
        bool welcomePage = !rest.empty() && rest.back() == '/' && servletPath.size() >= 9 &&
                           servletPath.compare(servletPath.size() - 9, 9, "index.jsp") == 0;
        if (!defaultServlet && !welcomePage && joined(servletPath, pathInfo) != rest) std::abort();
    }
    fixture.support->RemoveWebAppObject("/f");
    return 0;
}
