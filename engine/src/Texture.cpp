/*
 * Wraps an SDL texture with its size and path, and builds one from a surface, raw pixels or an
 * image file. Textures holding an SDL texture are listed in live, so that when a renderer goes
 * away rendererGone can clear the handles SDL has already freed. Under a software-frame view
 * textures are made streaming, which is what lets lockPixels reach their pixels. An empty texture
 * has no handle and a size of zero.
 */
#include "engine/Texture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/View.h"

namespace engine {

namespace {
// Textures that hold an SDL texture, so that a renderer going away can disown its own.
// Never destroyed: textures kept in statics are released at exit after any other static.
std::vector<Texture*>& live() {
    static auto* v = new std::vector<Texture*>();
    return *v;
}
}  // namespace

Texture::Texture(SDL_Texture* sdl, int width, int height, const std::string& path)
    : m_sdl(sdl), m_width(width), m_height(height), m_path(path) {
    if (m_sdl) {
        live().push_back(this);
        // Starting from static means a failed query leaves the pixels marked unreachable.
        int access = SDL_TEXTUREACCESS_STATIC;
        SDL_QueryTexture(m_sdl, nullptr, &access, nullptr, nullptr);
        m_reachable = access == SDL_TEXTUREACCESS_STREAMING;
    }
}

Texture::~Texture() {
    // m_sdl is null for empty textures and for those whose renderer has gone; destroying the
    // latter would free the handle twice.
    if (m_sdl) {
        SDL_DestroyTexture(m_sdl);
        auto& v = live();
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
}

int Texture::liveCount() {
    return static_cast<int>(live().size());
}

void Texture::rendererGone(SDL_Renderer* renderer) {
    auto& v = live();
    for (Texture* t : v) {
        // Textures of other renderers stay valid and stay listed.
        if (t->m_owner != renderer) continue;
        t->m_sdl = nullptr;  // SDL freed it with its renderer
        t->m_reachable = false;
    }
    v.erase(std::remove_if(v.begin(), v.end(), [](Texture* t) { return t->m_sdl == nullptr; }),
            v.end());
}

// On false, pixels and pitch are left unchanged. A successful call must be paired with
// unlockPixels.
bool Texture::lockPixels(const uint32_t*& pixels, int& pitch) const {
    if (!m_reachable) return false;
    void* p = nullptr;
    int bytes = 0;
    if (SDL_LockTexture(m_sdl, nullptr, &p, &bytes) != 0) return false;
    pixels = static_cast<const uint32_t*>(p);
    // SDL gives the row length in bytes, and callers step by 32-bit pixels: 400 bytes become 100.
    pitch = bytes / 4;
    return true;
}

void Texture::unlockPixels() const {
    if (m_reachable) SDL_UnlockTexture(m_sdl);
}

Texture* Texture::createEmpty(const std::string& path) {
    return make<Texture>(nullptr, 0, 0, path);
}

// The caller keeps ownership of surface and frees it. Returns nullptr for a null surface or when
// SDL cannot make the texture.
Texture* Texture::createFromSurface(SDL_Surface* surface, const std::string& path) {
    if (!surface) return nullptr;
    SDL_Renderer* r = Director::getInstance()->ensureView()->renderer().sdl();
    // One pixel layout for every texture: blits between equal layouts take the fast path.
    SDL_Surface* conv = surface->format->format == SDL_PIXELFORMAT_ARGB8888
                            ? nullptr
                            : SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_Surface* src = conv ? conv : surface;
    SDL_Texture* t = nullptr;
    if (Director::getInstance()->view()->softwareFrame()) {
        // Streaming, so that the renderer may read the pixels back for its own blits.
        t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, src->w,
                              src->h);
        // Remembers whether the lock was really taken, so that only a locked surface is unlocked.
        bool locked = SDL_MUSTLOCK(src) && SDL_LockSurface(src) == 0;
        if (t && SDL_UpdateTexture(t, nullptr, src->pixels, src->pitch) != 0) {
            SDL_DestroyTexture(t);
            t = nullptr;
        }
        if (locked) SDL_UnlockSurface(src);
    }
    // Used for views without a software frame, and as the fallback when the streaming texture
    // could not be made or filled. Such a texture is not streaming, so lockPixels refuses it.
    if (!t) t = SDL_CreateTextureFromSurface(r, src);
    if (conv) SDL_FreeSurface(conv);
    if (!t) {
        log("texture from surface failed for '%s': %s", path.c_str(), SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    Texture* tex = make<Texture>(t, surface->w, surface->h, path);
    // rendererGone matches on this owner; without it the handle would dangle after the renderer is
    // destroyed.
    tex->m_owner = r;
    return tex;
}

Texture* Texture::createFromRgba(const uint8_t* rgba, int width, int height,
                                 const std::string& path) {
    // Bad input and failures below give an empty texture, never nullptr, unlike createFromFile.
    if (!rgba || width <= 0 || height <= 0) return createEmpty(path);
    // The surface borrows rgba without copying it. The buffer only has to last for this call,
    // since the pixels are copied into the texture before the surface is freed.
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
    // Records the path as it was asked for, not the resolved one.
    Texture* t = createFromSurface(s, path);
    SDL_FreeSurface(s);
    return t;
}

std::string Texture::description() const {
    // Two ints of at most 11 characters each, plus the separators, fit easily.
    char buf[64];
    std::snprintf(buf, sizeof buf, " %d x %d", m_width, m_height);
    return "<Texture " + (m_path.empty() ? std::string("(unnamed)") : m_path) + buf + ">";
}

}  // namespace engine
