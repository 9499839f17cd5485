// The natives that need no printer, in a real JVM: translation tables, CMap listings and
// recognition, TrueType names beside fontTools, the Type 1 header parser beside t1disasm, the
// CIDFont and CMap readers, the kinds of font files and the version natives.
import java.io.File;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

public class TablesTest {
    static final String URW = "/usr/share/fonts/type1/urw-base35";
    static Path dir;

    public static void main(String[] args) {
        System.loadLibrary("tessmer");
        if (args.length > 0 && args[0].equals("env")) {
            Check.equal(System.getenv("CRV_CMAPPATH"), new CMapManager().GetEnvCMapPath(),
                        "GetEnvCMapPath with CRV_CMAPPATH set");
            Check.finish();
        }
        dir = Peers.tempDir("tessmer-tables");
        try {
            tables();
            cmapListing();
            cmapRecognition();
            trueTypeNames();
            type1Headers();
            type1EdgeCases();
            resources();
            fileTypes();
            nonRegularFiles();
            version();
        } finally {
            Peers.removeTree(dir);
        }
        Check.finish();
    }

    static void tables() {
        XlatManager x = new XlatManager();
        Check.equal("[\n]\n", x.getXStr(), "no tables before setpath");
        Check.that(x.GetPlatformDefaultPath().endsWith("/tessmer/xlt"),
                   "the default folder is where the tables are installed: "
                       + x.GetPlatformDefaultPath());
        x.setpath("/nonexistent:" + System.getenv("TESSMER_XLT_DIR"));
        String list = x.getXStr();
        Check.that(list.startsWith("[\n") && list.endsWith("]\n]\n"), "list framing: " + list);
        // The Latin-1 table's description holds parentheses, each escaped.
        Check.contains(list, "[(1)(1)(ISO 8859-1 \\(Latin-1\\) to Unicode)", "Latin-1 line");
        // Only single-byte tables into Unicode are listed: Shift_JIS (2) is not.
        Check.that(!list.contains("[(2)"), "multi-byte tables are not listed: " + list);
    }

    // The CMap names the first "/CMapName" line of each header file gives.
    static Set<String> grepNames(String... folders) {
        Set<String> names = new HashSet<>();
        for (String folder : folders) {
            for (File f : new File(folder).listFiles()) {
                Peers.Result r = Peers.run("grep", "-m1", "-a", "/CMapName", f.toString());
                Matcher m = Pattern.compile("/CMapName\\s*/(\\S+)").matcher(r.output);
                if (m.find()) names.add(m.group(1));
            }
        }
        return names;
    }

    static void cmapListing() {
        CMapManager c = new CMapManager();
        String list = Peers.JAPAN1 + ":/usr/share/poppler/cMap/Adobe-GB1";
        String[] names = c.GetCMapsPrim(list);
        String[] files = c.GetCMapFilesPrim(list);
        Check.equal(grepNames(Peers.JAPAN1, "/usr/share/poppler/cMap/Adobe-GB1"),
                    new HashSet<>(Arrays.asList(names)), "CMap names beside grep");
        Check.that(Arrays.asList(names).contains("RKSJ-H"), "RKSJ-H is listed");
        Check.equal(names.length, files.length, "one file per name");
        boolean sameOrder = true;
        for (int i = 0; i < names.length && i < files.length; i++)
            sameOrder &= names[i].equals(c.GetCMapName(files[i]));
        Check.that(sameOrder, "file names come in the order of the names");

        // The listing is kept for the same list and made again for another.
        Path folder = dir.resolve("cmaps");
        folder.toFile().mkdir();
        copy(Peers.RKSJ_H, folder.resolve("RKSJ-H"));
        Check.equal(1, c.GetCMapsPrim(folder.toString()).length, "one CMap");
        copy(Peers.JAPAN1 + "/EUC-H", folder.resolve("EUC-H"));
        Check.equal(1, c.GetCMapsPrim(folder.toString()).length, "the same list is not searched");
        Check.equal(2, c.GetCMapsPrim(folder + ":").length, "another list is searched");
        Check.equal(0, c.GetCMapsPrim("/nonexistent").length, "a missing folder lists nothing");
    }

    static void copy(String from, Path to) {
        Peers.Result r = Peers.run("cp", from, to.toString());
        Check.equal(0, r.status, "copy " + from);
    }

