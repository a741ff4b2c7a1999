/*
 * Keeps each timer alive in a map under its own id until its wait ends; a wait that ends with an
 * error does not call its function.
 */
#include "gate/CTimers.h"

namespace tolvsrv {

void CTimers::after(double seconds, std::function<void()> fn) {
    uint64_t id = m_next++;
    auto timer = std::make_shared<asio::steady_timer>(m_ctx.io);
    m_timers[id] = timer;
    timer->expires_after(m_ctx.scaled(seconds));
    timer->async_wait([this, id, fn = std::move(fn)](asio::error_code ec) {
        m_timers.erase(id);
        if (!ec) fn();
    });
}

void CTimers::cancelAll() {
    for (auto& t : m_timers)
        t.second->cancel();
    m_timers.clear();
}

}  // namespace tolvsrv
