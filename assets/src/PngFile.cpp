/*
 * Moves pictures between Canvas and PNG files through SDL, and holds the file helpers that other
 * writers use. Output goes to a ".tmp" neighbour first and is renamed to its final name
 * afterwards. Surfaces are created and freed under one shared mutex, so threads can save pictures
 * side by side.
 */
#include "PngFile.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace assets {

std::mutex& sdlSurfaceMutex() {
    static std::mutex m;
    return m;
}

bool makeParentDirs(const std::string& path) {
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has no parent, and there is nothing to create. Directories that exist
    // already are no error.
    if (parent.empty()) return true;
    std::filesystem::create_directories(parent, ec);
    return !ec;
}

bool writeTextFile(const std::string& path, const std::string& text) {
    if (!makeParentDirs(path)) return false;
    std::string tmp = path + ".tmp";
    {
        // Binary mode matters because WAV data passes through here as well. The enclosing block
        // closes the stream before the rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text;
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

bool PngFile::write(const Canvas& canvas, const std::string& path, std::string* error) {
    if (canvas.width() <= 0 || canvas.height() <= 0) {
        *error = "empty picture for " + path;
        return false;
    }
    if (!makeParentDirs(path)) {
        *error = "cannot create the directory of " + path;
        return false;
    }
    SDL_Surface* s = nullptr;
    {
        std::lock_guard<std::mutex> lock(sdlSurfaceMutex());
        // The surface borrows the canvas pixels instead of copying them, so the canvas must
        // outlive it. Rows are packed: a width of 100 means 400 bytes per row.
        s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(canvas.pixels().data()),
                                               canvas.width(), canvas.height(), 32,
                                               canvas.width() * 4, SDL_PIXELFORMAT_ABGR8888);
    }
    if (!s) {
        *error = std::string("SDL surface: ") + SDL_GetError();
        return false;
    }
    std::string tmp = path + ".tmp";
    // Encoding runs without the mutex, so one slow picture does not hold up the others.
    int rc = IMG_SavePNG(s, tmp.c_str());
    {
        std::lock_guard<std::mutex> lock(sdlSurfaceMutex());
        SDL_FreeSurface(s);
    }
    if (rc != 0) {
        *error = "cannot write " + path + ": " + IMG_GetError();
        std::remove(tmp.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        *error = "cannot rename " + tmp + ": " + ec.message();
        return false;
    }
    return true;
}

bool PngFile::read(const std::string& path, Canvas* out, std::string* error) {
    // Held for the whole call, since loading and converting both create surfaces. The mutex is not
    // recursive, so a caller must not hold it already.
    std::lock_guard<std::mutex> lock(sdlSurfaceMutex());
    SDL_Surface* s = IMG_Load(path.c_str());
    if (!s) {
        *error = "cannot read " + path + ": " + IMG_GetError();
        return false;
    }
    // Palette, grey and RGB files all become four bytes per pixel here, the layout that write uses
    // too.
    SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(s);
    if (!conv) {
        *error = std::string("cannot convert ") + path;
        return false;
    }
    *out = Canvas(conv->w, conv->h);
    for (int y = 0; y < conv->h; ++y) {
        // SDL may pad its rows, so the source advances by pitch while the canvas advances by
        // exactly width * 4 bytes.
        const uint8_t* row = static_cast<const uint8_t*>(conv->pixels) + y * conv->pitch;
        std::copy(row, row + conv->w * 4,
                  out->pixels().begin() + static_cast<size_t>(y) * conv->w * 4);
    }
    SDL_FreeSurface(conv);
    return true;
}

}  // namespace assets
