// Lists every parameter as name=value lines, in order, then the content length it sees.
package vq.servletengine.samples;

import vq.servletengine.Request;
import vq.servletengine.Response;
import vq.servletengine.Servlet;

public class Form implements Servlet {
    public void service(Request request, Response response) {
        StringBuilder out = new StringBuilder();
        String[] names = request.getParameterNames();
        if (names != null)
            for (String name : names)
                for (String value : request.getParameterValues(name))
                    out.append(name).append('=').append(value).append('\n');
        out.append("content-length=").append(request.getContentLength()).append('\n');
        response.setHeader("content-type", "text/plain; charset=utf-8");
        response.write(out.toString());
    }
}
