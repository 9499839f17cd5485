// Sessions in stores of the test's own sizes, for the tests of expiry: each store is made on its
// first use with the slots, idle time-out and reaper interval (seconds; 0 for none) the request
// names, and every session is saved (unlocked) at once, as the counter servlet leaves it.
//   op=create&store=S&slots=N&timeout=T&reap=R   "created <id>", or 503 when the store refused
//   op=find&store=S&id=I                          "found" while the store holds the session
//   op=valid&store=S&id=I                         "valid" while it has not expired
package farrowend.tests;

import com.marquil.server.http.session.MMapSession;
import com.marquil.server.http.session.MMapSessionManager;
import java.util.HashMap;
import java.util.Map;
import vq.servletengine.Request;
import vq.servletengine.Response;
import vq.servletengine.Servlet;

public class StoreServlet implements Servlet {
    private final Map<String, MMapSessionManager> stores = new HashMap<>();
    private int made;

    private synchronized MMapSessionManager store(Request request, String name) {
        MMapSessionManager store = stores.get(name);
        if (store == null) {
            store = new MMapSessionManager(name, 16, number(request, "slots"), 1,
                    number(request, "timeout"), request.server().getSessionDataDir(), 0,
                    number(request, "reap"));
            stores.put(name, store);
        }
        return store;
    }

    private synchronized String nextId(String store) {
        return store + "-" + (++made);
    }

    private static int number(Request request, String name) {
        String text = request.getParameter(name);
        return text == null ? 0 : Integer.parseInt(text);
    }

    public void service(Request request, Response response) {
        String name = request.getParameter("store");
        MMapSessionManager store = store(request, name);
        String id = request.getParameter("id");
        response.setHeader("content-type", "text/plain");
        switch (request.getParameter("op")) {
        case "create": {
            id = nextId(name);
            MMapSession session = new MMapSession(store, id);
            if (!session.create(0)) {
                response.setStatus(503, "Session Store Full");
                response.write("full\n");
                return;
            }
            session.save(new byte[] {'1'});
            response.write("created " + id + "\n");
            return;
        }
        case "find":
            response.write(new MMapSession(store, id).find() ? "found\n" : "gone\n");
            return;
        case "valid":
            response.write(store.isValidSession(id) ? "valid\n" : "invalid\n");
            return;
        default:
            response.setStatus(400, "Bad Request");
        }
    }
}
