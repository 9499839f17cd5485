// What the Java tests need from outside the JVM: commands (Ghostscript, fontTools, the converter
// program), files, the printer's records and the pixel comparison of two Ghostscript pages.
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

final class Peers {
    static final String DEJAVU = "/usr/share/fonts/truetype/dejavu";
    static final String IPA = "/usr/share/fonts/opentype/ipafont-gothic";
    static final String JAPAN1 = "/usr/share/poppler/cMap/Adobe-Japan1";
    static final String RKSJ_H = JAPAN1 + "/RKSJ-H";
    // Latin-1 letters through the Latin-1 table, shown in both fonts.
    static final String LATIN1_LINE = "(Caf\\351 na\\357ve \\300\\311\\326\\334 xyz)";
    // Hiragana, kanji and ASCII in Shift_JIS.
    static final String SJIS_HEX = "82a082a282a493fa967b8cea416263";
    static final String JAPANESE = "\u3042\u3044\u3046\u65e5\u672c\u8a9eAbc";

    static final String PYTHON = System.getenv("VQ_PYTHON");

    private Peers() {}

    static final class Result {
        final int status;
        final String output;

        Result(int status, String output) {
            this.status = status;
            this.output = output;
        }
    }

    static Result run(String... command) {
        try {
            ProcessBuilder b = new ProcessBuilder(command).redirectErrorStream(true);
            // The sanitizer runtime preloaded into the JVM is not for the peers.
            b.environment().remove("LD_PRELOAD");
            b.environment().remove("ASAN_OPTIONS");
            Process p = b.start();
            p.getOutputStream().close();
            String out = new String(readAll(p.getInputStream()), StandardCharsets.UTF_8);
            return new Result(p.waitFor(), out);
        } catch (IOException | InterruptedException e) {
            return new Result(-1, e.toString());
        }
    }

    static byte[] readAll(InputStream in) throws IOException {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        in.transferTo(out);
        return out.toByteArray();
    }

    static Path tempDir(String name) {
        try {
            return Files.createTempDirectory(name);
        } catch (IOException e) {
            throw new IllegalStateException(e);
        }
    }

    static byte[] read(Path p) {
        try {
            return Files.readAllBytes(p);
        } catch (IOException e) {
            return new byte[0];
        }
    }

    static String text(Path p) {
        return new String(read(p), StandardCharsets.ISO_8859_1);
    }

    static void write(Path p, String text) {
        try {
            Files.write(p, text.getBytes(StandardCharsets.ISO_8859_1));
        } catch (IOException e) {
            throw new IllegalStateException(e);
        }
    }

    static void removeTree(Path dir) {
        if (System.getenv("KEEP") != null) return;
        run("rm", "-rf", dir.toString());
    }

    // The printer's record folder, given by the runner.
    static Path record() {
        return Paths.get(System.getenv("PRINTER_RECORD"));
    }

    // The number of connections the printer has had.
    static int connections() {
        String[] names = record().toFile().list((d, n) -> n.matches("conn-\\d+\\.bin"));
        return names == null ? 0 : names.length;
    }

    // The number of connections once the printer has numbered at least `count`: a native that
    // sends a job without awaiting a reply returns before the printer has accepted it, so a count
    // taken right after it may miss the job.
    static int connectionsAtLeast(int count) {
        for (int i = 0; i < 9000 && connections() < count; i++) {
            try {
                Thread.sleep(100);
            } catch (InterruptedException e) {
                break;
            }
        }
        return connections();
    }

    // What the client sent on connections after the first `after`, once they have ended.
    static String sentAfter(int after) {
        StringBuilder all = new StringBuilder();
        for (int n = after + 1; n <= connections(); n++) {
            waitFor(record().resolve("conn-" + n + ".done"));
            all.append(text(record().resolve("conn-" + n + ".bin")));
        }
        return all.toString();
    }

    static void waitFor(Path p) {
        for (int i = 0; i < 9000 && !Files.exists(p); i++) {
            try {
                Thread.sleep(100);
            } catch (InterruptedException e) {
                return;
            }
        }
    }

    // A copy of a TrueType font with its names set by fontTools (name ID, text pairs); the
    // Macintosh records of those IDs are dropped, so the Windows ones count.
    static Path renamedFont(Path dir, String font, String file, String... names) {
        Path out = dir.resolve(file);
        StringBuilder script = new StringBuilder(
            "import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\n"
            + "t = f['name']\n");
        for (int i = 0; i < names.length; i += 2) {
            script.append("t.removeNames(nameID=").append(names[i]).append(", platformID=1)\n");
            script.append("t.setName(sys.argv[").append(3 + i / 2).append("], ")
                .append(names[i]).append(", 3, 1, 0x409)\n");
        }
        script.append("f.save(sys.argv[2])\n");
        List<String> command = new ArrayList<>(List.of(PYTHON, "-c", script.toString(), font,
                                                       out.toString()));
        for (int i = 1; i < names.length; i += 2) command.add(names[i]);
        Result r = run(command.toArray(new String[0]));
        Check.equal(0, r.status, "fontTools renames " + font + ": " + r.output);
        return out;
    }

