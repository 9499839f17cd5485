// Stand-in for the application's CMap list.
public class CMapManager {
    public native String[] GetCMapsPrim(String dirs);

    public native String[] GetCMapFilesPrim(String dirs);

    public native String GetEnvCMapPath();

    public native boolean isCMap(String file);

    public native String GetCMapName(String file);
}
