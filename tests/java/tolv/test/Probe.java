package tolv.test;

/** Test-only natives that look into the core (its UI queues and models) and drive it. */
public final class Probe {
    private Probe() {}

    /** The oldest UI message of one scene queue as JSON, or null when it is empty. */
    public static native String takeUIMsg(int qid);

    public static native void setCurrentScene(int qid);

    public static native String platformNickname();

    public static native String platformAvatar();

    public static native int tickets();

    public static native void setTickets(int tickets);

    public static native void setQihooHost(String host);

    /** Runs one of the core's calls to the host on the engine thread. */
    public static native void callHost(String method, String arg);

    /** Keeps launchInfo as the entry answer and queues the installer download (command 101). */
    public static native void startUpgrade(String launchInfo);

    /** Lower-case MD5 of the bytes, as the core computes it. */
    public static native String md5(byte[] data);
}
