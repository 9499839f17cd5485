// Stand-in for the application's version class: the natives of libtessmer it declares.
public class crvVersion {
    public native String build();

    public native String date();
}
