// The response as a stand-in servlet writes it, over the natives of the plug-in's session.
package vq.servletengine;

import com.marquil.server.http.servlet.VqServletSession;
import java.nio.charset.StandardCharsets;

public final class Response {
    private final VqServletSession session;

    public Response(VqServletSession session) {
        this.session = session;
    }

    public void setStatus(int status, String message) {
        session.setStatusPrivate(status, message, null);
    }

    public void setStatus(int status, String message, String description) {
        session.setStatusPrivate(status, message,
                description == null ? null : description.getBytes(StandardCharsets.UTF_8));
    }

    public void setHeader(String name, String value) {
        session.setHeaderPrivate(name, value);
    }

    public void write(String text) {
        byte[] bytes = text.getBytes(StandardCharsets.UTF_8);
        session.writePrivate(bytes, 0, bytes.length);
    }

    public void write(byte[] bytes) {
        session.writePrivate(bytes, 0, bytes.length);
    }
}
