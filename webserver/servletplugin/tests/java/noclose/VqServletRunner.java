// A runner that lacks VSClose, put before the engine's on the class path of the start-up failure
// test: every other method the plug-in binds is here, so the missing one is what start-up reports.
package com.marquil.server.http.servlet;

public class VqServletRunner {
    public static int maxRequestDispatcherRecursionDepth = 20;

    public VqServletRunner(VqServletServer server) {}

    public int VSInit(long entry, String file, long support) {
        return 0;
    }

    public int VSIsModified(long entry) {
        return 0;
    }

    public int Service(String uri, String script, VqServletSession session, VqServletEntity entity,
            String pattern) {
        return 0;
    }

    public int ServiceWebApp(String uri, String script, VqServletSession session, WebApplication app,
            int status) {
        return 0;
    }

    public void shutdown() {}
}
