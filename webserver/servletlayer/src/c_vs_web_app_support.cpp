// CVSWebAppSupport: a virtual server's web applications and the mapping of request URIs to a web
// application, a servlet and a file path, set into the request's variables.
#include "c_vs_web_app_support.h"

#include <cstring>
#include <string>

#include "vq_java_util.h"
#include "vqapi.h"
#include "vqcommon/vq_assert.h"
#include "vqpr.h"

namespace {

// Logs a catalogue text with its arguments at the degree.
template <typename... Args>
void logMessage(int degree, const char* key, const char* defaultText, Args... args) {
    char* text = rb_getProp(key, defaultText);
    VqJavaUtil::log(degree, text != nullptr ? text : defaultText, args...);
    INTsystem_free(text);
}

// Joins two path pieces without doubling the '/' between them.
std::string joinPath(const std::string& base, const char* tail) {
    if (tail == nullptr) return base;
    if (*tail == '/' && !base.empty() && base.back() == '/') return base + (tail + 1);
    return base + tail;
}

void freeText(char*& text) {
    if (text != nullptr) INTsystem_free(text);
    text = nullptr;
}

void addDenyExistence(VqObject* object, const char* pattern) {
    VqPblock* params = INTpblock_create(2);
    if (params == nullptr) return;
    INTpblock_nvinsert("fn", "deny-existence", params);
    INTpblock_nvinsert("path", pattern, params);
    if (INTobject_add_directive(object, VQ_DIR_PATHCHECK, params) != 0)
        VqJavaUtil::log(VQ_LOG_MISCONFIG, "deny-existence of %s could not be added", pattern);
    INTpblock_free(params);
}

// What CWebApp::FindServlet found for the path inside a web application. The texts are the heap's
// and go with the match.
struct ServletMatch {
    int found = 0;
    char* servletName = nullptr;
    char* servletPath = nullptr;
    char* pathInfo = nullptr;
    int bySuffix = 0;
    int byDefault = 0;

    ServletMatch() = default;
    ~ServletMatch() { forget(); }
    ServletMatch(const ServletMatch&) = delete;
    ServletMatch& operator=(const ServletMatch&) = delete;

