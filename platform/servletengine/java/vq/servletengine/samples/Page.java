// Writes the file the request maps to ("ppath"), or sets 404 when there is none: the web
// application's default servlet and its pages of an extension mapping.
package vq.servletengine.samples;

import java.nio.file.Files;
import java.nio.file.Paths;
import vq.servletengine.Request;
import vq.servletengine.Response;
import vq.servletengine.Servlet;

public class Page implements Servlet {
    public void service(Request request, Response response) throws Exception {
        String path = request.getVariable("ppath");
        if (path == null || !Files.isRegularFile(Paths.get(path))) {
            response.setStatus(404, "Not Found");
            return;
        }
        response.setHeader("content-type", "text/html");
        response.write(Files.readAllBytes(Paths.get(path)));
    }
}
