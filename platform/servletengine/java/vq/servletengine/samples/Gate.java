// Holds each request until the test lets it through, counting the requests inside at once, so a
// test sees whether requests overlap. A request let through answers "gate <n>", n the requests
// inside when it came; one that waited 30 seconds in vain answers "gate timed out".
package vq.servletengine.samples;

import vq.servletengine.Request;
import vq.servletengine.Response;
import vq.servletengine.Servlet;

public class Gate implements Servlet {
    private static final Object lock = new Object();
    private static int inside;   // requests in service now
    private static int entered;  // requests that came in since the last reset
    private static int most;     // most requests inside at once since the last reset
    private static int permits;  // requests still allowed through

    public void service(Request request, Response response) throws InterruptedException {
        int seen;
        boolean through;
        synchronized (lock) {
            seen = ++inside;
            ++entered;
            most = Math.max(most, inside);
            lock.notifyAll();
            long end = System.nanoTime() + 30_000_000_000L;
            for (long left; permits == 0 && (left = end - System.nanoTime()) > 0;)
                lock.wait(Math.max(1, left / 1_000_000));
            through = permits > 0;
            if (through) --permits;
            --inside;
            lock.notifyAll();
        }
        response.setHeader("content-type", "text/plain");
        response.write(through ? "gate " + seen + "\n" : "gate timed out\n");
    }

    // Lets n more requests through.
    public static void let(int n) {
        synchronized (lock) {
            permits += n;
            lock.notifyAll();
        }
    }

    // Waits at most millis until exactly `insideNow` requests are inside and `enteredSoFar` have
    // come in; whether that happened.
    public static boolean await(int insideNow, int enteredSoFar, long millis)
            throws InterruptedException {
        synchronized (lock) {
            long end = System.nanoTime() + millis * 1_000_000L;
            for (long left; !(inside == insideNow && entered == enteredSoFar)
                    && (left = end - System.nanoTime()) > 0;)
                lock.wait(Math.max(1, left / 1_000_000));
            return inside == insideNow && entered == enteredSoFar;
        }
    }

    // "inside=<n> entered=<n> most=<n>", then starts counting afresh.
    public static String takeCounts() {
        synchronized (lock) {
            String counts = "inside=" + inside + " entered=" + entered + " most=" + most;
            entered = 0;
            most = inside;
            return counts;
        }
    }
}
