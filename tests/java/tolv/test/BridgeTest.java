package tolv.test;

import com.sun.net.httpserver.HttpExchange;
import com.sun.net.httpserver.HttpServer;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.InetSocketAddress;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;
import tolv.host.Activity;
import tolv.host.Engine;

/**
 * Loads the core's shared library in this JVM, provides the host activity's static methods,
 * calls every native and checks what crosses: the UI messages posted, the static methods
 * called with the expected JSON, the capture's bytes.
 *
 * <p>Properties: tolv.core (the core library), tolv.probe (the test natives), tolv.res (the
 * build's resource root, holding res/).
 */
public final class BridgeTest {
    private static final long WAIT_MS = 10000;
    private static int failures = 0;
    private static int checks = 0;

    private static void check(boolean ok, String what) {
        ++checks;
        if (!ok) {
            ++failures;
            System.out.println("FAIL: " + what);
        }
    }

    private static void checkEq(Object expected, Object actual, String what) {
        boolean ok = expected == null ? actual == null : expected.equals(actual);
        check(ok, what + ": expected <" + expected + "> but was <" + actual + ">");
    }

    /** Polls a scene queue until a message comes or the wait ends. */
    private static String awaitUIMsg(int qid) throws InterruptedException {
        long end = System.currentTimeMillis() + WAIT_MS;
        while (System.currentTimeMillis() < end) {
            String msg = Probe.takeUIMsg(qid);
            if (msg != null) return msg;
            Thread.sleep(2);
        }
        return null;
    }

    private static Activity.Call awaitCall(String method) throws InterruptedException {
        long end = System.currentTimeMillis() + WAIT_MS;
        while (true) {
            long left = end - System.currentTimeMillis();
            if (left <= 0) return null;
            Activity.Call c = Activity.calls.poll(left, TimeUnit.MILLISECONDS);
            if (c == null) return null;
            if (c.method.equals(method)) return c;
            System.out.println("  (other call: " + c + ")");
        }
    }

    // ---- a real HTTP server for the 360 service, the payment callback and the installer ----

    static final class Received {
        final String path;
        final String rawQuery;
        final String body;

        Received(String path, String rawQuery, String body) {
            this.path = path;
            this.rawQuery = rawQuery;
            this.body = body;
        }
    }

    private static final LinkedBlockingQueue<Received> received = new LinkedBlockingQueue<>();
    private static volatile String qihooAnswer = "{}";
    private static volatile byte[] installer = new byte[0];

    private static byte[] readAll(InputStream in) throws IOException {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        byte[] buf = new byte[8192];
        int n;
        while ((n = in.read(buf)) > 0) out.write(buf, 0, n);
        return out.toByteArray();
    }

    private static void answer(HttpExchange ex, int status, byte[] body) throws IOException {
        ex.sendResponseHeaders(status, body.length);
        try (OutputStream os = ex.getResponseBody()) {
            os.write(body);
        }
    }

    private static HttpServer startServer() throws IOException {
        HttpServer server = HttpServer.create(new InetSocketAddress("127.0.0.1", 0), 0);
        server.createContext("/", ex -> {
            String body = new String(readAll(ex.getRequestBody()), StandardCharsets.UTF_8);
            String path = ex.getRequestURI().getPath();
            received.add(new Received(path, ex.getRequestURI().getRawQuery(), body));
            if (path.equals("/user/me.json")) {
                answer(ex, 200, qihooAnswer.getBytes(StandardCharsets.UTF_8));
            } else if (path.equals("/tolv_xpay_callback")) {
                answer(ex, 200, "ok".getBytes(StandardCharsets.UTF_8));
            } else if (path.equals("/app.apk")) {
                answer(ex, 200, installer);
            } else {
                answer(ex, 404, new byte[0]);
            }
        });
        server.start();
        return server;
    }

    private static Received awaitRequest(String path) throws InterruptedException {
        long end = System.currentTimeMillis() + WAIT_MS;
        while (true) {
            long left = end - System.currentTimeMillis();
            if (left <= 0) return null;
            Received r = received.poll(left, TimeUnit.MILLISECONDS);
            if (r == null || r.path.equals(path)) return r;
        }
    }

