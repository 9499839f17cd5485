// The servlet engine's manager of HTTP sessions kept in the web server's memory-mapped session
// store; its natives are in libsessmap, bound by symbol name.
package com.marquil.server.http.session;

public class MMapSessionManager {
    static {
        System.loadLibrary("sessmap");
        _cacheSessionFieldReference();
    }

    private long _manager;

    /**
     * A store for maxSessions sessions of up to maxValuesPerSession values of maxValueSize bytes
     * each, idle sessions expiring after timeOutSeconds, its file in folder.
     */
    public MMapSessionManager(String name, int maxValueSize, int maxSessions,
            int maxValuesPerSession, int timeOutSeconds, String folder, int lastRecorded) {
        _manager = _cppInit(name, maxValueSize, maxSessions, maxValuesPerSession, timeOutSeconds,
                folder, lastRecorded);
    }

    long handle() {
        return _manager;
    }

    public boolean isUsable() {
        return _isSessionMangerUsable(_manager);
    }

    public boolean isValidSession(String id) {
        return _isValidSession(_manager, id);
    }

    /** Drops the sessions idle past their interval; how many went. */
    public int reap() {
        return _run_C_side_reaper(_manager);
    }

    /** Removes the session unless another request holds it (true in both cases). */
    public boolean destroySession(String id, int location) {
        return _destroySession(_manager, id, location);
    }

    public synchronized void close() {
        _cppDestroy(_manager);
        _manager = 0;
    }

    private static native long _cppInit(String name, int maxValueSize, int maxSessions,
            int maxValuesPerSession, int timeOutSeconds, String folder, int lastRecorded);

    private static native void _cppDestroy(long manager);

    private static native boolean _isSessionMangerUsable(long manager);

    private static native boolean _isValidSession(long manager, String id);

    private static native int _run_C_side_reaper(long manager);

    private static native boolean _destroySession(long manager, String id, int location);

    private static native void _cacheSessionFieldReference();
}
