// One web application of a virtual server as the servlet engine's native side sees it: context
// path and folder, servlet mappings by path, by extension and by default, MIME mappings, error
// and welcome pages, authentication settings, and the Java object that stands for it. The string
// tables CStringHash and CWebAppHash hold its maps and a virtual server's web applications.
#ifndef C_WEB_APP_H
#define C_WEB_APP_H

#include "simple_string_hash.h"
#include "vqapi.h"

#ifndef VQ_SERVLETLAYER_EXPORT
#define VQ_SERVLETLAYER_EXPORT __attribute__((visibility("default")))
#endif

// Text keys to text values on the permanent heap, which the table frees.
class VQ_SERVLETLAYER_EXPORT CStringHash : public SimpleStringHash {
  public:
    explicit CStringHash(unsigned long buckets);
    // Frees the values still held (the base table's destructor no longer reaches datadelete).
    ~CStringHash() override;
    void datadelete(void* data) override;
    // Stores a copy of value unless the key is present (the first value stays); 1 when stored.
    int insertCopy(const char* key, const char* value);
    const char* find(const char* key) { return static_cast<const char*>(lookup(key)); }
};

class CWebApp;

// Context paths to the web applications, which the table destroys.
class VQ_SERVLETLAYER_EXPORT CWebAppHash : public SimpleStringHash {
  public:
    explicit CWebAppHash(unsigned long buckets);
    ~CWebAppHash() override;
    void datadelete(void* data) override;
};

class VQ_SERVLETLAYER_EXPORT CWebApp {
  public:
    // Copies both texts and keeps javaWebApp, a global reference the web application then owns.
    CWebApp(const char* contextPath, const char* appDir, void* javaWebApp);
    // Frees everything and releases the Java object's global reference (when the thread can
    // reach the JVM).
    ~CWebApp();
    CWebApp(const CWebApp&) = delete;
    CWebApp& operator=(const CWebApp&) = delete;

    // "*.ext" maps an extension; "/" and "/*" set the default servlet (the later call wins); any
    // other pattern maps a path, "/x/*" entered as "/x/". A mapped key keeps its first servlet.
    void AddServletPath(char* pattern, const char* servletName);
    void AddMimeMap(const char* extension, const char* contentType);
    // Stored under the status in decimal as the context path followed by the page.
    void AddErrorPage(int status, const char* page);
    // The comma-separated welcome pages, kept as given (entries are not trimmed); null clears.
    void AddIndexPageList(const char* list);
    // "form" (in any case) turns form authentication on and is stored as "basic". A null setting
    // leaves the stored one.
    void SetupAuthentication(const char* method, const char* second, const char* third);
    // Generates an access-control list from the six texts (see ACL_GenerateWebAppACL: URL pattern,
    // methods, roles, then three the host keeps) with the authentication settings in force, and
    // appends it to the web application's list. A list the host cannot make is logged and skipped.
    void AddAcl(const char* a, const char* b, const char* c, const char* d, const char* e,
                const char* f);

    // The servlet of a path (after the context path): by path, else by extension (bySuffix set to
    // 1), else the default servlet (byDefault set to 1). 1 when found. The outputs produced are
    // copies on the permanent heap that the caller frees; the others stay as the caller set them.
    int FindServlet(char* path, char*& servletName, char*& servletPath, char*& pathInfo,
                    int& bySuffix, int& byDefault);
    // The page of a status given as text, or null.
    const char* MapErrorPage(const char* statusText);
    // The first welcome page that exists in the folder dirPath (a copy the caller frees), with the
    // servlet its extension maps to; null (and both outputs null) when none exists.
    char* ApplyIndexPageList(char* dirPath, char*& servletName, char*& servletPath);

    // Publishes the web application as the object of its name in the virtual server's object set:
    // a force-type directive per MIME mapping, a "webapp-error-handler" Error directive when it
    // has error pages, and the "VqServletService" Service directive. 0.
    int AddToObjSet(VqVirtualServer* vs);
    // Merges the web application's access-control list into the virtual server's (it becomes the
    // server's list when the server has none); nothing with form authentication or without a
    // list. 0, or -1 when the merge fails.
    int AddToAclList(VqVirtualServer* vs);

    const char* GetContextPath() const { return contextPath_; }
    const char* GetAppDir() const { return appDir_; }
    int GetAppDirLen() const { return appDirLen_; }
    const char* GetObjectName() const { return objectName_; }
    int GetContextPathLen() const { return contextPathLen_; }
    int RequiresFormAuth() const { return formAuth_; }
    ACLListHandle* getAclList() const { return aclList_; }
    void* GetJWebAppObj() const { return javaWebApp_; }
    const char* getAuthMethod() const { return authMethod_; }
    const char* getDefaultServlet() const { return defaultServlet_; }
    char* const* getIndexPages() const { return indexPages_; }

    // The maps, for publishing the web application and for tests.
    CStringHash& servletPathMap() { return servletPaths_; }
    CStringHash& mimeMap() { return mimeMap_; }
    CStringHash& errorPageMap() { return errorPages_; }
    CStringHash& suffixMap() { return suffixes_; }

  private:
    int findByPath(const char* path, char*& servletName, char*& servletPath, char*& pathInfo);
    int findBySuffix(const char* path, char*& servletName, char*& servletPath, char*& pathInfo);
    void clearIndexPages();
    void setupHttpdObject(VqObject* object);

    char* contextPath_;
    char* appDir_;
    int appDirLen_;
    int contextPathLen_;
    char* objectName_;
    CStringHash servletPaths_{10};
    CStringHash mimeMap_{10};
    CStringHash errorPages_{10};
    CStringHash suffixes_{10};
    char* indexPageList_ = nullptr;
    char** indexPages_ = nullptr;
    char* authMethod_ = nullptr;
    char* authSecond_ = nullptr;
    char* authThird_ = nullptr;
    int formAuth_ = 0;
    ACLListHandle* aclList_ = nullptr;
    char* defaultServlet_ = nullptr;
    void* javaWebApp_;
};

#endif