    // As if no servlet had been found.
    void forget() {
        freeText(servletName);
        freeText(servletPath);
        freeText(pathInfo);
        found = bySuffix = byDefault = 0;
    }
};

// The servlet the invoker runs is named after the mapping: the next segment of the path info for
// a path mapping, the servlet path's file name without extension for a suffix mapping. False when
// nothing names a servlet: the request is then mapped as if no servlet were found.
bool resolveInvoker(ServletMatch& match) {
    VQ_ASSERT(match.found);
    if (match.bySuffix) {
        const char* path = match.servletPath;
        const char* start = path[0] != '\0' ? path + 1 : path;
        const char* dot = std::strchr(start, '.');
        std::string name = dot != nullptr ? std::string(start, dot) : std::string(start);
        freeText(match.servletName);
        match.servletName = INTsystem_strdup(name.c_str());
        return true;
    }
    const char* info = match.pathInfo;
    const bool hasInfo = info != nullptr && *info != '\0';
    const char* segment = hasInfo ? info + 1 : nullptr;
    const char* end = hasInfo ? std::strchr(segment, '/') : nullptr;
    std::string name = !hasInfo         ? std::string()
                       : end != nullptr ? std::string(segment, end)
                                        : std::string(segment);
    if (name.empty()) return false;
    std::string newPath = std::string(match.servletPath) + name;
    std::string newInfo = end != nullptr ? std::string(end) : "";
    freeText(match.servletName);
    freeText(match.servletPath);
    freeText(match.pathInfo);
    match.servletName = INTsystem_strdup(name.c_str());
    match.servletPath = INTsystem_strdup(newPath.c_str());
    if (end != nullptr) match.pathInfo = INTsystem_strdup(newInfo.c_str());
    return true;
}

// A found servlet: "script-name", "servlet-path" and "path-info", and the mapped path (the
// web application's folder joined with the servlet path, and for the default servlet with the
// path info). VQ_REQ_PROCEED.
int mapServlet(const ServletMatch& match, const std::string& dir, VqRequest* rq,
               std::string& mapped) {
    VQ_ASSERT(match.found);
    pblock_nvreplace("script-name", match.servletName, rq->vars);
    if (match.servletPath == nullptr) {
        mapped = dir;
    } else {
        pblock_nvreplace("servlet-path", match.servletPath, rq->vars);
        mapped = joinPath(dir, match.servletPath);
        if (match.byDefault) mapped = joinPath(mapped, match.pathInfo);
    }
    if (match.pathInfo != nullptr) INTpblock_nvinsert("path-info", match.pathInfo, rq->vars);
    return VQ_REQ_PROCEED;
}

// A folder of the web application: its index page (and that page's servlet) for a URI ending in
// '/', else a redirect to the URI with the '/'. VQ_REQ_ABORTED when redirected, else
// VQ_REQ_PROCEED with mapped the index page's path, or the folder's when it has none.
int mapFolder(CWebApp& app, const char* uri, std::string& folder, VqSession* sn, VqRequest* rq,
              std::string& mapped) {
    const size_t uriLength = std::strlen(uri);
    if (uriLength > 0 && uri[uriLength - 1] != '/') {
        char* url = INThttp_uri2url_dynamic(uri, "/", sn, rq);
        if (url != nullptr) {
            INTpblock_pinsert(INTparam_create("url", url), rq->vars);
            INTsystem_free(url);
        }
        INThttp_status(sn, rq, 302, nullptr);
        return VQ_REQ_ABORTED;
    }
    char* indexServlet = nullptr;
    char* indexServletPath = nullptr;
    char* indexPath = app.ApplyIndexPageList(&folder[0], indexServlet, indexServletPath);
    if (indexServlet != nullptr) pblock_nvreplace("script-name", indexServlet, rq->vars);
    if (indexServletPath != nullptr) pblock_nvreplace("servlet-path", indexServletPath, rq->vars);
    freeText(indexServlet);
    freeText(indexServletPath);
    mapped = indexPath != nullptr ? indexPath : folder;
    freeText(indexPath);
    return VQ_REQ_PROCEED;
}

// No servlet found: the form-authentication servlet when the web application needs it, and the
// file path of "ppath" (null when the request has none) inside the web application, or for a
// folder what mapFolder makes of it. VQ_REQ_ABORTED when redirected, else VQ_REQ_PROCEED.
int mapFile(CWebApp& app, const char* uri, const std::string* ppath, VqSession* sn, VqRequest* rq,
            std::string& mapped) {
    if (app.RequiresFormAuth()) pblock_nvreplace("script-name", "ZuvFormAuthServlet", rq->vars);
    // The path inside the web application: "ppath" after the context path, when it is long
    // enough to have one.
    const std::string dir = app.GetAppDir();
    const size_t n = size_t(app.GetContextPathLen());
    std::string filePath =
        ppath != nullptr && ppath->size() >= n ? joinPath(dir, ppath->c_str() + n) : dir;
    PRFileInfo64 info;
    if (PR_GetFileInfo64(filePath.c_str(), &info) == PR_SUCCESS && info.type == PR_FILE_DIRECTORY)
        return mapFolder(app, uri, filePath, sn, rq, mapped);
    mapped = filePath;
    return VQ_REQ_PROCEED;
}

}  // namespace

CVSWebAppSupport::CVSWebAppSupport(VqVirtualServer* vs) : vs_(vs), table_(new CWebAppHash(64)) {
    if (VqObject* object = INTvs_get_default_httpd_object(vs)) {
        addDenyExistence(object, "*/WEB-INF/*");
        addDenyExistence(object, "*/META-INF/*");
    }
}

CVSWebAppSupport::~CVSWebAppSupport() {
    table_->removeAll();
    delete table_;
    delete defaultApp_;
}

