// The web applications of one virtual server, as the Java side configures them, and the mapping
// of a request URI to a web application and a servlet, whose result the request variables carry.
#ifndef C_VS_WEB_APP_SUPPORT_H
#define C_VS_WEB_APP_SUPPORT_H

#include <jni.h>

#include "c_web_app.h"
#include "vqapi.h"

class VQ_SERVLETLAYER_EXPORT CVSWebAppSupport {
  public:
    // Adds the "deny-existence" PathChecks of "*/WEB-INF/*" and "*/META-INF/*" to the virtual
    // server's default object.
    explicit CVSWebAppSupport(VqVirtualServer* vs);
    ~CVSWebAppSupport();
    CVSWebAppSupport(const CVSWebAppSupport&) = delete;
    CVSWebAppSupport& operator=(const CVSWebAppSupport&) = delete;

    // A new web application, which takes over javaObject (a global reference); an empty context
    // path makes the default one. One of the same context path is replaced. Null, with the
    // reference released, when the host finds the context path unsafe.
    CWebApp* AddWebAppObject(const char* contextPath, const char* appDir, void* javaObject);
    // 0.
    int RemoveWebAppObject(const char* contextPath);
    // "" gives the default web application; else an exact lookup.
    CWebApp* lookupWebApp(const char* contextPath);

    // Forwarders to the web application of the context path; nothing when there is none.
    void AddServletPathMap(const char* contextPath, char* pattern, const char* servletName);
    void AddMimeMap(const char* contextPath, const char* extension, const char* contentType);
    void AddErrorPage(const char* contextPath, int status, const char* page);
    void AddIndexFileList(const char* contextPath, const char* list);
    void SetupAuthentication(const char* contextPath, const char* method, const char* second,
                             const char* third);
    void AddAcl(const char* contextPath, const char* a, const char* b, const char* c, const char* d,
                const char* e, const char* f);

    // Publishes every web application (the default one first) to the virtual server: its object
    // and its access-control list. 0.
    int ApplyConfig();
    int ApplyConfig(VqVirtualServer* vs);

    const char* GetVSId();
    // Heap texts the caller frees with INTsystem_free (null when the host has none).
    char* GetDocRoot();
    char* TranslateUri(const char* uri);
    char* GetMimeType(const char* uri);
    int IsDefaultVS();
    // 1 when the virtual server has a user database of that name.
    int isUserDBValid(const char* dbName);
    // The host's answer for user a, password b in database c (ACL_Authenticate's VQ_ACL_*).
    int Authenticate(const char* a, const char* b, const char* c);

    // The web application of the shortest context path the URI lies under, else the default one
    // (null when there is none). The URI is cut in place for the lookups and restored.
    CWebApp* MatchWebApp(char* uri);
    void* GetJWebAppObject(char* uri);
    // Maps the request's "uri": 0 mapped (request variables set), -1 answered with a redirect to
    // the folder's URL ending in '/', -2 no web application applies. The URI is left unchanged.
    int MatchServletMap(const VqVirtualServer* vs, const char* vsId, long long generation,
                        VqPblock* pb, VqSession* sn, VqRequest* rq);

    static void* GetJavaWebAppObj(void* webApp);
    static const char* mapErrorPage(void* webApp, const char* statusText);

    VqVirtualServer* getVirtualServer() const { return vs_; }
    CWebApp* getDefaultWebApp() const { return defaultApp_; }
    CWebAppHash& webApps() { return *table_; }

  private:
    VqVirtualServer* vs_;
    CWebApp* defaultApp_ = nullptr;
    CWebAppHash* table_;
};

// Registers the 17 natives of the Java class CWebAppSupport, whose first argument is the address
// of a CVSWebAppSupport as a long (0 for none); RegisterNatives' result.
extern "C" VQ_SERVLETLAYER_EXPORT int registerWebAppJavaNatives(JNIEnv* env, jclass cls);

#endif
