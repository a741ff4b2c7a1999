/*
 * Detaches the target from its parent when executed; clone needs no settings carried over.
 */
#include "engine/RemoveSelf.h"

#include "engine/Node.h"

namespace engine {

RemoveSelf* RemoveSelf::create() {
    return make<RemoveSelf>();
}

void RemoveSelf::execute() {
    m_target->removeFromParent(true);
}

Action* RemoveSelf::clone() const {
    return create();
}

}  // namespace engine
