// The error results of the printer natives, in a network namespace of their own: loopback down
// ("-4"), a name that cannot be resolved ("-1"), no name ("-2"), then loopback up with nothing
// listening on port 9100 ("-3").
import java.util.Arrays;
import java.util.List;

public class ErrorsTest {
    public static void main(String[] args) {
        System.loadLibrary("tessmer");
        PrinterProperties pp = new PrinterProperties();
        StatusBarPanel bar = new StatusBarPanel();
        Check.equal("-4", pp.queryPrinterProps("127.0.0.1", bar), "loopback down");
        Check.equal(List.of(PrinterProperties.s1), bar.shown, "only s1 is shown on failure");
        Check.equal("-1", pp.queryPrinterProps("printer.invalid", bar), "unknown name");
        Check.equal("-2", pp.queryPrinterProps(null, bar), "no printer name");
        Check.equal("-2", pp.Download(null, null, null, null, null), "Download without a name");
        Peers.Result up = Peers.run("ip", "link", "set", "lo", "up");
        Check.equal(0, up.status, "loopback up: " + up.output);
        for (String result : Arrays.asList(
                 pp.queryPrinterProps("127.0.0.1", null), pp.ResetPrinter("127.0.0.1", "0", null),
                 pp.FormatDisk("127.0.0.1", "0"), pp.PrintSample("127.0.0.1", "F", true, 612, 792),
                 pp.PrintFontList("127.0.0.1"),
                 pp.RemoveFonts("127.0.0.1", "0", new FontInfo[0], null),
                 pp.RemoveCIDFiles("127.0.0.1", "0", new String[0], null),
                 pp.RemoveCMapFiles("127.0.0.1", "0", new String[0], null),
                 pp.Download("127.0.0.1", "0", new DownloadProperties[0], "", null)))
            Check.equal("-3", result, "nothing listening");
        Check.finish();
    }
}
