#pragma once

#include <google/protobuf/message_lite.h>
#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "context/CFaults.h"
#include "core/CItemConfig.h"
#include "core/CServerConfig.h"
#include "core/CTrace.h"
#include "net/CConnection.h"
#include "rules/CBoard.h"
#include "rules/CRandom.h"
#include "store/CStore.h"

namespace tolvsrv {

// What the gateway and the game server share. Everything here is used from the one event
// loop thread, except the trace, which locks.
struct CContext {
    asio::io_context& io;
    CServerConfig& config;
    CStore& store;
    CItemConfig& items;
    CTrace& trace;
    std::unique_ptr<CFaults> faults;  // test mode only
    std::map<std::string, rules::CBoard> boards;
    rules::CRandom rng{1};  // the gateway's own stream: matching, bots, maps
    uint64_t gameSerial = 0;
    int64_t clockOffset = 0;
    uint16_t gamePort = 0;

    CContext(asio::io_context& i, CServerConfig& c, CStore& s, CItemConfig& it, CTrace& t)
        : io(i),
          config(c),
          store(s),
          items(it),
          trace(t),
          faults(c.testMode ? std::make_unique<CFaults>() : nullptr) {}

    // The one server clock, in unix seconds.
    int64_t now() const;
    // A timeout of the config, scaled by the time scale.
    std::chrono::steady_clock::duration scaled(double seconds) const;
    // "%Y-%m-%d" of today, local time.
    std::string today() const;
    std::string timeText(const char* format) const;

    // Serializes and sends one frame, applying any fault a test asked for.
    void send(const ConnectionPtr& conn, uint16_t cmd, uint16_t err,
              const google::protobuf::MessageLite& msg);
    void sendEmpty(const ConnectionPtr& conn, uint16_t cmd, uint16_t err);
    void sendBody(const ConnectionPtr& conn, uint16_t cmd, uint16_t err, std::string body,
                  const std::string& type);
    void traceIn(const ConnectionPtr& conn, const Frame& f, const std::string& type);
    // A fresh game session; derived from the seed in test mode so runs repeat.
    std::string makeSession(uint64_t serial, int seat);
};

}  // namespace tolvsrv
