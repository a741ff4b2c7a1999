#pragma once

#include <cstdint>
#include <string>

#include "engine/Ref.h"
#include "engine/Types.h"

struct SDL_Texture;
struct SDL_Surface;
struct SDL_Renderer;

namespace engine {

// A picture uploaded to the renderer. An empty texture (0 x 0) stands for a picture that could
// not be loaded; it draws nothing.
class Texture : public Ref {
  public:
    static Texture* createEmpty(const std::string& path = "");
    // Copies the surface's pixels; the caller keeps the surface.
    static Texture* createFromSurface(SDL_Surface* surface, const std::string& path = "");
    // Straight RGBA8 rows, top row first.
    static Texture* createFromRgba(const uint8_t* rgba, int width, int height,
                                   const std::string& path = "");
    // Loads a file (through the search paths); nullptr and one log line on failure.
    static Texture* createFromFile(const std::string& path);

    bool empty() const { return m_sdl == nullptr; }
    int pixelWidth() const { return m_width; }
    int pixelHeight() const { return m_height; }
    Size size() const { return Size(static_cast<float>(m_width), static_cast<float>(m_height)); }
    const std::string& path() const { return m_path; }
    SDL_Texture* sdl() const { return m_sdl; }
    // One line for logs: the path and the size in pixels.
    std::string description() const;

    // Off-screen textures keep their pixels reachable so the renderer can blend them itself.
    bool pixelsReachable() const { return m_reachable; }
    // ARGB8888 rows; pitch in pixels. Pair with unlockPixels().
    bool lockPixels(const uint32_t*& pixels, int& pitch) const;
    void unlockPixels() const;
    // Textures alive now (a renderer can be rebuilt only while there are none).
    static int liveCount();
    // The renderer is being destroyed (and takes its textures with it): textures made for it
    // become empty instead of pointing at freed memory.
    static void rendererGone(SDL_Renderer* renderer);

  public:
    // Use create(); public only for make<>.
    Texture(SDL_Texture* sdl, int width, int height, const std::string& path);

  protected:
    ~Texture() override;

  private:
    SDL_Texture* m_sdl;
    int m_width;
    int m_height;
    std::string m_path;
    bool m_reachable = false;
    SDL_Renderer* m_owner = nullptr;
};

}  // namespace engine
