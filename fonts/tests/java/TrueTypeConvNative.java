// Stand-in for the application's TrueType name reader.
public class TrueTypeConvNative {
    public native int parseInfo(String file, String[] info);
}
