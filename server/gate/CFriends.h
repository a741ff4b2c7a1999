#pragma once

#include <cstddef>
#include <cstdint>

#include "common.pb.h"
#include "context/CContext.h"
#include "gate/COnlineRoles.h"
#include "gate/CRouteTable.h"
#include "gate/SessionHooks.h"
#include "store/CSocialStore.h"

namespace tolvsrv {

// Friends: applications and their answers, deleting, who is online, and friend messages, with
// the lines for an offline friend held in the store until its next login.
class CFriends {
  public:
    // A longer line is refused (the client's field has no limit of its own).
    static constexpr size_t kMaxMsgBytes = 512;
    // Seen applications are never pushed again and go after this long.
    static constexpr int64_t kSeenKeepS = 7 * 86400;

    CFriends(CContext& ctx, COnlineRoles& online, CSocialStore& social);

    void addRoutes(CRouteTable& table);
    SessionHooks hooks();

  private:
    void onApply(const ConnectionPtr& conn, OnlineRole& me, const Frame& f);
    void onAgree(const ConnectionPtr& conn, OnlineRole& me, const Frame& f);
    void onDelete(const ConnectionPtr& conn, OnlineRole& me, const Frame& f);
    void onSendMsg(const ConnectionPtr& conn, OnlineRole& me, const Frame& f);
    void onReadApplications(OnlineRole& me);

    void fillLogin(OnlineRole& me, Common::RoleData* out);
    void entered(const ConnectionPtr& conn, OnlineRole& me);
    void pushOnline(uint32_t roleid, bool online);
    bool isOnline(uint32_t roleid) const;
    void node(const RoleRecord& r, Common::FriendNode* out) const;

    CContext& m_ctx;
    COnlineRoles& m_online;
    CSocialStore& m_social;
};

}  // namespace tolvsrv
