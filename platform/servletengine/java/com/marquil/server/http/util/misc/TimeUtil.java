// The web server's cached clock (libVqJavaMiscUtil).
package com.marquil.server.http.util.misc;

public final class TimeUtil {
    static {
        System.loadLibrary("VqJavaMiscUtil");
    }

    private TimeUtil() {
    }

    /** Seconds since the epoch, as the server's clock gives them. */
    public static native long time();
}
