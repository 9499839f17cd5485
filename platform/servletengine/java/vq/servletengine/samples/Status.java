// Sets the status of the parameter "code" with a description, and no body.
package vq.servletengine.samples;

import vq.servletengine.Request;
import vq.servletengine.Response;
import vq.servletengine.Servlet;

public class Status implements Servlet {
    public void service(Request request, Response response) {
        response.setStatus(Integer.parseInt(request.getParameter("code")), "Set By Servlet",
                "described by the servlet");
    }
}
