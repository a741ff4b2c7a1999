/*
 * Owns what a frame is drawn into: a window with its SDL renderer or, without a window, a software
 * renderer over a surface in memory. A frame runs from beginFrame(), which picks the target and
 * notices size changes, through drawing by m_renderer, to present(), which pushes out the queued
 * work. Code that replaces or resizes the pixel storage sets m_lost, and takeLost() hands that on
 * once so the caller knows the earlier pixels are gone. The frame size in pixels and the design
 * height together give the scale used for drawing and for input positions.
 */
#include "engine/View.h"

#include <SDL.h>

#include <cmath>

#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/Texture.h"

namespace engine {

namespace {
// Read when a view is created, so changing it leaves existing views as they are.
bool g_windowedByDefault = false;
}  // namespace

View* View::create(const std::string& name) {
    if (g_windowedByDefault) return createWindow(name, 1280, 720);
    return make<View>(name, nullptr);
}

void View::setWindowedByDefault(bool on) {
    g_windowedByDefault = on;
}

// Without video or a window it still returns a view, drawn off-screen at the requested size. Null
// means that a window was opened but no renderer of either kind could be made.
View* View::createWindow(const std::string& name, int width, int height) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log("no video: %s; running headless", SDL_GetError());
        View* v = make<View>(name, nullptr);
        v->setFrameSize(static_cast<float>(width), static_cast<float>(height));
        return v;
    }
    SDL_Window* w = SDL_CreateWindow(name.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     width, height, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!w) {
        log("no window: %s; running headless", SDL_GetError());
        View* v = make<View>(name, nullptr);
        v->setFrameSize(static_cast<float>(width), static_cast<float>(height));
        return v;
    }
    View* v = make<View>(name, w);
    // The constructor may already have given up the window and gone off-screen; that still counts
    // as success here.
    if (!v->m_sdlRenderer) {
        v->release();
        return nullptr;
    }
    return v;
}

View::View(const std::string& name, SDL_Window* window) : m_name(name), m_window(window) {
    if (m_window) {
        // SDL's software renderer draws into the window's own surface, which keeps its pixels
        // between frames: a frame that changed a little sends only that part to the screen.
        // Another renderer (SDL_RENDER_DRIVER) draws into a kept canvas texture instead.
        // The surface goes to the screen as it is, not through a GL texture of its own
        // (which would upload the whole window for every changed rectangle).
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
        m_sdlRenderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
        // The second try lets SDL pick whichever renderer it supports.
        if (!m_sdlRenderer) m_sdlRenderer = SDL_CreateRenderer(m_window, -1, 0);
        SDL_RendererInfo kind;
        // Decides between the two window paths in beginFrame() and present(): the window's own
        // surface, or a canvas texture.
        m_surfaceFrame = m_sdlRenderer && SDL_GetRendererInfo(m_sdlRenderer, &kind) == 0 &&
                         kind.name && std::string(kind.name) == "software";
        int w = 0, h = 0;
        SDL_GetWindowSize(m_window, &w, &h);
        // Drawing counts in output pixels, so that size replaces the window size when there is a
        // renderer.
        if (m_sdlRenderer) SDL_GetRendererOutputSize(m_sdlRenderer, &w, &h);
        m_frame = Size(static_cast<float>(w), static_cast<float>(h));
        SDL_RendererInfo info;
        if (m_sdlRenderer && SDL_GetRendererInfo(m_sdlRenderer, &info) == 0)
            log("window %dx%d, renderer %s", w, h, info.name);
    }
    // Reached by views made without a window and by windows that got no renderer. Clearing
    // m_window matters, because later code takes a non-null window to mean drawing on screen.
    if (!m_sdlRenderer) {
        if (m_window) {
            log("no renderer for the window: %s; drawing off-screen", SDL_GetError());
            SDL_DestroyWindow(m_window);
            m_window = nullptr;
        }
        makeOffscreen(static_cast<int>(std::lround(m_frame.width)),
                      static_cast<int>(std::lround(m_frame.height)));
    }
    // Made last, once the SDL renderer is settled; makeOffscreen() above therefore finds
    // m_renderer still null and skips its rebind.
    m_renderer = std::make_unique<Renderer>(m_sdlRenderer);
    // A window starts without a direct surface; beginFrame() passes one on when it first fetches
    // the window's surface.
    m_renderer->setDirectSurface(m_window ? nullptr : m_baseSurface);
    m_renderer->setViewport(scale(), static_cast<int>(m_frame.width),
                            static_cast<int>(m_frame.height));
}

