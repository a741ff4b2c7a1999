package tolv.host;

import java.util.concurrent.LinkedBlockingQueue;

/**
 * The host activity as the core sees it: the natives it implements and the static methods it
 * calls. The static methods record each call (name, argument, thread) for the test to check.
 */
public final class Activity {
    private Activity() {}

    public static native void onCppSignIn(String json);

    public static native void onCppSignInQihoo(String json, int leaveLobby);

    public static native void onCppSignOut(String json);

    public static native void onCppPay(String json);

    public static native void onCppExpend(String json);

    public static native byte[] onScreencapture();

    /** One call of a static method by the core. */
    public static final class Call {
        public final String method;
        public final String arg;
        public final String thread;

        Call(String method, String arg) {
            this.method = method;
            this.arg = arg;
            this.thread = Thread.currentThread().getName();
        }

        @Override
        public String toString() {
            return method + "(" + arg + ")";
        }
    }

    public static final LinkedBlockingQueue<Call> calls = new LinkedBlockingQueue<>();

    private static void record(String method, String arg) {
        calls.add(new Call(method, arg));
    }

    public static void cppSavePLayerInfo(String json) {
        record("cppSavePLayerInfo", json);
    }

    public static void cppInstallApk(String path) {
        record("cppInstallApk", path);
    }

    public static void cppSetUsrInfo(String text) {
        record("cppSetUsrInfo", text);
    }

    public static void cppSignIn(String name) {
        record("cppSignIn", name);
    }

    public static void cppSignOut() {
        record("cppSignOut", "");
    }

    public static void cppPay(String json) {
        record("cppPay", json);
    }

    public static void expendBalance(int itemid) {
        record("expendBalance", Integer.toString(itemid));
    }

    public static void updateBalance(int roleid) {
        record("updateBalance", Integer.toString(roleid));
    }
}
