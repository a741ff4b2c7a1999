#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>

#include "context/CContext.h"
#include "net/CConnection.h"
#include "store/RoleRecord.h"

namespace tolvsrv {

// A role the gateway holds in memory: logged in, or offline but not yet forgotten.
struct OnlineRole {
    RoleRecord role;
    ConnectionPtr conn;  // null while dropped or logged out
    uint32_t roomid = 0;
    int searchType = 0;  // 1 one against one, 2 two against two, 3 a team room's search
    std::chrono::steady_clock::time_point searchSince;
    std::chrono::steady_clock::time_point offlineSince;
    bool offlineSent = false;
    bool searchDropped = false;
    uint64_t dropGeneration = 0;
};

// The gateway's registry of roles in memory, by role id, shared by its modules.
class COnlineRoles {
  public:
    using Map = std::map<uint32_t, OnlineRole>;

    explicit COnlineRoles(CContext& ctx) : m_ctx(ctx) {}

    OnlineRole* find(uint32_t roleid);
    const OnlineRole* find(uint32_t roleid) const;
    OnlineRole& add(const RoleRecord& role);
    void clear() { m_roles.clear(); }
    ConnectionPtr connOf(uint32_t roleid) const;
    // Roles with a connection.
    size_t connectedCount() const;
    Map& all() { return m_roles; }
    const Map& all() const { return m_roles; }

    // The role as held in memory, else as stored.
    std::optional<RoleRecord> record(uint32_t roleid);
    void save(const RoleRecord& r);

  private:
    CContext& m_ctx;
    Map m_roles;
};

}  // namespace tolvsrv
