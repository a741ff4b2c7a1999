/*
 * Puts the target at m_p at once when executed; a clone keeps the position.
 */
#include "engine/Place.h"

#include "engine/Node.h"

namespace engine {

Place* Place::create(const Vec2& p) {
    return make<Place>(p);
}

void Place::execute() {
    m_target->setPosition(m_p);
}

Action* Place::clone() const {
    return create(m_p);
}

}  // namespace engine
