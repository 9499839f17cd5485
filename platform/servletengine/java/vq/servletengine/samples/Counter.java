// Counts the requests of one HTTP session, kept in the server's memory-mapped session store. The
// session id comes from the cookie JSESSIONID, or from the URI's ";jsessionid=" parameter.
package vq.servletengine.samples;

import com.marquil.server.http.session.MMapSession;
import com.marquil.server.http.session.MMapSessionManager;
import java.nio.charset.StandardCharsets;
import java.security.SecureRandom;
import vq.servletengine.Request;
import vq.servletengine.Response;
import vq.servletengine.Servlet;

public class Counter implements Servlet {
    private static final SecureRandom RANDOM = new SecureRandom();
    private MMapSessionManager manager;

    private synchronized MMapSessionManager manager(Request request) {
        if (manager == null)
            manager = new MMapSessionManager("counter", 64, 256, 4, 1800,
                    request.server().getSessionDataDir(), 0);
        return manager;
    }

    private static String cookieId(String cookies) {
        if (cookies == null) return null;
        for (String part : cookies.split(";")) {
            String p = part.trim();
            if (p.startsWith("JSESSIONID=")) return p.substring(11);
        }
        return null;
    }

    public void service(Request request, Response response) {
        MMapSessionManager store = manager(request);
        String id = request.getVariable("JSESSIONID");
        if (id == null) id = cookieId(request.getHeader("cookie"));
        MMapSession session = id != null && store.isValidSession(id) ? new MMapSession(store, id) : null;
        int count = 0;
        if (session != null && session.find()) {
            byte[] data = session.load();
            if (data != null) count = Integer.parseInt(new String(data, StandardCharsets.UTF_8));
        } else {
            byte[] bytes = new byte[16];
            RANDOM.nextBytes(bytes);
            StringBuilder hex = new StringBuilder();
            for (byte b : bytes) hex.append(String.format("%02x", b));
            id = hex.toString();
            session = new MMapSession(store, id);
            if (!session.create(1800)) {
                response.setStatus(503, "Session Store Full");
                response.write("the session store refused a session (usable=" + store.isUsable() + ")\n");
                return;
            }
            String path = request.getContextPath().isEmpty() ? "/" : request.getContextPath();
            response.setHeader("set-cookie", "JSESSIONID=" + id + "; Path=" + path);
        }
        count++;
        session.save(Integer.toString(count).getBytes(StandardCharsets.UTF_8));
        response.setHeader("content-type", "text/plain");
        response.write(count + " uri=" + request.getRequestURI() + "\n");
    }
}
