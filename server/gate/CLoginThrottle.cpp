#include "gate/CLoginThrottle.h"

#include <algorithm>

namespace tolvsrv {

void CLoginThrottle::fail(Record& r, Clock::time_point now) const {
    r.failures++;
    if (r.failures < kFreeFailures || m_base <= Clock::duration::zero()) return;
    int doublings = std::min(r.failures - kFreeFailures, kMaxDoublings);
    r.lockedUntil = now + m_base * (1 << doublings);
}

CLoginThrottle::Record& CLoginThrottle::account(int64_t id, Clock::time_point now) {
    if (m_accounts.size() > kPruneAbove) prune(now);
    return m_accounts[id];
}

const CLoginThrottle::Record* CLoginThrottle::findAccount(int64_t id) const {
    auto it = m_accounts.find(id);
    return it == m_accounts.end() ? nullptr : &it->second;
}

// Drops the records not locked within the longest lock (and those never locked), so the map
// stays as large as the recent abuse.
void CLoginThrottle::prune(Clock::time_point now) {
    Clock::duration keep = m_base * (1 << kMaxDoublings);
    for (auto it = m_accounts.begin(); it != m_accounts.end();) {
        if (it->second.lockedUntil + keep < now)
            it = m_accounts.erase(it);
        else
            ++it;
    }
}

}  // namespace tolvsrv