    /** A resource root of its own: the build's texts with sys.json pointing at our server. */
    private static Path resourceRoot(String buildRes, String domain) throws IOException {
        Path root = Files.createTempDirectory("tolv-java-");
        Path res = root.resolve("res");
        Files.createDirectories(res);
        for (String f : new String[] {"err.json", "tip.json", "name.json", "guide.json",
                 "sensitive.word"}) {
            Files.copy(Paths.get(buildRes, "res", f), res.resolve(f));
        }
        String sys = "{\"domain\":\"" + domain + "\",\"channel\":\"100\",\"version\":\"1\"}";
        Files.write(res.resolve("sys.json"), sys.getBytes(StandardCharsets.UTF_8));
        Files.createDirectories(root.resolve("w"));
        return root;
    }

    // ---- the cases ----

    private static void signIn() throws Exception {
        Activity.onCppSignIn(
            "{\"cmd\":3,\"err\":0,\"openid\":\"o1\",\"nickname\":\"Nia \u00e9\",\"avatar\":\"a.png\"}");
        checkEq("{\"cmd\":3,\"err\":0,\"openid\":\"o1\",\"nickname\":\"Nia \u00e9\",\"avatar\":\"a.png\"}",
            awaitUIMsg(1), "sign-in posted to the launch queue");
        checkEq("Nia \u00e9", Probe.platformNickname(), "platform nickname");
        checkEq("a.png", Probe.platformAvatar(), "platform avatar");

        // Texts that are no UI message are dropped; the next good one comes through alone.
        Activity.onCppSignIn("not json");
        Activity.onCppSignIn("{\"err\":0}");
        Activity.onCppSignIn(null);
        Activity.onCppSignIn("{\"cmd\":3,\"err\":1004}");
        checkEq("{\"cmd\":3,\"err\":1004}", awaitUIMsg(1), "bad sign-in texts dropped");
        checkEq("Nia \u00e9", Probe.platformNickname(), "a failed sign-in keeps the user");
    }

    private static void signOut() throws Exception {
        Activity.onCppSignOut("{\"cmd\":8,\"err\":0}");
        checkEq("{\"cmd\":8,\"err\":0}", awaitUIMsg(3), "sign-out posted to the lobby queue");
        Activity.onCppSignOut("{\"cmd\":8}");
        Activity.onCppSignOut("{\"cmd\":8,\"err\":1}");
        checkEq("{\"cmd\":8,\"err\":1}", awaitUIMsg(3), "sign-out without err dropped");
    }

    private static void qihoo(String url) throws Exception {
        Probe.setQihooHost(url);
        Activity.onCppSignInQihoo("{\"cmd\":3,\"err\":1005}", 1);
        checkEq("{\"cmd\":3,\"err\":1005}", awaitUIMsg(1), "a failed 360 sign-in is posted");

        qihooAnswer = "{\"id\":\"360-7\",\"name\":\"n\",\"nick\":\"Qi\",\"avatar\":\"q.png\"}";
        received.clear();
        Probe.setCurrentScene(3);
        Activity.onCppSignInQihoo("{\"err\":0,\"access_token\":\"a&b c\"}", 1);
        checkEq("{\"cmd\":4,\"err\":0}", awaitUIMsg(3), "the lobby is asked to leave");
        checkEq("{\"cmd\":3,\"err\":0,\"cid\":100,\"openid\":\"360-7\"}", awaitUIMsg(1),
            "the 360 user signs in");
        Received r = awaitRequest("/user/me.json");
        check(r != null, "the 360 service was asked");
        if (r != null) {
            checkEq("access_token=a%26b%20c&fields=id,name,avatar,sex,nick", r.rawQuery,
                "token encoded in the query");
        }
        Activity.Call info = awaitCall("cppSetUsrInfo");
        checkEq(qihooAnswer, info == null ? null : info.arg, "cppSetUsrInfo gets the answer");
        checkEq("Qi", Probe.platformNickname(), "360 nickname");
        checkEq("q.png", Probe.platformAvatar(), "360 avatar");
    }

