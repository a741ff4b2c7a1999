/*
 * Writes, reads and compares pictures through SDL surfaces, with one fixed ARGB pixel layout on
 * both ways.
 */
#include "support/Png.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>

bool writeArgbPng(const std::string& file, int w, int h,
                  const std::function<uint32_t(int x, int y)>& color) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (s == nullptr) return false;
    // pitch is a row's length in bytes and can be more than w * 4, so rows are stepped by pitch /
    // 4 pixels.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            static_cast<uint32_t*>(s->pixels)[y * (s->pitch / 4) + x] = color(x, y);
    const std::filesystem::path parent = std::filesystem::path(file).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    const bool ok = IMG_SavePNG(s, file.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

ArgbImage readArgbPng(const std::string& file) {
    ArgbImage img;
    SDL_Surface* raw = IMG_Load(file.c_str());
    if (raw == nullptr) return img;
    // Brings whatever format the file had, such as a palette, to the one layout the pixel loop
    // reads.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    if (s == nullptr) return img;
    img.w = s->w;
    img.h = s->h;
    img.px.resize(static_cast<std::size_t>(s->w * s->h));
    // Row padding is dropped here: in a picture 10 wide, pixel (1, 2) lands at index 21.
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            img.px[static_cast<std::size_t>(y * s->w + x)] =
                static_cast<uint32_t*>(s->pixels)[y * (s->pitch / 4) + x];
    SDL_FreeSurface(s);
    return img;
}

bool sameColour(uint32_t a, uint32_t b, int tol) {
    // Shifts 0, 8 and 16 pick blue, green and red; alpha is not compared. With tol 2, 0x10 matches
    // 0x12 but not 0x13.
    for (int shift = 0; shift < 24; shift += 8) {
        const int ca = static_cast<int>((a >> shift) & 0xff);
        const int cb = static_cast<int>((b >> shift) & 0xff);
        if (std::abs(ca - cb) > tol) return false;
    }
    return true;
}