    static void cmapRecognition() {
        CMapManager c = new CMapManager();
        Path cmap = dir.resolve("cache-cmap");
        copy(Peers.RKSJ_H, cmap);
        Path other = dir.resolve("not-a-cmap");
        Peers.write(other, "%!PS-Adobe-3.0\nnothing here\n");
        Check.that(!c.isCMap(""), "the empty name is no CMap");
        Check.that(!c.isCMap(other.toString()), "a file that is not a CMap");
        Check.that(!c.isCMap(dir.toString()), "a folder is no CMap");
        Check.that(!c.isCMap("/nonexistent/file"), "a missing file");
        Check.equal("", c.GetCMapName(other.toString()), "no name for a file that is not a CMap");
        Check.that(c.isCMap(cmap.toString()), "a real CMap after a failure");
        // Answered from the cache: the file is gone but its name is still known.
        cmap.toFile().delete();
        Check.equal("RKSJ-H", c.GetCMapName(cmap.toString()), "the cached name");
        Check.that(c.isCMap(cmap.toString()), "the cached answer");
        Check.that(!c.isCMap(other.toString()), "another file is read");
        Check.that(!c.isCMap(cmap.toString()), "the cache was left; the file is gone");
        Check.equal("", c.GetEnvCMapPath(), "GetEnvCMapPath without CRV_CMAPPATH");
    }

    static String fromHex(String hex) {
        if (hex.equals("-")) return "";
        byte[] b = new byte[hex.length() / 2];
        for (int i = 0; i < b.length; i++)
            b[i] = (byte) Integer.parseInt(hex.substring(2 * i, 2 * i + 2), 16);
        java.nio.charset.CharsetDecoder utf8 = java.nio.charset.StandardCharsets.UTF_8.newDecoder();
        try {
            return utf8.decode(java.nio.ByteBuffer.wrap(b)).toString();
        } catch (java.nio.charset.CharacterCodingException e) {
            return new String(b, java.nio.charset.StandardCharsets.ISO_8859_1);
        }
    }

    static void trueTypeNames() {
        TrueTypeConvNative t = new TrueTypeConvNative();
        Path accented = Peers.renamedFont(dir, Peers.DEJAVU + "/DejaVuSans.ttf", "accented.ttf",
                                          "4", "Caf\u00e9 Sans");
        for (String font : new String[] {Peers.DEJAVU + "/DejaVuSans.ttf",
                                         Peers.IPA + "/ipag.ttf", accented.toString()}) {
            Peers.Result peer = Peers.run(Peers.PYTHON, System.getenv("TTINFO"), font);
            Matcher m = Pattern.compile("names (\\S+) (\\S+) (\\S+) (\\S+)").matcher(peer.output);
            if (!m.find()) {
                Check.that(false, "fontTools reads " + font + ": " + peer.output);
                continue;
            }
            String[] info = new String[5];
            Check.equal(0, t.parseInfo(font, info), "parseInfo " + font);
            for (int i = 0; i < 4; i++)
                Check.equal(fromHex(m.group(i + 1)), info[i], "name " + i + " of " + font);
            Check.equal("TrueType", info[4], "element 4");
        }
        String[] info = new String[5];
        t.parseInfo(accented.toString(), info);
        Check.equal("Caf\u00e9 Sans", info[1], "a Latin-1 byte arrives as its character");
        String[] kept = {"a", "b", "c", "d", "e"};
        Check.equal(1, t.parseInfo(URW + "/C059-Bold.t1", kept), "not a TrueType font");
        Check.equal(1, t.parseInfo("/nonexistent.ttf", kept), "a missing file");
        Check.equal(Arrays.asList("a", "b", "c", "d", "e"), Arrays.asList(kept),
                    "a failure stores nothing");
        Check.equal(1, t.parseInfo(Peers.DEJAVU + "/DejaVuSans.ttf", new String[4]),
                    "an array of four");
    }

    // The value after a key in t1disasm's clear text: a name, a string (balanced) or a word.
    static String disasmValue(String text, String key) {
        int at = text.indexOf("/" + key + " ");
        if (at < 0) return null;
        int p = at + key.length() + 2;
        if (text.charAt(p) == '/') return text.substring(p + 1).split("\\s")[0];
        if (text.charAt(p) != '(') return text.substring(p).split("\\s")[0];
        int depth = 0;
        for (int i = p; i < text.length(); i++) {
            char c = text.charAt(i);
            if (c == '(') depth++;
            if (c == ')' && --depth == 0) return text.substring(p + 1, i);
        }
        return null;
    }

