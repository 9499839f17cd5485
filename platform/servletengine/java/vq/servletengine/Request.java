// The request as a stand-in servlet sees it, over the natives of the plug-in's session.
package vq.servletengine;

import com.marquil.server.http.servlet.VqServletServer;
import com.marquil.server.http.servlet.VqServletSession;

public final class Request {
    private final VqServletSession session;
    private final VqServletServer server;
    private final String contextPath;

    public Request(VqServletSession session, VqServletServer server, String contextPath) {
        this.session = session;
        this.server = server;
        this.contextPath = contextPath;
    }

    public VqServletServer server() {
        return server;
    }

    // The web application's context path ("" for the default one or outside web applications).
    public String getContextPath() {
        return contextPath;
    }

    public VqServletSession session() {
        return session;
    }

    public String getParameter(String name) {
        return session.getParameter(name);
    }

    public String[] getParameterValues(String name) {
        return session.getParameterValues(name);
    }

    public String[] getParameterNames() {
        return session.getAllParameterNames();
    }

    public String getHeader(String name) {
        return session.getHeader(name);
    }

    public String getCgiVariable(String name) {
        return session.getCgiVariable(name);
    }

    public String getRequestURI() {
        return session.getRequestURI();
    }

    public String getVariable(String name) {
        return session.getRequestVariable(name);
    }

    public int getContentLength() {
        return session.getContentLength();
    }

    // Runs another URI of the server into this response.
    public boolean include(String uri) {
        return session.internalRedirect(uri, false);
    }

    // Hands the request to another URI of the server, whose status becomes this response's.
    public boolean forward(String uri) {
        return session.internalRedirect(uri, true);
    }

    public void setVariable(String name, String value) {
        session.setRequestVariable(name, value);
    }
}
