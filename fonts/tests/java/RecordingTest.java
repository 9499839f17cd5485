// The printer natives against the recording printer on 127.0.0.1:9100: the bytes of the removal
// and disk jobs, the download messages, skipped entries, conversion failures, hostile status
// texts, a Java exception from the dialog and long entry lists. With the argument "tmp" (run
// with an unusable $TMP) only the missing conversion output is shown; with "refused" (against a
// printer that answers every job with REFUSAL) the downloads fail with the printer's text.
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

public class RecordingTest {
    static final String PRINTER = "127.0.0.1";
    static final String URW = "/usr/share/fonts/type1/urw-base35";
    static final String PROPS = "(3010)\n(Tessmer Test)\n(1)\n###";
    static final String REFUSAL = "%%[ Error: invalidaccess; OffendingCommand: startjob ]%%";
    static Path dir;
    static PrinterProperties pp = new PrinterProperties();

    public static void main(String[] args) {
        System.loadLibrary("tessmer");
        new XlatManager().setpath(System.getenv("TESSMER_XLT_DIR"));
        dir = Peers.tempDir("tessmer-recording");
        try {
            if (args.length > 0 && args[0].equals("tmp")) {
                unusableTmp();
            } else if (args.length > 0 && args[0].equals("refused")) {
                refusedJobs();
            } else {
                diskAndRemoval();
                messages();
                conversionFailures();
                hostileText();
                javaException();
                manyEntries();
                progress();
                nonRegularFiles();
            }
        } finally {
            Peers.removeTree(dir);
        }
        Check.finish();
    }

    // What the natives sent on the connections the action made, at least `made` of them.
    static List<String> sentBy(int made, Runnable action) {
        int before = Peers.connections();
        action.run();
        // Every connection of the action has been accepted by the system when its native returns,
        // but the printer numbers it only when it takes it up: wait for those the action surely
        // made, then until no more come.
        Peers.connectionsAtLeast(before + made);
        int seen = -1;
        while (seen != Peers.connections()) {
            seen = Peers.connections();
            sleep(500);
        }
        List<String> sent = new ArrayList<>();
        for (int n = before + 1; n <= seen; n++) {
            Peers.waitFor(Peers.record().resolve("conn-" + n + ".done"));
            sent.add(Peers.text(Peers.record().resolve("conn-" + n + ".bin")));
        }
        return sent;
    }

