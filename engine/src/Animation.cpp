/*
 * Builds an Animation from frames, or from frame names looked up in the director's cache. Both
 * ways drop missing frames and keep the frame and name lists the same length, because Animate
 * reads both with one index.
 */
#include "engine/Animation.h"

#include <algorithm>

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"

namespace engine {

Animation::Animation(std::vector<RefPtr<SpriteFrame>> frames, std::vector<std::string> names,
                     float delay)
    : m_frames(std::move(frames)), m_names(std::move(names)), m_delay(delay) {}

Animation* Animation::create(const std::vector<SpriteFrame*>& frames, float delayPerFrame) {
    std::vector<RefPtr<SpriteFrame>> f;
    for (SpriteFrame* s : frames)
        if (s) f.emplace_back(s);
    // Frames given directly come without names, so each gets an empty one to keep the indexes
    // matched.
    std::vector<std::string> names(f.size());
    return make<Animation>(std::move(f), std::move(names), delayPerFrame);
}

Animation* Animation::createWithNames(const std::vector<std::string>& names, float delayPerFrame) {
    SpriteFrameCache& cache = Director::getInstance()->frameCache();
    std::vector<RefPtr<SpriteFrame>> f;
    std::vector<std::string> kept;
    for (const auto& n : names) {
        SpriteFrame* s = cache.spriteFrame(n);
        if (!s) {
            log("animation frame not found: %s", n.c_str());
            // Skipping the name along with the frame keeps later entries aligned.
            continue;
        }
        f.emplace_back(s);
        kept.push_back(n);
    }
    return make<Animation>(std::move(f), std::move(kept), delayPerFrame);
}

}  // namespace engine
