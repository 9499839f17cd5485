// Ends with an exception.
package vq.servletengine.samples;

import vq.servletengine.Request;
import vq.servletengine.Response;
import vq.servletengine.Servlet;

public class Fail implements Servlet {
    public void service(Request request, Response response) {
        throw new IllegalStateException("the failing servlet failed");
    }
}
