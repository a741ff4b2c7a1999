/*
 * Changes or holds back an outgoing frame by the first rule that fits its command and role.
 */
#include "context/CFaults.h"

namespace tolvsrv {

bool CFaults::apply(uint16_t cmd, uint32_t roleid, uint16_t& err, std::string& body) {
    for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
        if (it->cmd != cmd || (it->roleid && it->roleid != roleid)) continue;
        bool hold = it->hold;
        if (!hold) {
            err = it->err;
            if (it->emptyBody) body.clear();
        }
        // A rule with count 2 serves two frames. Erasing ends the use of the iterator, so hold was
        // copied before.
        if (--it->count <= 0) m_rules.erase(it);
        return !hold;
    }
    return true;
}

}  // namespace tolvsrv
