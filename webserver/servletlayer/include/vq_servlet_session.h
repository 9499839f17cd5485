// The per-request session interface of the servlet engine's JNI layer (libVqServletLayer): the
// operations through which the Java class VqServletSession reaches the request being served. The
// servlet plug-in implements it; the natives of VqServletSession call it.
#ifndef VQ_SERVLET_SESSION_H
#define VQ_SERVLET_SESSION_H

#include <jni.h>

#ifndef VQ_SERVLETLAYER_EXPORT
#define VQ_SERVLETLAYER_EXPORT __attribute__((visibility("default")))
#endif

// The operations keep their declaration order: implementations and callers agree on it. Texts
// returned belong to the session; arrays filled into out/room are the caller's, except where an
// operation hands out an array (char**& out), which the caller frees with INTsystem_free.
class VQ_SERVLETLAYER_EXPORT VqServletSession {
  public:
    virtual ~VqServletSession() = default;

    virtual const char* getHeader(const char* name) = 0;
    virtual int getAllHeaderNames(char** out, const unsigned room) = 0;
    virtual int getAllResponseHeaders(const char* name, char** out, const unsigned room) = 0;
    virtual const char* getResponseHeader(const char* name) = 0;
    virtual const char* getCgiVariable(const char* name) = 0;
    virtual const char* getRequestURI() = 0;
    virtual const char* getRequestURL() = 0;
    virtual const char* getMethodName() = 0;
    virtual const char* getProtocol() = 0;
    virtual const char* getServerName() = 0;
    virtual const char* getQueryString() = 0;
    virtual const char* getServletPath() = 0;
    virtual const char* getPathInfo() = 0;
    virtual const char* getPathTranslated() = 0;
    virtual int getServerPort() = 0;
    virtual void setPathInfo(const char* pathInfo) = 0;
    virtual void setScriptName(const char* scriptName) = 0;
    virtual const char* getParameter(const char* name) = 0;
    virtual int getParameterValues(const char* name, char**& out) = 0;
    virtual int getAllParameterNames(char**& out) = 0;
    virtual const char* getRealPath(const char* path) = 0;
    virtual const char* getRequestPath() = 0;
    virtual int getContentLength() = 0;
    virtual int isSSIRequest() = 0;
    virtual const char* getSSIServletName() = 0;
    virtual const char* getSSIServletCode() = 0;
    virtual const char* getSSIServletCodebase() = 0;
    virtual int getSSIServletInitParams(char** out, const unsigned room) = 0;
    virtual const char* getObjectType() = 0;
    virtual const char* getServerOption(const char* name) = 0;
    virtual const char* getClientOption(const char* name) = 0;
    virtual const char* getRequestVariable(const char* name) = 0;
    virtual void setRequestVariable(const char* name, const char* value) = 0;
    virtual const char* getContentType() = 0;
    virtual const char* getRemoteAddr() = 0;
    virtual const char* getRemoteHost() = 0;
    virtual const char* getAuthType() = 0;
    virtual const char* getRemoteUser() = 0;
    virtual int isUserInRole(const char* role, int flag, const char* a, const char* b) = 0;
    virtual int isAuthRequired(const char* a, const char* b) = 0;
    virtual int Authorize(const char* a, const char* b, const char* c) = 0;
    virtual int isSecure() = 0;
    virtual const char* getRequestCharacterEncoding() = 0;
    virtual const char* getResponseCharacterEncoding() = 0;
    // Fills at most kTextRoom entries of out.
    virtual int getAllResponseCharacterEncodings(char** out) = 0;
    virtual int serviceRequest(const char* uri, int flag) = 0;
    virtual int isInternalRequest() = 0;
    virtual void setStatus(int status, const char* message) = 0;
    virtual void setStatus(int status, const char* message, const char* body) = 0;
    virtual int startResponse() = 0;
    virtual void setHeader(const char* name, const char* value) = 0;
    virtual void addHeader(const char* name, const char* value) = 0;
    virtual int read(char* buffer, int length) = 0;
    virtual int readLine(char* buffer, int length) = 0;
    virtual int read() = 0;
    virtual int available(int flag) = 0;
    virtual int skip(int count) = 0;
    virtual const char* getErrorMessage() = 0;
    virtual const char* getOrigReqStatusMsg() = 0;
    virtual const char* getOrigReqUri() = 0;
    virtual const char* getLocation(const char* uri) = 0;
    virtual int write(char* buffer, unsigned offset, unsigned length) = 0;
    virtual int ostream_canWrite(unsigned size) = 0;
    virtual int ostream_wasFlushed() = 0;
    virtual void ostream_reset() = 0;
    virtual void ostream_flush() = 0;
    virtual int ostream_getSize() = 0;
    virtual void ostream_setSize(unsigned size) = 0;
    virtual void ostream_setFlushTimer(unsigned milliseconds) = 0;
    virtual const char* getScriptName() = 0;

    // The room of every array of texts the natives ask the session to fill.
    static constexpr unsigned kTextRoom = 1024;

    // Caches the field id of the class's long _d_ptr (the session's address) and registers the
    // 71 natives of the Java class VqServletSession; what RegisterNatives answers (0 on success),
    // or -1 when the field is missing (its exception stays pending).
    static int registerJavaNatives(JNIEnv* env, jclass cls);
};

#endif
