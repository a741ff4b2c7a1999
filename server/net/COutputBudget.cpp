/*
 * Tracks a listener's connections by weak pointer, so being listed does not keep one alive, and
 * closes the one with the most unsent bytes until the total fits the limit.
 */
#include "net/COutputBudget.h"

#include "core/CLog.h"
#include "net/CConnection.h"

namespace tolvsrv {

void COutputBudget::join(const std::shared_ptr<CConnection>& conn) {
    m_conns[conn->id()] = conn;
}

void COutputBudget::leave(uint32_t id) {
    m_conns.erase(id);
}

void COutputBudget::enforce() {
    if (m_enforcing) return;
    m_enforcing = true;
    while (m_total > m_limit) {
        std::shared_ptr<CConnection> worst;
        for (auto& [id, weak] : m_conns) {
            std::shared_ptr<CConnection> c = weak.lock();
            if (c && c->open() && (!worst || c->unsent() > worst->unsent())) worst = c;
        }
        // With nothing left worth closing, the total would not fall and the loop would never end.
        if (!worst || worst->unsent() == 0) break;
        CLog::limited(
            "conn %u (%s): %zu bytes unsent while all peers hold %zu; closing the "
            "slowest reader",
            worst->id(), worst->kind(), worst->unsent(), m_total);
        worst->close("rst");
    }
    m_enforcing = false;
}

}  // namespace tolvsrv
