#include "engine/Texture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/View.h"

namespace engine {

Texture::Texture(SDL_Texture* sdl, int width, int height, const std::string& path)
    : m_sdl(sdl), m_width(width), m_height(height), m_path(path) {}

Texture::~Texture() {
    if (m_sdl) SDL_DestroyTexture(m_sdl);
}

Texture* Texture::createEmpty(const std::string& path) {
    return make<Texture>(nullptr, 0, 0, path);
}

Texture* Texture::createFromSurface(SDL_Surface* surface, const std::string& path) {
    if (!surface) return nullptr;
    SDL_Renderer* r = Director::getInstance()->ensureView()->renderer().sdl();
    // One pixel layout for every texture: blits between equal layouts take the fast path.
    SDL_Surface* conv = surface->format->format == SDL_PIXELFORMAT_ARGB8888
                            ? nullptr
                            : SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_Texture* t = SDL_CreateTextureFromSurface(r, conv ? conv : surface);
    if (conv) SDL_FreeSurface(conv);
    if (!t) {
        log("texture from surface failed for '%s': %s", path.c_str(), SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return make<Texture>(t, surface->w, surface->h, path);
}

Texture* Texture::createFromRgba(const uint8_t* rgba, int width, int height,
                                 const std::string& path) {
    if (!rgba || width <= 0 || height <= 0) return createEmpty(path);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba), width, height,
                                                        32, width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        log("texture from pixels failed: %s", SDL_GetError());
        return createEmpty(path);
    }
    Texture* t = createFromSurface(s, path);
    SDL_FreeSurface(s);
    return t ? t : createEmpty(path);
}

Texture* Texture::createFromFile(const std::string& path) {
    std::string full = FileUtils::getInstance()->fullPathForFilename(path);
    if (full.empty()) {
        log("texture file not found: %s", path.c_str());
        return nullptr;
    }
    SDL_Surface* s = IMG_Load(full.c_str());
    if (!s) {
        log("texture file cannot be decoded: %s (%s)", path.c_str(), IMG_GetError());
        return nullptr;
    }
    Texture* t = createFromSurface(s, path);
    SDL_FreeSurface(s);
    return t;
}

std::string Texture::description() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, " %d x %d", m_width, m_height);
    return "<Texture " + (m_path.empty() ? std::string("(unnamed)") : m_path) + buf + ">";
}

}  // namespace engine
