// Times a Java Download of ipag.ttf as a CIDFont for RKSJ-H to printer memory, through
// libtessmer, around the call; prints the best of the runs in milliseconds. Run by
// tessmer_download_bench.sh, against a printer on 127.0.0.1:9100 that reads and discards.
public class TessmerDownloadBench {
    public static void main(String[] args) {
        System.loadLibrary("tessmer");
        new XlatManager().setpath(args[0]);
        int runs = Integer.parseInt(args[1]);
        DownloadProperties cid = new DownloadProperties(
            "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", 0, 2, 1);
        cid.cmapfile = "/usr/share/poppler/cMap/Adobe-Japan1/RKSJ-H";
        PrinterProperties printer = new PrinterProperties();
        double best = Double.MAX_VALUE;
        for (int i = 0; i < runs; i++) {
            long start = System.nanoTime();
            String result = printer.Download("127.0.0.1", "0", new DownloadProperties[] {cid}, "",
                                             new ProgressMonitorDialog());
            double ms = (System.nanoTime() - start) / 1e6;
            if (!result.equals("+")) {
                System.err.println("Download failed: " + result);
                System.exit(1);
            }
            best = Math.min(best, ms);
        }
        System.out.printf("%.1f%n", best);
    }
}