// Off-screen, the software renderer draws straight into a surface of the frame size, which the
// renderer may also blend into itself.
bool View::makeOffscreen(int width, int height) {
    // The target texture belongs to the renderer and the renderer draws into the base surface, so
    // they are torn down in that order.
    if (m_target) {
        SDL_DestroyTexture(m_target);
        m_target = nullptr;
    }
    if (m_sdlRenderer) {
        // Textures must hear of this before the renderer is destroyed, since SDL frees a
        // renderer's textures with it.
        Texture::rendererGone(m_sdlRenderer);
        SDL_DestroyRenderer(m_sdlRenderer);
    }
    if (m_baseSurface) SDL_FreeSurface(m_baseSurface);
    m_sdlRenderer = nullptr;
    m_lost = true;
    // A frame that rounds to zero still gets one pixel each way, as a surface needs some area.
    m_baseSurface = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, width), std::max(1, height), 32,
                                                   SDL_PIXELFORMAT_ARGB8888);
    if (m_baseSurface) m_sdlRenderer = SDL_CreateSoftwareRenderer(m_baseSurface);
    if (!m_sdlRenderer) log("no software renderer: %s", SDL_GetError());
    if (m_renderer) {
        // The Renderer object survives the swap and only changes the SDL renderer it draws with.
        m_renderer->rebind(m_sdlRenderer);
        m_renderer->setDirectSurface(m_baseSurface);
    }
    return m_sdlRenderer != nullptr;
}

View::~View() {
    // Goes first because it draws through m_sdlRenderer. Textures follow, then their SDL renderer,
    // and last the surface and window it drew into.
    m_renderer.reset();
    if (m_target) SDL_DestroyTexture(m_target);
    if (m_canvas) SDL_DestroyTexture(m_canvas);
    if (m_sdlRenderer) {
        Texture::rendererGone(m_sdlRenderer);
        SDL_DestroyRenderer(m_sdlRenderer);
    }
    if (m_baseSurface) SDL_FreeSurface(m_baseSurface);
    if (m_window) SDL_DestroyWindow(m_window);
}

// Once textures exist they belong to this renderer, so a new frame size is drawn into a target
// texture instead (SDL then does all the drawing).
void View::makeTarget() {
    if (m_window || !m_sdlRenderer) return;
    m_lost = true;
    if (m_target) {
        // Unbound first so that the renderer does not keep drawing into a texture about to be
        // destroyed.
        SDL_SetRenderTarget(m_sdlRenderer, nullptr);
        SDL_DestroyTexture(m_target);
    }
    int w = std::max(1, static_cast<int>(std::lround(m_frame.width)));
    int h = std::max(1, static_cast<int>(std::lround(m_frame.height)));
    // Without a window, an SDL renderer exists only on top of a base surface, so the surface can
    // be read here. If the base is 1280x720 and the frame goes to 800x600 and back, the second
    // change lands here and drops the texture.
    if (w == m_baseSurface->w && h == m_baseSurface->h) {
        m_target = nullptr;
        if (m_renderer) m_renderer->setDirectSurface(m_baseSurface);
        return;
    }
    m_target =
        SDL_CreateTexture(m_sdlRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!m_target) {
        log("no off-screen target %dx%d: %s", w, h, SDL_GetError());
        return;
    }
    SDL_SetRenderTarget(m_sdlRenderer, m_target);
    // Pixels now live in the texture, so blending straight into the base surface would miss the
    // frame.
    if (m_renderer) m_renderer->setDirectSurface(nullptr);
}

