/*
 * Runs the program frame by frame: each frame works out a time step, ticks the scheduler, applies
 * queued scene changes, then draws and presents. Scene requests are queued so that the stack does
 * not change under code that is still running; the exceptions are the first runScene and an end()
 * outside a frame. Drawing repaints just the damaged area unless something, such as m_fullPending,
 * calls for the whole frame. The view and the caches are made on first need and dropped by
 * shutdown, which also runs at exit.
 */
#include "engine/Director.h"

#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextInput.h"
#include "engine/TextureCache.h"
#include "engine/View.h"
#include "engine/platform/MainThread.h"

namespace engine {

namespace {
// True from construction until shutdown has finished. The instance itself stays allocated, so this
// flag is what tells late callers that its contents are gone.
bool g_alive = false;

double wallSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

// The Director is never destroyed: objects kept in statics may still reach it while the
// process exits, whichever order the statics die in. Its contents go in an exit hook instead.
Director* Director::getInstance() {
    static Director* instance = new Director();
    return instance;
}

// Does not create the Director: the result is null before the first getInstance and again after
// shutdown.
Director* Director::instanceIfAlive() {
    return g_alive ? getInstance() : nullptr;
}

Director::Director() {
    // Make sure the pool outlives the exit hook: exit runs hooks and static destructors in
    // reverse order of registration.
    AutoreleasePool::size();
    g_alive = true;
    const char* full = std::getenv("TOLV_FULL_REDRAW");
    // Tracking stays on when the variable is unset, empty or "0"; with "1", say, every draw
    // repaints the whole frame.
    m_tracking = !(full && *full && std::strcmp(full, "0") != 0);
    std::atexit([] { getInstance()->shutdown(); });
}

Director::~Director() {
    shutdown();
}

// Scenes go first, then the caches, then the view. The flag is cleared last, so destructors that
// run on the way can still reach the Director through instanceIfAlive. A second call returns at
// once, which lets both the exit hook and the destructor call this.
void Director::shutdown() {
    if (!g_alive) return;
    purge();
    m_frameCache.reset();
    m_textureCache.reset();
    // The renderer goes with the view; textures still held elsewhere become empty.
    m_view.reset();
    AutoreleasePool::drain();
    g_alive = false;
}

void Director::setView(View* view) {
    if (view == m_view.get()) return;
    if (m_view &&
        ((m_textureCache && m_textureCache->size()) || (m_frameCache && m_frameCache->size())))
        log("view changed: cached textures and frames dropped");
    // Cleared while the old view is still in place, because the cached textures belong to its
    // renderer.
    if (m_frameCache) m_frameCache->clear();
    if (m_textureCache) m_textureCache->clear();
    m_view = view;
    m_fullPending = true;
}

TextureCache& Director::textureCache() {
    if (!m_textureCache) m_textureCache = std::make_unique<TextureCache>();
    return *m_textureCache;
}

SpriteFrameCache& Director::frameCache() {
    if (!m_frameCache) m_frameCache = std::make_unique<SpriteFrameCache>();
    return *m_frameCache;
}

View* Director::ensureView() {
    // A new view holds no earlier pixels to build on, so its first draw has to be a full one.
    if (!m_view) {
        m_view = View::create("engine");
        m_fullPending = true;
    }
    return m_view.get();
}

Size Director::visibleSize() const {
    // The fallback size lets layout code run without a view; asking for the size does not create
    // one.
    return m_view ? m_view->visibleSize() : Size(1280, 720);
}

Size Director::designSize() const {
    return m_view ? m_view->designSize() : Size(1280, 720);
}

// --- scene stack ---

void Director::runScene(Scene* scene) {
    if (!scene) return;
    // Only the very first scene enters at once. If a scene is on the stack, or a change is already
    // queued, the call becomes a replace and waits its turn behind the others.
    if (m_stack.empty() && m_changes.empty()) {
        scene->retain();
        m_stack.push_back(scene);
        scene->onEnter();
        m_fullPending = true;
        return;
    }
    replaceScene(scene);
}

void Director::pushScene(Scene* scene) {
    if (scene) m_changes.push_back({Change::Push, scene});
}

void Director::popScene() {
    m_changes.push_back({Change::Pop, nullptr});
}

void Director::replaceScene(Scene* scene) {
    if (scene) m_changes.push_back({Change::Replace, scene});
}

void Director::popToRootScene() {
    m_changes.push_back({Change::PopToRoot, nullptr});
}

Scene* Director::runningScene() const {
    return m_stack.empty() ? nullptr : m_stack.back();
}

Scene* Director::sceneAt(std::size_t index) const {
    return index < m_stack.size() ? m_stack[index] : nullptr;
}

void Director::end() {
    m_endPending = true;
    // Inside a frame the flag waits for the frame's own applyChanges, so scenes are not torn down
    // while they are being ticked. Outside a frame nothing is in the way and the stack is emptied
    // before this returns.
    if (!m_inFrame) applyChanges();
}

void Director::exitTop() {
    if (m_stack.empty()) return;
    Scene* top = m_stack.back();
    // The running test here and in enterTop keeps onExit and onEnter paired, so a scene is not
    // left or entered twice in a row.
    if (top->running()) top->onExit();
}

void Director::enterTop() {
    if (m_stack.empty()) return;
    Scene* top = m_stack.back();
    if (!top->running()) top->onEnter();
}

void Director::applyChanges() {
    std::vector<Change> changes;
    // Swapped out because onExit and onEnter may queue further changes. Those land in the empty
    // m_changes and wait for the next call, leaving the list walked here unaltered.
    changes.swap(m_changes);
    if (!changes.empty() || m_endPending) m_fullPending = true;
    for (Change& c : changes) {
        // Once an end is pending, the remaining changes have no effect.
        if (m_endPending) break;
        switch (c.kind) {
            case Change::Push:
                exitTop();
                // The stack holds raw pointers and owns one reference for each, taken here and
                // released when the scene is removed.
                c.scene->retain();
                m_stack.push_back(c.scene.get());
                enterTop();
                break;
            case Change::Pop:
                if (m_stack.size() <= 1) {
                    // Popping the last scene ends the run.
                    m_endPending = true;
                    break;
                }
                exitTop();
                m_stack.back()->cleanup();
                m_stack.back()->release();
                m_stack.pop_back();
                enterTop();
                break;
            case Change::Replace:
                exitTop();
                if (!m_stack.empty()) {
                    m_stack.back()->cleanup();
                    m_stack.back()->release();
                    m_stack.pop_back();
                }
                c.scene->retain();
                m_stack.push_back(c.scene.get());
                enterTop();
                break;
            case Change::PopToRoot:
                if (m_stack.size() <= 1) break;
                // Only the top scene is running, since the ones below were exited when they were
                // covered. With A, B and C stacked, C exits, C and B are cleaned up and released,
                // and A enters again.
                exitTop();
                while (m_stack.size() > 1) {
                    m_stack.back()->cleanup();
                    m_stack.back()->release();
                    m_stack.pop_back();
                }
                enterTop();
                break;
        }
    }
    if (m_endPending) {
        m_endPending = false;
        // Changes queued by the hooks above are dropped too, so nothing enters after the end. The
        // stack is then emptied from the top down.
        m_changes.clear();
        exitTop();
        while (!m_stack.empty()) {
            m_stack.back()->cleanup();
            m_stack.back()->release();
            m_stack.pop_back();
        }
        m_ended = true;
    }
}

// --- running ---

void Director::frame() {
    m_inFrame = true;
    m_scheduler.beginFrame();
    double dt = m_interval;
    // With any other clock each frame advances by exactly m_interval, whatever the real time, so a
    // run can be stepped in equal frames.
    if (m_clock == Clock::Real) {
        double now = wallSeconds();
        // A negative m_lastTick means no frame has been timed yet, and that first frame counts as
        // one interval.
        dt = m_lastTick < 0 ? m_interval : now - m_lastTick;
        // A long stall (debugger, suspended window) must not fast-forward every action.
        if (dt > 0.25) dt = 0.25;
        if (dt < 0) dt = 0;
        m_lastTick = now;
    }
    ++m_frames;
    m_time += dt;

    // Posted work and finished texture loads come before the ticks, so updates in this frame
    // already see their results. Scene changes come after all ticks, so no scene leaves while its
    // nodes are being ticked.
    drainMainThread();
    if (m_textureCache) m_textureCache->processCompletions(m_scheduler.frame());
    m_scheduler.tickUpdates(dt);
    m_scheduler.tickTimers(dt);
    m_scheduler.tickActions(dt);
    applyChanges();

    // A view without a window is drawn only on request or when a capture is waiting.
    bool wantDraw = m_view && (m_view->windowed() || m_drawAlways || !m_captures.empty());
    if (wantDraw) {
        bool drew = draw();
        std::vector<PendingCapture> caps;
        // Swapped out so that a callback asking for another capture queues it for the next frame
        // instead of growing the list being walked.
        caps.swap(m_captures);
        for (auto& c : caps) {
            // Read before present, as SDL does not promise the back buffer's contents afterwards.
            // This also works when draw() returned false, because it does so only if the view
            // keeps its pixels from the last draw.
            SDL_Surface* s = m_view->readPixels();
            bool ok = s && IMG_SavePNG(s, c.path.c_str()) == 0;
            if (s) SDL_FreeSurface(s);
            if (!ok) log("capture to %s failed: %s", c.path.c_str(), SDL_GetError());
            if (c.done) c.done(ok, c.path);
        }
        if (drew) {
            const DrawStats& st = m_drawStats;
            SDL_Rect shown{st.lastX, st.lastY, st.lastW, st.lastH};
            m_view->present(&shown);
            ++m_drawStats.presents;
        }
    }
    AutoreleasePool::drain();
    // Cleared after the drain, so an end() called by a dying object is still deferred.
    m_inFrame = false;
}

void Director::setRedrawTracking(bool on) {
    if (on == m_tracking) return;
    m_tracking = on;
    m_fullPending = true;
}

void Director::addDamage(const Rect& area) {
    if (area.empty()) return;
    // Damage is one rectangle grown by each report. The flag says whether m_damage holds anything
    // current; without it an area already repainted would be merged into the new one.
    m_damage = m_damaged ? m_damage.united(area) : area;
    m_damaged = true;
}

// Returns false when nothing needed repainting, and the caller then skips present. Three stages
// follow: decide between full and partial, fit the area to whole pixels and to the pictures it
// touches, then clear and visit the scene.
bool Director::draw() {
    View* v = ensureView();
    v->beginFrame();
    Renderer& r = v->renderer();
    r.resetStats();
    Scene* s = runningScene();
    // Called on its own line so that it runs even when an earlier condition would cut the test
    // below short.
    bool lost = v->takeLost();
    bool full = !m_tracking || m_fullPending || lost || !v->keepsPixels();
    if (m_tracking && s) s->measure(Transform::identity(), full);
    int fw = r.frameWidth(), fh = r.frameHeight();
    SDL_Rect area{0, 0, fw, fh};
    if (!full) {
        if (!m_damaged) {
            if (s) s->settle();
            return false;
        }
        // Whole pixels around the changed area, with a pixel to spare for filtering and
        // rounding at its edges.
        float sc = r.scale();
        // Rounds outwards, adds a pixel and clamps to the frame. At scale 1, damage from x 10.5 to
        // 20.2 gives x0 = 10 - 1 = 9 and x1 = 21 + 1 = 22.
        int x0 = std::max(0, static_cast<int>(std::floor(m_damage.minX() * sc)) - 1);
        int x1 = std::min(fw, static_cast<int>(std::ceil(m_damage.maxX() * sc)) + 1);
        // Design y grows upwards and pixel y downwards, so top and bottom swap. With a frame
        // height of 720 at scale 1, damage from y 100 to 150 gives y0 = 720 - 150 - 1 = 569 and y1
        // = 720 - 100 + 1 = 621.
        int y0 = std::max(
            0, static_cast<int>(std::floor(static_cast<float>(fh) - m_damage.maxY() * sc)) - 1);
        int y1 = std::min(
            fh, static_cast<int>(std::ceil(static_cast<float>(fh) - m_damage.minY() * sc)) + 1);
        m_damaged = false;
        if (x1 <= x0 || y1 <= y0) {
            // Changes off the screen.
            if (s) s->settle();
            return false;
        }
        area = SDL_Rect{x0, y0, x1 - x0, y1 - y0};
        // The same area back in design units, now with the spare pixels included: rows 569 to 621
        // of 720 become y 99 with height 52.
        Rect design(static_cast<float>(x0) / sc,
                    (static_cast<float>(fh) - static_cast<float>(y1)) / sc,
                    static_cast<float>(x1 - x0) / sc, static_cast<float>(y1 - y0) / sc);
        r.setRedrawArea(&area, design);
        // Grow the area until no picture that clipping would change is cut by it (a few
        // passes at most; each may bring in more pictures).
        bool settled = !s;
        for (int pass = 0; pass < 8 && !settled; ++pass) {
            r.beginProbe();
            s->visit(r, Transform::identity(), 1.0f);
            settled = !r.endProbe(area, design);
        }
        // If the area still grows after the last pass, a full draw is the way out, since a cut
        // picture would come out differently at the edge.
        if (!settled) full = true;
    }
    if (!full) {
        r.clearPixels(area, Rgba(0, 0, 0, 255));
    } else {
        m_damaged = false;
        // Also resets the area after a partial attempt was given up, so the statistics and the
        // rectangle presented match what is really drawn.
        area = SDL_Rect{0, 0, fw, fh};
        r.setRedrawArea(nullptr);
        r.clear(Rgba(0, 0, 0, 255));
        ++m_drawStats.fullDraws;
    }
    // Cleared only here, because the early returns above are reached only when it was already
    // false.
    m_fullPending = false;
    r.setCachesAllowed(m_tracking);
    if (s) s->visit(r, Transform::identity(), 1.0f);
    r.flush();
    // The limit must not outlast this draw, or later drawing would be confined to it.
    r.setRedrawArea(nullptr);
    if (s) s->settle();
    ++m_drawStats.draws;
    // Both sides are widened first, so the product is formed in 64 bits.
    m_drawStats.pixels += static_cast<uint64_t>(area.w) * static_cast<uint64_t>(area.h);
    m_drawStats.lastX = area.x;
    m_drawStats.lastY = area.y;
    m_drawStats.lastW = area.w;
    m_drawStats.lastH = area.h;
    return true;
}

// Draws the whole scene with the caches off and presents it. Damage, m_fullPending and the draw
// statistics keep their values, so the next ordinary draw decides as if this one had not happened.
void Director::drawReference() {
    View* v = ensureView();
    v->beginFrame();
    Renderer& r = v->renderer();
    r.setRedrawArea(nullptr);
    r.setCachesAllowed(false);
    r.clear(Rgba(0, 0, 0, 255));
    if (Scene* s = runningScene()) s->visit(r, Transform::identity(), 1.0f);
    r.flush();
    r.setCachesAllowed(m_tracking);
    v->present();
}

void Director::stepFrames(int n) {
    for (int i = 0; i < n && !m_ended; ++i)
        frame();
}

// The condition is tested before each frame and once more after the last, so maxFrames of 3 means
// up to three frames and four tests. If the run ends first, the result is false unless the
// condition already holds.
bool Director::runUntil(const std::function<bool()>& pred, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (pred()) return true;
        if (m_ended) return false;
        frame();
    }
    return pred();
}

// A quit request makes the result false, but the queue is still emptied. The left mouse button
// stands in for a finger with touch id 0.
bool Director::pollEvents() {
    SDL_Event e;
    bool keepGoing = true;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                keepGoing = false;
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT && m_view)
                    m_input.touchBegan(0, m_view->pixelToDesign(static_cast<float>(e.button.x),
                                                                static_cast<float>(e.button.y)));
                break;
            case SDL_MOUSEMOTION:
                // Motion counts only while the left button is held, so mere hovering sends no
                // moves.
                if ((e.motion.state & SDL_BUTTON_LMASK) && m_view)
                    m_input.touchMoved(0, m_view->pixelToDesign(static_cast<float>(e.motion.x),
                                                                static_cast<float>(e.motion.y)));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && m_view)
                    m_input.touchEnded(0, m_view->pixelToDesign(static_cast<float>(e.button.x),
                                                                static_cast<float>(e.button.y)));
                break;
            case SDL_KEYDOWN:
                // Auto-repeat is ignored for backspace as well as for Back.
                if (e.key.repeat) break;
                if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) {
                    m_input.keyPressed(Key::Back);
                } else if (e.key.keysym.sym == SDLK_BACKSPACE && m_textTarget) {
                    m_textTarget->deleteBackward();
                }
                break;
            case SDL_KEYUP:
                if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK)
                    m_input.keyReleased(Key::Back);
                break;
            case SDL_TEXTINPUT:
                if (m_textTarget) m_textTarget->insertText(e.text.text);
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_MAXIMIZED:
                    case SDL_WINDOWEVENT_RESIZED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        // The window shows nothing we can trust until it is drawn again.
                        m_fullPending = true;
                        break;
                    default:
                        break;
                }
                // Tested apart from the switch above, because a restored window needs both the
                // redraw and the foreground handler.
                if (e.window.event == SDL_WINDOWEVENT_MINIMIZED && m_onBackground) m_onBackground();
                if (e.window.event == SDL_WINDOWEVENT_RESTORED && m_onForeground) m_onForeground();
                break;
            case SDL_APP_WILLENTERBACKGROUND:
                if (m_onBackground) m_onBackground();
                break;
            case SDL_APP_WILLENTERFOREGROUND:
                if (m_onForeground) m_onForeground();
                break;
            default:
                break;
        }
    }
    return keepGoing;
}

