// What an idle lobby costs. The real client logs in against the stand-in server (a new
// account, a new role) and sits in the lobby for 20 s, in a window (under Xvfb, started here
// when there is no display) and headless, each with change tracking on and, at the same time,
// off (TOLV_FULL_REDRAW=1). The client's CPU share over those 20 s comes from /proc; the
// decoded size of every atlas from the engine's texture cache after loading them all.
// The last line is one JSON object:
//   idle_cpu_pct         window, tracking on
//   full_redraw_cpu_pct  window, tracking off
//   idle_ratio           the first over the second
//   idle_main_ms_per_frame / full_main_ms_per_frame   main-thread CPU per frame, window
//   gl_full_redraw_cpu_pct / gl_full_main_ms_per_frame  the window as before: SDL's GL
//                        renderer (SDL_RENDER_DRIVER=opengl), every frame in full
//   headless_idle_cpu_pct / headless_full_cpu_pct
//   rss_mb               the headless client in the lobby (every atlas loaded by then);
//                        window_rss_mb the same in the window
//   atlas_mb             decoded bytes of every atlas under res/plist
//   window               "xvfb", "display" or why the window part was skipped
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "engine/View.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kIdleFrames = 1200;  // 20 s at 60 frames a second
constexpr double kRunLimitS = 80;  // a client that has not finished by then is stopped

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// A child process started here, stopped here.
struct Child {
    pid_t pid = -1;
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& out, const std::string& err) {
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> envCopy;
        for (char** e = environ; *e; ++e) {
            std::string kv = *e;
            bool replaced = false;
            for (const std::string& o : env)
                if (kv.compare(0, o.find('=') + 1, o, 0, o.find('=') + 1) == 0) replaced = true;
            if (!replaced) envCopy.push_back(kv);
        }
        for (const std::string& o : env)
            if (o.back() != '=') envCopy.push_back(o);  // "NAME=" removes NAME
        std::vector<char*> envp;
        for (const std::string& e : envCopy)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) {
            std::fprintf(stderr, "bench_idle: cannot start %s: %s\n", args[0], std::strerror(rc));
            pid = -1;
        }
        return pid > 0;
    }
    bool running() const { return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0; }
    void stop() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 100 && ::waitpid(pid, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (::waitpid(pid, nullptr, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    ~Child() { stop(); }
};

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// User plus system CPU seconds of a process (every thread) or of one of its threads.
std::optional<double> cpuSeconds(const std::string& statPath) {
    std::string s = slurp(statPath);
    std::size_t close = s.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream in(s.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields after the name: state is the 3rd of the line, utime the 14th, stime the 15th.
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double residentMb(pid_t pid) {
    std::istringstream in(slurp("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

struct Run {
    std::string name;
    bool window = false;
    bool tracking = true;
    std::string display;
    fs::path dir;
    Child client;
    // Filled in while it runs.
    bool started = false, done = false, failed = false;
    Clock::time_point t0, t1;
    double cpu0 = 0, cpu1 = 0, main0 = 0, main1 = 0, rssMb = 0;

    double cpuPct() const { return done ? 100.0 * (cpu1 - cpu0) / seconds(t0, t1) : -1; }
    double mainMsPerFrame() const { return done ? 1000.0 * (main1 - main0) / kIdleFrames : -1; }
};

std::string loginScript(const std::string& user, const std::string& nick, const fs::path& dir) {
    std::string start = (dir / "idle-start.png").string(), end = (dir / "idle-end.png").string();
    return "wait 40 //LOGIN_PANEL/BTN_LOGIN\n"
           "type //LOGIN_PANEL/USR " +
           user +
           "\n"
           "type //LOGIN_PANEL/PW secret-" +
           user +
           "\n"
           "tap //LOGIN_PANEL/BTN_LOGIN\n"
           "wait 30 //NICKNAME\n"
           "type //NICKNAME " +
           nick +
           "\n"
           "tap //BTN_OK\n"
           "wait 30 //HEAD_FRAME\n"
           "step 120\n"
           "screenshot " +
           start + "\nstep " + std::to_string(kIdleFrames) + "\nscreenshot " + end + "\nquit\n";
}

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// Starts Xvfb on a free display; false when there is none to start.
bool startXvfb(Child& x, std::string& display, const fs::path& dir) {
    if (!present("/usr/bin/Xvfb")) return false;
    for (int n = 91; n < 140; ++n) {
        if (present("/tmp/.X11-unix/X" + std::to_string(n)) ||
            present("/tmp/.X" + std::to_string(n) + "-lock"))
            continue;
        display = ":" + std::to_string(n);
        if (!x.start({"/usr/bin/Xvfb", display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
                     {}, (dir / "xvfb.out").string(), (dir / "xvfb.log").string()))
            return false;
        for (int i = 0; i < 200; ++i) {
            if (present("/tmp/.X11-unix/X" + std::to_string(n))) return true;
            if (!x.running()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        x.stop();
    }
    return false;
}

// Every atlas under res/plist loaded into a headless engine: their decoded size.
double atlasMb(const std::string& resRoot) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setResourceRoot(resRoot);
    files->setSearchPaths({""});
    engine::Director* d = engine::Director::getInstance();
    d->setView(engine::View::create("atlases"));
    std::vector<std::string> plists;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(fs::path(resRoot) / "plist", ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".plist")
            plists.push_back(fs::relative(it->path(), resRoot).string());
    int loaded = 0;
    for (const std::string& p : plists)
        loaded += d->frameCache().addSpriteFramesWithFile(p) ? 1 : 0;
    double mb = static_cast<double>(d->textureCache().decodedBytes()) / (1024.0 * 1024.0);
    std::fprintf(stderr, "bench_idle: %d of %zu atlases decode to %.1f MB\n", loaded, plists.size(),
                 mb);
    d->purge();
    d->setView(nullptr);
    return mb;
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("bench_idle_" + std::to_string(getpid()));
    fs::create_directories(dir / "server");
    const std::string res = TOLV_RES_DIR;

    // The stand-in server with its computer players, on free loopback ports.
    Child server;
    if (!server.start({TOLV_SERVER_BIN, "--http-port", "0", "--gate-port", "0", "--game-port", "0",
                       "--control-port", "0", "--data-dir", (dir / "server").string(), "--res-dir",
                       res + "/server", "--bots", "on"},
                      {}, (dir / "server.out").string(), (dir / "server.log").string()))
        return 1;
    std::string port;
    for (int i = 0; i < 400 && port.empty(); ++i) {
        std::string out = slurp((dir / "server.out").string());
        std::size_t at = out.find("http=");
        if (at != std::string::npos) {
            std::size_t end = out.find(' ', at);
            port = out.substr(at + 5, end - at - 5);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    if (port.empty()) {
        std::fprintf(stderr, "bench_idle: the server did not report its ports\n");
        return 1;
    }
    const std::string domain = "http://127.0.0.1:" + port;

    // A display for the window runs: the one there is, or an Xvfb of our own.
    std::string windowNote;
    Child xvfb;
    std::string display;
    const char* have = std::getenv("DISPLAY");
    if (have && *have) {
        display = have;
        windowNote = "display";
    } else if (startXvfb(xvfb, display, dir)) {
        windowNote = "xvfb";
    } else {
        windowNote = "skipped: no DISPLAY and no Xvfb";
    }

    // The fifth is the window as it was drawn before changes were tracked: SDL's GL renderer,
    // every frame in full.
    std::vector<Run> runs(5);
    runs[0].name = "window-on";
    runs[1].name = "window-off";
    runs[2].name = "headless-on";
    runs[3].name = "headless-off";
    runs[4].name = "window-gl-off";
    const long stamp = static_cast<long>(std::time(nullptr)) % 1000000;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Run& r = runs[i];
        r.window = i < 2 || i == 4;
        r.tracking = i % 2 == 0 && i != 4;
        r.dir = dir / r.name;
        fs::create_directories(r.dir / "client");
        if (r.window && display.empty()) {
            r.failed = true;
            continue;
        }
        const std::string user =
            "idle" + std::to_string(i) + std::to_string(getpid()) + std::to_string(stamp);
        // Nicknames are unique on the server.
        const std::string nick =
            "Idle" + std::to_string(i) + std::to_string((getpid() * 7L + stamp) % 100000);
        std::ofstream((r.dir / "login.script").string()) << loginScript(user, nick, r.dir);
        std::vector<std::string> argv = {TOLV_CLIENT_BIN,
                                         "--domain",
                                         domain,
                                         "--writable",
                                         (r.dir / "client").string(),
                                         "--script",
                                         (r.dir / "login.script").string(),
                                         "--shots",
                                         r.dir.string()};
        std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy",
                                        r.tracking ? "TOLV_FULL_REDRAW=" : "TOLV_FULL_REDRAW=1"};
        if (r.window) {
            env.push_back("DISPLAY=" + display);
            env.push_back("SDL_VIDEODRIVER=x11");
            if (i == 4) env.push_back("SDL_RENDER_DRIVER=opengl");
        } else {
            argv.push_back("--headless");
            env.push_back("SDL_VIDEODRIVER=dummy");
        }
        if (!r.client.start(argv, env, (r.dir / "client.out").string(),
                            (r.dir / "client.log").string()))
            r.failed = true;
    }

    // Watch the runs: the first screenshot starts the idle interval, the second ends it.
    const Clock::time_point begun = Clock::now();
    for (;;) {
        bool busy = false;
        for (Run& r : runs) {
            if (r.failed || r.done) continue;
            const std::string stat = "/proc/" + std::to_string(r.client.pid) + "/stat";
            const std::string mainStat = "/proc/" + std::to_string(r.client.pid) + "/task/" +
                                         std::to_string(r.client.pid) + "/stat";
            if (!r.started && present(r.dir / "idle-start.png")) {
                r.t0 = Clock::now();
                r.cpu0 = cpuSeconds(stat).value_or(0);
                r.main0 = cpuSeconds(mainStat).value_or(0);
                r.started = true;
            } else if (r.started && present(r.dir / "idle-end.png")) {
                r.t1 = Clock::now();
                r.cpu1 = cpuSeconds(stat).value_or(0);
                r.main1 = cpuSeconds(mainStat).value_or(0);
                r.rssMb = residentMb(r.client.pid);
                r.done = true;
                continue;
            }
            if (!r.client.running()) {
                std::fprintf(stderr, "bench_idle: %s ended early; its log: %s\n", r.name.c_str(),
                             (r.dir / "client.log").c_str());
                r.failed = true;
                continue;
            }
            busy = true;
        }
        if (!busy) break;
        if (seconds(begun, Clock::now()) > kRunLimitS) {
            std::fprintf(stderr, "bench_idle: runs did not finish within %.0f s\n", kRunLimitS);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (Run& r : runs) {
        r.client.stop();
        std::fprintf(
            stderr, "bench_idle: %-12s %s cpu %.1f%%, main thread %.2f ms a frame, rss %.0f MB\n",
            r.name.c_str(), r.done ? "done" : "FAILED", r.cpuPct(), r.mainMsPerFrame(), r.rssMb);
    }
    server.stop();
    xvfb.stop();

    const double atlas = atlasMb(res);
    const Run &won = runs[0], &woff = runs[1], &hon = runs[2], &hoff = runs[3], &gl = runs[4];
    double ratio = won.done && woff.done && woff.cpuPct() > 0 ? won.cpuPct() / woff.cpuPct() : -1;
    std::printf(
        "{\"idle_cpu_pct\":%.2f,\"full_redraw_cpu_pct\":%.2f,\"idle_ratio\":%.3f,"
        "\"idle_main_ms_per_frame\":%.3f,\"full_main_ms_per_frame\":%.3f,"
        "\"gl_full_redraw_cpu_pct\":%.2f,\"gl_full_main_ms_per_frame\":%.3f,"
        "\"headless_idle_cpu_pct\":%.2f,\"headless_full_cpu_pct\":%.2f,\"window_rss_mb\":%.1f,"
        "\"rss_mb\":%.1f,\"atlas_mb\":%.1f,\"window\":\"%s\"}\n",
        won.cpuPct(), woff.cpuPct(), ratio, won.mainMsPerFrame(), woff.mainMsPerFrame(),
        gl.cpuPct(), gl.mainMsPerFrame(), hon.cpuPct(), hoff.cpuPct(), won.rssMb, hon.rssMb, atlas,
        windowNote.c_str());
    bool ok = hon.done && hoff.done && (display.empty() || (won.done && woff.done));
    // A failed run keeps its logs (BENCH_IDLE_KEEP=1 keeps them always).
    std::error_code ec;
    if (ok && !std::getenv("BENCH_IDLE_KEEP")) fs::remove_all(dir, ec);
    return ok ? 0 : 1;
}
