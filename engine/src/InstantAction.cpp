/*
 * Runs execute on the first advance and hands the full dt back.
 */
#include "engine/InstantAction.h"

namespace engine {

double InstantAction::advance(double dt) {
    if (!m_done) {
        m_done = true;
        execute();
    }
    return dt;
}

}  // namespace engine
