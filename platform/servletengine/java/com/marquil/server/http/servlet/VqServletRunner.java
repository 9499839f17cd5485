// The stand-in servlet engine's runner: the object the servlet plug-in makes at start-up. It reads
// each virtual server's web-apps file into the plug-in's tables and runs the stand-in's servlets.
package com.marquil.server.http.servlet;

import java.io.File;
import java.io.FileWriter;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import vq.servletengine.Request;
import vq.servletengine.Response;
import vq.servletengine.Servlet;

public class VqServletRunner {
    public static int maxRequestDispatcherRecursionDepth = 20;

    private final VqServletServer server;
    // Per virtual server (the plug-in's entry address): its file, the file's time, its contexts.
    private final Map<Long, Config> configs = new ConcurrentHashMap<>();
    // Servlet classes by "context\0name" of web applications, and by pattern text.
    private final Map<String, String> webAppServlets = new ConcurrentHashMap<>();
    private final Map<String, String> patternServlets = new ConcurrentHashMap<>();
    private final Map<String, Servlet> instances = new ConcurrentHashMap<>();

    private static final class Config {
        final String file;
        final long modified;
        final long support;
        final List<String> contexts = new java.util.ArrayList<>();

        Config(String file, long modified, long support) {
            this.file = file;
            this.modified = modified;
            this.support = support;
        }
    }

    public VqServletRunner(VqServletServer server) {
        this.server = server;
    }

    public int VSInit(long entry, String file, long support) {
        try {
            Config config = new Config(file, new File(file).lastModified(), support);
            List<String> lines = Files.readAllLines(new File(file).toPath(), StandardCharsets.UTF_8);
            for (String raw : lines) {
                String line = raw.trim();
                if (line.isEmpty() || line.startsWith("#")) continue;
                if (!configure(config, line.split("\\s+"))) {
                    System.err.println("web-apps file " + file + ": cannot use the line: " + line);
                    return -1;
                }
            }
            CWebAppSupport.applyConfig(support);
            configs.put(entry, config);
            return 0;
        } catch (IOException e) {
            System.err.println("web-apps file " + file + ": " + e);
            return -1;
        }
    }

    // One configuration call per line; the words after the keyword are its arguments, "-" for
    // none. A context path "/" is the default web application.
    private boolean configure(Config c, String[] w) {
        String ctx = w.length > 1 ? context(w[1]) : null;
        switch (w[0]) {
        case "webapp":
            if (w.length != 3) return false;
            c.contexts.add(ctx);
            return CWebAppSupport.addWebAppObject(c.support, ctx, w[2], new WebApplication(ctx, w[2]));
        case "servlet":
            if (w.length != 4) return false;
            webAppServlets.put(ctx + "\0" + w[2], w[3]);
            return true;
        case "map":
            return w.length == 4 && CWebAppSupport.addServletMap(c.support, ctx, w[2], w[3]);
        case "mime":
            return w.length == 4 && CWebAppSupport.addMimeMap(c.support, ctx, w[2], w[3]);
        case "error":
            return w.length == 4
                    && CWebAppSupport.addErrorPage(c.support, ctx, Integer.parseInt(w[2]), w[3]);
        case "index":
            return w.length == 3 && CWebAppSupport.addIndexFileList(c.support, ctx, w[2]);
        case "auth":
            return w.length == 5
                    && CWebAppSupport.configWebAppAuthentication(c.support, ctx, w[2], w[3], w[4]) == 0;
        case "acl":
            return w.length == 5
                    && CWebAppSupport.configWebAppAcl(c.support, ctx, w[2], none(w[3]), none(w[4]),
                               null, null, null) == 0;
        case "register": {
            // register <uri> <name> <class> [host] [address]
            if (w.length < 4 || w.length > 6) return false;
            String host = w.length > 4 ? none(w[4]) : null;
            String address = w.length > 5 ? none(w[5]) : null;
            server.markServletURI(w[1], host, address, true, new VqServletEntity(w[2], w[3]), null,
                    null);
            return true;
        }
        case "pattern":
            // pattern <expression> <class>
            if (w.length != 3) return false;
            patternServlets.put(w[1], w[2]);
            return server.markRegexpURI(w[1]) == 1;
        default:
            return false;
        }
    }

    private static String context(String word) {
        return word.equals("/") ? "" : word;
    }

    private static String none(String word) {
        return word.equals("-") ? null : word;
    }

    public int VSIsModified(long entry) {
        Config c = configs.get(entry);
        return c != null && new File(c.file).lastModified() != c.modified ? 1 : 0;
    }

    public int VSClose(long entry) {
        Config c = configs.remove(entry);
        if (c == null) return 0;
        for (String ctx : c.contexts) CWebAppSupport.removeWebAppObject(c.support, ctx);
        return 0;
    }

    public int Service(String uri, String script, VqServletSession session, VqServletEntity entity,
            String pattern) throws Exception {
        String cls = entity != null ? entity.getClassName()
                : pattern != null ? patternServlets.get(pattern) : null;
        return run(cls, session, "");
    }

    public int ServiceWebApp(String uri, String script, VqServletSession session, WebApplication app,
            int status) throws Exception {
        String cls = app != null ? webAppServlets.get(app.getContextPath() + "\0" + script) : null;
        if (cls == null && app != null && script != null && script.indexOf('.') > 0)
            cls = script;  // a servlet named by its class
        return run(cls, session, app != null ? app.getContextPath() : "");
    }

    private int run(String cls, VqServletSession session, String contextPath) throws Exception {
        Response response = new Response(session);
        if (cls == null) {
            response.setStatus(404, "Not Found");
            response.write("no servlet\n");
            return 0;
        }
        Servlet servlet = instances.get(cls);
        if (servlet == null) {
            servlet = (Servlet) Class.forName(cls).getDeclaredConstructor().newInstance();
            Servlet raced = instances.putIfAbsent(cls, servlet);
            if (raced != null) servlet = raced;
        }
        servlet.service(new Request(session, server, contextPath), response);
        return 0;
    }

    public void shutdown() {
        String file = System.getProperty("vq.servletengine.shutdownFile");
        if (file == null) return;
        try (FileWriter out = new FileWriter(file, true)) {
            out.write("shutdown\n");
        } catch (IOException e) {
            System.err.println("shutdown file " + file + ": " + e);
        }
    }
}
