#pragma once

#include <chrono>
#include <cstdint>
#include <map>

namespace tolvsrv {

// Backs off repeated wrong passwords: after a few free tries each further failure locks the
// connection or account for twice as long as the last, up to a cap. A locked one is refused
// without hashing.
class CLoginThrottle {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kFreeFailures = 3;
    static constexpr int kMaxDoublings = 6;
    static constexpr size_t kPruneAbove = 4096;

    struct Record {
        int failures = 0;
        Clock::time_point lockedUntil{};
    };

    // `base` is the first lock's length; zero turns the back-off off.
    explicit CLoginThrottle(Clock::duration base) : m_base(base) {}
    void setBase(Clock::duration base) { m_base = base; }

    bool locked(const Record& r, Clock::time_point now) const { return now < r.lockedUntil; }
    void fail(Record& r, Clock::time_point now) const;

    // The record of an account, made on first use.
    Record& account(int64_t id, Clock::time_point now);
    const Record* findAccount(int64_t id) const;
    void clearAccount(int64_t id) { m_accounts.erase(id); }
    void clear() { m_accounts.clear(); }

  private:
    void prune(Clock::time_point now);

    Clock::duration m_base;
    std::map<int64_t, Record> m_accounts;
};

}  // namespace tolvsrv
