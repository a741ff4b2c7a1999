#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "context/CContext.h"
#include "game/CGameHost.h"
#include "game/GamePlan.h"
#include "gate/CFeedback.h"
#include "gate/CFriends.h"
#include "gate/CMail.h"
#include "gate/CMall.h"
#include "gate/CMatchmaking.h"
#include "gate/COnlineRoles.h"
#include "gate/CRanks.h"
#include "gate/CRooms.h"
#include "gate/CRouteTable.h"
#include "gate/CSessions.h"
#include "gate/CTestSetup.h"
#include "gate/CTimers.h"
#include "gate/CWorldChat.h"
#include "gate/GateSession.h"
#include "gate/Room.h"
#include "net/CConnection.h"
#include "store/CSocialStore.h"

namespace tolvsrv {

// The gateway: a router from each command to the module that answers it. The modules share the
// registry of roles in memory and the timers; each adds its commands to the route table.
class CGate : public IFrameHandler, public IGameEvents {
  public:
    CGate(CContext& ctx, CGameHost& games);
    ~CGate() override;

    void onFrame(const ConnectionPtr& conn, Frame& frame) override;
    void onClosed(const ConnectionPtr& conn) override;

    void onGameStarted(uint32_t roomid) override;
    void onGameOver(uint32_t roomid, const std::vector<SeatSettlement>& results) override;
    void onStartTimeout(uint32_t roomid) override;
    int chargeAccount(uint32_t roleid, int coins, int tickets, int* coinsNow,
                      int* ticketsNow) override;

    // For the web side and tests.
    bool creditTickets(uint32_t roleid, int tickets);
    ConnectionPtr connOf(uint32_t roleid) const;
    const Room* room(uint32_t roomid) const;
    // Roles with a connection.
    size_t onlineCount() const;
    // Roles in memory, connected or not yet forgotten.
    size_t heldCount() const;
    // Connections whose login waits for its password check.
    size_t loginsInProgress() const;
    std::string stateJson() const;
    // Tests: a room of these online roles (computer players in the other seats) that begins at
    // once, skipping the room steps. Returns its id, or 0 when a role is not free.
    uint32_t startTestGame(const std::vector<uint32_t>& roles, int playernum, int gamemode,
                           const std::string& mapname);
    // Tests: closes every gate connection and forgets every role, room and search.
    void reset();
    // Loads the words no nickname may hold.
    void setSensitiveWords(std::vector<std::string> words);

  private:
    void dispatch(const ConnectionPtr& conn, GateSession& session, const Frame& f);
    // Handles the frames a connection sent while its login was checked.
    void resume(const ConnectionPtr& conn);

    CContext& m_ctx;
    COnlineRoles m_online;
    CTimers m_timers;
    CRooms m_rooms;
    CMatchmaking m_matching;
    CSessions m_sessions;
    CTestSetup m_test;
    CMall m_mall;
    CSocialStore m_social;
    CFriends m_friends;
    CMail m_mail;
    CWorldChat m_chat;
    CRanks m_ranks;
    CFeedback m_feedback;
    CRouteTable m_routes;
    std::map<uint32_t, ConnectionPtr> m_open;  // by connection id
};

}  // namespace tolvsrv
