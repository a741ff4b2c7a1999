// tolv: the game on the desktop, in a window or headless, optionally driven by a script.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "app/AppDelegate.h"
#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/View.h"
#include "engine/platform/KvStore.h"
#include "engine/testing/TestDriver.h"
#include "game/CGameDump.h"
#include "game/GameScene.h"
#include "host/CAutoPlay.h"
#include "host/CDesktopActivity.h"
#include "host/CFrameStats.h"
#include "host/CHostScript.h"
#include "host/CLaunchMeter.h"
#include "host/CRecording.h"
#include "host/CReplay.h"
#include "lobby/World.h"
#include "net/CClient.h"

#if __has_include("launch/Launch.h")
#include "launch/Launch.h"
// Defined only when the launch scene's header can be found; main registers that scene's factory
// under the same condition, so the host also builds without it.
#define TOLV_HAVE_LAUNCH 1
#endif

namespace {

// Set by the signal handler and read at the start of each frame in main, which then ends the
// director, so an interrupted run still goes through the teardown at the end of main.
std::atomic<bool> g_interrupted{false};
// Client frames run so far; a recording notes it with each frame received.
std::atomic<long long> g_framesRun{0};

// Does no more than set the flag: a handler may interrupt any code, so logging, locking or ending
// the director here could deadlock or corrupt state.
void onSignal(int) {
    g_interrupted = true;
}

// --help prints this and then CHostScript::help(), which is the script description that "below"
// refers to.
const char* kUsage =
    "usage: tolv [--headless] [--script FILE] [--shots DIR] [--domain URL]\n"
    "            [--res DIR] [--writable DIR] [--measure-launch] [--help]\n"
    "            [--record FILE] [--replay FILE [--fast]] [--autoplay [--games N]\n"
    "            [--map N]]\n"
    "\n"
    "Runs the game in a window (or, with --headless, off-screen at 60 frames a second).\n"
    "  --headless        no window; pictures are drawn off-screen\n"
    "  --script FILE     drive the game with a script (below); headless runs end after it,\n"
    "                    a window stays open for play\n"
    "  --shots DIR       where the script's screenshots go (default: the current folder)\n"
    "  --domain URL      the game's web server (default: \"domain\" of sys.json)\n"
    "  --res DIR         the folder that holds res/ (default: the build's)\n"
    "  --writable DIR    where settings, downloads and captures go\n"
    "  --measure-launch  run to the login step, print one JSON line with login_step_s,\n"
    "                    atlases and rss_mb, and end\n"
    "  --record FILE     write every frame received, with its time and link, to FILE\n"
    "                    (sessions are left out)\n"
    "  --replay FILE     play a recording headless with no server, then print the game\n"
    "                    scene's dump; --fast runs the client's frames back to back, each\n"
    "                    received frame as many of them after the last as it was recorded\n"
    "  --autoplay        play the own seat by pressing the interface's buttons (after the\n"
    "                    script, if any); --games N ends after N statements, back in the\n"
    "                    room; --guide follows the teacher's tour of a new account instead\n"
    "                    of skipping it\n"
    "  --map N           autoplay makes its rooms on map N (1-4: the create-room dialog's\n"
    "                    map pages, swiped to as a person would)\n"
    "  --user NAME       the account autoplay logs in with (default: a new one)\n"
    "  --stop-file FILE  autoplay ends once FILE exists and no game of its own is under way\n"
    "  --throw-pause S   autoplay waits S seconds with an enabled dice before throwing\n"
    "  --frame-stats     at the end, one JSON line: frame_p50_ms and frame_p99_ms (the work\n"
    "                    of the game scene's frames) and cpu_idle_pct (the process's CPU\n"
    "                    share while the own dice waits for a throw)\n"
    "Exit status: 0 done, 1 cannot start, 2 the script or the measurement failed.\n"
    "\n";

// The create-room dialog's map pages.
constexpr int kMaps = 4;

// Before the game scene's dump on the standard output, so a caller can cut it out.
const char* kDumpMark = "tolv: game dump\n";

// An empty string or a zero stands for an option that was not given: main tests script, domain,
// record, replay and stopFile for emptiness, and games at 0 sets no limit. A map given on the
// command line is within 1 to kMaps.
struct Options {
    bool headless = false;
    bool measure = false;
    std::string script;
    std::string shots = ".";
    std::string domain;
    std::string res = TOLV_DEFAULT_RES_ROOT;
    std::string writable;
    std::string record;
    std::string replay;
    bool fast = false;
    bool autoplay = false;
    bool guide = false;
    int games = 0;
    int map = 0;
    std::string user;
    std::string stopFile;
    bool frameStats = false;
    double throwPause = 0;
};

// Returns false after printing the reason, and main then exits with 1. --help only sets its flag
// and parsing goes on, so an unknown option after it still fails. When an option is repeated, the
// later value replaces the earlier one.
bool parseArgs(int argc, char** argv, Options& o, bool& help) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the value and moves i past it, so the loop does not read it
        // as an option. It is taken as it stands, even when it begins with dashes.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tolv: %s needs a value\n", a.c_str());
                return false;
            }
            out = argv[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--measure-launch") {
            o.measure = true;
            // Implied here so that no window is opened for the measurement, whether or not
            // --headless is given too.
            o.headless = true;
        } else if (a == "--script") {
            if (!value(o.script)) return false;
        } else if (a == "--shots") {
            if (!value(o.shots)) return false;
        } else if (a == "--domain") {
            if (!value(o.domain)) return false;
        } else if (a == "--res") {
            if (!value(o.res)) return false;
        } else if (a == "--writable") {
            if (!value(o.writable)) return false;
        } else if (a == "--record") {
            if (!value(o.record)) return false;
        } else if (a == "--replay") {
            if (!value(o.replay)) return false;
            // Also implies off-screen drawing, so a replay has no window to keep open once it is
            // over.
            o.headless = true;
        } else if (a == "--fast") {
            o.fast = true;
        } else if (a == "--autoplay") {
            o.autoplay = true;
        } else if (a == "--guide") {
            o.guide = true;
        } else if (a == "--frame-stats") {
            o.frameStats = true;
        } else if (a == "--throw-pause") {
            std::string n;
            if (!value(n)) return false;
            o.throwPause = std::atof(n.c_str());
        } else if (a == "--user") {
            if (!value(o.user)) return false;
        } else if (a == "--stop-file") {
            if (!value(o.stopFile)) return false;
        } else if (a == "--map") {
            std::string n;
            if (!value(n)) return false;
            // atoi gives 0 for text that is no number, so the range check below refuses "abc" just
            // as it refuses 0 or 5.
            o.map = std::atoi(n.c_str());
            if (o.map < 1 || o.map > kMaps) {
                std::fprintf(stderr, "tolv: --map takes 1 to %d, not %s\n", kMaps, n.c_str());
                return false;
            }
        } else if (a == "--games") {
            std::string n;
            if (!value(n)) return false;
            // Only a count above 0 limits the run; with 0, autoplay goes on until the stop file, a
            // signal or the end of the director.
            o.games = std::atoi(n.c_str());
        } else {
            std::fprintf(stderr, "tolv: unknown option %s (see --help)\n", a.c_str());
            return false;
        }
    }
    return true;
}

