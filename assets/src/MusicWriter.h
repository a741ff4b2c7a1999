#pragma once

#include <string>

#include "Manifest.h"

namespace assets {

// The background track: a short looping tune made as plain PCM, encoded to MP3 with the
// `lame` program. Without `lame` the WAV bytes are written under the MP3 name, but only
// when SDL_mixer recognises them by content and can load them; otherwise it is an error.
class MusicWriter {
  public:
    static std::string wav(const MusicDesc& desc);
    static bool write(const MusicDesc& desc, const std::string& path, std::string* note,
                      std::string* error);
};

}  // namespace assets
