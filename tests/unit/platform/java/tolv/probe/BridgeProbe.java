package tolv.probe;

// Static methods the native bridge calls; each records what it received.
public class BridgeProbe {
    private static final StringBuilder calls = new StringBuilder();

    public static synchronized void text(String s) { calls.append("text(").append(s).append(");"); }

    public static synchronized void number(int n) { calls.append("number(").append(n).append(");"); }

    public static synchronized void both(String s, int n) {
        calls.append("both(").append(s).append(',').append(n).append(");");
    }

    public static synchronized void none() { calls.append("none();"); }

    public static void fail() { throw new IllegalStateException("expected by the test"); }

    public static synchronized String takeCalls() {
        String out = calls.toString();
        calls.setLength(0);
        return out;
    }
}
