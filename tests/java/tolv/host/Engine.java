package tolv.host;

/** The engine's natives for a JVM host: the engine thread that runs the frames. */
public final class Engine {
    private Engine() {}

    /** Starts the engine thread with the resources under resRoot/res; true once it runs. */
    public static native boolean nativeStart(String resRoot, String writableDir);

    /** Paused, the engine draws no frame (the app in the background). */
    public static native void nativePause(boolean paused);

    /** Stops the engine thread and the network client. */
    public static native void nativeStop();
}
