#pragma once

#include <cstddef>
#include <cstdint>

#include "context/CContext.h"
#include "gate/COnlineRoles.h"
#include "gate/CRouteTable.h"
#include "gate/SessionHooks.h"
#include "store/CSocialStore.h"

namespace tolvsrv {

// System mail: a welcome mail with a gift for every new role, the list, reading, and handing
// out a mail's attachments once.
class CMail {
  public:
    // Kept per role, oldest dropped first, so the whole list fits one answer.
    static constexpr size_t kKeep = 50;
    static constexpr int kCoinsItem = 801;
    static constexpr int kTicketsItem = 802;

    CMail(CContext& ctx, COnlineRoles& online, CSocialStore& social);

    void addRoutes(CRouteTable& table);
    SessionHooks hooks();
    // Stores a mail for the role and tells it when it is online.
    bool send(uint32_t roleid, CSocialStore::MailRecord mail);

  private:
    void onList(const ConnectionPtr& conn, OnlineRole& me, const Frame& f);
    void onRead(const ConnectionPtr& conn, OnlineRole& me, const Frame& f);
    void onExtract(const ConnectionPtr& conn, OnlineRole& me, const Frame& f);

    CContext& m_ctx;
    COnlineRoles& m_online;
    CSocialStore& m_social;
};

}  // namespace tolvsrv