CWebApp* CVSWebAppSupport::AddWebAppObject(const char* contextPath, const char* appDir,
                                           void* javaObject) {
    if (contextPath == nullptr) contextPath = "";
    auto* app = new CWebApp(contextPath, appDir, javaObject);
    if (*contextPath == '\0') {
        logMessage(VQ_LOG_INFORM, "servlets.src.common.INFO_WEBAPP_ADDING_DEFAULT_CONTEXT",
                   "Adding default web application at (%s).", app->GetAppDir());
        delete defaultApp_;
        defaultApp_ = app;
        return app;
    }
    logMessage(VQ_LOG_INFORM, "servlets.src.common.INFO_WEBAPP_ADDING_CONTEXT",
               "Adding web application (%s) at (%s).", contextPath, app->GetAppDir());
    delete static_cast<CWebApp*>(table_->remove(contextPath));
    if (INTutil_uri_is_evil(contextPath)) {
        logMessage(VQ_LOG_INFORM, "servlets.src.common.ERROR_INVALID_CONTEXT_PATH",
                   "Invalid context path (%s).", contextPath);
        delete app;
        return nullptr;
    }
    if (table_->insert(contextPath, app) != 1) {
        delete app;
        return nullptr;
    }
    return app;
}

int CVSWebAppSupport::RemoveWebAppObject(const char* contextPath) {
    if (contextPath == nullptr || *contextPath == '\0') {
        delete defaultApp_;
        defaultApp_ = nullptr;
    } else {
        delete static_cast<CWebApp*>(table_->remove(contextPath));
    }
    return 0;
}

CWebApp* CVSWebAppSupport::lookupWebApp(const char* contextPath) {
    if (contextPath == nullptr) return nullptr;
    if (*contextPath == '\0') return defaultApp_;
    return static_cast<CWebApp*>(table_->lookup(contextPath));
}

void CVSWebAppSupport::AddServletPathMap(const char* contextPath, char* pattern,
                                         const char* servletName) {
    if (CWebApp* app = lookupWebApp(contextPath)) app->AddServletPath(pattern, servletName);
}

void CVSWebAppSupport::AddMimeMap(const char* contextPath, const char* extension,
                                  const char* contentType) {
    if (CWebApp* app = lookupWebApp(contextPath)) app->AddMimeMap(extension, contentType);
}

void CVSWebAppSupport::AddErrorPage(const char* contextPath, int status, const char* page) {
    if (CWebApp* app = lookupWebApp(contextPath)) app->AddErrorPage(status, page);
}

void CVSWebAppSupport::AddIndexFileList(const char* contextPath, const char* list) {
    if (CWebApp* app = lookupWebApp(contextPath)) app->AddIndexPageList(list);
}

void CVSWebAppSupport::SetupAuthentication(const char* contextPath, const char* method,
                                           const char* second, const char* third) {
    if (CWebApp* app = lookupWebApp(contextPath)) app->SetupAuthentication(method, second, third);
}

void CVSWebAppSupport::AddAcl(const char* contextPath, const char* a, const char* b, const char* c,
                              const char* d, const char* e, const char* f) {
    if (CWebApp* app = lookupWebApp(contextPath)) app->AddAcl(a, b, c, d, e, f);
}

int CVSWebAppSupport::ApplyConfig() {
    return ApplyConfig(vs_);
}

int CVSWebAppSupport::ApplyConfig(VqVirtualServer* vs) {
    if (defaultApp_ != nullptr) {
        defaultApp_->AddToObjSet(vs);
        defaultApp_->AddToAclList(vs);
    }
    SimpleHashIterator it(table_);
    while (void* data = it.next()) {
        auto* app = static_cast<CWebApp*>(data);
        app->AddToObjSet(vs);
        app->AddToAclList(vs);
    }
    return 0;
}

const char* CVSWebAppSupport::GetVSId() {
    return INTvs_get_id(vs_);
}

char* CVSWebAppSupport::GetDocRoot() {
    return INTsystem_strdup(INTvs_get_doc_root(vs_));
}

char* CVSWebAppSupport::TranslateUri(const char* uri) {
    return INTvs_translate_uri(vs_, uri);
}

