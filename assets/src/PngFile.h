#pragma once

#include <mutex>
#include <string>

#include "Canvas.h"

namespace assets {

// PNG files through SDL_image. Writing goes to a temporary name and is renamed into place,
// so a reader never sees half a picture.
class PngFile {
  public:
    static bool write(const Canvas& canvas, const std::string& path, std::string* error);
    static bool read(const std::string& path, Canvas* out, std::string* error);
};

// SDL keeps shared pixel-format records behind its own spin lock, which a thread checker
// cannot see; every surface made or freed while threads draw takes this lock instead.
std::mutex& sdlSurfaceMutex();

// Creates every missing directory above `path`.
bool makeParentDirs(const std::string& path);
bool writeTextFile(const std::string& path, const std::string& text);

}  // namespace assets