    static void sleep(int ms) {
        try {
            Thread.sleep(ms);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    static Path pfa(String name) {
        Path p = dir.resolve(name);
        if (!p.toFile().exists())
            Check.equal(0, Peers.run("t1ascii", URW + "/C059-Bold.t1", p.toString()).status,
                        "t1ascii");
        return p;
    }

    static DownloadProperties type1(String name, int destination) {
        return new DownloadProperties(pfa(name).toString(), 1, 0, destination);
    }

    static void diskAndRemoval() {
        String[] result = new String[1];
        List<String> sent = sentBy(1, () -> result[0] = pp.FormatDisk(PRINTER, "pw"));
        Check.equal("+" + PROPS, result[0], "FormatDisk returns the property reply");
        Check.that(sent.stream().anyMatch(s -> s.contains("true pw startjob pop statusdict begin"
                                                          + " 0 1 initializedisk end")
                                                   && s.contains("(###) print flush")),
                   "disk initialisation and property query on one connection: " + sent);

        ProgressMonitorDialog d = new ProgressMonitorDialog();
        FontInfo[] fonts = {new FontInfo(3, "F3"), new FontInfo(8, "F8"), new FontInfo(9, "F9"),
                            new FontInfo(10, "F10")};
        String all = String.join("", sentBy(1, () -> result[0] = pp.RemoveFonts(PRINTER, "pw",
                                                                                 fonts, d)));
        Check.equal("+" + PROPS, result[0], "RemoveFonts result");
        int disk3 = all.indexOf("{(%disk3%fonts/F3) deletefile} stopped pop\n");
        int disk = all.indexOf("{(%disk%fonts/F8) deletefile} stopped pop\n");
        int memory = all.indexOf("true pw startjob pop /F9 undefinefont\n");
        int query = all.indexOf("(###) print flush");
        Check.that(disk3 >= 0 && disk > disk3 && memory > disk && query > memory,
                   "RemoveFonts jobs in order, then the property query: " + all);
        Check.that(!all.contains("F10"), "where 10 sends nothing");
        Check.equal(Arrays.asList(PrinterProperties.s1, PrinterProperties.s3 + "F3",
                                  PrinterProperties.s3 + "F8", PrinterProperties.s2 + "F9",
                                  PrinterProperties.s8),
                    d.messages, "RemoveFonts messages");

        for (boolean cid : new boolean[] {true, false}) {
            ProgressMonitorDialog rd = new ProgressMonitorDialog();
            String[] names = {"Res-A"};
            String category = cid ? "CIDFont" : "CMap";
            String text = String.join("", sentBy(1,
                () -> result[0] = cid ? pp.RemoveCIDFiles(PRINTER, "pw", names, rd)
                                      : pp.RemoveCMapFiles(PRINTER, "pw", names, rd)));
            Check.equal("+" + PROPS, result[0], "Remove " + category + " result");
            int delete = text.indexOf("{(Resource/" + category + "/Res-A) deletefile} stopped pop");
            int undefine = text.indexOf("true pw startjob pop /Res-A /" + category
                                        + " undefineresource\n");
            Check.that(delete >= 0 && undefine > delete && text.indexOf("(###) print") > undefine,
                       "Remove " + category + " jobs: " + text);
            Check.equal(Arrays.asList(PrinterProperties.s1,
                                      (cid ? PrinterProperties.s6 : PrinterProperties.s7) + "Res-A",
                                      PrinterProperties.s4),
                        rd.messages, "Remove " + category + " messages");
        }
    }

    static void messages() {
        ProgressMonitorDialog one = new ProgressMonitorDialog();
        Check.equal("+", pp.Download(PRINTER, "pw", new DownloadProperties[] {type1("a.pfa", 1)},
                                     "", one), "one entry");
        Check.equal(Arrays.asList(PrinterProperties.s1, "Downloading the Type 1 font a.pfa..."),
                    one.messages, "the message of one entry");

        ProgressMonitorDialog three = new ProgressMonitorDialog();
        DownloadProperties[] entries = {type1("a.pfa", 1), type1("b.pfa", 1), type1("c.pfa", 1)};
        String sent = String.join("", sentBy(1, () -> pp.Download(PRINTER, "pw", entries, "",
                                                                  three)));
        Check.equal("Downloading the Type 1 font b.pfa (2 of 3)...", three.messages.get(2),
                    "the second of three");
        Check.equal(3, sent.split("/FontName /C059-Bold", -1).length - 1, "three fonts sent");

        // A Type 42 entry is skipped without a message; destination 2 without a disk sends
        // nothing.
        pp.numdisks = 0;
        ProgressMonitorDialog skip = new ProgressMonitorDialog();
        DownloadProperties t42 = new DownloadProperties(pfa("a.pfa").toString(), 3, 0, 1);
        String[] result = new String[1];
        sent = String.join("", sentBy(1, () -> result[0] = pp.Download(
            PRINTER, "pw", new DownloadProperties[] {t42, type1("d.pfa", 2)}, "", skip)));
        Check.equal("+", result[0], "nothing sent is still success");
        Check.equal(Arrays.asList(PrinterProperties.s1,
                                  "Downloading the Type 1 font d.pfa (2 of 2)..."),
                    skip.messages, "only the Type 1 entry has a message");
        Check.that(!sent.contains("C059"), "no font was sent: " + sent);
    }

    static void conversionFailures() {
        Path broken = dir.resolve("broken");
        String cmap = Peers.text(Path.of(Peers.RKSJ_H));
        int at = cmap.indexOf('\n', cmap.indexOf("begincidrange"));
        Peers.write(broken, cmap.substring(0, at + 1) + "<8140> <8141> notanumber\n"
                                + cmap.substring(at + 1));
        int line = cmap.substring(0, at + 1).split("\n", -1).length;
        DownloadProperties math = new DownloadProperties(
            Peers.DEJAVU + "/DejaVuMathTeXGyre.ttf", 0, 0, 1);
        math.encodingID = 1;
        DownloadProperties badCMap = new DownloadProperties(Peers.IPA + "/ipag.ttf", 0, 2, 1);
        badCMap.cmapfile = broken.toString();
        DownloadProperties unusable = new DownloadProperties(Peers.DEJAVU + "/DejaVuSans.ttf", 0,
                                                             2, 1);
        unusable.cmapfile = Peers.JAPAN1 + "/UniJIS-UCS2-H";
        ProgressMonitorDialog d = new ProgressMonitorDialog();
        Check.equal("+", pp.Download(PRINTER, "pw", new DownloadProperties[] {math, badCMap,
                                                                             unusable}, "", d),
                    "conversion failures are reported per entry");
        Check.equal(Arrays.asList(
                        PrinterProperties.s1,
                        "Converting DejaVuMathTeXGyre.ttf to Type 42 and downloading it (1 of 3)...",
                        "The Type 42 conversion failed with code 1.",
                        "Converting ipag.ttf to a CIDFont and downloading it (2 of 3)...",
                        "Reading the CMap " + broken,
                        "The CMap cannot be read: integer expected in " + broken + ", line " + line
                            + ".",
                        "Converting DejaVuSans.ttf to a CIDFont and downloading it (3 of 3)...",
                        "Reading the CMap " + Peers.JAPAN1 + "/UniJIS-UCS2-H",
                        "The CIDFont conversion failed with code 3: the CMap cannot be used"),
                    d.messages, "conversion failure messages");
        Check.equal(3, d.keptOpen, "each failure keeps the dialog open");
    }

    static void hostileText() {
        String kept = PrinterProperties.s13;
        PrinterProperties.s13 = "%s%s%n%d%x%%%";
        ProgressMonitorDialog d = new ProgressMonitorDialog();
        Check.equal("+", pp.Download(PRINTER, "pw", new DownloadProperties[] {type1("a.pfa", 2)},
                                     "", d), "hostile status text");
        Check.equal("a.pfa%s%n%d%x%%...", d.messages.get(1), "the text is shown safely");
        PrinterProperties.s13 = "\u00e9\u20ac".repeat(400) + "%s";
        pp.Download(PRINTER, "pw", new DownloadProperties[] {type1("a.pfa", 2)}, "", d);
        String cut = d.messages.get(d.messages.size() - 1);
        Check.equal("\u00e9\u20ac".repeat(204) + "\u00e9", cut,
                    "a long message is cut at 1,023 bytes between characters");
        PrinterProperties.s13 = kept;
    }

    static void javaException() {
        ProgressMonitorDialog d = new ProgressMonitorDialog();
        d.throwAt = 1;
        boolean thrown = false;
        List<String> sent = new ArrayList<>();
        try {
            sent = sentBy(0, () -> pp.Download(PRINTER, "pw", new DownloadProperties[] {
                                                type1("a.pfa", 1), type1("b.pfa", 1)},
                                            "", d));
        } catch (IllegalStateException e) {
            thrown = true;
        }
        Check.that(thrown, "the dialog's exception reaches the caller");
        Check.equal(1, d.messages.size(), "nothing more was shown");
        sentBy(0, () -> {});
        Check.that(sent.isEmpty() || !String.join("", sent).contains("C059"),
                   "no font was sent after the exception");
    }

    static void manyEntries() {
        pp.numdisks = 0;
        DownloadProperties[] entries = new DownloadProperties[400];
        for (int i = 0; i < entries.length; i++) entries[i] = type1("a.pfa", 2);
        ProgressMonitorDialog d = new ProgressMonitorDialog();
        Check.equal("+", pp.Download(PRINTER, "pw", entries, "", d), "400 entries");
        Check.equal(401, d.messages.size(), "a message per entry");
        FontInfo[] fonts = new FontInfo[400];
        for (int i = 0; i < fonts.length; i++) fonts[i] = new FontInfo(10, "F" + i);
        Check.equal("+" + PROPS, pp.RemoveFonts(PRINTER, "", fonts, d), "400 fonts to remove");
    }

    static void progress() {
        DownloadProperties cid = new DownloadProperties(Peers.IPA + "/ipag.ttf", 0, 2, 1);
        cid.cmapfile = Peers.RKSJ_H;
        List<Integer> seen = new ArrayList<>();
        Thread download = new Thread(() -> pp.Download(PRINTER, "", new DownloadProperties[] {cid},
                                                       "", new ProgressMonitorDialog()));
        seen.add(pp.DownloadProgress());
        download.start();
        while (download.isAlive()) {
            seen.add(pp.DownloadProgress());
            sleep(20);
        }
        seen.add(pp.DownloadProgress());
        Check.that(seen.size() > 3 && seen.stream().allMatch(v -> v == 0),
                   "progress is 0 before, during and after: " + seen);
    }

    // Entries naming a FIFO or a device end at once as entries naming a missing file do.
    static void nonRegularFiles() {
        Path fifo = dir.resolve("fifo");
        Check.equal(0, Peers.run("mkfifo", fifo.toString()).status, "mkfifo");
        String missing = dir.resolve("missing").toString();
        pp.numdisks = 1;
        Object[][] cases = {
            {"a PFB to memory", fifo.toString(), 2, 0, 1},
            {"a PFB to disk", fifo.toString(), 2, 0, 2},
            {"a PFA to memory", "/dev/zero", 1, 0, 1},
            {"a CIDFont", fifo.toString(), 4, 0, 1},
            {"a CMap", fifo.toString(), 5, 0, 1},
            {"a TrueType font's CMap", fifo.toString(), 0, 2, 1},
        };
        for (Object[] c : cases) {
            String[] results = new String[2];
            for (int i = 0; i < 2; i++) {
                String path = i == 0 ? (String) c[1] : missing;
                boolean cmapEntry = (int) c[3] == 2;
                DownloadProperties e = new DownloadProperties(
                    cmapEntry ? Peers.IPA + "/ipag.ttf" : path, (int) c[2], (int) c[3],
                    (int) c[4]);
                if (cmapEntry) e.cmapfile = path;
                results[i] = pp.Download(PRINTER, "pw", new DownloadProperties[] {e}, "",
                                         new ProgressMonitorDialog());
            }
            Check.that(results[0].startsWith("-"), c[0] + " fails: " + results[0]);
            Check.equal(results[1], results[0], c[0] + " as a missing file");
        }
        pp.numdisks = 0;
    }

    // The printer refuses the job at its first line, then reads the rest before it closes: the
    // download fails with the printer's text, and the printer has the whole job.
    static void refusedJobs() {
        byte[] font = Peers.read(pfa("a.pfa"));
        String tail = new String(font, font.length - 200, 200, StandardCharsets.ISO_8859_1);
        Object[][] cases = {
            {"to memory", new DownloadProperties[] {type1("a.pfa", 1), type1("b.pfa", 1)}, 2},
            // The disk job ends before the next entry: the download stops there.
            {"to disk", new DownloadProperties[] {type1("a.pfa", 2), type1("b.pfa", 1)}, 1},
        };
        pp.numdisks = 1;
        for (Object[] c : cases) {
            String[] result = new String[1];
            String sent = String.join("", sentBy(1,
                () -> result[0] = pp.Download(PRINTER, "wrong", (DownloadProperties[]) c[1], "",
                                              new ProgressMonitorDialog())));
            Check.equal("-8" + REFUSAL, result[0], "the download " + c[0] + " fails");
            Check.equal(c[2], sent.split("/FontName /C059-Bold", -1).length - 1,
                        "fonts the printer received " + c[0]);
            Check.that(sent.endsWith(tail), "the last font " + c[0] + " arrived whole");
        }
        pp.numdisks = 0;
    }

    static void unusableTmp() {
        DownloadProperties sans = new DownloadProperties(Peers.DEJAVU + "/DejaVuSans.ttf", 0, 0,
                                                         1);
        sans.encodingID = 1;
        ProgressMonitorDialog d = new ProgressMonitorDialog();
        String[] result = new String[1];
        String sent = String.join("", sentBy(1, () -> result[0] = pp.Download(
            PRINTER, "pw", new DownloadProperties[] {sans, type1("a.pfa", 1)}, "", d)));
        Check.equal("+", result[0], "the download goes on");
        Check.equal(PrinterProperties.s16, d.messages.get(2), "s16 is shown");
        Check.equal(1, d.keptOpen, "the dialog is kept open");
        Check.contains(sent, "/FontName /C059-Bold", "the next entry was downloaded");
    }
}
