// The Java method the server's JVM test plug-in calls for each request.
package farrowend.tests;

public final class Greeter {
    private Greeter() {
    }

    /** "hello <name> from thread <id> daemon=<daemon>" for the calling thread. */
    public static String greet(String name) {
        Thread self = Thread.currentThread();
        return "hello " + name + " from thread " + self.getId() + " daemon=" + self.isDaemon();
    }
}
