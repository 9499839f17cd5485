// What the JVM tests of the web server's Java helpers ask the Java side: how the JVM was started,
// how Java itself reads bytes, exceptions with a stack, threads, and an object with a native
// address in a long field.
package farrowend.tests;

import java.io.ByteArrayOutputStream;
import java.lang.management.ManagementFactory;
import java.nio.ByteBuffer;
import java.nio.CharBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;

public final class HostDriver {
    private HostDriver() {
    }

    /** The JVM's options, one a line, then its class path and library path. */
    public static String jvmArguments() {
        return String.join("\n", ManagementFactory.getRuntimeMXBean().getInputArguments())
                + "\nclass.path=" + System.getProperty("java.class.path")
                + "\nlibrary.path=" + System.getProperty("java.library.path");
    }

    /**
     * Java's own reading of the bytes: strict UTF-8 when it accepts them, the pair C0 80 standing
     * for U+0000 as in the JVM's modified UTF-8, else ISO-8859-1.
     */
    public static String expectedReading(byte[] bytes) {
        ByteArrayOutputStream withNuls = new ByteArrayOutputStream();
        for (int i = 0; i < bytes.length; i++) {
            boolean nul = bytes[i] == (byte) 0xC0 && i + 1 < bytes.length && bytes[i + 1] == (byte) 0x80;
            withNuls.write(nul ? 0 : bytes[i]);
            if (nul) i++;
        }
        try {
            return StandardCharsets.UTF_8.newDecoder()
                    .onMalformedInput(CodingErrorAction.REPORT)
                    .onUnmappableCharacter(CodingErrorAction.REPORT)
                    .decode(ByteBuffer.wrap(withNuls.toByteArray())).toString();
        } catch (CharacterCodingException e) {
            return new String(bytes, StandardCharsets.ISO_8859_1);
        }
    }

    /**
     * Java's own reading of bytes received from outside: strict UTF-8 when it accepts them (C0 80
     * is an overlong form like any other), else ISO-8859-1.
     */
    public static String expectedReceivedReading(byte[] bytes) {
        try {
            return StandardCharsets.UTF_8.newDecoder()
                    .onMalformedInput(CodingErrorAction.REPORT)
                    .onUnmappableCharacter(CodingErrorAction.REPORT)
                    .decode(ByteBuffer.wrap(bytes)).toString();
        } catch (CharacterCodingException e) {
            return new String(bytes, StandardCharsets.ISO_8859_1);
        }
    }

    /**
     * Java's own UTF-8 of the text, a surrogate without its partner written as U+FFFD, then each
     * byte 0 as C0 80.
     */
    public static byte[] expectedServerText(String text) throws CharacterCodingException {
        ByteBuffer utf8 = StandardCharsets.UTF_8.newEncoder()
                .onMalformedInput(CodingErrorAction.REPLACE)
                .onUnmappableCharacter(CodingErrorAction.REPLACE)
                .replaceWith(new byte[] {(byte) 0xEF, (byte) 0xBF, (byte) 0xBD})
                .encode(CharBuffer.wrap(text));
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        while (utf8.hasRemaining()) {
            byte b = utf8.get();
            if (b == 0) {
                out.write(0xC0);
                out.write(0x80);
            } else {
                out.write(b);
            }
        }
        return out.toByteArray();
    }

    /** Throws from a method below this one, so the stack has two frames of this class. */
    public static void fail(String message) {
        deeper(message);
    }

    private static void deeper(String message) {
        throw new IllegalStateException(message);
    }

    public static int threadCount() {
        return Thread.getAllStackTraces().size();
    }

    public static boolean isDaemon() {
        return Thread.currentThread().isDaemon();
    }

    public static long threadId() {
        return Thread.currentThread().getId();
    }

    /** Null-pointer exceptions as the JVM raises them from its own memory faults. */
    public static int nullPointers(int count) {
        int caught = 0;
        Object[] nothing = new Object[1];
        for (int i = 0; i < count; i++) {
            try {
                nothing[0].hashCode();
            } catch (NullPointerException e) {
                caught++;
            }
        }
        return caught;
    }

    /** An object whose long field holds a native address. */
    public static final class Holder {
        public long _ptr;

        public Holder(long address) {
            _ptr = address;
        }
    }
}
