#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gate/COnlineRoles.h"
#include "gate/CRooms.h"

namespace tolvsrv {

// What the test control asks of the gateway: a game set up at once, and the state as JSON.
class CTestSetup {
  public:
    CTestSetup(COnlineRoles& online, CRooms& rooms) : m_online(online), m_rooms(rooms) {}

    // A room of these online roles (computer players in the other seats) that begins at once,
    // skipping the room steps. Returns its id, or 0 when a role is not free.
    uint32_t startTestGame(const std::vector<uint32_t>& roles, int playernum, int gamemode,
                           const std::string& mapname);
    std::string stateJson() const;

  private:
    COnlineRoles& m_online;
    CRooms& m_rooms;
};

}  // namespace tolvsrv
