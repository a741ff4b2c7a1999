#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/SpriteFrame.h"

namespace engine {

// Sprite frames by name, read from property-list atlases (.plist). Frame formats 0 to 3 are
// understood: "frames" maps a name to its rectangle ("frame" or "textureRect" as
// "{{x,y},{w,h}}", or x/y/width/height), "rotated"/"textureRotated", "offset"/"spriteOffset",
// "sourceSize"/"spriteSourceSize" ("sourceColorRect" places a trimmed frame that has no
// offset); "metadata" may name the texture ("textureFileName"). A trimmed frame's sprite is
// as big as its source and draws the trimmed picture where it lay in it.
class SpriteFrameCache {
  public:
    // Loads the atlas's texture at once (from the metadata, else the plist name with .png).
    bool addSpriteFramesWithFile(const std::string& plist);
    // Binds the frames to a texture already loaded.
    bool addSpriteFramesWithFile(const std::string& plist, Texture* texture);
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    // nullptr when there is no such frame; never fails loudly.
    SpriteFrame* spriteFrame(const std::string& name) const;
    // A frame-exists test: asking this way is not a miss.
    bool hasSpriteFrame(const std::string& name) const;
    // Names asked for with spriteFrame() and not found since the last reset (clear() keeps
    // them), so a run can list every picture its code wanted and did not get.
    std::set<std::string> missingFrames() const;
    void resetMissingFrames();
    void removeSpriteFrame(const std::string& name);
    void removeSpriteFramesFromFile(const std::string& plist);
    void clear();
    std::size_t size() const { return m_frames.size(); }
    // Names of the frames an atlas brought in, in file order.
    std::vector<std::string> framesOfFile(const std::string& plist) const;

  private:
    bool parse(const std::string& plist, Texture* texture, const std::string& textData);

    std::map<std::string, RefPtr<SpriteFrame>> m_frames;
    std::map<std::string, std::vector<std::string>> m_byFile;
    mutable std::set<std::string> m_missing;
};

}  // namespace engine
