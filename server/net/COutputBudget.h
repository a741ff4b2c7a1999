#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace tolvsrv {

class CConnection;

// The bytes waiting to be written, summed over the connections of a listener. Each
// connection has its own cap; this one keeps many peers that read slowly from adding up to
// more than the server can hold: past it, the connection with the most unsent is closed.
class COutputBudget {
  public:
    static constexpr size_t kDefaultLimit = 32 * 1024 * 1024;

    explicit COutputBudget(size_t limit = kDefaultLimit) : m_limit(limit) {}

    void join(const std::shared_ptr<CConnection>& conn);
    void leave(uint32_t id);
    void charge(size_t n) { m_total += n; }
    void release(size_t n) { m_total -= n < m_total ? n : m_total; }
    // Closes the worst offenders while the total is over the limit.
    void enforce();
    size_t total() const { return m_total; }
    size_t limit() const { return m_limit; }

  private:
    size_t m_limit;
    size_t m_total = 0;
    bool m_enforcing = false;  // closing one can make others send
    std::unordered_map<uint32_t, std::weak_ptr<CConnection>> m_conns;
};

}  // namespace tolvsrv
