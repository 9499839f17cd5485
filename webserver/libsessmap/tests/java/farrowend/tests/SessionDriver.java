// The session-store natives used as the servlet engine uses them: a manager, sessions created,
// loaded, saved and destroyed, by one request or two at once. Each step returns a report of
// "name=value" lines that the C++ test reads.
package farrowend.tests;

import com.marquil.server.http.session.MMapSession;
import com.marquil.server.http.session.MMapSessionManager;
import java.lang.reflect.Field;
import java.util.Arrays;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicReference;

public final class SessionDriver {
    private static MMapSessionManager manager;

    private SessionDriver() {
    }

    private static byte[] pattern(int length, int seed) {
        byte[] bytes = new byte[length];
        for (int i = 0; i < length; i++) {
            bytes[i] = (byte) (i * 31 + seed);
        }
        return bytes;
    }

    private static String fields(String prefix, MMapSession s) {
        return prefix + "lastAccessed=" + s.getLastAccessedTime() + "\n" + prefix + "maxInactive="
                + s.getMaxInactiveInterval() + "\n" + prefix + "created=" + s.getCreationTime()
                + "\n" + prefix + "valid=" + s.isValid() + "\n";
    }

    /** Sets a private field of the session to a mark, to see whether a native wrote it. */
    private static void mark(MMapSession s, String name, long value) throws ReflectiveOperationException {
        Field f = MMapSession.class.getDeclaredField(name);
        f.setAccessible(true);
        f.setLong(s, value);
    }

    /** A store of blocks of maxValueSize x valuesPerSession bytes for 16 sessions in folder. */
    public static String open(String folder, int maxValueSize, int valuesPerSession) {
        manager = new MMapSessionManager("web", maxValueSize, 16, valuesPerSession, 60, folder, 3);
        return "usable=" + manager.isUsable() + "\n";
    }

    public static void close() {
        manager.close();
    }

    /** Create (locked) while a second request waits for it; save; load; destroy. */
    public static String lifecycle() throws InterruptedException {
        StringBuilder report = new StringBuilder();
        MMapSession first = new MMapSession(manager, "s1");
        report.append("created=").append(first.create(90)).append('\n');
        report.append("location=").append(first.getLocation()).append('\n');
        report.append(fields("create.", first));

        // A second request for the same session waits until the first one saves.
        MMapSession second = new MMapSession(manager, "s1");
        report.append("found=").append(second.find()).append('\n');
        report.append("sameLocation=").append(second.getLocation() == first.getLocation()).append('\n');
        CountDownLatch started = new CountDownLatch(1);
        AtomicReference<byte[]> seen = new AtomicReference<>();
        Thread waiter = new Thread(() -> {
            started.countDown();
            seen.set(second.load());
        });
        waiter.start();
        started.await();
        Thread.sleep(300);
        report.append("waiting=").append(waiter.isAlive()).append('\n');
        byte[] data = pattern(1000, 1);
        report.append("saved=").append(first.save(data)).append('\n');
        waiter.join();
        report.append("waiterGotData=").append(Arrays.equals(seen.get(), data)).append('\n');
        report.append(fields("waiter.", second));
        byte[] newer = pattern(700, 2);
        report.append("waiterSaved=").append(second.save(newer)).append('\n');

        byte[] loaded = first.load();
        report.append("loadedNewer=").append(Arrays.equals(loaded, newer)).append('\n');
        report.append(fields("load.", first));
        // Loaded means locked: a destroy meanwhile leaves the session where it is.
        boolean destroyWhileLoaded = first.destroy();
        report.append("heldAfterLoad=").append(destroyWhileLoaded && second.find()).append('\n');
        report.append("savedAgain=").append(first.save(loaded)).append('\n');
        report.append("destroyed=").append(first.destroy()).append('\n');
        report.append("foundAfter=").append(new MMapSession(manager, "s1").find()).append('\n');
        return report.toString();
    }

