#pragma once

#include <string>
#include <vector>

#include "engine/Action.h"
#include "engine/Animation.h"
#include "engine/Ref.h"
#include "engine/SpriteFrame.h"

namespace engine {

// Plays an animation on a sprite once (wrap it in a repeat for more). Frame i shows during
// [i, i + 1) x delay. When it ends or is stopped, the sprite keeps the last frame shown if
// keepLast, else gets back the picture it had when the animation started.
class Animate : public IntervalAction {
  public:
    static Animate* create(Animation* animation, bool keepLast = false);
    Animate(Animation* animation, bool keepLast, bool reversed);
    // The same animation played from its last frame to its first.
    Animate* reversed() const;
    void start(Node* target) override;
    void update(float t) override;
    Action* clone() const override;
    Animation* animation() const { return m_animation.get(); }
    bool keepLast() const { return m_keepLast; }
    bool isReversed() const { return m_reversed; }

  protected:
    void onStop() override;

  private:
    RefPtr<Animation> m_animation;
    bool m_keepLast;
    bool m_reversed;
    int m_shown = -1;
    RefPtr<SpriteFrame> m_original;
    std::string m_originalName;
};

}  // namespace engine
