// The printer natives against Ghostscript as the printer on 127.0.0.1:9100: the property query
// and its status texts, reset, the sample and font list pages, a converted CIDFont written to the
// printer's disk with its CMap, and two downloads on two Java threads at once.
import java.io.File;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;

public class GhostscriptTest {
    static final String PRINTER = "127.0.0.1";
    static Path dir;
    static PrinterProperties pp = new PrinterProperties();
    static Path ipag;

    public static void main(String[] args) throws Exception {
        System.loadLibrary("tessmer");
        new XlatManager().setpath(System.getenv("TESSMER_XLT_DIR"));
        Path tmp = Path.of(System.getenv("TMP"));
        Peers.removeTree(tmp);
        Files.createDirectories(tmp);
        dir = Peers.tempDir("tessmer-gs");
        ipag = Peers.renamedIpa(dir);
        try {
            properties();
            pages();
            cidFontToDisk();
            twoThreads();
            String[] left = tmp.toFile().list();
            Check.equal(List.of(), Arrays.asList(left), "no conversion file is left behind");
        } finally {
            Peers.removeTree(dir);
        }
        Check.finish();
    }

    // The log of the connection whose bytes hold the text, once Ghostscript has ended.
    static String logOf(String text) {
        for (int n = 1; n <= Peers.connections(); n++) {
            Peers.waitFor(Peers.record().resolve("conn-" + n + ".exit"));
            if (Peers.text(Peers.record().resolve("conn-" + n + ".bin")).contains(text))
                return Peers.text(Peers.record().resolve("conn-" + n + ".err"));
        }
        return "no connection sent " + text;
    }

    static void properties() {
        StatusBarPanel bar = new StatusBarPanel();
        String props = pp.queryPrinterProps(PRINTER, bar);
        Check.that(props.startsWith("+(") && props.endsWith("###"), "properties: " + props);
        Check.equal(Arrays.asList(PrinterProperties.s1, PrinterProperties.s4, " "), bar.shown,
                    "status texts of the query");
        StatusBarPanel reset = new StatusBarPanel();
        int before = Peers.connections();
        Check.equal("+", pp.ResetPrinter(PRINTER, "0", reset), "ResetPrinter");
        // The reset awaits no reply: its connection is looked for once the printer has it.
        Peers.connectionsAtLeast(before + 1);
        Check.equal(Arrays.asList(PrinterProperties.s1, PrinterProperties.s5), reset.shown,
                    "status texts of the reset");
        String log = logOf("systemdict /quit get exec");
        Check.that(!log.contains("Error"), "the reset ends the interpreter cleanly: " + log);
    }

    static void pages() {
        int before = Peers.connections();
        Check.equal("+", pp.PrintSample(PRINTER, "Courier", true, 612, 792), "hex sample");
        Check.equal("+", pp.PrintSample(PRINTER, "Times-Roman", false, 595, 842), "decimal");
        Check.equal("+", pp.PrintFontList(PRINTER), "font list");
        // The jobs await no reply, so the printer may not have numbered them yet: one connection
        // each.
        int last = Peers.connectionsAtLeast(before + 3);
        int pages = 0;
        for (int n = before + 1; n <= last; n++) {
            Peers.waitFor(Peers.record().resolve("conn-" + n + ".exit"));
            String err = Peers.text(Peers.record().resolve("conn-" + n + ".err"));
            String exit = Peers.text(Peers.record().resolve("conn-" + n + ".exit")).trim();
            Check.that(!err.contains("Error") && exit.equals("0"),
                       "Ghostscript ran job " + n + " without errors (exit " + exit + "): " + err);
            File page = Peers.record().resolve("conn-" + n + "-1.pgm").toFile();
            if (page.exists()) {
                pages++;
                int inked = Peers.inked(Peers.text(page.toPath()));
                Check.that(inked > 1000, "an inked page " + page + ": " + inked);
            }
        }
        Check.that(pages >= 3, "a page for each job: " + pages);
    }

    static void cidFontToDisk() {
        pp.numdisks = 1;
        DownloadProperties gothic = new DownloadProperties(ipag.toString(), 0, 2, 2);
        gothic.cmapfile = Peers.RKSJ_H;
        Check.equal("+", pp.Download(PRINTER, "0", new DownloadProperties[] {gothic}, "",
                                     new ProgressMonitorDialog()), "CIDFont to disk");
        pp.numdisks = 0;
        Path converted = dir.resolve("converted.cid");
        Peers.Result r = Peers.run(System.getenv("VQ_PROGRAM_FONTS_TTCONVERT"), ipag.toString(),
                                   System.getenv("TESSMER_XLT_DIR"), Peers.RKSJ_H,
                                   converted.toString());
        Check.equal(0, r.status, "the conversion program: " + r.output);
        // The printer's disk gets the files once Ghostscript has run every job.
        for (int n = 1; n <= Peers.connections(); n++)
            Peers.waitFor(Peers.record().resolve("conn-" + n + ".exit"));
        Path disk = Peers.record().resolve("disk/Resource");
        Check.that(Arrays.equals(Peers.read(converted), Peers.read(disk.resolve("CIDFont/TessmerIPAG"))),
                   "Resource/CIDFont/TessmerIPAG is the conversion output");
        Check.that(Arrays.equals(Peers.read(Path.of(Peers.RKSJ_H)), Peers.read(disk.resolve("CMap/RKSJ-H"))),
                   "Resource/CMap/RKSJ-H is the CMap file");
    }

    static void twoThreads() throws InterruptedException {
        String[] results = new String[2];
        Thread[] threads = new Thread[2];
        for (int t = 0; t < 2; t++) {
            final int i = t;
            threads[t] = new Thread(() -> {
                DownloadProperties sans = new DownloadProperties(Peers.DEJAVU + "/DejaVuSans.ttf",
                                                                 0, 0, 1);
                sans.encodingID = 1;
                sans.psname = "ThreadSans" + i;
                DownloadProperties gothic = new DownloadProperties(ipag.toString(), 0, 2, 1);
                gothic.cmapfile = Peers.RKSJ_H;
                results[i] = new PrinterProperties().Download(
                    PRINTER, "0", new DownloadProperties[] {gothic, sans}, "",
                    new ProgressMonitorDialog());
            });
            threads[t].start();
        }
        for (Thread t : threads) t.join();
        for (int i = 0; i < 2; i++) {
            Check.equal("+", results[i], "download on thread " + i);
            Peers.judgeDownload(dir, Peers.jobWith("/ThreadSans" + i), "ThreadSans" + i, ipag);
        }
    }
}
