// Stand-in for the application's record of one font to download.
public class DownloadProperties {
    public String fontpathstr;
    public String cmapfile;
    public String psname;
    public int encodingID;
    public int destination;
    public int includeCMap;
    public int filetype;
    public int conversion;

    public DownloadProperties(String path, int filetype, int conversion, int destination) {
        this.fontpathstr = path;
        this.filetype = filetype;
        this.conversion = conversion;
        this.destination = destination;
        this.psname = "";
        this.cmapfile = "";
    }
}
