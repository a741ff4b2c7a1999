// Costs of the platform services on this machine: a settings write (atomic file replace), a
// loopback HTTP round trip through the worker and the main-thread queue, a picture decode.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <thread>

#include "TempDir.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/Image.h"
#include "engine/platform/KvStore.h"
#include "engine/platform/MainThread.h"

namespace {

void BM_KvStoreSetInt(benchmark::State& state) {
    TempDir dir;
    auto* kv = engine::KvStore::getInstance();
    kv->setFile(dir.file("settings.json"));
    for (int i = 0; i < 20; ++i)
        kv->setString("KEY" + std::to_string(i), "value");
    // The counter goes up on each pass, so setInt gets a value different from the one stored
    // before.
    int n = 0;
    for (auto _ : state)
        kv->setInt("LAST_AREA", ++n);
}
BENCHMARK(BM_KvStoreSetInt)->Unit(benchmark::kMicrosecond);

void BM_HttpGetRoundTrip(benchmark::State& state) {
    httplib::Server server;
    server.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hello", "text/plain");
    });
    // Binding before the thread starts gives the port that the URL below needs.
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread t([&] { server.listen_after_bind(); });
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/ok";
    for (auto _ : state) {
        bool done = false;
        engine::HttpRequest req;
        req.url = url;
        // The callback holds references to this pass's locals, so the pass must not end before
        // done is true.
        req.done = [&](const engine::HttpResponse& r) {
            done = true;
            if (!r.succeeded) state.SkipWithError("request failed");
        };
        engine::HttpClient::getInstance()->send(std::move(req));
        // The callback runs inside drainMainThread on this thread, which is why done can be a
        // plain bool.
        while (!done) {
            engine::drainMainThread();
            std::this_thread::yield();
        }
    }
    // stop() makes listen_after_bind return; without it the join would wait for ever.
    server.stop();
    t.join();
}
BENCHMARK(BM_HttpGetRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_DecodePng512(benchmark::State& state) {
    TempDir dir;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 512, 512, 32, SDL_PIXELFORMAT_RGBA32);
    // Bands of 4 rows out of each 8 are filled and the rows between stay zero, fully transparent.
    // Red wraps at 256 rows, and alpha falls from 255 at y = 0 to 3 at y = 504.
    for (int y = 0; y < 512; y += 8) {
        SDL_Rect r{0, y, 512, 4};
        SDL_FillRect(s, &r, SDL_MapRGBA(s->format, Uint8(y), 80, 160, Uint8(255 - y / 2)));
    }
    IMG_SavePNG(s, dir.file("p.png").c_str());
    SDL_FreeSurface(s);
    for (auto _ : state) {
        engine::Image image = engine::Image::fromFile(dir.file("p.png"));
        benchmark::DoNotOptimize(image.alpha(1, 1));
    }
}
BENCHMARK(BM_DecodePng512)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