    static void type1Headers() {
        PSFileParser p = new PSFileParser();
        String[] keys = {"FontName", "FullName", "FamilyName", "FontType", "UniqueID", "Notice"};
        int fonts = 0;
        for (File f : new File(URW).listFiles((d, n) -> n.endsWith(".t1") || n.endsWith(".pfb"))) {
            String clear = Peers.run("t1disasm", f.toString()).output;
            clear = clear.substring(0, Math.max(0, clear.indexOf("eexec")) + 1);
            Path pfb = dir.resolve("font.pfb");
            Check.equal(0, Peers.run("t1binary", f.toString(), pfb.toString()).status, "t1binary");
            for (String file : new String[] {f.toString(), pfb.toString()}) {
                String[] got = {"-", "-", "-", "-", "-", "-"};
                Check.equal(0, p.parseFile(file, got), "parseFile " + f);
                for (int i = 0; i < keys.length; i++) {
                    String want = disasmValue(clear, keys[i]);
                    Check.equal(want == null ? "-" : want, got[i], keys[i] + " of " + file);
                }
            }
            fonts++;
        }
        Check.equal(35, fonts, "every urw-base35 font was read");
    }

    static int parse(String text, String[] result) {
        Path f = dir.resolve("edge.pfa");
        Peers.write(f, text);
        return new PSFileParser().parseFile(f.toString(), result);
    }

    static void type1EdgeCases() {
        String[] r = new String[6];
        Check.equal(0, parse("%!PS-AdobeFont-1.0\n/FontName /Foo def /UniqueID 5012345 def\n"
                             + "/Notice (A (B) C) readonly def\n/FontType 1 def\ncurrentfile eexec\n"
                             + "/FullName (After) readonly def\n", r), "a small PFA");
        Check.equal(Arrays.asList("Foo", null, null, "1", "5012345", "A (B) C"), Arrays.asList(r),
                    "values before eexec, inner parentheses kept");
        Check.equal(1, parse("/Notice (only a notice) def\n", new String[6]), "a lone Notice");
        Check.equal(1, parse("%!\nnothing\n", new String[6]), "no key");
        Check.equal(1, parse("/FontName /Foo def\n", new String[4]), "an array of four");
        String[] five = new String[5];
        Check.equal(0, parse("/FontName /Foo def /Notice (N) def\n", five), "five elements");
        Check.equal(null, five[4], "an array of five receives no notice");
        String[] cut = new String[6];
        String longName = "x".repeat(1500);
        Check.equal(0, parse("/FullName " + longName + " /FamilyName (Fam) def\n", cut),
                    "a long word");
        Check.equal("x".repeat(1023), cut[1], "a word is cut to 1023 bytes");
        Check.equal("Fam", cut[2], "scanning goes on after the long word");
        String[] ended = new String[6];
        Check.equal(0, parse("/FullName (Full) def /FamilyName (unended", ended), "ends in a string");
        Check.equal("Full", ended[1], "values before the end are kept");
        Check.equal(1, new PSFileParser().parseFile("/nonexistent.pfa", new String[6]),
                    "a missing file");
    }

    static Path converted(String font, String target, String name) {
        Path out = dir.resolve(name);
        Peers.Result r = Peers.run(System.getenv("VQ_PROGRAM_FONTS_TTCONVERT"), font,
                                   System.getenv("TESSMER_XLT_DIR"), target, out.toString());
        Check.equal(0, r.status, "convert " + font + ": " + r.output);
        return out;
    }

