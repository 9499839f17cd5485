// Stand-in for the application's status bar: records every text it is told.
import java.util.ArrayList;
import java.util.List;

public class StatusBarPanel {
    public final List<String> shown = new ArrayList<>();

    public void displayStatus(String text) {
        shown.add(text);
    }
}
