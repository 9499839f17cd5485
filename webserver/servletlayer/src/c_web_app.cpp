// CWebApp: a web application's configuration from the Java side, and the lookups that map a
// request path to its servlet or welcome page.
#include "c_web_app.h"

#include <jni.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "jvm_control.h"
#include "vq_java_util.h"
#include "vqapi.h"
#include "vqpr.h"

namespace {

// Null stays null, so a setting that was never given remains unset. The copy is on the INTsystem
// heap and whoever receives it frees it with INTsystem_free.
char* copyOf(const char* text) {
    return text != nullptr ? INTsystem_strdup(text) : nullptr;
}

char* copyOf(const std::string& text) {
    return INTsystem_strdup(text.c_str());
}

// Adds a directive of the class whose block holds fn and the given pairs.
void addDirective(VqObject* object, int directiveClass, const char* fn,
                  std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
    // One slot for fn plus one per pair: force-type with its two pairs asks for 3.
    VqPblock* params = INTpblock_create(int(pairs.size()) + 1);
    if (params == nullptr) return;
    INTpblock_nvinsert("fn", fn, params);
    for (const auto& pair : pairs) INTpblock_nvinsert(pair.first, pair.second, params);
    if (INTobject_add_directive(object, directiveClass, params) != 0)
        VqJavaUtil::log(VQ_LOG_MISCONFIG, "web application directive %s could not be added", fn);
    // Freed on both outcomes; the block stays this function's to release.
    INTpblock_free(params);
}

// Takes the pointer by reference and nulls it, so freeing the same member twice does nothing and a
// later null test sees it as unset.
void freeText(char*& text) {
    if (text != nullptr) INTsystem_free(text);
    text = nullptr;
}

// Replaces a stored setting with a copy of value; a null value leaves it.
void replaceSetting(char*& stored, const char* value) {
    if (value == nullptr) return;
    // The old text goes before value is copied, so value must not point into the stored text.
    freeText(stored);
    stored = copyOf(value);
}

}  // namespace

// C++ initialises members in the order the class declares them, not in the order of this list. The
// lengths read the copied texts and objectName_ reads contextPathLen_, so keep the declarations in
// that order. "/shop" gives length 5 and object name "/shop"; an empty or null path gives 0 and
// "default_webapp". javaWebApp is a JNI global reference that the destructor deletes.
CWebApp::CWebApp(const char* contextPath, const char* appDir, void* javaWebApp)
    : contextPath_(copyOf(contextPath != nullptr ? contextPath : "")),
      appDir_(copyOf(appDir != nullptr ? appDir : "")),
      appDirLen_(appDir_ != nullptr ? int(std::strlen(appDir_)) : 0),
      contextPathLen_(contextPath_ != nullptr ? int(std::strlen(contextPath_)) : 0),
      objectName_(copyOf(contextPathLen_ == 0 ? "default_webapp" : contextPath_)),
      javaWebApp_(javaWebApp) {}

CWebApp::~CWebApp() {
    freeText(contextPath_);
    freeText(objectName_);
    freeText(appDir_);
    freeText(authMethod_);
    freeText(authSecond_);
    freeText(authThird_);
    freeText(defaultServlet_);
    servletPaths_.removeAll();
    mimeMap_.removeAll();
    errorPages_.removeAll();
    suffixes_.removeAll();
    clearIndexPages();
    ACL_ListDecrement(nullptr, aclList_);
    // Deleting a global reference needs a JNIEnv for the current thread, which JvmCall provides;
    // without one the reference is left in place.
    if (javaWebApp_ != nullptr) {
        JvmCall call(1, 0);
        if (JNIEnv* env = call.env()) env->DeleteGlobalRef(static_cast<jobject>(javaWebApp_));
    }
}

void CWebApp::AddServletPath(char* pattern, const char* servletName) {
    if (pattern == nullptr || servletName == nullptr) return;
    const size_t length = std::strlen(pattern);
    if (length > 2 && pattern[0] == '*' && pattern[1] == '.') {
        suffixes_.insertCopy(pattern + 2, servletName);
    } else if (std::strcmp(pattern, "/") == 0 || std::strcmp(pattern, "/*") == 0) {
        freeText(defaultServlet_);
        defaultServlet_ = copyOf(servletName);
    } else if (length > 2 && pattern[length - 2] == '/' && pattern[length - 1] == '*') {
        // "/x/*" is entered as "/x/"; the caller's text stays as it was.
        servletPaths_.insertCopy(std::string(pattern, length - 1).c_str(), servletName);
    } else {
        servletPaths_.insertCopy(pattern, servletName);
    }
}

void CWebApp::AddMimeMap(const char* extension, const char* contentType) {
    mimeMap_.insertCopy(extension, contentType);
}

void CWebApp::AddErrorPage(int status, const char* page) {
    if (page == nullptr) return;
    char key[16];
    std::snprintf(key, sizeof key, "%d", status);
    // Keyed by the decimal text because MapErrorPage looks up by status text. In the application
    // "/shop", status 404 with "/nf.html" is stored as "404" to "/shop/nf.html".
    errorPages_.insertCopy(key, (std::string(contextPath_) + page).c_str());
}

