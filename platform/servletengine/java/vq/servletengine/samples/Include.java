// Includes the URI of the parameter "uri" in its body, with the Java session object's identity
// before and after.
package vq.servletengine.samples;

import vq.servletengine.Request;
import vq.servletengine.Response;
import vq.servletengine.Servlet;

public class Include implements Servlet {
    public void service(Request request, Response response) {
        response.write("before " + System.identityHashCode(request.session()) + "\n");
        request.include(request.getParameter("uri"));
        response.write("after " + System.identityHashCode(request.session()) + " uri="
                + request.getRequestURI() + "\n");
    }
}
