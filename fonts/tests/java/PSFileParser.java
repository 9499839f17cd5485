// Stand-in for the application's reader of Type 1, CIDFont and CMap file names.
public class PSFileParser {
    public native int parseFile(String file, String[] result);

    public native int parseCID(String file, String[] result);

    public native int parseCMap(String file, String[] result);
}
