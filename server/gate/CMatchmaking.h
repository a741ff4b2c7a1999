#pragma once

#include <asio.hpp>

#include <cstdint>
#include <vector>

#include "context/CContext.h"
#include "gate/COnlineRoles.h"
#include "gate/CRooms.h"
#include "gate/CRouteTable.h"
#include "gate/CTimers.h"

namespace tolvsrv {

// Fast matching, one against one and two against two, and a team room's search for opponents;
// computer players fill in for those who do not come in time.
class CMatchmaking {
  public:
    CMatchmaking(CContext& ctx, COnlineRoles& online, CRooms& rooms, CTimers& timers);

    void addRoutes(CRouteTable& table);

    // Ends the role's search; a team room's other members hear of it when `tellTeam`.
    void stopSearch(OnlineRole& me, bool tellTeam);
    void reset();

  private:
    void onFastMatch(const ConnectionPtr& conn, OnlineRole& me, const Frame& f);
    void matchTick();
    void scheduleMatchTick();
    void makeMatch(const std::vector<std::vector<uint32_t>>& sides, int playernum,
                   const std::vector<uint32_t>& teamRooms);

    CContext& m_ctx;
    COnlineRoles& m_online;
    CRooms& m_rooms;
    CTimers& m_timers;
    asio::steady_timer m_matchTimer;
    bool m_matchTimerArmed = false;
};

}  // namespace tolvsrv
