#pragma once

#include <functional>
#include "engine/Ref.h"
#include "engine/Touch.h"

namespace engine {

// A one-by-one touch listener. began returning true claims the touch: the listener then gets
// its moved and ended (or cancelled). A swallowing claim keeps the touch from every listener
// behind it.
class TouchListener : public Ref {
  public:
    static TouchListener* create();

    std::function<bool(Touch*)> onBegan;
    std::function<void(Touch*)> onMoved;
    std::function<void(Touch*)> onEnded;
    std::function<void(Touch*)> onCancelled;

    void setSwallow(bool s) { m_swallow = s; }
    bool swallow() const { return m_swallow; }
    // A disabled listener is skipped.
    void setEnabled(bool e) { m_enabled = e; }
    bool enabled() const { return m_enabled; }

  public:
    // Use create(); public only for make<>.
    TouchListener() = default;

  private:
    bool m_swallow = false;
    bool m_enabled = true;
};

}  // namespace engine

#include "engine/KeyListener.h"
