#pragma once

#include <string>
#include <vector>

#include "engine/Action.h"
#include "engine/Ref.h"
#include "engine/SpriteFrame.h"

namespace engine {

// A list of frames shown for the same time each.
class Animation : public Ref {
  public:
    static Animation* create(const std::vector<SpriteFrame*>& frames, float delayPerFrame);
    // Frames looked up in the frame cache; missing names are logged and left out.
    static Animation* createWithNames(const std::vector<std::string>& names, float delayPerFrame);

    std::size_t frameCount() const { return m_frames.size(); }
    SpriteFrame* frame(std::size_t i) const { return m_frames[i].get(); }
    const std::string& frameName(std::size_t i) const { return m_names[i]; }
    float delayPerFrame() const { return m_delay; }
    double duration() const { return static_cast<double>(m_delay) * m_frames.size(); }

    Animation(std::vector<RefPtr<SpriteFrame>> frames, std::vector<std::string> names, float delay);

  private:
    std::vector<RefPtr<SpriteFrame>> m_frames;
    std::vector<std::string> m_names;  // "" for frames given directly
    float m_delay;
};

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
