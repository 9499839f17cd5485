// Loads each .properties file named on the command line with java.util.Properties and prints
// its entries, sorted by key, one per line as key TAB value; characters outside printable ASCII
// (and backslash and TAB) are written as a backslash, "u" and four hex digits. A file the loader refuses prints "!". Each
// file's entries end with a line "--".
import java.io.FileInputStream;
import java.io.InputStream;
import java.util.Properties;
import java.util.TreeMap;

public class PropertiesPeer {
    static String escape(String text) {
        StringBuilder out = new StringBuilder();
        for (char c : text.toCharArray()) {
            if (c >= 0x20 && c < 0x7F && c != '\\') out.append(c);
            else out.append(String.format("\\u%04X", (int) c));
        }
        return out.toString();
    }

    public static void main(String[] args) throws Exception {
        for (String path : args) {
            Properties properties = new Properties();
            try (InputStream in = new FileInputStream(path)) {
                properties.load(in);
                TreeMap<String, String> sorted = new TreeMap<>();
                for (String key : properties.stringPropertyNames()) sorted.put(key, properties.getProperty(key));
                for (var entry : sorted.entrySet())
                    System.out.println(escape(entry.getKey()) + "\t" + escape(entry.getValue()));
            } catch (IllegalArgumentException e) {
                System.out.println("!");
            }
            System.out.println("--");
        }
    }
}
