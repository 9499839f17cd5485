// VqServletServerImpl: the server services the servlet engine reaches through the Java class
// VqServletServer, with the registry of servlets by URI, the servlet mappings and the URI patterns.
#ifndef VQ_SERVLET_SERVER_IMPL_H
#define VQ_SERVLET_SERVER_IMPL_H

#include <cstdint>
#include <string>

#include "servlet_patterns.h"
#include "vq_servlet_entry.h"
#include "vq_servlet_server.h"
#include "vqapi.h"

class WebAppVSEntry;

class VqServletServerImpl : public VqServletServer {
  public:
    static constexpr unsigned long kTableBuckets = 4096;

    // The one instance; the Java server object carries its address.
    static VqServletServerImpl _inst;

    VqServletServerImpl();
    ~VqServletServerImpl() override;

    const char* getServerInfo() override;
    const char* getServerName() override;
    const char* getMimeType(const char* name) override;
    const char* getClassCacheDir() override;
    const char* getSessionDataDir() override;
    int findServletURI(const char* uri, char* host, char* address, VqServlet** servlet) override;
    void* markServletURI(const char* uri, char* host, char* address, void* entity, const char* path,
                         const char* baseDir) override;
    int markRegexpURI(const char* pattern, void* entity) override;
    int findRegexpURI(const char* uri, void** entity) override;
    // 1 when a pattern's entity is the copy of its text kept for a pattern without entity.
    int isPatternText(const void* entity) const { return patterns_.isText(entity); }
    // The document root of the virtual server whose id is vsId, or of the default virtual server
    // when vsId is null or unknown; the second text is not used by this server.
    const char* getDocRoot(const char* vsId, const char* unused) override;
    char* getRealPath(const char* uri) override;
    void log(int degree, char* format, ...) override;

    int findServletMapping(const char* uri, const char* host, const char* address,
                           VqServlet** servlet);
    // -1 when no registered URI is the uri or one of its prefixes ending before a '/'; 0 for the
    // whole uri; else the length of the longest such prefix. The uri text is not written: the
    // natives pass text that belongs to the JVM.
    int findServletURI_ex(const char* uri, const char* host, const char* address,
                          VqServlet** servlet, VqServletEntryTable* table);
    // Registers (entity non-zero) or removes (entity 0) a servlet; the entity it replaced, or 0.
    void* markServletURI_ex(const char* uri, const char* host, const char* address, void* entity,
                            const char* path, const char* baseDir, VqServletEntryTable* table);
    int isSingleProcess();
    static void log_s(int degree, const char* format, ...)
#ifdef __GNUC__
        __attribute__((format(printf, 2, 3)))
#endif
        ;

    // Binds the server's Java class, registers its natives and those of the web-application
    // support, and makes the Java server object: 1, or 0 (logged).
    int init(JNIEnv* env);
    // Starts or closes a virtual server's web applications through the Java runner; its answer.
    int doWebAppVSInit(VqVirtualServer* vs, WebAppVSEntry* entry, int64_t modifyTime);
    int doWebAppVSClose(VqVirtualServer* vs, WebAppVSEntry* entry);

    // The plug-in's folders, set by the start-up before the engine runs.
    void setDirectories(const char* classCacheDir, const char* sessionDataDir);

    VqServletEntryTable* uriTable() {
        return uriTable_;
    }
    VqServletEntryTable* mapTable() {
        return mapTable_;
    }

  private:
    VqServletEntryTable* uriTable_;
    VqServletEntryTable* mapTable_;
    ServletPatterns patterns_;
    std::string classCacheDir_;
    std::string sessionDataDir_;
};

#endif