    // Ghostscript's rendering of the files into a 700 x 100 grey image, with its log.
    static Result render(Path dir, String fontPath, String... files) {
        Path image = dir.resolve("page.pgm");
        image.toFile().delete();
        List<String> command = new ArrayList<>(Arrays.asList("gs", "-dNOPAUSE", "-dBATCH",
            "-dNOSAFER", "-sDEVICE=pgmraw", "-r72", "-g700x100", "-sOutputFile=" + image));
        if (fontPath != null) command.add("-sFONTPATH=" + fontPath);
        command.addAll(Arrays.asList(files));
        Result r = run(command.toArray(new String[0]));
        Check.that(r.status == 0 && !r.output.contains("Error") && !r.output.contains("Substitut"),
                   "Ghostscript renders " + Arrays.toString(files) + ": " + r.output);
        return new Result(r.status, new String(read(image), StandardCharsets.ISO_8859_1));
    }

    static Path page(Path dir, String name, String text) {
        Path p = dir.resolve(name);
        write(p, text);
        return p;
    }

    static int inked(String pgm) {
        int n = 0;
        // The header's dozen bytes count too; the thresholds are far above them.
        for (int i = 0; i < pgm.length(); i++)
            if (pgm.charAt(i) != 255) n++;
        return n;
    }

    // The Latin-1 line in a font by name, the font given by the files first.
    static String latin1Page(String font) {
        return "/" + font + " findfont 24 scalefont setfont\n10 50 moveto " + LATIN1_LINE
            + " show showpage\n";
    }

    // The reference for a Type 42 font made from a TrueType file: the file by name from the
    // font path, re-encoded to ISOLatin1Encoding.
    static String latin1Reference(Path dir, String folder, String psname) {
        String ps = "/" + psname + " findfont dup length dict copy dup /Encoding"
            + " ISOLatin1Encoding put\n/Reference exch definefont 24 scalefont setfont\n"
            + "10 50 moveto " + LATIN1_LINE + " show showpage\n";
        return render(dir, folder, page(dir, "ref.ps", ps).toString()).output;
    }

    // The Shift_JIS line with a font composed of a CIDFont and RKSJ-H.
    static String japanesePage(String cidfont) {
        return "/T /RKSJ-H [/" + cidfont + " /CIDFont findresource] composefont\n"
            + "24 scalefont setfont\n10 50 moveto <" + SJIS_HEX + "> show showpage\n";
    }

    // The reference for a CIDFont made from a TrueType file: its glyphs by the names fontTools
    // reads through the file's cmap.
    static String japaneseReference(Path dir, Path font, String psname) {
        Result names = run(PYTHON, System.getenv("GLYPH_NAMES"), font.toString(), JAPANESE);
        Check.equal(0, names.status, "glyph names of " + font);
        StringBuilder glyphs = new StringBuilder();
        for (String n : names.output.trim().split(" ")) glyphs.append('/').append(n).append(' ');
        String ps = "/" + psname + " findfont 24 scalefont setfont\n10 50 moveto [" + glyphs
            + "] {glyphshow} forall showpage\n";
        return render(dir, font.getParent().toString(), page(dir, "jref.ps", ps).toString())
            .output;
    }

    // The first recorded connection whose bytes hold the text.
    static String jobWith(String text) {
        for (int n = 1; n <= connections(); n++) {
            waitFor(record().resolve("conn-" + n + ".done"));
            String job = text(record().resolve("conn-" + n + ".bin"));
            if (job.contains(text)) return job;
        }
        return "";
    }

    // A download job, run by Ghostscript as the printer ran it, then a page in a Type 42 font it
    // defined and a page in a CIDFont it defined: the two pages render pixel for pixel like
    // Ghostscript's rendering of the TrueType files.
    static void judgeDownload(Path dir, String job, String sansName, Path ipagCopy) {
        Path prelude = dir.resolve("prelude.ps");
        Result p = run(PYTHON, "-c", "import sys; sys.path.insert(0, sys.argv[1]); import fake_printer;"
                                         + " sys.stdout.buffer.write(fake_printer.PRELUDE)",
                       System.getenv("FAKE_PRINTER_DIR"));
        write(prelude, p.output);
        Path jobFile = dir.resolve("job.ps");
        write(jobFile, job);
        // Both pages in one run: the job is replayed once, its pages follow each other.
        String pages = render(dir, null, prelude.toString(), jobFile.toString(),
                              page(dir, "pages.ps", latin1Page(sansName)
                                                        + japanesePage("TessmerIPAG")).toString())
                           .output;
        String sansRef = latin1Reference(dir, DEJAVU, "DejaVuSans");
        String cidRef = japaneseReference(dir, ipagCopy, "TessmerIPAG");
        Check.that(inked(sansRef) > 1000 && inked(cidRef) > 500,
                   "the references are inked: " + inked(sansRef) + ", " + inked(cidRef));
        Check.that(pages.startsWith(sansRef),
                   "the Type 42 font " + sansName + " renders like DejaVuSans.ttf");
        Check.that(pages.equals(sansRef + cidRef),
                   "the CIDFont TessmerIPAG renders like the TrueType file");
    }

    // A copy of IPAGothic named TessmerIPAG, alone in a folder, so that no installed font can
    // stand in for it.
    static Path renamedIpa(Path dir) {
        Path folder = dir.resolve("ipa-copy");
        folder.toFile().mkdir();
        return renamedFont(folder, IPA + "/ipag.ttf", "tessmer-ipag.ttf", "6", "TessmerIPAG",
                           "4", "TessmerIPAG", "1", "TessmerIPAG");
    }
}