// Where autoplay left the interface, for the caller's log.
const char* placeShown() {
    // The game is tested first and needs only its scene node to be found, while the room and the
    // lobby must also be shown.
    engine::TestDriver d;
    if (d.find("//" + std::string(GameScene::kName))) return "the game";
    if (CHostScript::shown(d.find("//ROOM"))) return "the room";
    if (CHostScript::shown(d.find("//HEAD_FRAME"))) return "the lobby";
    return "neither the room nor the lobby";
}

// sys.json with another "domain", in a folder searched before res/.
bool overrideDomain(const std::string& domain) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    json::Ptr sys = CGameCfg::parseJsonCfg(files->getStringFromFile("sys.json"));
    if (!sys) {
        std::fprintf(stderr, "tolv: cannot read sys.json under %s/res\n",
                     files->resourceRoot().c_str());
        return false;
    }
    // The old entry goes first, so that the new address is the only "domain" in the object.
    json::remove(sys.get(), "domain");
    json::addText(sys.get(), "domain", domain);
    const std::string text = json::printPretty(sys.get());
    // The folder name is appended directly, so the writable path has to end with a slash.
    const std::string dir = files->getWritablePath() + "host-cfg";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // The tests run from left to right: nothing is written when printing gave no text or the
    // folder could not be made.
    const bool ok =
        !text.empty() && !ec && engine::FileUtils::writeFileAtomically(dir + "/sys.json", text);
    if (!ok) {
        std::fprintf(stderr, "tolv: cannot write %s/sys.json\n", dir.c_str());
        return false;
    }
    // Search paths are taken from the resource root.
    files->addSearchPath(std::filesystem::relative(dir, files->resourceRoot(), ec).string(), true);
    return true;
}

}  // namespace

