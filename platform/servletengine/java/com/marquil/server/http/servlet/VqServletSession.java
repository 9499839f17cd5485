// One request being served, as the servlet engine sees it: its natives (registered by the servlet
// plug-in through libVqServletLayer) reach the web server's session of that request, whose
// address the plug-in keeps in _d_ptr while the request is served.
package com.marquil.server.http.servlet;

public class VqServletSession {
    private long _d_ptr;

    public VqServletSession(long d) {
        _d_ptr = d;
    }

    public long getPrivate() {
        return _d_ptr;
    }

    public void setPrivate(long d) {
        _d_ptr = d;
    }

    public native String getHeader(String name);
    public native String[] getAllHeaderNames();
    public native String[] getAllResponseHeaders(String name);
    public native String getResponseHeader(String name);
    public native String getCgiVariable(String name);
    public native String getServerOption(String name);
    public native String getClientOption(String name);
    public native String getRequestVariable(String name);
    public native void setRequestVariable(String name, String value);
    public native String getRequestURI();
    public native String getRequestURL();
    public native String getMethodName();
    public native String getProtocol();
    public native String getServerNamePrivate();
    public native int getServerPort();
    public native String getParameter(String name);
    public native String[] getParameterValues(String name);
    public native String[] getAllParameterNames();
    public native byte[] getParameterBytes(String name);
    public native byte[][] getParameterByteValues(String name);
    public native String getRealPath(String path);
    public native String getRequestPath();
    public native boolean startResponsePrivate();
    public native void setStatusPrivate(int status, String message, byte[] body);
    public native void setHeaderPrivate(String name, String value);
    public native void addHeaderPrivate(String name, String value);
    public native int read(byte[] buffer, int offset, int length);
    public native int readLine(byte[] buffer, int offset, int length);
    public native int readByte();
    public native int writePrivate(byte[] buffer, int offset, int length);
    public native boolean writeBytePrivate(byte value);
    public native int getContentLength();
    public native String getContentType();
    public native String getRequestCharacterEncoding();
    public native String getResponseCharacterEncoding();
    public native String[] getAllResponseCharacterEncodings();
    public native String getRemoteAddr();
    public native String getRemoteHost();
    public native String getAuthType();
    public native String getRemoteUser();
    public native String getObjectType();
    public native String getPathTranslated();
    public native String getServletPath();
    public native String getPathInfo();
    public native void setPathInfo(String pathInfo);
    public native void setScriptName(String scriptName);
    public native String getQueryString();
    public native boolean internalRedirect(String uri, boolean flag);
    public native boolean isInternalRequest();
    public native boolean ostream_canWrite(int size);
    public native void ostream_reset();
    public native boolean ostream_wasFlushed();
    public native void ostream_flush();
    public native int ostream_getSize();
    public native void ostream_setSize(int size);
    public native void ostream_setFlushTimer(int milliseconds);
    public native boolean isUserInRole(String role, int flag, String a, String b);
    public native boolean isAuthRequired(String a, String b);
    public native boolean Authorize(String a, String b, String c);
    public native boolean isSSIRequest();
    public native String getSSIServletName();
    public native String getSSIServletCode();
    public native String getSSIServletCodebase();
    public native String[] getSSIServletInitParams();
    public native boolean isSecure();
    public native int available(int flag);
    public native String getErrorMessage();
    public native String getOrigReqStatusMsg();
    public native String getOrigReqUri();
    public native String getLocation(String uri);
    public native boolean skip(int count);
}
