/*
 * Creates and copies a delay; a clone is rebuilt from its duration alone.
 */
#include "engine/Delay.h"

#include <cmath>

#include "engine/Node.h"

namespace engine {

Delay* Delay::create(float duration) {
    return make<Delay>(duration);
}

Action* Delay::clone() const {
    return create(static_cast<float>(m_duration));
}

}  // namespace engine