// Set-up comes first: paths, the replay's listener, the domain, the client settings and the
// receive tap are all in place before app.launched(). Then either the measurement or the script
// runs, then the replay or autoplay, then free play where it applies, and last the teardown. Each
// of these advances the game through the one frame function below. A set-up failure returns 1 at
// once, while a failed script or measurement sets status to 2 and still reaches the teardown.
int main(int argc, char** argv) {
    // Taken before anything else, so the launch measurement can count the set-up as well.
    const auto started = std::chrono::steady_clock::now();
    Options opt;
    bool help = false;
    if (!parseArgs(argc, argv, opt, help)) return 1;
    if (help) {
        std::fputs(kUsage, stdout);
        std::fputs(CHostScript::help(), stdout);
        return 0;
    }

    // Loaded before the engine is touched, so an unreadable script ends the run before a window
    // opens.
    CHostScript script;
    script.setScreenshotDir(opt.shots);
    if (!opt.script.empty()) {
        std::string error;
        if (!script.load(opt.script, error)) {
            std::fprintf(stderr, "tolv: %s: %s\n", opt.script.c_str(), error.c_str());
            return 1;
        }
    }
    CLaunchMeter meter;  // counts the atlases from the first frame on
    if (opt.measure) meter.start();

    engine::FileUtils* files = engine::FileUtils::getInstance();
    // The root has to be set before overrideDomain runs, which reads sys.json through it and adds
    // its own folder as a path relative to it.
    files->setResourceRoot(opt.res);
    if (!opt.writable.empty()) files->setWritablePath(opt.writable);
    files->addSearchPath(AppDelegate::kResourceDir);
    // Declared at this level to outlive every frame: its destructor stops the entry listener and
    // joins its thread, on the early returns below too.
    CReplay replay;
    if (!opt.replay.empty()) {
        std::string error;
        if (!replay.load(opt.replay, error)) {
            std::fprintf(stderr, "tolv: %s: %s\n", opt.replay.c_str(), error.c_str());
            return 1;
        }
        // At pace 0 the replay counts client frames instead of time: messages recorded at frames
        // 120 and 126 are fed at least six pumps apart, however fast those run. At pace 1 the
        // recorded milliseconds between them are kept.
        replay.setPace(opt.fast ? 0 : 1);
        replay.install();
        // Replaces any --domain given. overrideDomain below writes this loopback address into
        // sys.json, which is how the client's web entry request reaches the replay's listener.
        opt.domain = replay.startEntry();
        if (opt.domain.empty()) return 1;
        CClient::Settings offline;
        offline.offline = true;
        CClient::instance().setSettings(offline);
    }
    if (!opt.domain.empty() && !overrideDomain(opt.domain)) return 1;

    if (opt.autoplay && !opt.guide) {
        // As on a device that has been through the teacher's tour once.
        engine::KvStore::getInstance()->setString(World::kGuideDone, "1");
    }

    // The tap below holds this by reference, so it must live as long as messages can arrive; it is
    // closed only after the game has been told to exit.
    CRecording recording;
    if (!opt.record.empty()) {
        if (!recording.open(opt.record)) return 1;
        // Times in the recording count from here. Replay uses only the differences between them,
        // so the starting point does not matter to it.
        const auto begun = std::chrono::steady_clock::now();
        CClient::instance().setReceiveTap(
            [&recording, begun, first = true](const cmsg& msg) mutable {
                CGameControl* control = CGameControl::instance();
                // The flag lives in the lambda, which is why that is mutable. The entry is written
                // with the first message rather than on opening, so it holds the launch info as it
                // stands then and comes ahead of all frames.
                if (first) {
                    recording.writeEntry(control->launchInfo().json());
                    first = false;
                }
                // Replay routes by this label: "game" goes to the game link, any other label to
                // the gate link. Connection numbers differ from run to run, so they would be no
                // use in the file.
                const char* kind = msg.conn == control->gameConn()   ? "game"
                                   : msg.conn == control->gateConn() ? "gate"
                                                                     : "other";
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - begun)
                                    .count();
                recording.writeFrame(ms, g_framesRun.load(), kind, msg);
            });
    }

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    // A window made here is the one the application takes; headless it makes its own view.
    if (!opt.headless)
        engine::Director::getInstance()->setView(engine::View::createWindow(
            AppDelegate::kViewName, static_cast<int>(AppDelegate::kDesignResolution.width),
            static_cast<int>(AppDelegate::kDesignResolution.height)));
    CDesktopActivity::install();
