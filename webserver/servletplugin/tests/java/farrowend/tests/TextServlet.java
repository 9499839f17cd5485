// Hands texts of the client across the natives and back, for the tests of characters beyond
// U+FFFF, U+0000 and lone surrogates. Parameter values may hold Java escapes (a backslash, 'u' and
// four hex digits) so that a client can name any UTF-16 unit, a lone surrogate among them.
//   op=include&uri=U    includes U        op=forward&uri=U   forwards to U
//                       (after a first line "include" or "forward", which starts the response)
//   op=include-first&uri=U, op=forward-first&uri=U
//                       the same with nothing written before, so that U's request may start the
//                       response
//   op=header&v=V       sets the response header x-echo to V, and x-in-echo to the request's x-in
//   op=variable&n=N&v=V sets the request variable N to V and answers N=<its value read back>
//   op=session&id=I     makes a session of id I in a store of its own, then answers how the
//                       store's String and byte natives find it and whether it can be destroyed
package farrowend.tests;

import com.marquil.server.http.session.MMapSession;
import com.marquil.server.http.session.MMapSessionManager;
import vq.servletengine.Request;
import vq.servletengine.Response;
import vq.servletengine.Servlet;

public class TextServlet implements Servlet {
    private MMapSessionManager store;

    static String unescape(String text) {
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            if (c == '\\' && i + 5 < text.length() && text.charAt(i + 1) == 'u') {
                out.append((char) Integer.parseInt(text.substring(i + 2, i + 6), 16));
                i += 5;
            } else {
                out.append(c);
            }
        }
        return out.toString();
    }

    private synchronized MMapSessionManager store(Request request) {
        if (store == null)
            store = new MMapSessionManager("texts", 64, 16, 4, 600,
                    request.server().getSessionDataDir(), 0);
        return store;
    }

    public void service(Request request, Response response) {
        String op = request.getParameter("op");
        response.setHeader("content-type", "text/plain; charset=utf-8");
        switch (op == null ? "" : op) {
        case "include":
            response.write("include\n");
            request.include(unescape(request.getParameter("uri")));
            return;
        case "forward":
            response.write("forward\n");
            request.forward(unescape(request.getParameter("uri")));
            return;
        case "include-first":
            request.include(unescape(request.getParameter("uri")));
            return;
        case "forward-first":
            request.forward(unescape(request.getParameter("uri")));
            return;
        case "header": {
            response.setHeader("x-echo", unescape(request.getParameter("v")));
            String in = request.getHeader("x-in");
            if (in != null) response.setHeader("x-in-echo", in);
            response.write("header\n");
            return;
        }
        case "variable": {
            String name = unescape(request.getParameter("n"));
            request.setVariable(name, unescape(request.getParameter("v")));
            response.write(name + "=" + request.getVariable(name));
            return;
        }
        case "session": {
            MMapSessionManager manager = store(request);
            String id = unescape(request.getParameter("id"));
            MMapSession session = new MMapSession(manager, id);
            boolean created = session.create(600)
                    && session.save(new byte[] {'1'});
            boolean valid = manager.isValidSession(id);
            boolean found = new MMapSession(manager, id).find();
            manager.destroySession(id, session.getLocation());
            boolean gone = !manager.isValidSession(id) && !new MMapSession(manager, id).find();
            response.write("created=" + created + " valid=" + valid + " found=" + found
                    + " gone=" + gone);
            return;
        }
        default:
            response.setStatus(400, "Bad Request");
        }
    }
}