    static void resources() {
        PSFileParser p = new PSFileParser();
        int cmaps = 0;
        for (File f : new File(Peers.JAPAN1).listFiles()) {
            String text = Peers.text(f.toPath());
            if (!text.startsWith("%!PS-Adobe-3.0 Resource-CMap")) continue;
            String[] r = new String[3];
            Check.equal(0, p.parseCMap(f.toString(), r), "parseCMap " + f);
            Matcher name = Pattern.compile("/CMapName\\s+/(\\S+)").matcher(text);
            Matcher sup = Pattern.compile("/Supplement\\s+(\\d+)").matcher(text);
            Matcher ord = Pattern.compile("/Ordering\\s+\\((\\w+)\\)").matcher(text);
            Check.that(name.find() && sup.find() && ord.find(), "header of " + f);
            Check.equal(name.group(1), r[0], "CMap name of " + f);
            Check.equal(name.group(1) + " Adobe " + ord.group(1) + " " + sup.group(1), r[1],
                        "CMap line of " + f);
            StringBuilder copyright = new StringBuilder();
            Matcher c = Pattern.compile("(?m)^%%Copyright:(.*)$").matcher(text);
            while (c.find()) copyright.append(c.group(1).trim()).append("\r\n");
            Check.equal(copyright.toString(), r[2], "copyright of " + f);
            cmaps++;
        }
        Check.that(cmaps > 50, "poppler-data's CMaps were read: " + cmaps);

        Path cid = converted(Peers.IPA + "/ipag.ttf", Peers.RKSJ_H, "ipag.cid");
        String[] r = new String[3];
        Check.equal(0, p.parseCID(cid.toString(), r), "parseCID");
        Check.equal("IPAGothic", r[0], "CIDFont name");
        Matcher sup = Pattern.compile("/Supplement\\s+(\\d+)").matcher(Peers.text(Path.of(Peers.RKSJ_H)));
        Check.that(sup.find(), "the CMap's supplement");
        // The CIDFont takes the CMap's character collection.
        Check.equal("IPAGothic Adobe Japan1 " + sup.group(1), r[1], "CIDFont line");
        Check.equal(1, p.parseCID(cid.toString(), new String[2]), "an array of two");
        // A key with a value of the wrong kind, a syntax error and a missing file.
        Path bad = dir.resolve("bad.cmap");
        Peers.write(bad, "/CMapName /X def /Supplement (six) def\n");
        Check.equal(2, p.parseCMap(bad.toString(), new String[3]), "a malformed value");
        Peers.write(bad, "/CMapName /X def <zz> def\n");
        Check.equal(1, p.parseCMap(bad.toString(), new String[3]), "a syntax error");
        Check.equal(3, p.parseCMap("/nonexistent/cmap", new String[3]), "a missing file");
    }

    static void fileTypes() {
        PrinterProperties pp = new PrinterProperties();
        Path small = dir.resolve("small.ttf");
        Peers.write(small, "\u0000\u0001\u0000\u0000 a short file");
        Path trueTtf = dir.resolve("Upper.TTF");
        Peers.write(trueTtf, "true" + "\u0000".repeat(2000));
        Path pfa = dir.resolve("font.pfa");
        Check.equal(0, Peers.run("t1ascii", URW + "/C059-Bold.t1", pfa.toString()).status,
                    "t1ascii");
        Path pfb = dir.resolve("font.pfb");
        Check.equal(0, Peers.run("t1binary", URW + "/C059-Bold.t1", pfb.toString()).status,
                    "t1binary");
        Path notPfb = dir.resolve("text.pfb");
        copy(pfa.toString(), notPfb);
        Path t42 = converted(Peers.DEJAVU + "/DejaVuSans.ttf", "1", "sans.t42");
        Path cid = converted(Peers.IPA + "/ipag.ttf", Peers.RKSJ_H, "ipag2.cid");
        Object[][] cases = {
            {small, -1}, {Path.of(Peers.DEJAVU + "/DejaVuSans.ttf"), 0}, {trueTtf, 0},
            {pfa, 1}, {pfb, 2}, {notPfb, -1}, {t42, 3}, {cid, 4}, {Path.of(Peers.RKSJ_H), 5},
            {Path.of("/nonexistent.ttf"), -1}, {dir, -1},
        };
        for (Object[] c : cases)
            Check.equal(c[1], pp.GetFileType(c[0].toString()), "GetFileType " + c[0]);
    }

    // A FIFO and a device are answered at once as a file that cannot be read is.
    static void nonRegularFiles() {
        PrinterProperties pp = new PrinterProperties();
        PSFileParser p = new PSFileParser();
        Path fifo = dir.resolve("fifo.pfb");
        Check.equal(0, Peers.run("mkfifo", fifo.toString()).status, "mkfifo");
        String missing = dir.resolve("missing.pfb").toString();
        for (String path : new String[] {fifo.toString(), "/dev/zero"}) {
            Check.equal(pp.GetFileType(missing), pp.GetFileType(path), "GetFileType " + path);
            Check.equal(p.parseFile(missing, new String[6]), p.parseFile(path, new String[6]),
                        "parseFile " + path);
            Check.equal(p.parseCID(missing, new String[3]), p.parseCID(path, new String[3]),
                        "parseCID " + path);
            Check.equal(p.parseCMap(missing, new String[3]), p.parseCMap(path, new String[3]),
                        "parseCMap " + path);
        }
    }

    static void version() {
        crvVersion v = new crvVersion();
        Check.equal("2.1.372", v.build(), "build");
        Check.equal("Apr 03, 2003", v.date(), "date");
        Check.equal(0, new PrinterProperties().DownloadProgress(), "no progress");
    }
}