void CWebApp::clearIndexPages() {
    if (indexPages_ != nullptr) {
        // The array ends at its first null entry; AddIndexPageList allocates the extra slot for
        // it.
        for (char** page = indexPages_; *page != nullptr; ++page) INTsystem_free(*page);
        INTsystem_free(indexPages_);
        indexPages_ = nullptr;
    }
    freeText(indexPageList_);
}

// Replaces the earlier list instead of extending it; a null list just clears it.
void CWebApp::AddIndexPageList(const char* list) {
    clearIndexPages();
    if (list == nullptr) return;
    indexPageList_ = copyOf(list);
    size_t entries = 1;
    for (const char* c = list; *c != '\0'; ++c) entries += *c == ',';
    // Zeroed memory supplies the terminating null: "a.html,b.jsp" has one comma, hence 2 entries
    // and 3 slots.
    indexPages_ = static_cast<char**>(INTsystem_calloc((entries + 1) * sizeof(char*)));
    if (indexPages_ == nullptr) return;
    size_t n = 0;
    for (const char* start = list;; ++n) {
        const char* comma = std::strchr(start, ',');
        // The text between commas is taken as it is, spaces included.
        indexPages_[n] = copyOf(comma ? std::string(start, comma) : std::string(start));
        if (comma == nullptr) break;
        start = comma + 1;
    }
}

// Call this before AddAcl, which reads the stored method and the two other texts when it generates
// a list; later changes do not reach lists already built.
void CWebApp::SetupAuthentication(const char* method, const char* second, const char* third) {
    if (method != nullptr && strcasecmp(method, "form") == 0) {
        // Form login is recorded only in this flag, while the method handed to the ACL generator
        // becomes "basic". The flag also makes AddToAclList leave the virtual server's list alone,
        // and a later call with another method does not reset it.
        formAuth_ = 1;
        replaceSetting(authMethod_, "basic");
    } else {
        replaceSetting(authMethod_, method);
    }
    replaceSetting(authSecond_, second);
    replaceSetting(authThird_, third);
}

void CWebApp::AddAcl(const char* a, const char* b, const char* c, const char* d, const char* e,
                     const char* f) {
    ACLListHandle* list = ACL_GenerateWebAppACL(nullptr, contextPath_, a, authMethod_, authSecond_,
                                                authThird_, b, c, d, e, f);
    if (list == nullptr) {
        char* text =
            rb_getProp("servlets.src.common.ERR_GENERATING_ACL", "Error generating acl for %s%s");
        VqJavaUtil::log(VQ_LOG_INFORM, text != nullptr ? text : "Error generating acl for %s%s",
                        contextPath_, a != nullptr ? a : "");
        INTsystem_free(text);
        return;
    }
    if (aclList_ == nullptr) {
        // The first list is kept as it is, and the destructor drops its reference.
        aclList_ = list;
        return;
    }
    // Later lists are appended to the first, after which the reference to the new one is given up.
    ACL_ListConcat(nullptr, aclList_, list, 0);
    ACL_ListDecrement(nullptr, list);
}

// The whole path, then at each '/' from the right (but one at the very start) the prefix with
// that '/' and the prefix without it: the longest mapped prefix wins.
int CWebApp::findByPath(const char* path, char*& servletName, char*& servletPath, char*& pathInfo) {
    // An exact hit leaves pathInfo untouched, so callers pass it in as null.
    if (const char* name = servletPaths_.find(path)) {
        servletName = copyOf(name);
        servletPath = copyOf(path);
        return 1;
    }
    const std::string whole(path);
    for (size_t slash = whole.rfind('/'); slash != std::string::npos && slash > 0;
         slash = whole.rfind('/', slash - 1)) {
        // For "/a/b/c" the keys are "/a/b/", "/a/b", "/a/" and "/a". The path info starts at the
        // slash in either case ("/c" for the first two), even when the servlet path ends in that
        // slash too; resolveInvoker and joinPath count on this.
        for (const std::string& prefix : {whole.substr(0, slash + 1), whole.substr(0, slash)}) {
            if (const char* name = servletPaths_.find(prefix.c_str())) {
                servletName = copyOf(name);
                servletPath = copyOf(prefix);
                pathInfo = copyOf(whole.substr(slash));
                return 1;
            }
        }
    }
    return 0;
}

// The extension after the path's last '.', up to the next '/' or the end.
int CWebApp::findBySuffix(const char* path, char*& servletName, char*& servletPath,
                          char*& pathInfo) {
    // "/a/b.jsp/x" gives extension "jsp", servlet path "/a/b.jsp" and path info "/x". With no '/'
    // after the dot, pathInfo is left untouched.
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr) return 0;
    const char* end = std::strchr(dot, '/');
    const std::string extension = end ? std::string(dot + 1, end) : std::string(dot + 1);
    const char* name = suffixes_.find(extension.c_str());
    if (name == nullptr) return 0;
    servletName = copyOf(name);
    servletPath = copyOf(end ? std::string(path, end) : std::string(path));
    if (end != nullptr) pathInfo = copyOf(end);
    return 1;
}

