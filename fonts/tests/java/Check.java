// The checks of the Java test programs: each check prints its failure, and finish() prints
// "N passed, M failed" and ends the program with status 1 when any failed.
import java.util.Objects;

final class Check {
    private static int passed;
    private static int failed;

    private Check() {}

    static synchronized void that(boolean ok, String what) {
        if (ok) {
            passed++;
        } else {
            failed++;
            System.out.println("FAILED: " + what);
        }
    }

    static void equal(Object expected, Object actual, String what) {
        that(Objects.equals(expected, actual),
             what + ": expected <" + expected + "> but was <" + actual + ">");
    }

    static void contains(String text, String part, String what) {
        that(text != null && text.contains(part), what + ": <" + part + "> not in <" + text + ">");
    }

    static void finish() {
        System.out.println(passed + " passed, " + failed + " failed");
        System.exit(failed == 0 ? 0 : 1);
    }
}
