#pragma once

#include <memory>
#include <string>

#include "engine/Ref.h"
#include "engine/Types.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct SDL_Rect;

namespace engine {

class Renderer;

// Where frames go: a desktop window, or (headless) an off-screen software surface of the frame
// size. Holds the design resolution: with the fixed-height policy the visible height is the
// design height and the visible width follows the frame's aspect.
class View : public Ref {
  public:
    enum class Policy { FixedHeight };

    // Headless, 1280 x 720 pixels until setFrameSize; a 1280 x 720 window instead when the
    // host asked for windows with setWindowedByDefault.
    static View* create(const std::string& name);
    // The desktop host calls this before the app makes its view; tests leave it off.
    static void setWindowedByDefault(bool on);
    // A real window; falls back to headless (and logs) when no window can be opened.
    static View* createWindow(const std::string& name, int width, int height);

    const std::string& name() const { return m_name; }
    bool windowed() const { return m_window != nullptr; }
    bool offscreen() const { return m_window == nullptr; }

    void setFrameSize(float width, float height);
    Size frameSize() const { return m_frame; }
    void setDesignResolution(float width, float height, Policy policy = Policy::FixedHeight);
    Size designSize() const { return m_design; }
    Size visibleSize() const;
    Vec2 visibleOrigin() const { return {0, 0}; }
    // Pixels per design point.
    float scale() const;

    // Window pixel -> design point (y up).
    Vec2 pixelToDesign(float px, float py) const;

    Renderer& renderer() { return *m_renderer; }
    // Makes the frame buffer current, ready for a frame. A window draws into a canvas texture
    // that keeps its pixels between frames (what SDL shows after a present is undefined), so a
    // frame may redraw only part of it.
    void beginFrame();
    // Shows the frame (window only), or only `area` of it (frame pixels) when the rest is
    // already on the screen.
    void present(const SDL_Rect* area = nullptr);
    // True once after the frame buffer was made anew or lost its pixels (new size, new canvas,
    // the window exposed): the next frame must draw in full.
    bool takeLost();
    void markLost() { m_lost = true; }
    // Whether the frame buffer keeps what was drawn into it from one frame to the next.
    bool keepsPixels() const { return !m_window || m_surfaceFrame || m_canvas != nullptr; }
    // Whether the frame is a software surface the renderer may blend into itself.
    bool softwareFrame() const { return !m_window || m_surfaceFrame; }
    // The current frame as a new surface (caller frees with SDL_FreeSurface), or nullptr.
    SDL_Surface* readPixels() const;

  public:
    // Use create(); public only for make<>.
    View(const std::string& name, SDL_Window* window);

  protected:
    ~View() override;

  private:
    void makeTarget();
    bool makeOffscreen(int width, int height);
    void makeCanvas(int width, int height);

    std::string m_name;
    Size m_frame{1280, 720};
    Size m_design{1280, 720};
    SDL_Window* m_window = nullptr;
    SDL_Surface* m_baseSurface = nullptr;
    SDL_Renderer* m_sdlRenderer = nullptr;
    SDL_Texture* m_target = nullptr;
    SDL_Texture* m_canvas = nullptr;
    bool m_surfaceFrame = false;
    SDL_Surface* m_windowSurface = nullptr;
    int m_canvasW = 0;
    int m_canvasH = 0;
    bool m_lost = true;
    std::unique_ptr<Renderer> m_renderer;
};

}  // namespace engine
