// The engine's own natives for a JVM host (tolv/host/Engine): start-up and the engine thread
// that runs the frames, as a phone's render thread would.
#include <jni.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "JniUtf8.h"
#include "app/AppDelegate.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "net/CClient.h"

namespace {

std::mutex g_mutex;
std::thread g_engine;
std::atomic<bool> g_stop{false};
std::atomic<bool> g_paused{false};
std::atomic<bool> g_pauseSeen{false};  // the engine thread is between frames, paused
std::atomic<int> g_started{0};         // 0 not yet, 1 launched, -1 start-up failed

void engineLoop(std::string resRoot, std::string writable) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setResourceRoot(resRoot);
    if (!writable.empty()) files->setWritablePath(writable);
    AppDelegate app;
    if (!app.launched()) {
        engine::log("engine: start-up failed (resources under %s)", resRoot.c_str());
        g_started = -1;
        return;
    }
    engine::Director* director = engine::Director::getInstance();
    director->setClock(engine::Director::Clock::Fixed);
    // Something to draw when the launch scene is not linked in.
    if (director->runningScene() == nullptr) director->runScene(engine::Scene::create());
    g_started = 1;
    const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(director->frameInterval()));
    auto next = std::chrono::steady_clock::now();
    while (!g_stop && !director->ended()) {
        // In the background no frame is drawn, as on a phone.
        // Cleared before the test, so a pause that reads it set knows no frame is under way.
        g_pauseSeen = false;
        if (g_paused) {
            g_pauseSeen = true;
        } else {
            director->frame();
        }
        next += interval;
        std::this_thread::sleep_until(next);
    }
    director->purge();
    director->setView(nullptr);
}

}  // namespace

extern "C" {

// Starts the engine thread with the resources under resRoot/res; true once it runs.
JNIEXPORT jboolean JNICALL Java_tolv_host_Engine_nativeStart(JNIEnv* env, jclass, jstring res,
                                                             jstring writable) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_engine.joinable()) return g_started == 1 ? JNI_TRUE : JNI_FALSE;
    g_stop = false;
    g_started = 0;
    g_engine = std::thread(engineLoop, jniUtf8(env, res), jniUtf8(env, writable));
    while (g_started == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return g_started == 1 ? JNI_TRUE : JNI_FALSE;
}

// Pausing returns once the frame under way, if any, has ended.
JNIEXPORT void JNICALL Java_tolv_host_Engine_nativePause(JNIEnv*, jclass, jboolean paused) {
    g_paused = paused == JNI_TRUE;
    if (!g_paused) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    while (g_engine.joinable() && !g_stop && !g_pauseSeen)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

JNIEXPORT void JNICALL Java_tolv_host_Engine_nativeStop(JNIEnv*, jclass) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_stop = true;
    if (g_engine.joinable()) g_engine.join();
    // The client's threads may be attached to the JVM: they must end while it still runs,
    // not in the process's exit handlers.
    CClient::instance().stop();
}

}  // extern "C"
