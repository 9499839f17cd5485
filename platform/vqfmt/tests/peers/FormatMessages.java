// Formats messages with java.text.MessageFormat for the stand-in's comparison test. Each input
// line is: locale (a language tag, or "root"), TAB, pattern, then TAB and one argument each:
// "L:<int>", "D:<hex bits of a double>", "T:<milliseconds>" (a date) or "S:<text>". Each output
// line is "=" and the formatted text, or "!" when the pattern or an argument is refused. UTF-8
// both ways; dates in UTC.
import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.text.MessageFormat;
import java.util.Date;
import java.util.Locale;
import java.util.TimeZone;

public class FormatMessages {
    public static void main(String[] args) throws Exception {
        TimeZone.setDefault(TimeZone.getTimeZone("UTC"));
        BufferedReader in = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8));
        PrintStream out = new PrintStream(System.out, true, "UTF-8");
        String line;
        while ((line = in.readLine()) != null) {
            String[] fields = line.split("\t", -1);
            Locale locale = fields[0].equals("root") ? Locale.ROOT : Locale.forLanguageTag(fields[0]);
            Object[] values = new Object[fields.length - 2];
            for (int i = 2; i < fields.length; ++i) {
                String v = fields[i].substring(2);
                switch (fields[i].charAt(0)) {
                    case 'L': values[i - 2] = Integer.valueOf(v); break;
                    case 'D': values[i - 2] = Double.longBitsToDouble(Long.parseUnsignedLong(v, 16)); break;
                    case 'T': values[i - 2] = new Date(Long.parseLong(v)); break;
                    default: values[i - 2] = v; break;
                }
            }
            try {
                out.println("=" + new MessageFormat(fields[1], locale).format(values));
            } catch (IllegalArgumentException e) {
                out.println("!");
            }
        }
    }
}
