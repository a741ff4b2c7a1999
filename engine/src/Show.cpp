/*
 * Makes the target visible when executed; a clone has no state to copy.
 */
#include "engine/Show.h"

#include "engine/Node.h"

namespace engine {

Show* Show::create() {
    return make<Show>();
}

void Show::execute() {
    m_target->setVisible(true);
}

Action* Show::clone() const {
    return create();
}

}  // namespace engine
