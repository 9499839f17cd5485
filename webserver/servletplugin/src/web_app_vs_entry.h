// The web applications of one virtual server as the plug-in keeps them in the virtual server's
// data slot: the support object, the web-apps file and the generation its applications have.
#ifndef WEB_APP_VS_ENTRY_H
#define WEB_APP_VS_ENTRY_H

#include <cstdint>

#include "c_vs_web_app_support.h"
#include "vqapi.h"

class WebAppVSEntry {
  public:
    // The file text is not copied: it is the virtual server's configuration value.
    WebAppVSEntry(VqVirtualServer* vs, const char* webAppsFile)
        : webAppsFile(webAppsFile), support(new CVSWebAppSupport(vs)) {}
    ~WebAppVSEntry() {
        delete support;
        generation = 0;
        useCount = 0;
    }
    WebAppVSEntry(const WebAppVSEntry&) = delete;
    WebAppVSEntry& operator=(const WebAppVSEntry&) = delete;

    int useCount = 1;
    const char* webAppsFile;
    int64_t generation = 0;  // the file's modification time once its applications started
    CVSWebAppSupport* support;
};

// The virtual-server data slot holding each server's entry; -1 until the plug-in starts.
extern int g_webAppSlot;

inline WebAppVSEntry* webAppEntryOf(const VqVirtualServer* vs) {
    if (vs == nullptr || g_webAppSlot < 0) return nullptr;
    return static_cast<WebAppVSEntry*>(INTvs_get_data(vs, g_webAppSlot));
}

#endif
