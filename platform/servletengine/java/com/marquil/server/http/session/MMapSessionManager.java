// The servlet engine's manager of HTTP sessions kept in the web server's memory-mapped session
// store; its natives are in libsessmap, bound by symbol name. A thread of its own asks the store to
// drop the expired sessions at a regular interval, so that their slots and data do not linger until
// the store is full.
package com.marquil.server.http.session;

public class MMapSessionManager {
    static {
        System.loadLibrary("sessmap");
        _cacheSessionFieldReference();
    }

    /** Seconds between two sweeps of the reaper thread when the constructor is not told. */
    public static final int DEFAULT_REAP_SECONDS = 60;

    private long _manager;
    private final Thread reaper;

    /**
     * A store for maxSessions sessions of up to maxValuesPerSession values of maxValueSize bytes
     * each, idle sessions expiring after timeOutSeconds, its file in folder; expired sessions are
     * dropped every DEFAULT_REAP_SECONDS.
     */
    public MMapSessionManager(String name, int maxValueSize, int maxSessions,
            int maxValuesPerSession, int timeOutSeconds, String folder, int lastRecorded) {
        this(name, maxValueSize, maxSessions, maxValuesPerSession, timeOutSeconds, folder,
                lastRecorded, DEFAULT_REAP_SECONDS);
    }

    /** The same with expired sessions dropped every reapSeconds; 0 or less: only when full. */
    public MMapSessionManager(String name, int maxValueSize, int maxSessions,
            int maxValuesPerSession, int timeOutSeconds, String folder, int lastRecorded,
            int reapSeconds) {
        _manager = _cppInit(name, maxValueSize, maxSessions, maxValuesPerSession, timeOutSeconds,
                folder, lastRecorded);
        reaper = reapSeconds > 0 ? startReaper(name, reapSeconds * 1000L) : null;
    }

    private Thread startReaper(String name, long millis) {
        Thread thread = new Thread(() -> {
            try {
                while (true) {
                    Thread.sleep(millis);
                    synchronized (this) {
                        if (_manager == 0) return;
                        _run_C_side_reaper(_manager);
                    }
                }
            } catch (InterruptedException e) {
                // closed
            }
        }, "session reaper " + name);
        thread.setDaemon(true);
        thread.start();
        return thread;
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
    public synchronized int reap() {
        return _run_C_side_reaper(_manager);
    }

    /** Removes the session unless another request holds it (true in both cases). */
    public boolean destroySession(String id, int location) {
        return _destroySession(_manager, id, location);
    }

    public synchronized void close() {
        _cppDestroy(_manager);
        _manager = 0;
        if (reaper != null) reaper.interrupt();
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
