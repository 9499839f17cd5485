// What a user of the library tries first, written as such a user would: load it, point it at the
// translation tables, list tables and CMaps, read a font's names, ask the printer for its
// properties and download a TrueType font as Type 42 and another as a CIDFont.
import java.nio.file.Path;
import java.util.Arrays;

public class FirstUse {
    public static void main(String[] args) {
        System.loadLibrary("tessmer");
        Path dir = Peers.tempDir("tessmer-first");

        XlatManager tables = new XlatManager();
        tables.setpath(System.getenv("TESSMER_XLT_DIR"));
        Check.contains(tables.getXStr(), "(ISO 8859-1 \\(Latin-1\\) to Unicode)",
                       "the Latin-1 table is listed");

        CMapManager cmaps = new CMapManager();
        Check.that(Arrays.asList(cmaps.GetCMapsPrim(Peers.JAPAN1)).contains("RKSJ-H"),
                   "RKSJ-H is among the CMaps");

        String[] names = new String[5];
        Check.equal(0, new TrueTypeConvNative().parseInfo(Peers.DEJAVU + "/DejaVuSans.ttf", names),
                    "parseInfo");
        Check.equal(Arrays.asList("DejaVuSans", "DejaVu Sans", "DejaVu Sans", "TrueType"),
                    Arrays.asList(names[0], names[1], names[2], names[4]), "DejaVuSans's names");

        PrinterProperties printer = new PrinterProperties();
        String props = printer.queryPrinterProps("127.0.0.1", new StatusBarPanel());
        Check.that(props.startsWith("+(") && props.endsWith("###"), "properties: " + props);

        Path ipag = Peers.renamedIpa(dir);
        DownloadProperties sans = new DownloadProperties(Peers.DEJAVU + "/DejaVuSans.ttf", 0, 0, 1);
        sans.encodingID = 1;
        sans.psname = "FirstSans";
        DownloadProperties gothic = new DownloadProperties(ipag.toString(), 0, 2, 1);
        gothic.cmapfile = Peers.RKSJ_H;
        ProgressMonitorDialog dialog = new ProgressMonitorDialog();
        Check.equal("+", printer.Download("127.0.0.1", "0",
                                          new DownloadProperties[] {sans, gothic}, "", dialog),
                    "Download");
        Peers.judgeDownload(dir, Peers.jobWith("/FirstSans"), "FirstSans", ipag);
        Peers.removeTree(dir);
        Check.finish();
    }
}
