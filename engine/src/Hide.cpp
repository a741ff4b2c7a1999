/*
 * Hides the target when the action executes; a clone is a fresh Hide.
 */
#include "engine/Hide.h"

#include "engine/Node.h"

namespace engine {

Hide* Hide::create() {
    return make<Hide>();
}

void Hide::execute() {
    m_target->setVisible(false);
}

Action* Hide::clone() const {
    return create();
}

}  // namespace engine
