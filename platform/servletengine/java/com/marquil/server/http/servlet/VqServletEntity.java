// A registered servlet on the Java side: the entity object the server's servlet registry holds
// (as a global reference) for a servlet URI.
package com.marquil.server.http.servlet;

public class VqServletEntity {
    private final String servletName;
    private final String className;

    public VqServletEntity(String servletName, String className) {
        this.servletName = servletName;
        this.className = className;
    }

    public String getServletName() {
        return servletName;
    }

    public String getClassName() {
        return className;
    }
}