// Tries path mappings, then suffixes, then the default servlet. The flags are written only when
// their step is reached and the texts only on a match, so the caller starts them at 0 and null, as
// ServletMatch does, and frees the texts.
int CWebApp::FindServlet(char* path, char*& servletName, char*& servletPath, char*& pathInfo,
                         int& bySuffix, int& byDefault) {
    if (path == nullptr) return 0;
    if (findByPath(path, servletName, servletPath, pathInfo)) return 1;
    bySuffix = findBySuffix(path, servletName, servletPath, pathInfo);
    if (bySuffix) return 1;
    byDefault = defaultServlet_ != nullptr ? 1 : 0;
    if (!byDefault) return 0;
    servletName = copyOf(defaultServlet_);
    servletPath = copyOf("/");
    // The default servlet gets the whole path as path info; mapServlet joins it to the folder, so
    // "/img/a.gif" becomes the file below the application's folder.
    pathInfo = copyOf(path);
    return 1;
}

const char* CWebApp::MapErrorPage(const char* statusText) {
    return statusText != nullptr ? errorPages_.find(statusText) : nullptr;
}

// The first listed page that exists on disk wins, so list order is priority. The caller frees the
// returned path and both servlet texts; the texts stay null when no suffix mapping fits the page.
char* CWebApp::ApplyIndexPageList(char* dirPath, char*& servletName, char*& servletPath) {
    servletName = nullptr;
    servletPath = nullptr;
    if (indexPages_ == nullptr || dirPath == nullptr) return nullptr;
    const size_t dirLength = std::strlen(dirPath);
    const bool endsWithSlash = dirLength > 0 && dirPath[dirLength - 1] == '/';
    for (char** page = indexPages_; *page != nullptr; ++page) {
        const std::string candidate = std::string(dirPath) + (endsWithSlash ? "" : "/") + *page;
        PRFileInfo64 info;
        if (PR_GetFileInfo64(candidate.c_str(), &info) != PR_SUCCESS) continue;
        // The servlet of the page's extension, from the path inside the web application.
        const bool inside = candidate.compare(0, size_t(appDirLen_), appDir_) == 0;
        char* pathInfo = nullptr;
        // With folder "/srv/shop", "/srv/shop/a/index.jsp" is looked up as "/a/index.jsp", which
        // becomes the servlet path. Only suffix mappings are consulted here.
        findBySuffix(candidate.c_str() + (inside ? appDirLen_ : 0), servletName, servletPath,
                     pathInfo);
        freeText(pathInfo);
        return copyOf(candidate);
    }
    return nullptr;
}

void CWebApp::setupHttpdObject(VqObject* object) {
    SimpleHashIterator mime(&mimeMap_);
    while (void* type = mime.next())
        addDirective(object, VQ_DIR_OBJECTTYPE, "force-type",
                     {{"ext", static_cast<const char*>(mime.getKey())},
                      {"content-type", static_cast<const char*>(type)}});
    // The error handler is added only when there is an error page for it to map to.
    if (errorPages_.entryCount() > 0) addDirective(object, VQ_DIR_ERROR, "webapp-error-handler");
    addDirective(object, VQ_DIR_SERVICE, "VqServletService");
}

int CWebApp::AddToObjSet(VqVirtualServer* vs) {
    VqObject* object = INTobject_create(objectName_);
    if (object == nullptr) return 0;
    // The object is filled before it joins the server's set, so it is never published without its
    // directives.
    setupHttpdObject(object);
    if (INTobjset_add_object(INTvs_get_httpd_objset(vs), object) != 0) {
        // The set already holds an object of that name; this one is not kept.
        VqJavaUtil::log(VQ_LOG_MISCONFIG, "web application object %s is already published",
                        objectName_);
        // Only a refused object is freed here; one that was added is left to the set. Both
        // outcomes return 0.
        INTobject_free(object);
    }
    return 0;
}

// Returns -1 only when merging fails; having nothing to publish counts as success. ApplyConfig
// ignores the result, so a failure shows up only in the log.
int CWebApp::AddToAclList(VqVirtualServer* vs) {
    if (formAuth_ || aclList_ == nullptr) return 0;
    auto* serverList = static_cast<ACLListHandle*>(INTvs_get_acllist(vs));
    if (serverList == nullptr) {
        INTvs_set_acllist(vs, aclList_);
        VqJavaUtil::log(VQ_LOG_VERBOSE, "VS had no acllist. Set webapp acllist as VS acl list");
        return 0;
    }
    if (ACL_ListConcat(nullptr, serverList, aclList_, 0) < 0) {
        char* text = rb_getProp("servlets.src.common.ERR_MERGING_WEBAPP_ACLS",
                                "Error merging webapp acls with VS acl list");
        VqJavaUtil::log(VQ_LOG_WARN, "%s",
                        text != nullptr ? text : "Error merging webapp acls with VS acl list");
        INTsystem_free(text);
        return -1;
    }
    VqJavaUtil::log(VQ_LOG_VERBOSE, "Merged webapp acls with VS acl list");
    return 0;
}
