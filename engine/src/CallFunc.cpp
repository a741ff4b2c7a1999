/*
 * Runs a stored callback when executed; an empty one does nothing, and clones copy it.
 */
#include "engine/CallFunc.h"

#include "engine/Node.h"

namespace engine {

CallFunc* CallFunc::create(std::function<void()> fn) {
    return make<CallFunc>(std::move(fn));
}

void CallFunc::execute() {
    if (m_fn) m_fn();
}

Action* CallFunc::clone() const {
    return create(m_fn);
}

}  // namespace engine