#ifdef TOLV_HAVE_LAUNCH
    AppDelegate::setLaunchSceneFactory([] { return Launch::createScene(); });
#endif

    AppDelegate app;
    app.applyContextAttributes();
    app.connectLifecycle();
    if (!app.launched()) {
        std::fprintf(stderr, "tolv: start-up failed (resources under %s)\n", opt.res.c_str());
        return 1;
    }

    engine::Director* director = engine::Director::getInstance();
    director->setClock(engine::Director::Clock::Fixed);
    // Read after the launch, because a headless run gets its view only there. When false, the
    // frame function polls no window events.
    const bool windowed = director->view() && director->view()->windowed();
    const auto interval = std::chrono::duration<double>(director->frameInterval());
    auto next = std::chrono::steady_clock::now();
    double lastWorkMs = 0;  // what the last frame took, without the pacing sleep
    // A fast replay runs its frames back to back: the scenes count frames, not seconds.
    const bool paced = !(opt.fast && !opt.replay.empty());
    // One frame, paced to real time so the logo and the network keep their pace.
    CHostScript::FrameFn frame = [&]() {
        // A signal and a false pollEvents() both become director->end() before anything is drawn,
        // so the loops below need to watch only this function's result.
        if (g_interrupted) director->end();
        if (windowed && !director->pollEvents()) director->end();
        if (director->ended()) return false;
        // The clock starts after event polling and stops before the sleep, so lastWorkMs holds
        // only the director's own work.
        const auto workStart = std::chrono::steady_clock::now();
        director->frame();
        // Counted once the frame is complete: a message received during the very first frame is
        // recorded with 0.
        ++g_framesRun;
        lastWorkMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - workStart)
                .count();
        // The deadline moves by a fixed step from the last deadline, not from now, so small delays
        // are made up. At 60 frames a second a first frame of 20 ms overruns by about 3.3 ms; if
        // the next takes 10 ms, it sleeps only about 3.3 ms instead of 6.7.
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(interval);
        const auto now = std::chrono::steady_clock::now();
        if (!paced) {
            next = now;
        } else if (next > now) {
            std::this_thread::sleep_for(next - now);
        } else if (now - next > std::chrono::milliseconds(250)) {
            // After a long stall the lost time is dropped. Otherwise one second of blocking would
            // be followed by dozens of frames run without any sleep to catch up.
            next = now;
        }
        // The frame itself may have ended the director, so this is asked again rather than left to
        // the next call.
        return !director->ended();
    };

    int status = 0;
    if (opt.measure) {
        // The measurement takes precedence over a script given with it. Its JSON line is printed
        // even when the login step was not reached; the exit status tells the two apart.
        if (!meter.waitForLoginStep(frame, started)) status = 2;
        std::printf("%s\n", meter.jsonLine().c_str());
        std::fflush(stdout);
    } else if (!opt.script.empty()) {
        // Pictures taken before a failing step are still listed below.
        if (!script.run(frame)) status = 2;
        if (!script.screenshots().empty()) {
            std::printf("tolv: %zu screenshot(s) saved:\n", script.screenshots().size());
            for (const std::string& s : script.screenshots())
                std::printf("  %s\n", s.c_str());
            std::fflush(stdout);
        }
    }
    if (!opt.replay.empty()) {
        // Past the last frame the scenes play what it brought until they are still (a
        // statement left to autoplay is closed), for at most half a minute.
        constexpr int kStillFrames = 30;
        // At 60 frames a second this is 30 seconds, and kStillFrames half a second. Both count
        // frames, so with --fast they pass in less real time.
        constexpr int kSettleMaxFrames = 1800;
        // With --autoplay the own presses are made as in a recorded autoplayed run; their asks
        // go nowhere, the answers come from the recording.
        CAutoPlay autoplay(opt.user);
        // Autoplay acts after the frame, on the interface that frame left, and not at all once the
        // director has ended.
        auto step = [&] {
            if (!frame()) return false;
            if (opt.autoplay) autoplay.tick();
            return true;
        };
        // The order matters: pump() feeds what is due and waits for its dispatch, so the frame
        // that follows finds the messages queued. The loop ends without a further frame once the
        // last message is fed, or early when the director ends, in which case the count printed
        // below stays short of the total.
        while (!replay.pump() && step()) {
        }
        engine::TestDriver driver;
        for (int i = 0, still = 0; still < kStillFrames && i < kSettleMaxFrames && step(); ++i) {
            const bool statementOpen =
                opt.autoplay && CHostScript::shown(driver.find("//STATEMENT_CLOSE"));
            // Only consecutive still frames count: a hero that moves after 29 of them sets the
            // count back to 0, and another 30 are needed.
            still = CReplay::settled() && !statementOpen ? still + 1 : 0;
        }
        engine::Scene* running = director->runningScene();
        const GameScene* game = running ? GameScene::of(running) : nullptr;
        std::printf("tolv: replayed %zu of %zu frame(s)\n", replay.fed(), replay.total());
        // Autoplay closes the statement, and with it the scene; its dump was taken before.
        const std::string dump = game ? CGameDump::text(*game, false) : autoplay.lastDump();
        if (!dump.empty()) std::printf("%s%s", kDumpMark, dump.c_str());
        std::fflush(stdout);
    } else if (opt.autoplay && !director->ended() && status == 0 && !script.quitRequested()) {
        // Reached only if the script, when there was one, passed and did not ask to quit.
        CAutoPlay autoplay(opt.user);
        // Autoplay counts its wait in frames, cut to a whole number: 1.5 seconds at 60 frames a
        // second is about 90.
        autoplay.setThrowPause(static_cast<int>(opt.throwPause / director->frameInterval()));
        autoplay.setMap(opt.map);
        CFrameStats stats;
        while (frame()) {
            // Sampled before the tick, so autoplay's own work is not part of the frame's time.
            if (opt.frameStats) stats.sample(lastWorkMs);
            autoplay.tick();
            // The last statement's close has taken the game scene away.
            if (opt.games > 0 && autoplay.games() >= opt.games && !autoplay.gameUnderWay()) break;
            // The file system is asked last, so it is touched only when the option was given and
            // no game is under way; a file that appears during a game takes effect after it.
            if (!opt.stopFile.empty() && !autoplay.gameUnderWay() &&
                std::filesystem::exists(opt.stopFile))
                break;
        }
        if (opt.frameStats) std::printf("%s\n", stats.jsonLine().c_str());
        std::printf("tolv: autoplay closed %d statement(s) with %d tap(s)\n", autoplay.games(),
                    autoplay.taps());
        std::printf("tolv: autoplay ended in %s\n", placeShown());
        if (!autoplay.lastDump().empty())
            std::printf("%s%s", kDumpMark, autoplay.lastDump().c_str());
        std::fflush(stdout);
    }
    const bool keepPlaying = !opt.measure && opt.replay.empty() && !opt.autoplay && windowed &&
                             status == 0 && !script.quitRequested();
    // The first case is a window left open after a script that passed and did not quit. The second
    // is a run with no script or mode at all, which goes on headless as well, until a signal or
    // the game ends it.
    if (keepPlaying ||
        (opt.script.empty() && !opt.measure && opt.replay.empty() && !opt.autoplay)) {
        while (frame()) {
        }
    }
    // Runs that simply finished leave the director going and exit the game here; after a signal or
    // a closed window it has already ended and this is skipped.
    if (!director->ended()) CGameControl::instance()->exitGame();
    recording.close();
    CDesktopActivity::uninstall();
    // Scenes and textures go while the engine's registries are still there.
    director->purge();
    director->setView(nullptr);
    return status;
}