char* CVSWebAppSupport::GetMimeType(const char* uri) {
    return INTsystem_strdup(INTvs_get_mime_type(vs_, uri));
}

int CVSWebAppSupport::IsDefaultVS() {
    return INTvs_is_default_vs(vs_);
}

int CVSWebAppSupport::isUserDBValid(const char* dbName) {
    void* handle = nullptr;
    return ACL_UserDBLookup(nullptr, vs_, dbName, &handle) == VQ_ACL_DB_FOUND ? 1 : 0;
}

int CVSWebAppSupport::Authenticate(const char* a, const char* b, const char* c) {
    return ACL_Authenticate(a, b, vs_, c, 1);
}

// Keys at each '/' from the second character on, the prefix without and then with that '/'; a
// '/' right after another is no boundary. The shortest context path wins.
CWebApp* CVSWebAppSupport::MatchWebApp(char* uri) {
    if (uri == nullptr || *uri == '\0') return defaultApp_;
    char* scan = uri + 1;
    while (char* slash = std::strchr(scan, '/')) {
        *slash = '\0';
        auto* hit = static_cast<CWebApp*>(table_->lookup(uri));
        *slash = '/';
        if (hit != nullptr) return hit;
        const char after = slash[1];
        slash[1] = '\0';
        hit = static_cast<CWebApp*>(table_->lookup(uri));
        slash[1] = after;
        if (hit != nullptr) return hit;
        if (after == '\0') return defaultApp_;
        scan = slash + 2;
    }
    if (auto* hit = static_cast<CWebApp*>(table_->lookup(uri))) return hit;
    return defaultApp_;
}

void* CVSWebAppSupport::GetJWebAppObject(char* uri) {
    CWebApp* app = MatchWebApp(uri);
    return app != nullptr ? app->GetJWebAppObj() : nullptr;
}

int CVSWebAppSupport::MatchServletMap(const VqVirtualServer*, const char*, long long generation,
                                      VqPblock*, VqSession* sn, VqRequest* rq) {
    char* uri = INTpblock_findval("uri", rq->reqpb);
    rq->attributes &= ~VQ_RQ_ATTR_WEBAPP;
    CWebApp* app = uri != nullptr ? MatchWebApp(uri) : nullptr;
    if (app == nullptr) return VQ_REQ_NOACTION;

    const char* ppathValue = INTpblock_findval("ppath", rq->vars);
    const bool hasPpath = ppathValue != nullptr;
    const std::string ppath = hasPpath ? ppathValue : "";
    INTpblock_nvinsert("name", app->GetObjectName(), rq->vars);
    pblock_nvreplace("ntrans-base", app->GetAppDir(), rq->vars);
    rq->attributes |= VQ_RQ_ATTR_WEBAPP;
    rq->entity = app;
    rq->generation = generation;

    // MatchWebApp found the context path as a prefix of the URI.
    VQ_ASSERT(size_t(app->GetContextPathLen()) <= std::strlen(uri));
    char* rest = uri + app->GetContextPathLen();
    ServletMatch match;
    match.found = app->FindServlet(rest, match.servletName, match.servletPath, match.pathInfo,
                                   match.bySuffix, match.byDefault);
    if (match.found && std::strcmp(match.servletName, "invoker") == 0 && !resolveInvoker(match))
        match.forget();

    std::string mapped;
    const int result = match.found
                           ? mapServlet(match, app->GetAppDir(), rq, mapped)
                           : mapFile(*app, uri, hasPpath ? &ppath : nullptr, sn, rq, mapped);
    if (result == VQ_REQ_ABORTED) return result;
    pblock_nvreplace("ppath", mapped.c_str(), rq->vars);
    return VQ_REQ_PROCEED;
}

void* CVSWebAppSupport::GetJavaWebAppObj(void* webApp) {
    return webApp != nullptr ? static_cast<CWebApp*>(webApp)->GetJWebAppObj() : nullptr;
}

const char* CVSWebAppSupport::mapErrorPage(void* webApp, const char* statusText) {
    return webApp != nullptr ? static_cast<CWebApp*>(webApp)->MapErrorPage(statusText) : nullptr;
}
