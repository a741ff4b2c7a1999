// bench_play: the real client plays a whole game by autoplay against a computer player of the
// stand-in server, headless on the software renderer, waiting two seconds with an enabled dice
// before each throw. The last line is the client's JSON: frame_p50_ms and frame_p99_ms (the
// work of the game scene's frames: board, heroes walking, effects) and cpu_idle_pct (its CPU
// share while the board waits for a throw).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "ClientProcess.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("bench_play_" + std::to_string(getpid()));
    fs::create_directories(dir / "server");
    fs::create_directories(dir / "client");
    const std::string res = TOLV_RES_DIR;
    // Short games: three rounds, computer players that do not dawdle.
    std::ofstream(dir / "server.json")
        << R"({"rules": {"round_cap": 3}, "bot_turn_s": 0.3, "turn_timeout_s": 20})";

    ClientProcess server;
    if (!server.start(TOLV_SERVER_BIN,
                      {"--http-port", "0", "--gate-port", "0", "--game-port", "0", "--control-port",
                       "0", "--data-dir", (dir / "server").string(), "--res-dir", res + "/server",
                       "--bots", "on", "--config", (dir / "server.json").string()},
                      (dir / "server.log").string()))
        return 1;
    std::string port;
    for (int i = 0; i < 400 && port.empty(); ++i) {
        const std::string out = slurp(dir / "server.log");
        const size_t at = out.find("http=");
        if (at != std::string::npos)
            port = out.substr(at + 5, out.find(' ', at) - at - 5);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (port.empty()) {
        std::fprintf(stderr, "bench_play: the server did not report its ports\n");
        return 1;
    }

    const std::string user = "play" + std::to_string(getpid()) + "x" +
                             std::to_string(static_cast<long>(std::time(nullptr)) % 100000);
    ClientProcess client;
    if (!client.start(TOLV_CLIENT_BIN,
                      {"--headless", "--domain", "http://127.0.0.1:" + port, "--res", res + "/..",
                       "--writable", (dir / "client").string() + "/", "--autoplay", "--user", user,
                       "--games", "1", "--throw-pause", "2", "--frame-stats"},
                      (dir / "client.log").string())) {
        return 1;
    }
    const int status = client.wait(180);
    const std::string log = client.log();
    const size_t at = log.rfind("{\"frame_p50_ms\"");
    if (status != 0 || at == std::string::npos) {
        std::fprintf(stderr, "bench_play: the client did not finish a game (exit %d); log in %s\n",
                     status, (dir / "client.log").c_str());
        return 1;
    }
    std::printf("%s\n", log.substr(at, log.find('\n', at) - at).c_str());
    return 0;
}
