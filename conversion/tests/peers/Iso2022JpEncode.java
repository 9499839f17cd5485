// Peer for the ISO-2022-JP tests: the JVM's ISO-2022-JP writer (which designates JIS X 0201
// katakana with ESC ( I) on UTF-16LE text read from standard input; writes the bytes to standard
// output. Run as a single-file program: java Iso2022JpEncode.java
import java.io.ByteArrayOutputStream;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;

public class Iso2022JpEncode {
    public static void main(String[] args) throws Exception {
        byte[] input = System.in.readAllBytes();
        String text = new String(input, StandardCharsets.UTF_16LE);
        System.out.write(text.getBytes(Charset.forName("ISO-2022-JP")));
        System.out.flush();
    }
}