int Director::mainLoop() {
    m_clock = Clock::Real;
    m_lastTick = -1;
    double next = wallSeconds();
    while (!m_ended) {
        // end() is called between frames here, so the stack is already empty when the last frame
        // runs.
        if (!pollEvents()) end();
        frame();
        // The deadline moves by a fixed interval instead of restarting from now, so small delays
        // do not add up. At 60 frames a second, a frame that takes 20 ms leaves about 13.3 ms
        // until the next deadline at 33.3 ms.
        next += m_interval;
        double now = wallSeconds();
        if (next > now) {
            std::this_thread::sleep_for(std::chrono::duration<double>(next - now));
        } else if (now - next > 0.25) {
            next = now;  // fell far behind: do not try to catch up
        }
    }
    return 0;
}

void Director::setLifecycleHandlers(std::function<void()> onBackground,
                                    std::function<void()> onForeground) {
    m_onBackground = std::move(onBackground);
    m_onForeground = std::move(onForeground);
}

// --- capture ---

void Director::capture(const std::string& path, CaptureDone done) {
    // The view has to exist by the next frame, which passes over captures when there is none.
    ensureView();
    m_captures.push_back({path, std::move(done)});
}

bool Director::captureNow(const std::string& path) {
    // The result can be ignored: if nothing was repainted, the pixels read below are those kept
    // from the last draw.
    draw();
    SDL_Surface* s = ensureView()->readPixels();
    bool ok = s && IMG_SavePNG(s, path.c_str()) == 0;
    if (s) SDL_FreeSurface(s);
    if (!ok) log("capture to %s failed: %s", path.c_str(), SDL_GetError());
    return ok;
}

void Director::purge() {
    m_changes.clear();
    // With the queue empty and the end pending, applyChanges goes straight to emptying the stack.
    // m_ended is reset afterwards so the Director can run again. Scheduler and input are cleared
    // only after the scenes have left, as their exit hooks may still use them.
    m_endPending = true;
    applyChanges();
    m_ended = false;
    m_scheduler.clear();
    m_input.clear();
    m_captures.clear();
    m_textTarget = nullptr;
    if (m_frameCache) m_frameCache->clear();
    if (m_textureCache) m_textureCache->clear();
    AutoreleasePool::drain();
    m_frames = 0;
    m_time = 0;
    m_damaged = false;
    m_drawStats = DrawStats();
}

}  // namespace engine
