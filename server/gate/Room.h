#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvsrv {

// One room at the gateway.
struct Room {
    enum Kind { kCustom, kTeam, kMatched };
    enum Phase { kWaiting, kStarting, kPlaying };

    uint32_t id = 0;
    int playernum = 2;  // as the client sent it (3 for a team room)
    int gamemode = 1;
    std::string mapname;
    Kind kind = kCustom;
    bool automatch = false;
    int host = 0;
    std::array<uint32_t, 4> seats{};  // role ids, 0 = free
    std::array<bool, 4> ready{};
    std::array<bool, 4> bot{};
    std::array<bool, 4> joined{};  // a matched room's members join after the match push
    Phase phase = kWaiting;
    bool searching = false;   // a team room looking for opponents
    uint64_t generation = 0;  // bumps whenever the roster changes, so stale timers do nothing

    // The seats this room uses.
    std::vector<int> usable() const {
        if (kind == kTeam) return {0, 1};
        if (playernum == 2) return {0, 2};
        return {0, 1, 2, 3};
    }
    static int team(int seat) { return seat < 2 ? 0 : 1; }
    int count() const {
        int n = 0;
        for (int s : usable())
            n += seats[s] ? 1 : 0;
        return n;
    }
    int humans() const {
        int n = 0;
        for (int s : usable())
            n += (seats[s] && !bot[s]) ? 1 : 0;
        return n;
    }
    bool full() const { return count() == static_cast<int>(usable().size()); }
    int seatOf(uint32_t roleid) const {
        for (int s = 0; s < 4; ++s) {
            if (seats[s] == roleid && roleid) return s;
        }
        return -1;
    }
};

}  // namespace tolvsrv