    private static void pay() throws Exception {
        Probe.setTickets(10);
        received.clear();
        String json = "{\"order\":\"x1\",\"realSaveNum\":5}";
        Activity.onCppPay(json);
        Received r = awaitRequest("/tolv_xpay_callback");
        checkEq(json, r == null ? null : r.body, "the payment text is relayed unchanged");
        String update = awaitUIMsg(3);
        check(update != null && update.contains("\"cmd\":1905") && update.contains("\"tickets\":15")
                && update.contains("\"add_tickets\":5"),
            "tickets shown at once: " + update);
        checkEq(15, Probe.tickets(), "tickets added");

        Activity.onCppPay("{\"order\":\"x2\",\"realSaveNum\":0}");
        r = awaitRequest("/tolv_xpay_callback");
        checkEq("{\"order\":\"x2\",\"realSaveNum\":0}", r == null ? null : r.body, "zero relayed");
        checkEq(15, Probe.tickets(), "nothing added for 0");

        Activity.onCppExpend("{\"itemid\":901}");
        r = awaitRequest("/tolv_xpay_callback");
        checkEq("{\"itemid\":901}", r == null ? null : r.body, "the expense is relayed unchanged");
        // The marker: one more ticket, posted by a task queued on the engine thread behind the
        // zero payment's and the expense's; its message must be the next one on the queue.
        Activity.onCppPay("{\"order\":\"x3\",\"realSaveNum\":1}");
        awaitRequest("/tolv_xpay_callback");
        String marker = awaitUIMsg(3);
        check(marker != null && marker.contains("\"tickets\":16")
                && marker.contains("\"add_tickets\":1"),
            "nothing posted for an expense or a zero payment, the next payment's is next: "
                + marker);
        checkEq(16, Probe.tickets(), "the marker's ticket added");
    }

    private static void staticMethods() throws Exception {
        Activity.calls.clear();
        String[][] cases = {
            {"cppSignIn", "qq_m", "qq_m"},
            {"cppSignOut", "", ""},
            {"cppPay", "{\"itemid\":3}", "{\"itemid\":3}"},
            {"expendBalance", "905", "905"},
            {"updateBalance", "77", "77"},
            {"cppSetUsrInfo", "{}", "{}"},
        };
        for (String[] c : cases) {
            Probe.callHost(c[0], c[1]);
            Activity.Call call = awaitCall(c[0]);
            checkEq(c[2], call == null ? null : call.arg, c[0] + " argument");
        }
        Probe.callHost("sdkSavePlayerInfo", "levelUp");
        Activity.Call call = awaitCall("cppSavePLayerInfo");
        String info = call == null ? "" : call.arg;
        check(info.startsWith("{\"type\":\"levelUp\",\"roleid\":"), "player info type: " + info);
        for (String key : new String[] {"roleid", "lev", "nickname", "gender", "rankv", "tickets"}) {
            check(info.contains("\"" + key + "\":"), "player info has " + key + ": " + info);
        }
        check(info.contains("\"tickets\":16"), "player info carries the tickets: " + info);
    }

    private static int be32(byte[] b, int at) {
        return ((b[at] & 0xff) << 24) | ((b[at + 1] & 0xff) << 16) | ((b[at + 2] & 0xff) << 8)
            | (b[at + 3] & 0xff);
    }

    private static boolean isPng(byte[] b) {
        return b != null && b.length > 24 && (b[0] & 0xff) == 0x89 && b[1] == 'P' && b[2] == 'N'
            && b[3] == 'G';
    }

    private static void capture(Path writable) throws Exception {
        byte[] first = Activity.onScreencapture();
        check(isPng(first), "the capture is a PNG");
        if (isPng(first)) {
            checkEq(1280, be32(first, 16), "capture width");
            checkEq(720, be32(first, 20), "capture height");
        }
        // With the old file gone, a capture that did not wait for its frame would be empty.
        Files.deleteIfExists(writable.resolve("tolv.png"));
        byte[] second = Activity.onScreencapture();
        check(isPng(second), "a second capture makes its own picture");

        Engine.nativePause(true);
        long t0 = System.currentTimeMillis();
        byte[] paused = Activity.onScreencapture();
        long waited = System.currentTimeMillis() - t0;
        checkEq(0, paused == null ? -1 : paused.length, "no frame in the background: empty");
        check(waited < WAIT_MS, "the capture gives up in the background");
        Engine.nativePause(false);
        check(isPng(Activity.onScreencapture()), "captures work again in the foreground");
    }

