// Stand-in for the application's progress dialog: records its messages and keepOpen calls, and
// can throw from setMessageNL to show that a native stops at a Java exception.
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

public class ProgressMonitorDialog {
    public final List<String> messages = Collections.synchronizedList(new ArrayList<>());
    public int keptOpen;
    public int throwAt = -1;

    public void setMessageNL(String text) {
        if (messages.size() == throwAt) throw new IllegalStateException("dialog closed");
        messages.add(text);
    }

    public void keepOpen() {
        keptOpen++;
    }
}
