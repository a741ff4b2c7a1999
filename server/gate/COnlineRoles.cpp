/*
 * Keeps the gateway's roles in a map by id, and goes to the store for a record not held there.
 * What find and add hand out stays valid while other roles are added, since std::map nodes do not
 * move, but not past clear.
 */
#include "gate/COnlineRoles.h"

#include "core/CLog.h"

namespace tolvsrv {

OnlineRole* COnlineRoles::find(uint32_t roleid) {
    auto it = m_roles.find(roleid);
    return it == m_roles.end() ? nullptr : &it->second;
}

const OnlineRole* COnlineRoles::find(uint32_t roleid) const {
    auto it = m_roles.find(roleid);
    return it == m_roles.end() ? nullptr : &it->second;
}

OnlineRole& COnlineRoles::add(const RoleRecord& role) {
    OnlineRole& o = m_roles[role.roleid];
    // A role already in memory keeps its connection, room and search; only its record is replaced.
    o.role = role;
    return o;
}

ConnectionPtr COnlineRoles::connOf(uint32_t roleid) const {
    const OnlineRole* o = find(roleid);
    return o ? o->conn : nullptr;
}

size_t COnlineRoles::connectedCount() const {
    size_t n = 0;
    for (const auto& o : m_roles)
        n += o.second.conn ? 1 : 0;
    return n;
}

std::optional<RoleRecord> COnlineRoles::record(uint32_t roleid) {
    if (OnlineRole* o = find(roleid)) return o->role;
    return m_ctx.store.roleById(roleid);
}

void COnlineRoles::save(const RoleRecord& r) {
    if (!m_ctx.store.saveRole(r)) CLog::line("gate: role %u could not be saved", r.roleid);
}

}  // namespace tolvsrv