    /** Empty data, data of one byte more than a block, then the largest that fits. */
    public static String sizes(int blockSize) throws ReflectiveOperationException {
        StringBuilder report = new StringBuilder();
        MMapSession s = new MMapSession(manager, "sizes");
        s.create(60);
        report.append("emptySaved=").append(s.save(new byte[0])).append('\n');
        // Unlocked by the refused save: a load takes the lock at once and, with no data stored,
        // sets the three times and returns null.
        mark(s, "_lastAccessedTime", -7);
        mark(s, "_maxInactiveInterval", -7);
        mark(s, "_creationTime", -7);
        report.append("emptyLoadNull=").append(s.load() == null).append('\n');
        report.append(fields("empty.", s));
        report.append("overSaved=").append(s.save(new byte[blockSize + 1])).append('\n');
        s.load();
        byte[] full = pattern(blockSize, 3);
        report.append("fullSaved=").append(s.save(full)).append('\n');
        report.append("fullLoaded=").append(Arrays.equals(s.load(), full)).append('\n');
        s.save(full);
        return report.toString();
    }

    /** A session whose id bytes are the ones given, whatever the natives would make of a String. */
    private static MMapSession withIdBytes(String id, byte[] bytes) throws ReflectiveOperationException {
        MMapSession s = new MMapSession(manager, id);
        Field f = MMapSession.class.getDeclaredField("idBytes");
        f.setAccessible(true);
        f.set(s, bytes);
        return s;
    }

    /**
     * Ids of 383 and 384 bytes, and ids holding U+0000: as raw bytes with a 0 (refused: it would
     * name a shorter id) and as a String, whose U+0000 both the byte and the String natives read
     * as C0 80, so that it names a session of its own.
     */
    public static String ids() throws ReflectiveOperationException {
        StringBuilder report = new StringBuilder();
        MMapSession longest = new MMapSession(manager, "i".repeat(383));
        report.append("383created=").append(longest.create(60)).append('\n');
        report.append("383saved=").append(longest.save(new byte[] {1})).append('\n');
        report.append("383found=").append(longest.find()).append('\n');
        for (String id : new String[] {"o".repeat(384), "nul\u0000inside"}) {
            String name = id.length() == 384 ? "384" : "nul";
            MMapSession s = id.length() == 384 ? new MMapSession(manager, id)
                    : withIdBytes(id, new byte[] {'n', 'u', 'l', 0, 'i'});
            report.append(name).append("created=").append(s.create(60)).append('\n');
            report.append(name).append("found=").append(s.find()).append('\n');
            mark(s, "_creationTime", -7);
            report.append(name).append("loadNull=").append(s.load() == null).append('\n');
            report.append(name).append("saved=").append(s.save(new byte[] {1})).append('\n');
            report.append(name).append("creationTime=").append(s.getCreationTime()).append('\n');
        }
        MMapSession nul = new MMapSession(manager, "nul\u0000inside");
        report.append("nulStringCreated=").append(nul.create(60)).append('\n');
        report.append("nulStringSaved=").append(nul.save(new byte[] {2})).append('\n');
        report.append("nulStringFound=").append(nul.find()).append('\n');
        report.append("nulStringValid=").append(manager.isValidSession("nul\u0000inside")).append('\n');
        report.append("nulValid=").append(manager.isValidSession("nul")).append('\n');
        return report.toString();
    }

    /** Destroying a session another request holds leaves it; once saved, it goes. */
    public static String destroyWhileHeld() {
        StringBuilder report = new StringBuilder();
        MMapSession held = new MMapSession(manager, "held");
        held.create(60);
        report.append("destroyHeld=").append(held.destroy()).append('\n');
        report.append("stillThere=").append(held.find()).append('\n');
        held.save(new byte[] {9});
        report.append("destroyFree=").append(held.destroy()).append('\n');
        report.append("goneAfter=").append(!held.find()).append('\n');
        return report.toString();
    }

    /** A saved (unlocked) session that the reaper may take once the clock has moved. */
    public static String prepareReap() {
        MMapSession s = new MMapSession(manager, "idle");
        s.create(60);
        s.save(new byte[] {5});
        MMapSession busy = new MMapSession(manager, "busy");
        busy.create(60);  // stays locked
        return "valid=" + manager.isValidSession("idle") + "\n";
    }

    public static String reap() {
        return "reaped=" + manager.reap() + "\nvalid=" + manager.isValidSession("idle")
                + "\nbusyValid=" + manager.isValidSession("busy") + "\nbusyFound="
                + new MMapSession(manager, "busy").find() + "\n";
    }
}
