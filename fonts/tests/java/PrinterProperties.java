// Stand-in for the application's printer class: its natives, the number of printer disks and the
// status texts the natives show (static, so a test may put a faulty one in place).
public class PrinterProperties {
    public int numdisks;

    public static String s1 = "Connecting to the printer";
    public static String s2 = "Removing from printer memory: ";
    public static String s3 = "Deleting from the printer disk: ";
    public static String s4 = "Reading the printer's properties";
    public static String s5 = "Resetting the printer";
    public static String s6 = "Removing the CIDFont ";
    public static String s7 = "Removing the CMap ";
    public static String s8 = "The fonts were removed";
    public static String s9 = "Converting %s to Type 42 and downloading it";
    public static String s10 = " (%d of %d)";
    public static String s11 = "...";
    public static String s12 = "Converting %s to a CIDFont and downloading it";
    public static String s13 = "Downloading the Type 1 font %s";
    public static String s14 = "Downloading the CIDFont %s";
    public static String s15 = "Downloading the CMap %s";
    public static String s16 = "The conversion output file cannot be created.";
    public static String s17 = "The conversion failed (%d).";
    public static String s18 = "The Type 42 conversion failed with code %d.";
    public static String s19 = "Reading the CMap ";
    public static String s20 = "The CMap cannot be read: %s in %s, line %d.";
    public static String s21 = "The CIDFont conversion failed with code %d: %s";
    public static String s22 = "tables are missing";
    public static String s23 = "the font has no PostScript name";
    public static String s24 = "the CMap cannot be used";
    public static String s25 = "nothing maps to the font";
    public static String s26 = "the font has no usable character map";
    public static String s27 = "a table is too big";
    public static String s28 = "unknown error";
    public static String s29 = "no error";

    public native String queryPrinterProps(String printer, StatusBarPanel status);

    public native String ResetPrinter(String printer, String password, StatusBarPanel status);

    public native String FormatDisk(String printer, String password);

    public native String PrintSample(String printer, String font, boolean hex, int width,
                                     int height);

    public native String PrintFontList(String printer);

    public native int GetFileType(String file);

    public native int DownloadProgress();

    public native String RemoveFonts(String printer, String password, FontInfo[] fonts,
                                     ProgressMonitorDialog dialog);

    public native String RemoveCIDFiles(String printer, String password, String[] names,
                                        ProgressMonitorDialog dialog);

    public native String RemoveCMapFiles(String printer, String password, String[] names,
                                         ProgressMonitorDialog dialog);

    public native String Download(String printer, String password, DownloadProperties[] entries,
                                  String cmapPath, ProgressMonitorDialog dialog);
}
