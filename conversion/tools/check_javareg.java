// Checks data/conv31/javareg.txt against the JVM: every Java name must name a charset, and a
// writer made for that charset must report the same name back (its historical Java name).
// Decode-only charsets (no writer possible) need only exist. Run: java check_javareg.java FILE
import java.io.ByteArrayOutputStream;
import java.io.OutputStreamWriter;
import java.nio.charset.Charset;
import java.nio.file.Files;
import java.nio.file.Paths;

public class check_javareg {
    public static void main(String[] args) throws Exception {
        int checked = 0;
        int failed = 0;
        for (String line : Files.readAllLines(Paths.get(args[0]))) {
            line = line.trim();
            if (line.isEmpty() || line.startsWith("/")) continue;
            String name = line.split("\\s+")[0];
            checked++;
            Charset cs;
            try {
                cs = Charset.forName(name);
            } catch (Exception e) {
                System.out.println("unknown to the JVM: " + name);
                failed++;
                continue;
            }
            if (!cs.canEncode()) continue;
            String back = new OutputStreamWriter(new ByteArrayOutputStream(), cs).getEncoding();
            if (!back.equals(name)) {
                System.out.println(name + " comes back as " + back);
                failed++;
            }
        }
        System.out.println((checked - failed) + " passed, " + failed + " failed");
        System.exit(failed == 0 && checked > 0 ? 0 : 1);
    }
}
