// A native thread with a chosen stack size that runs this object's run() attached to the JVM;
// its natives are in libVqJavaMiscUtil, bound by symbol name.
package com.marquil.server.http.util.misc;

public class ThreadUtil implements Runnable {
    static {
        System.loadLibrary("VqJavaMiscUtil");
        init();
    }

    private int _stackSize;
    private long _threadPtr;
    private final Runnable target;

    /** A thread that will run target with a stack of stackSize bytes (0: the default). */
    public ThreadUtil(Runnable target, int stackSize) {
        this.target = target;
        this._stackSize = stackSize;
    }

    @Override
    public void run() {
        if (target != null) {
            target.run();
        }
    }

    /** Starts the thread; false when none could be started. */
    public boolean start() {
        return _start() == 0;
    }

    /** Waits for the thread started last; returns at once when there is none. */
    public void join() {
        _join();
    }

    private static native void init();

    private native int _start();

    private native void _join();
}
