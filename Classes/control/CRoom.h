#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "control/CRole.h"
#include "json/Json.h"
#include "terminal.pb.h"

// The room the player sits in. The own role is only referenced; the records of the other
// players are the room's. Scenes get shared handles to the seated roles, so a record replaced
// by the message thread stays valid for a scene that still draws it.
//
// Guarded by the model lock (CModelLock); every member function locks for itself.
class CRoom {
  public:
    static constexpr int kSeats = 4;
    using Seats = std::array<std::shared_ptr<const CRole>, kSeats>;

    explicit CRoom(CRole& own);
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // From a room UI message: "roomid", "playernum", "gamemode", "hostseat", "mapname" and
    // "automatch" (not 0: made by matching). The four seats become empty.
    void init(const cJSON* msg);
    // Seats the response's roles. A seat outside 0-3 is logged and skipped; a record already in
    // the seat is replaced; a role seen again elsewhere leaves its old seat.
    void join(const Terminal::JoinRoomRes& res);
    // Moves the role at `from` to the empty seat `to`, the host mark with it. A move from an
    // empty seat, onto an occupied one or outside 0-3 is logged and ignored (false).
    bool changeTeam(int from, int to);
    // Empties one seat (a player left).
    void clearSeat(int seat);
    // Leaves the room: every seat empty, the others' records dropped.
    void clear();

    // Null for an empty seat or one outside 0-3.
    std::shared_ptr<const CRole> roleAt(int seat) const;
    Seats seats() const;
    // -1 when no seated role has that id.
    int seatOf(uint32_t roleid) const;
    bool isOwnSeat(int seat) const;

    int hostseat() const;
    void setHostseat(int seat);
    uint32_t roomid() const;
    int playernum() const;
    bool automatch() const;
    int gamemode() const;
    std::string mapname() const;

  private:
    static bool validSeat(int seat) { return seat >= 0 && seat < kSeats; }

    CRole& m_own;
    std::shared_ptr<CRole> m_ownHandle;  // non-owning handle to m_own
    std::array<std::shared_ptr<CRole>, kSeats> m_seats;
    int m_hostseat = 0;
    uint32_t m_roomid = 0;
    int m_playernum = 0;
    bool m_automatch = false;
    int m_gamemode = 0;
    std::string m_mapname;
};
