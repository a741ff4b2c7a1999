#pragma once

#include <asio.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "context/CContext.h"

namespace tolvsrv {

// One-shot timers on the event loop, in the config's scaled seconds; cancelled together.
class CTimers {
  public:
    explicit CTimers(CContext& ctx) : m_ctx(ctx) {}
    ~CTimers() { cancelAll(); }
    CTimers(const CTimers&) = delete;
    CTimers& operator=(const CTimers&) = delete;

    void after(double seconds, std::function<void()> fn);
    void cancelAll();

  private:
    CContext& m_ctx;
    std::map<uint64_t, std::shared_ptr<asio::steady_timer>> m_timers;
    uint64_t m_next = 1;
};

}  // namespace tolvsrv
