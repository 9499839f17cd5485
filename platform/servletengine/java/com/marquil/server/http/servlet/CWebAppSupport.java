// The web-application configuration of a virtual server as the Java side hands it to the native
// side: every native takes the address of the virtual server's native support object (0 for
// none). The servlet plug-in registers them through libVqServletLayer.
//
// configWebAppAcl takes, after the context path: the URL pattern inside the web application
// ("/x/" followed by a star, a star and ".ext", "/", or an exact path), the HTTP methods it covers
// (comma-separated, null for all), the roles admitted (comma-separated, null for any user), and
// three texts the web server keeps without interpreting them. configWebAppAuthentication takes
// the method ("BASIC" or "FORM"), the realm and the user database's name. Authenticate takes the
// user, the password and the user database's name.
package com.marquil.server.http.servlet;

public class CWebAppSupport {
    private CWebAppSupport() {
    }

    public static native boolean addErrorPage(long vs, String contextPath, int status, String page);
    public static native boolean addIndexFileList(long vs, String contextPath, String pages);
    public static native boolean addMimeMap(long vs, String contextPath, String extension,
            String contentType);
    public static native boolean addServletMap(long vs, String contextPath, String pattern,
            String servletName);
    public static native boolean addWebAppObject(long vs, String contextPath, String directory,
            Object webApp);
    public static native int applyConfig(long vs);
    public static native String getDocRoot(long vs);
    public static native String getVSId(long vs);
    public static native String translateUri(long vs, String uri);
    public static native String getMimeType(long vs, String uri);
    public static native Object getJWebAppObject(long vs, String uri);
    public static native boolean isDefaultVS(long vs);
    public static native boolean removeWebAppObject(long vs, String contextPath);
    public static native boolean isUserDBValid(long vs, String dbName);
    public static native int configWebAppAuthentication(long vs, String contextPath, String method,
            String realm, String database);
    public static native int configWebAppAcl(long vs, String contextPath, String urlPattern,
            String methods, String roles, String transport, String reserved1, String reserved2);
    public static native boolean Authenticate(long vs, String user, String password,
            String database);
}
