#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>

#include "core/CFrameCutter.h"
#include "core/CLog.h"
#include "gate/COnlineRoles.h"
#include "gate/GateSession.h"
#include "net/CConnection.h"

namespace tolvsrv {

// The gateway's commands: which module's handler answers each, and what the connection must
// have done first.
class CRouteTable {
  public:
    enum class Needs {
        kNothing,  // any connection
        kAccount,  // a logged-in account, with or without a role
        kRole,     // the role this connection speaks for; `me` is never null
    };
    using Handler = std::function<void(const ConnectionPtr& conn, GateSession& session,
                                       OnlineRole* me, const Frame& frame)>;
    struct Route {
        Needs needs = Needs::kRole;
        Handler handler;
    };

    void add(uint16_t cmd, Needs needs, Handler handler) {
        m_routes[cmd] = Route{needs, std::move(handler)};
    }
    const Route* find(uint16_t cmd) const {
        auto it = m_routes.find(cmd);
        return it == m_routes.end() ? nullptr : &it->second;
    }

  private:
    std::unordered_map<uint16_t, Route> m_routes;
};

// Reads an ask's body; a body that does not parse is logged and the ask dropped.
template <class Ask>
bool parseAsk(const ConnectionPtr& conn, const Frame& f, Ask& ask) {
    if (ask.ParseFromString(f.body)) return true;
    CLog::limited("gate conn %u: %s parse fail", conn->id(), ask.GetTypeName().c_str());
    return false;
}

}  // namespace tolvsrv
