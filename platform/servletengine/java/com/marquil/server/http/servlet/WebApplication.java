// One web application of a virtual server on the Java side: the object the native side holds
// for it (a global reference) and hands back for a request mapped to it.
package com.marquil.server.http.servlet;

public class WebApplication {
    private final String contextPath;
    private final String directory;

    public WebApplication(String contextPath, String directory) {
        this.contextPath = contextPath;
        this.directory = directory;
    }

    public String getContextPath() {
        return contextPath;
    }

    public String getDirectory() {
        return directory;
    }
}
