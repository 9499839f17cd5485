// Answers name=value for each CGI variable named by the parameter "n" (repeatable).
package vq.servletengine.samples;

import vq.servletengine.Request;
import vq.servletengine.Response;
import vq.servletengine.Servlet;

public class Cgi implements Servlet {
    public void service(Request request, Response response) {
        StringBuilder out = new StringBuilder();
        String[] names = request.getParameterValues("n");
        if (names != null)
            for (String name : names)
                out.append(name).append('=').append(request.getCgiVariable(name)).append('\n');
        response.setHeader("content-type", "text/plain; charset=utf-8");
        response.write(out.toString());
    }
}