    private static String launchInfo(String sig, String apk) {
        return "{\"cinfo\":{\"version\":{\"code\":2,\"content\":\"new\",\"force\":1,\"sig\":\""
            + sig + "\",\"apk\":\"" + apk + "\"}}}";
    }

    private static void upgrade(String url) throws Exception {
        byte[] data = new byte[200 * 1024];
        for (int i = 0; i < data.length; ++i) data[i] = (byte) (i * 31 + 7);
        installer = data;
        String md5 = Probe.md5(data);
        checkEq(32, md5.length(), "md5 length");

        Activity.calls.clear();
        Probe.startUpgrade(launchInfo(md5, url + "/app.apk"));
        checkEq("{\"cmd\":102,\"err\":0}", awaitUIMsg(1), "the download is in");
        Activity.Call install = awaitCall("cppInstallApk");
        check(install != null, "the installer is handed to the host");
        if (install != null) {
            check(install.arg.endsWith("/" + md5 + ".apk"), "installer path: " + install.arg);
            check(java.util.Arrays.equals(data, Files.readAllBytes(Paths.get(install.arg))),
                "the installer's bytes");
        }

        String other = Probe.md5("another".getBytes(StandardCharsets.UTF_8));
        Probe.startUpgrade(launchInfo(other, url + "/app.apk"));
        checkEq("{\"cmd\":102,\"err\":0}", awaitUIMsg(1), "the download is in (bad digest)");
        checkEq("{\"cmd\":102,\"err\":1006}", awaitUIMsg(1), "a digest that differs gives 1006");

        Probe.startUpgrade(launchInfo(md5, url + "/missing.apk"));
        checkEq("{\"cmd\":102,\"err\":1002}", awaitUIMsg(1), "a failed transfer gives 1002");
        // The marker: a good download of other bytes, through the same download and install
        // path; the first install after the two failures must be its own.
        byte[] next = new byte[64 * 1024];
        for (int i = 0; i < next.length; ++i) next[i] = (byte) (i * 17 + 3);
        installer = next;
        String nextMd5 = Probe.md5(next);
        Probe.startUpgrade(launchInfo(nextMd5, url + "/app.apk"));
        checkEq("{\"cmd\":102,\"err\":0}", awaitUIMsg(1), "the marker's download is in");
        Activity.Call marker = awaitCall("cppInstallApk");
        check(marker != null && marker.arg.endsWith("/" + nextMd5 + ".apk"),
            "nothing installed for the failures, the marker's installer is next: "
                + (marker == null ? null : marker.arg));
        List<String> installs = new ArrayList<>();
        for (Activity.Call c : Activity.calls) {
            if (c.method.equals("cppInstallApk")) installs.add(c.arg);
        }
        checkEq(0, installs.size(), "nothing else installed");
    }

    public static void main(String[] args) throws Exception {
        System.load(System.getProperty("tolv.core"));
        System.load(System.getProperty("tolv.probe"));
        HttpServer server = startServer();
        String url = "http://127.0.0.1:" + server.getAddress().getPort();
        Path root = resourceRoot(System.getProperty("tolv.res"), url);
        Path writable = root.resolve("w");
        check(Engine.nativeStart(root.toString(), writable.toString() + "/"), "the engine starts");

        String[] names = {"signIn", "signOut", "qihoo", "pay", "staticMethods", "capture",
            "upgrade"};
        for (String name : names) {
            int before = failures;
            switch (name) {
                case "signIn": signIn(); break;
                case "signOut": signOut(); break;
                case "qihoo": qihoo(url); break;
                case "pay": pay(); break;
                case "staticMethods": staticMethods(); break;
                case "capture": capture(writable); break;
                default: upgrade(url); break;
            }
            System.out.println((failures == before ? "ok   " : "FAIL ") + name);
        }
        Engine.nativeStop();
        server.stop(0);
        System.out.println(checks + " checks, " + failures + " failed");
        System.out.flush();
        System.exit(failures == 0 ? 0 : 1);
    }
}
