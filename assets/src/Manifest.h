#pragma once

#include <map>
#include <string>
#include <vector>

namespace assets {

struct Rgba {
    unsigned char r = 0, g = 0, b = 0, a = 255;
};

// "#rrggbb" or "#rrggbbaa"; anything else gives `fallback`.
Rgba parseColour(const std::string& text, Rgba fallback);

// One picture to draw: a frame of an atlas or a file of its own.
struct PictureDesc {
    std::string name;  // frame name, or the file path relative to the resource tree
    int width = 0;
    int height = 0;
    std::string kind;    // how to draw it (see FramePainter)
    std::string label;   // text drawn on it, may be empty
    std::string colour;  // main colour, "#rrggbb"
    std::map<std::string, std::string> params;
    int frame = 0;   // index inside an animation sequence (0 for single pictures)
    int frames = 1;  // length of that sequence

    std::string param(const std::string& key, const std::string& fallback = "") const;
    double number(const std::string& key, double fallback = 0) const;
};

struct AtlasDesc {
    std::string name;  // base path without extension, e.g. "plist/ui/launch"
    std::vector<PictureDesc> frames;
    // Frames cut to their drawn box. Off for atlases drawn at other scales than 1: a scaled
    // copy of a box samples other pixels than a scaled copy of the whole picture.
    bool trim = true;
};

struct CharMapDesc {
    std::string path;
    int glyphWidth = 0;
    int glyphHeight = 0;
    std::string chars;
    std::string colour;
};

struct MusicDesc {
    std::string path;
    double seconds = 0;
    int rate = 22050;
    std::vector<int> notes;
};

struct MapsDesc {
    std::string boards;  // directory of board files, relative to the text resources
    std::string guide;   // the guide board file, relative to the text resources
    std::vector<std::string> icons;
    std::string iconDir;
    std::string picDir;
    int fallbackWidth = 2400;
    int fallbackHeight = 1400;
};

struct HouseFilesDesc {
    std::string dir;
    std::string atlas;
    std::vector<std::string> prefixes;
};

// The list of everything the generator draws, read from assets/manifest.json. Ranges
// ("r": [from, to]) are expanded here so every consumer sees plain frames.
class Manifest {
  public:
    // Returns false (with `error` set) when the file cannot be read or is malformed.
    bool load(const std::string& path, std::string* error);
    bool parse(const std::string& text, std::string* error);

    const std::vector<AtlasDesc>& atlases() const { return m_atlases; }
    const std::vector<PictureDesc>& files() const { return m_files; }
    const std::vector<CharMapDesc>& charMaps() const { return m_charMaps; }
    const std::vector<std::string>& syncAtlases() const { return m_syncAtlases; }
    const MusicDesc& music() const { return m_music; }
    const MapsDesc& maps() const { return m_maps; }
    const HouseFilesDesc& houseFiles() const { return m_houseFiles; }
    Rgba seatColour(int seat) const;

    // Every frame name of every atlas, in manifest order.
    std::vector<std::string> frameNames() const;
    // The atlas that holds `frame`, or nullptr.
    const AtlasDesc* atlasOf(const std::string& frame) const;
    const PictureDesc* frame(const std::string& name) const;

  private:
    std::vector<AtlasDesc> m_atlases;
    std::vector<PictureDesc> m_files;
    std::vector<CharMapDesc> m_charMaps;
    std::vector<std::string> m_syncAtlases;
    std::vector<Rgba> m_seatColours;
    MusicDesc m_music;
    MapsDesc m_maps;
    HouseFilesDesc m_houseFiles;
    std::map<std::string, std::pair<size_t, size_t>> m_index;  // frame -> (atlas, frame)
};

}  // namespace assets
