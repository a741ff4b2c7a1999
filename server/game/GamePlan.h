#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/RoleRecord.h"

namespace tolvsrv {

// What the gateway hands the game server when a room begins.
struct GamePlan {
    struct Seat {
        int seat = 0;
        RoleRecord role;
        bool bot = false;
    };
    uint32_t roomid = 0;
    int playernum = 2;
    int gamemode = 1;
    std::string mapname;
    std::vector<Seat> seats;
};

// One seat's result as the gateway settles it.
struct SeatSettlement {
    int seat = 0;
    uint32_t roleid = 0;
    bool bot = false;
    bool win = false;
    bool escaped = false;  // no game connection at the end
    int exp = 0;
    int coins = 0;
    int wealth = 0;
    int rankDelta = 0;
};

// What the game server tells the gateway about a room's game.
class IGameEvents {
  public:
    virtual ~IGameEvents() = default;
    virtual void onGameStarted(uint32_t roomid) = 0;
    virtual void onGameOver(uint32_t roomid, const std::vector<SeatSettlement>& results) = 0;
    // Not every seat connected in time: the gateway cancels the begin.
    virtual void onStartTimeout(uint32_t roomid) = 0;
    // A paid card-store refresh: takes `coins` or `tickets` from the role's account. Returns 0
    // or the refusal (too few); the totals after it (or as they stand) go to *coinsNow and
    // *ticketsNow.
    virtual int chargeAccount(uint32_t roleid, int coins, int tickets, int* coinsNow,
                              int* ticketsNow) = 0;
};

}  // namespace tolvsrv
