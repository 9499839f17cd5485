// The web server as the servlet engine sees it: its natives (registered by the servlet plug-in
// through libVqServletLayer) reach the server's services, whose address the plug-in keeps in
// _s_ptr from start to shutdown.
package com.marquil.server.http.servlet;

public class VqServletServer {
    private long _s_ptr;

    public VqServletServer(long s) {
        _s_ptr = s;
    }

    public native String getServerInfo();
    public native String getServerName();
    public native String getMimeType(String name);
    public native String getClassCacheDir();
    public native String getSessionDataDir();
    public native int findServletURI(String uri, String host, String address);
    public native Object findServletObj(String uri, String host, String address);
    public native void markServletURI(String uri, String host, String address, boolean add,
            Object entity, String path, String baseDir);
    public native int markRegexpURI(String pattern);
    public native String getDocRoot(String a, String b);
    public native String getRealPath(String path);
}
