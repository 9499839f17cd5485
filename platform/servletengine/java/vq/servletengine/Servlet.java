// A servlet of the stand-in engine: one instance per class, called for every request it serves.
package vq.servletengine;

public interface Servlet {
    void service(Request request, Response response) throws Exception;
}
