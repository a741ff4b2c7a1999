#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/EventDispatcher.h"
#include "engine/Ref.h"
#include "engine/Scheduler.h"
#include "engine/Types.h"

namespace engine {

class Scene;
class View;
class TextInput;
class TextureCache;
class SpriteFrameCache;

// Runs the scene stack, one frame at a time. Each frame does, in this order: main-thread tasks
// (and finished texture loads), per-frame updates, one-shot callbacks, action steps, the
// pending scene changes, drawing and captures, then the autorelease pool is drained.
// Scene changes asked for during a frame take effect at its end; until then runningScene()
// is still the old scene. Only the top scene runs; a covered scene gets onExit and, when
// uncovered again, onEnter.
class Director {
  public:
    enum class Clock {
        Real,  // dt measured from the wall clock (a window)
        Fixed  // every frame is exactly one frame interval (tests)
    };

    static Director* getInstance();
    // nullptr once the process has torn the Director down at exit.
    static Director* instanceIfAlive();

    View* view() const { return m_view.get(); }
    // Textures belong to the view's renderer: changing the view empties the caches.
    void setView(View* view);
    // The view, creating a headless one when there is none yet.
    View* ensureView();

    void setFrameInterval(double seconds) { m_interval = seconds; }
    double frameInterval() const { return m_interval; }
    void setClock(Clock c) { m_clock = c; }
    Clock clock() const { return m_clock; }

    Size visibleSize() const;
    Vec2 visibleOrigin() const { return {0, 0}; }
    Size designSize() const;

    // --- scene stack ---
    // The first scene starts at once; later calls replace the running scene at frame end.
    void runScene(Scene* scene);
    void pushScene(Scene* scene);
    void popScene();
    void replaceScene(Scene* scene);
    // Pops down to the bottom scene.
    void popToRootScene();
    Scene* runningScene() const;
    std::size_t sceneCount() const { return m_stack.size(); }
    Scene* sceneAt(std::size_t index) const;  // 0 = bottom
    // Stops the loop after the current frame and tears the stack down.
    void end();
    bool ended() const { return m_ended; }

    Scheduler& scheduler() { return m_scheduler; }
    EventDispatcher& input() { return m_input; }
    TextureCache& textureCache();
    SpriteFrameCache& frameCache();

    // --- running ---
    // One pass of the loop.
    void frame();
    void stepFrames(int n);
    // Steps until pred() holds (checked before each frame) or maxFrames ran; returns pred().
    bool runUntil(const std::function<bool()>& pred, int maxFrames);
    // Real-time loop with window events until end(); returns 0.
    int mainLoop();
    // Reads pending window events (mouse as touch, Escape as back). Returns false on quit.
    bool pollEvents();
    uint64_t frameCount() const { return m_frames; }
    // Game time in seconds, the sum of frame deltas.
    double time() const { return m_time; }
    // Whether to draw every frame when headless (windows always draw).
    void setDrawEveryFrame(bool on) { m_drawAlways = on; }

    // --- drawing only what changed ---
    // On (the default unless TOLV_FULL_REDRAW=1): a frame where nothing drawn changed draws
    // and presents nothing; otherwise only the area the changes touch is drawn again. Off:
    // every drawn frame is drawn in full (comparisons, and a safety valve).
    void setRedrawTracking(bool on);
    bool redrawTracking() const { return m_tracking; }
    // The next drawn frame draws in full (scene changes, a new view, an exposed window).
    void requestFullRedraw() { m_fullPending = true; }
    // A design-space area to draw again at the next drawn frame.
    void addDamage(const Rect& designArea);
    struct DrawStats {
        uint64_t draws = 0;      // frames that drew anything
        uint64_t fullDraws = 0;  // of which in full
        uint64_t presents = 0;   // frames shown in a window (or finished off-screen)
        uint64_t pixels = 0;     // frame pixels drawn over all those frames
        int lastX = 0, lastY = 0, lastW = 0, lastH = 0;  // last drawn area, frame pixels
    };
    const DrawStats& drawStats() const { return m_drawStats; }
    void resetDrawStats() { m_drawStats = DrawStats(); }
    // Draws the running scene in full with no cached pictures, into the frame buffer, without
    // touching what tracking knows: tests compare it with what tracked frames drew.
    void drawReference();

    // --- capture ---
    using CaptureDone = std::function<void(bool ok, const std::string& path)>;
    // Saves the next drawn frame as a PNG; done runs on the main thread after that frame.
    void capture(const std::string& path, CaptureDone done);
    // Draws the running scene now and saves it; returns false on failure (logged).
    bool captureNow(const std::string& path);

    // Drops every scene, cache, listener and callback (tests, shutdown).
    void purge();

    // --- host hooks ---
    // Called when the window is minimised / restored (the app's background and foreground).
    void setLifecycleHandlers(std::function<void()> onBackground,
                              std::function<void()> onForeground);
    // Where typed text goes (the focused text field), or nullptr.
    void setTextInputTarget(TextInput* target) { m_textTarget = target; }
    TextInput* textInputTarget() const { return m_textTarget; }

  private:
    Director();
    ~Director();
    Director(const Director&) = delete;
    Director& operator=(const Director&) = delete;

    struct Change {
        enum Kind { Push, Pop, Replace, PopToRoot } kind;
        RefPtr<Scene> scene;
    };
    // At exit: drops the scenes, caches and view (the Director object itself stays).
    void shutdown();
    void applyChanges();
    // Draws what the frame needs; false when nothing had changed (nothing drawn).
    bool draw();
    void enterTop();
    void exitTop();

    RefPtr<View> m_view;
    double m_interval = 1.0 / 60;
    Clock m_clock = Clock::Fixed;
    std::vector<Scene*> m_stack;  // retained
    std::vector<Change> m_changes;
    bool m_endPending = false;
    bool m_ended = false;
    bool m_drawAlways = false;
    uint64_t m_frames = 0;
    double m_time = 0;
    double m_lastTick = -1;
    Scheduler m_scheduler;
    EventDispatcher m_input;
    std::unique_ptr<TextureCache> m_textureCache;
    std::unique_ptr<SpriteFrameCache> m_frameCache;
    struct PendingCapture {
        std::string path;
        CaptureDone done;
    };
    std::vector<PendingCapture> m_captures;
    bool m_inFrame = false;
    std::function<void()> m_onBackground;
    std::function<void()> m_onForeground;
    TextInput* m_textTarget = nullptr;
    bool m_tracking = true;
    bool m_fullPending = true;
    bool m_damaged = false;
    Rect m_damage;
    DrawStats m_drawStats;
};

}  // namespace engine
