// Answers "hello x=<x>".
package vq.servletengine.samples;

import vq.servletengine.Request;
import vq.servletengine.Response;
import vq.servletengine.Servlet;

public class Hello implements Servlet {
    public void service(Request request, Response response) {
        response.setHeader("content-type", "text/plain");
        response.write("hello x=" + request.getParameter("x") + "\n");
    }
}
