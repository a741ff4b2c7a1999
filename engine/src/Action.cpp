/*
 * Runs onStop() at most once per start(), however often stop() is called.
 */
#include "engine/Action.h"

namespace engine {

void Action::start(Node* target) {
    m_target = target;
    m_done = false;
    m_stopped = false;
}

void Action::stop() {
    if (m_stopped) return;
    m_stopped = true;
    onStop();
}

}  // namespace engine
