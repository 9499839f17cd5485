// The Java utility natives used as the servlet engine uses them: native threads started and
// joined through ThreadUtil, the environment through EnvUtil and the server clock through
// TimeUtil. Each scenario returns a report of "name=value" lines that the C++ test reads.
package farrowend.tests;

import com.marquil.server.http.util.misc.EnvUtil;
import com.marquil.server.http.util.misc.ThreadUtil;
import com.marquil.server.http.util.misc.TimeUtil;
import java.lang.ref.WeakReference;
import java.lang.reflect.Field;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicInteger;

public final class ThreadDriver {
    private ThreadDriver() {
    }

    private static long threadPtr(ThreadUtil t) throws ReflectiveOperationException {
        Field f = ThreadUtil.class.getDeclaredField("_threadPtr");
        f.setAccessible(true);
        return f.getLong(t);
    }

    private static void setThreadPtr(ThreadUtil t, long value) throws ReflectiveOperationException {
        Field f = ThreadUtil.class.getDeclaredField("_threadPtr");
        f.setAccessible(true);
        f.setLong(t, value);
    }

    /** A thread of the given stack size that records where it ran; joined twice. */
    public static String startAndJoin(int stackSize) throws ReflectiveOperationException {
        final Thread caller = Thread.currentThread();
        final String[] seen = new String[1];
        ThreadUtil t = new ThreadUtil(() -> {
            Thread self = Thread.currentThread();
            seen[0] = "other=" + (self != caller) + "\ndaemon=" + self.isDaemon() + "\n";
        }, stackSize);
        StringBuilder report = new StringBuilder();
        report.append("started=").append(t.start()).append('\n');
        report.append("handleSet=").append(threadPtr(t) != 0).append('\n');
        t.join();
        report.append(seen[0]);
        report.append("handleAfterJoin=").append(threadPtr(t)).append('\n');
        t.join();  // nothing left to wait for
        ThreadUtil never = new ThreadUtil(null, 0);
        never.join();
        report.append("neverStartedHandle=").append(threadPtr(never)).append('\n');
        return report.toString();
    }

    private static WeakReference<ThreadUtil> startOneThatFails(StringBuilder report)
            throws ReflectiveOperationException {
        ThreadUtil t = new ThreadUtil(() -> { }, 0);
        setThreadPtr(t, 12345);
        report.append("started=").append(t.start()).append('\n');
        report.append("handle=").append(threadPtr(t)).append('\n');
        return new WeakReference<>(t);
    }

    /** A start that fails (the host was told to refuse the thread): the object stays collectable. */
    public static String failedStart() throws ReflectiveOperationException, InterruptedException {
        StringBuilder report = new StringBuilder();
        WeakReference<ThreadUtil> ref = startOneThatFails(report);
        for (int i = 0; i < 100 && ref.get() != null; i++) {
            System.gc();
            Thread.sleep(10);
        }
        report.append("collected=").append(ref.get() == null).append('\n');
        return report.toString();
    }

    /** Sixteen threads at once; four Java threads joining one of them together; a run() that throws. */
    public static String manyAndJoinedTogether() throws InterruptedException, ReflectiveOperationException {
        AtomicInteger runs = new AtomicInteger();
        List<ThreadUtil> threads = new ArrayList<>();
        for (int i = 0; i < 16; i++) {
            ThreadUtil t = new ThreadUtil(runs::incrementAndGet, i % 2 == 0 ? 0 : 4096);
            t.start();
            threads.add(t);
        }
        for (ThreadUtil t : threads) {
            t.join();
        }
        StringBuilder report = new StringBuilder("runs=" + runs.get() + "\n");

        CountDownLatch release = new CountDownLatch(1);
        ThreadUtil slow = new ThreadUtil(() -> {
            try {
                release.await();
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }, 0);
        slow.start();
        List<Thread> joiners = new ArrayList<>();
        for (int i = 0; i < 4; i++) {
            Thread j = new Thread(slow::join);
            j.start();
            joiners.add(j);
        }
        release.countDown();
        for (Thread j : joiners) {
            j.join();
        }
        slow.join();
        report.append("slowHandle=").append(threadPtr(slow)).append('\n');

        ThreadUtil throwing = new ThreadUtil(() -> {
            throw new IllegalStateException("thrown in a native thread");
        }, 0);
        report.append("throwingStarted=").append(throwing.start()).append('\n');
        throwing.join();
        return report.toString();
    }

    public static String environment() {
        return "home=" + EnvUtil.getenv("HOME") + "\nhomeSame="
                + String.valueOf(EnvUtil.getenv("HOME")).equals(System.getenv("HOME"))
                + "\nunset=" + EnvUtil.getenv("VQ_SURELY_NOT_SET") + "\nnullName="
                + EnvUtil.getenv(null) + "\nlatin1=" + EnvUtil.getenv("VQ_CAFE_LATIN1")
                + "\nutf8=" + EnvUtil.getenv("VQ_CAFE_UTF8") + "\nempty=["
                + EnvUtil.getenv("VQ_EMPTY") + "]\n";
    }

    public static String clock() {
        long server = TimeUtil.time();
        long java = System.currentTimeMillis() / 1000;
        return "time=" + server + "\nfromJava=" + java + "\nnear=" + (Math.abs(server - java) <= 2)
                + "\n";
    }
}
