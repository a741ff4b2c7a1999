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

}  // namespace engine

#include "engine/Animate.h"
