#pragma once

#include <cstdint>

#include "context/CContext.h"
#include "gate/COnlineRoles.h"
#include "gate/CRouteTable.h"
#include "terminal.pb.h"

namespace tolvsrv {

// The rank boards (1903), worked out from the stored roles on every ask: the week's wealth,
// the total wealth and the score, each best first, the computer players left out.
class CRanks {
  public:
    static constexpr int kWeek = 1;
    static constexpr int kSummary = 2;
    static constexpr int kScore = 3;
    static constexpr int kRowsPerBoard = 20;

    CRanks(CContext& ctx, COnlineRoles& online) : m_ctx(ctx), m_online(online) {}

    void addRoutes(CRouteTable& table);
    // The three boards in one answer, grouped by board, ties to the lower role id.
    Terminal::ListRandBoard boards();

  private:
    CContext& m_ctx;
    COnlineRoles& m_online;
};

}  // namespace tolvsrv
