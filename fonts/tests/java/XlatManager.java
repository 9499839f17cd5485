// Stand-in for the application's translation-table list.
public class XlatManager {
    public native void setpath(String dirs);

    public native String getXStr();

    public native String GetPlatformDefaultPath();
}