void View::setFrameSize(float width, float height) {
    if (width <= 0 || height <= 0) return;
    m_frame = Size(width, height);
    if (m_window) {
        // The system may grant another size; beginFrame() reads the real one and corrects m_frame.
        SDL_SetWindowSize(m_window, static_cast<int>(width), static_cast<int>(height));
    } else if (Texture::liveCount() == 0) {
        // No texture depends on the old renderer, so it can be replaced together with its surface.
        makeOffscreen(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
    } else {
        makeTarget();
    }
    if (m_renderer)
        m_renderer->setViewport(scale(), static_cast<int>(std::lround(width)),
                                static_cast<int>(std::lround(height)));
}

void View::setDesignResolution(float width, float height, Policy) {
    if (width <= 0 || height <= 0) return;
    m_design = Size(width, height);
    m_lost = true;
    if (m_renderer)
        m_renderer->setViewport(scale(), static_cast<int>(std::lround(m_frame.width)),
                                static_cast<int>(std::lround(m_frame.height)));
}

// Pixels per design unit, fitted by height alone: a 1280x720 frame with a design height of 360
// gives 2.
float View::scale() const {
    return m_frame.height / m_design.height;
}

// The height is fixed and the width follows the frame's shape: 1280x720 with a design height of
// 360 shows 1280 * 360 / 720 = 640 by 360 units.
Size View::visibleSize() const {
    return Size(m_frame.width * m_design.height / m_frame.height, m_design.height);
}

// Pixel y grows downwards and design y upwards, hence the flip. At scale 2 in a frame 720 high,
// pixel (100, 20) becomes (50, 350).
Vec2 View::pixelToDesign(float px, float py) const {
    float s = scale();
    return Vec2(px / s, (m_frame.height - py) / s);
}

void View::makeCanvas(int w, int h) {
    SDL_SetRenderTarget(m_sdlRenderer, nullptr);
    if (m_canvas) SDL_DestroyTexture(m_canvas);
    m_canvas = nullptr;
    m_lost = true;
    // Stored even if creation fails below, so beginFrame() tries again only when the size changes
    // and not on every frame.
    m_canvasW = w;
    m_canvasH = h;
    if (w <= 0 || h <= 0) return;
    m_canvas =
        SDL_CreateTexture(m_sdlRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!m_canvas) {
        // Every frame is then drawn in full straight into the window.
        log("no canvas %dx%d: %s; drawing every frame in full", w, h, SDL_GetError());
        return;
    }
    // present() copies the canvas as it is; blending would mix it with whatever the window held.
    SDL_SetTextureBlendMode(m_canvas, SDL_BLENDMODE_NONE);
}

// Reading clears the flag, so the caller that gets true has to redraw the whole frame.
bool View::takeLost() {
    bool lost = m_lost;
    m_lost = false;
    return lost;
}

void View::beginFrame() {
    if (m_window) {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(m_sdlRenderer, &w, &h);
        // Polled each frame, which also catches the user dragging the window's edge.
        if (w != static_cast<int>(m_frame.width) || h != static_cast<int>(m_frame.height)) {
            m_frame = Size(static_cast<float>(w), static_cast<float>(h));
            m_renderer->setViewport(scale(), w, h);
            m_lost = true;
        }
        if (m_surfaceFrame) {
            // The window's surface is the frame; a new one (after a resize) starts empty.
            SDL_Surface* ws = SDL_GetWindowSurface(m_window);
            if (ws != m_windowSurface) {
                m_windowSurface = ws;
                m_lost = true;
                // Direct access is given for these two 32-bit layouts, which keep red, green and
                // blue in the same bits; RGB888 merely ignores the top byte. Other formats are
                // drawn through SDL.
                bool argb = ws && (ws->format->format == SDL_PIXELFORMAT_ARGB8888 ||
                                   ws->format->format == SDL_PIXELFORMAT_RGB888);
                m_renderer->setDirectSurface(argb ? ws : nullptr);
            }
        } else {
            if (w != m_canvasW || h != m_canvasH) makeCanvas(w, h);
            if (m_canvas) SDL_SetRenderTarget(m_sdlRenderer, m_canvas);
        }
    } else if (m_target) {
        SDL_SetRenderTarget(m_sdlRenderer, m_target);
    }
    // A clip left over from the last frame would cut this one.
    SDL_RenderSetClipRect(m_sdlRenderer, nullptr);
}

void View::present(const SDL_Rect* area) {
    // The engine's own batch has to reach SDL before SDL's queue is run or the frame is shown.
    m_renderer->flush();
    if (m_window && m_surfaceFrame) {
        // SDL queues drawing too; without this the surface would go to the screen before the last
        // commands were in it.
        SDL_RenderFlush(m_sdlRenderer);
        // A null area sends the whole window. The canvas path below copies everything whatever the
        // area.
        if (area)
            SDL_UpdateWindowSurfaceRects(m_window, area, 1);
        else
            SDL_UpdateWindowSurface(m_window);
    } else if (m_window) {
        if (m_canvas) {
            SDL_SetRenderTarget(m_sdlRenderer, nullptr);
            SDL_RenderSetClipRect(m_sdlRenderer, nullptr);
            SDL_RenderCopy(m_sdlRenderer, m_canvas, nullptr, nullptr);
        }
        SDL_RenderPresent(m_sdlRenderer);
        // Between frames (texture uploads, captures) the canvas stays the target.
        if (m_canvas) SDL_SetRenderTarget(m_sdlRenderer, m_canvas);
    } else {
        // Off-screen there is no present; run the queued drawing now so the frame is done.
        SDL_RenderFlush(m_sdlRenderer);
    }
}

// The caller owns the returned surface and frees it with SDL_FreeSurface. Null means no renderer,
// no memory or a failed read.
SDL_Surface* View::readPixels() const {
    if (!m_sdlRenderer) return nullptr;
    m_renderer->flush();
    int w = static_cast<int>(std::lround(m_frame.width));
    int h = static_cast<int>(std::lround(m_frame.height));
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    // SDL reads from the current target, and the canvas is where the finished frame is kept.
    if (m_canvas) SDL_SetRenderTarget(m_sdlRenderer, m_canvas);
    if (SDL_RenderReadPixels(m_sdlRenderer, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels,
                             s->pitch) != 0) {
        log("reading the frame failed: %s", SDL_GetError());
        SDL_FreeSurface(s);
        return nullptr;
    }
    return s;
}

}  // namespace engine
