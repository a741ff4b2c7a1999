/*
 * Plays an Animation on a Sprite by turning the action's progress into a frame index. start()
 * remembers the sprite's current picture, update() swaps frames as the index changes, and onStop()
 * puts the picture back unless keepLast is set. A target that is not a Sprite is left alone.
 */
#include "engine/Animate.h"

#include <algorithm>

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"

namespace engine {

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
    // -1 means no frame shown yet: the first index then differs and gets set, and onStop() knows
    // there is nothing to restore.
    m_shown = -1;
    auto* s = dynamic_cast<Sprite*>(target);
    m_original = s ? s->spriteFrame() : nullptr;
    m_originalName = s ? s->frameName() : std::string();
}

void Animate::update(float t) {
    auto* s = dynamic_cast<Sprite*>(m_target);
    if (!s || !m_animation || m_animation->frameCount() == 0) return;
    int n = static_cast<int>(m_animation->frameCount());
    // With 4 frames, t = 0.5 gives 2; t = 1 gives 4, which is cut to 3, the last frame.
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
