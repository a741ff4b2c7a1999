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
            continue;
        }
        f.emplace_back(s);
        kept.push_back(n);
    }
    return make<Animation>(std::move(f), std::move(kept), delayPerFrame);
}

Animate* Animate::create(Animation* animation, bool keepLast) {
    return make<Animate>(animation, keepLast, false);
}

Animate::Animate(Animation* animation, bool keepLast, bool reversed)
    : IntervalAction(animation ? animation->duration() : 0),
      m_animation(animation),
      m_keepLast(keepLast),
      m_reversed(reversed) {}

Animate* Animate::reversed() const {
    return make<Animate>(m_animation.get(), m_keepLast, !m_reversed);
}

Action* Animate::clone() const {
    return make<Animate>(m_animation.get(), m_keepLast, m_reversed);
}

void Animate::start(Node* target) {
    IntervalAction::start(target);
    m_shown = -1;
    auto* s = dynamic_cast<Sprite*>(target);
    m_original = s ? s->spriteFrame() : nullptr;
    m_originalName = s ? s->frameName() : std::string();
}

void Animate::update(float t) {
    auto* s = dynamic_cast<Sprite*>(m_target);
    if (!s || !m_animation || m_animation->frameCount() == 0) return;
    int n = static_cast<int>(m_animation->frameCount());
    int i = std::min(n - 1, static_cast<int>(t * static_cast<float>(n)));
    if (i < 0) i = 0;
    if (i == m_shown) return;
    m_shown = i;
    std::size_t idx = static_cast<std::size_t>(m_reversed ? n - 1 - i : i);
    // The name goes along so that the tree dump and tests see which frame shows.
    s->setSpriteFrame(m_animation->frame(idx), m_animation->frameName(idx));
}

void Animate::onStop() {
    if (m_keepLast) return;
    auto* s = dynamic_cast<Sprite*>(m_target);
    if (!s || m_shown < 0) return;
    s->setSpriteFrame(m_original.get(), m_originalName);
}

}  // namespace engine
