#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Canvas.h"
#include "Manifest.h"

namespace assets {

struct GeneratorOptions {
    std::string manifestPath;
    std::string outDir;      // the resource tree the game reads (build/<preset>/res)
    std::string textResDir;  // the hand-written resources, for the board files
    std::string fontPath;
    std::string sheetPath;     // contact sheet of every atlas, when not empty
    int threads = 0;           // 0: one per core
    bool mapsOnly = false;     // redraw only the map pictures and icons (after a board edit)
    bool atlasesOnly = false;  // only the atlases (a reference tree for comparisons)
    // Atlas frames are cut to their drawn box (alpha > 0); off, every frame keeps its size.
    bool trim = true;
};

struct GeneratorStats {
    int frames = 0;
    int files = 0;
    uint64_t bytes = 0;
    double seconds = 0;
    uint64_t textureBytes = 0;       // the atlases decoded to RGBA, as the client holds them
    std::vector<std::string> notes;  // what a person should know (fallbacks taken)
};

// Draws everything the manifest lists into the resource tree: one PNG and one property list
// per atlas, the file pictures, the house pictures for pixel tests, the map pictures from the
// boards, the character maps and the music. Atlases are drawn on several threads; every
// output depends only on the manifest, the boards and the font, so two runs give the same
// bytes.
class AssetGenerator {
  public:
    explicit AssetGenerator(GeneratorOptions options) : m_options(std::move(options)) {}

    bool run(GeneratorStats* stats, std::string* error);
    const Manifest& manifest() const { return m_manifest; }

    // The JSON line printed by `assetgen --stats`.
    static std::string statsLine(const GeneratorStats& stats);

  private:
    struct Thumb {
        std::string name;
        Canvas picture;
        int width = 0, height = 0;
    };

    bool writePng(const Canvas& c, const std::string& rel, std::string* error);
    bool writeText(const std::string& rel, const std::string& text, std::string* error);
    bool drawAtlas(size_t index, class FramePainter& painter, std::string* error);
    bool drawMaps(class TextPainter& text, std::string* error);
    bool writeSheet(class TextPainter& text, std::string* error);
    void note(const std::string& text);
    std::string resolveLabel(const std::string& label) const;

    GeneratorOptions m_options;
    Manifest m_manifest;
    std::mutex m_mutex;  // guards the members below
    GeneratorStats m_stats;
    std::vector<Thumb> m_thumbs;
    std::map<std::string, std::string> m_names;  // name.json, read before the threads start
};

}  // namespace assets
