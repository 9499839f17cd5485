// The process environment of the web server, read live (libVqJavaMiscUtil).
package com.marquil.server.http.util.misc;

public final class EnvUtil {
    static {
        System.loadLibrary("VqJavaMiscUtil");
    }

    private EnvUtil() {
    }

    /** The variable's value (UTF-8 or, when not valid UTF-8, ISO-8859-1); null when unset. */
    public static native String getenv(String name);
}
