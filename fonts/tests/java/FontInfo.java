// Stand-in for the application's record of a font on the printer.
public class FontInfo {
    public int where;
    public String name;

    public FontInfo(int where, String name) {
        this.where = where;
        this.name = name;
    }
}
