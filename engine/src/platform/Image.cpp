/*
 * Turns image files or encoded bytes in memory into tightly packed RGBA pixels. Both loaders
 * decode with SDL_image and pass through fromSurface(), which converts the format, and fromRgba(),
 * which checks the size. Failures give back an empty image.
 */
#include "engine/platform/Image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <memory>

#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace engine {

namespace {

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// RGBA32 is R, G, B, A in memory order whatever the byte order of the machine.
constexpr Uint32 kRgbaFormat = SDL_PIXELFORMAT_RGBA32;

// Takes over the surface; null stands for a failed decode, so callers can pass the loader's result
// directly.
Image fromSurface(SurfacePtr surface, const char* what) {
    if (!surface) {
        log("image %s: cannot decode (%s)", what, IMG_GetError());
        return Image();
    }
    SurfacePtr rgba(SDL_ConvertSurfaceFormat(surface.get(), kRgbaFormat, 0));
    if (!rgba) {
        log("image %s: cannot convert to RGBA (%s)", what, SDL_GetError());
        return Image();
    }
    const int w = rgba->w;
    const int h = rgba->h;
    std::vector<std::uint8_t> pixels(std::size_t(w) * std::size_t(h) * 4);
    if (SDL_MUSTLOCK(rgba.get())) SDL_LockSurface(rgba.get());
    const auto* src = static_cast<const std::uint8_t*>(rgba->pixels);
    for (int y = 0; y < h; ++y) {
        // Rows may be padded, so they are copied one at a time. A row 3 pixels wide holds 12 bytes
        // while its pitch may be 16.
        std::memcpy(&pixels[std::size_t(y) * std::size_t(w) * 4],
                    src + std::size_t(y) * rgba->pitch, std::size_t(w) * 4);
    }
    if (SDL_MUSTLOCK(rgba.get())) SDL_UnlockSurface(rgba.get());
    return Image::fromRgba(w, h, std::move(pixels));
}

}  // namespace

Image Image::fromFile(const std::string& path) {
    std::string full = FileUtils::getInstance()->fullPathForFilename(path);
    if (full.empty()) {
        log("image %s: file not found", path.c_str());
        return Image();
    }
    return fromSurface(SurfacePtr(IMG_Load(full.c_str())), path.c_str());
}

Image Image::fromMemory(const void* data, std::size_t size) {
    // The size is passed to SDL as an int, so larger buffers are refused.
    if (!data || size == 0 || size > std::size_t(INT32_MAX)) {
        log("image from memory: no data");
        return Image();
    }
    SDL_RWops* rw = SDL_RWFromConstMem(data, int(size));
    if (!rw) {
        log("image from memory: %s", SDL_GetError());
        return Image();
    }
    // The 1 makes SDL_image close rw, even on failure, so it must not be closed here.
    return fromSurface(SurfacePtr(IMG_Load_RW(rw, 1)), "from memory");
}

Image Image::fromRgba(int width, int height, std::vector<std::uint8_t> rgba) {
    Image image;
    // Keeps the rule pixel() relies on: the buffer holds exactly four bytes per pixel.
    if (width <= 0 || height <= 0 || rgba.size() != std::size_t(width) * std::size_t(height) * 4) {
        return image;
    }
    image.m_width = width;
    image.m_height = height;
    image.m_rgba = std::move(rgba);
    return image;
}

Image::Pixel Image::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return Pixel();
    // Rows run from y = 0: with width 4, pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
    const std::uint8_t* p = &m_rgba[(std::size_t(y) * std::size_t(m_width) + std::size_t(x)) * 4];
    return Pixel{p[0], p[1], p[2], p[3]};
}

}  // namespace engine
