// The server-services interface of the servlet engine's JNI layer (libVqServletLayer), reached by
// the Java class VqServletServer, and VqServlet, the record of a registered servlet it hands out.
#ifndef VQ_SERVLET_SERVER_H
#define VQ_SERVLET_SERVER_H

#include <jni.h>

#ifndef VQ_SERVLETLAYER_EXPORT
#define VQ_SERVLETLAYER_EXPORT __attribute__((visibility("default")))
#endif

// A registered servlet: its path and base folder (copies on the permanent heap, or null) and its
// Java entity object (a global reference, or null). The reference is not released here: whoever
// made it releases it.
class VQ_SERVLETLAYER_EXPORT VqServlet {
  public:
    // An entity of -1 (a URI without an entity) is kept as null.
    VqServlet(const char* path, const char* baseDir, void* entity);
    ~VqServlet();
    VqServlet(const VqServlet&) = delete;
    VqServlet& operator=(const VqServlet&) = delete;

    const char* getPath() const { return path_; }
    const char* getBaseDir() const { return baseDir_; }
    void* getEntityObject() const { return entity_; }

  private:
    char* path_;
    char* baseDir_;
    void* entity_;
};

// The operations keep their declaration order. The texts a, b, c of findServletURI and
// markServletURI are the servlet registry's keys as the Java caller gave them (b and c are the
// caller's own copies, which the server may change); an entity is a global reference, or -1 for a
// URI without one.
class VQ_SERVLETLAYER_EXPORT VqServletServer {
  public:
    virtual ~VqServletServer() = default;

    virtual const char* getServerInfo() = 0;
    virtual const char* getServerName() = 0;
    virtual const char* getMimeType(const char* name) = 0;
    virtual const char* getClassCacheDir() = 0;
    virtual const char* getSessionDataDir() = 0;
    virtual int findServletURI(const char* a, char* b, char* c, VqServlet** servlet) = 0;
    // The entity that was marked before (0 when none).
    virtual void* markServletURI(const char* a, char* b, char* c, void* entity, const char* d,
                                 const char* e) = 0;
    virtual int markRegexpURI(const char* pattern, void* entity) = 0;
    virtual int findRegexpURI(const char* uri, void** entity) = 0;
    virtual const char* getDocRoot(const char* a, const char* b) = 0;
    // A text on the permanent heap that the caller frees with INTsystem_free.
    virtual char* getRealPath(const char* path) = 0;
    virtual void log(int level, char* format, ...) = 0;

    // Caches the field id of the class's long _s_ptr and registers the 11 natives of the Java
    // class VqServletServer; what RegisterNatives answers (0 on success), or -1 when the field is
    // missing (its exception stays pending).
    static int registerJavaNatives(JNIEnv* env, jclass cls);
};

#endif
