// VqServletSessionImpl: the per-request session the servlet engine reaches through the Java class
// VqServletSession, over the web server's request, session and parameter blocks. One object lives
// for one call of a plug-in server function.
#ifndef VQ_SERVLET_SESSION_IMPL_H
#define VQ_SERVLET_SESSION_IMPL_H

#include "vq_servlet_session.h"
#include "vqapi.h"

class ParamIndex;
class WebAppVSEntry;

class VqServletSessionImpl : public VqServletSession {
  public:
    // Name buffers of the header operations: at most kNameRoom - 1 characters are kept.
    static constexpr int kNameRoom = 2048;
    // The most readLine grabs from the input at once.
    static constexpr int kGrabLimit = 66560;

    VqServletSessionImpl(VqPblock* pb, VqSession* sn, VqRequest* rq);

    const char* getHeader(const char* name) override;
    int getAllHeaderNames(char** out, const unsigned room) override;
    int getAllResponseHeaders(const char* name, char** out, const unsigned room) override;
    const char* getResponseHeader(const char* name) override;
    const char* getCgiVariable(const char* name) override;
    const char* getRequestURI() override;
    const char* getRequestURL() override;
    const char* getMethodName() override;
    const char* getProtocol() override;
    const char* getServerName() override;
    const char* getQueryString() override;
    const char* getServletPath() override;
    const char* getPathInfo() override;
    const char* getPathTranslated() override;
    int getServerPort() override;
    void setPathInfo(const char* pathInfo) override;
    void setScriptName(const char* scriptName) override;
    const char* getParameter(const char* name) override;
    int getParameterValues(const char* name, char**& out) override;
    int getAllParameterNames(char**& out) override;
    const char* getRealPath(const char* path) override;
    const char* getRequestPath() override;
    int getContentLength() override;
    int isSSIRequest() override;
    const char* getSSIServletName() override;
    const char* getSSIServletCode() override;
    const char* getSSIServletCodebase() override;
    int getSSIServletInitParams(char** out, const unsigned room) override;
    const char* getObjectType() override;
    const char* getServerOption(const char* name) override;
    const char* getClientOption(const char* name) override;
    const char* getRequestVariable(const char* name) override;
    void setRequestVariable(const char* name, const char* value) override;
    const char* getContentType() override;
    const char* getRemoteAddr() override;
    const char* getRemoteHost() override;
    const char* getAuthType() override;
    const char* getRemoteUser() override;
    int isUserInRole(const char* role, int flag, const char* database, const char* user) override;
    int isAuthRequired(const char* uri, const char* method) override;
    int Authorize(const char* uri, const char* method, const char* user) override;
    int isSecure() override;
    const char* getRequestCharacterEncoding() override;
    const char* getResponseCharacterEncoding() override;
    int getAllResponseCharacterEncodings(char** out) override;
    int serviceRequest(const char* uri, int flag) override;
    int isInternalRequest() override;
    void setStatus(int status, const char* message) override;
    void setStatus(int status, const char* message, const char* body) override;
    int startResponse() override;
    void setHeader(const char* name, const char* value) override;
    void addHeader(const char* name, const char* value) override;
    int read(char* buffer, int length) override;
    int readLine(char* buffer, int length) override;
    int read() override;
    int available(int flag) override;
    int skip(int count) override;
    const char* getErrorMessage() override;
    const char* getOrigReqStatusMsg() override;
    const char* getOrigReqUri() override;
    const char* getLocation(const char* uri) override;
    int write(char* buffer, unsigned offset, unsigned length) override;
    int ostream_canWrite(unsigned size) override;
    int ostream_wasFlushed() override;
    void ostream_reset() override;
    void ostream_flush() override;
    int ostream_getSize() override;
    void ostream_setSize(unsigned size) override;
    void ostream_setFlushTimer(unsigned milliseconds) override;
    const char* getScriptName() override;

    // Binds the engine's Java classes and makes the runner: 1, or 0 (logged) on failure.
    int init();
    // Calls the runner's shutdown.
    static void shutdown();
    // Hands the request to the Java runner: the runner's answer, or -1 (500 when the servlet
    // ended with an exception).
    int service();
    int callVSInit(const char* id, WebAppVSEntry* entry);
    int callVSIsModified(const char* id, WebAppVSEntry* entry);
    int callVSClose(const char* id, WebAppVSEntry* entry);
    int status() const { return status_; }

    static int isWebAppRequest(const VqRequest* rq);
    // Cuts white space off both ends in place; the text's new start.
    static char* trim(char* text);
    // Lower-cases src into dst of size bytes (at most size - 1 characters); dst.
    static char* cvt2lower(const char* src, char* dst, int size);
    // The text after "charset=" (case ignored) in a content type; null when absent or empty.
    static const char* getCharacterEncoding(const char* contentType);
    // A Content-Length text as a number: digits only, no sign, no overflow; -1 otherwise.
    static int parseContentLength(const char* text);

    VqRequest* request() const { return rq_; }
    VqRequest* originalRequest() const { return origRq_; }
    VqSession* session() const { return sn_; }

  private:
    // The runner's answer to the request, with the request lock held where requests are
    // serialised and the Java session pointed at this request for the call; -1 when the call
    // could not be made. An exception the runner ends with is cleared and left in pending.
    jint callRunner(JNIEnv* env, jthrowable& pending);
    int callVS(int which, const char* id, WebAppVSEntry* entry);
    ParamIndex* parameterList();
    const char* copyToPool(const char* text, const char* where);
    const char* certificateName(int which, const char* rest);
    VqPblock* origHeaders() const;

    VqPblock* pb_;
    VqRequest* rq_;
    VqRequest* origRq_;
    VqSession* sn_;
    int status_ = 0;
    int endOfInput_ = 0;
    int statusSet_ = 0;
    // Bytes readLine grabbed and has not handed out yet; read and available see them first.
    const unsigned char* pending_ = nullptr;
    int pendingCount_ = 0;
};

#endif
