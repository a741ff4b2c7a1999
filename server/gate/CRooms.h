#pragma once

#include <google/protobuf/message_lite.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common.pb.h"
#include "context/CContext.h"
#include "game/CGameHost.h"
#include "gate/COnlineRoles.h"
#include "gate/CRouteTable.h"
#include "gate/CTimers.h"
#include "gate/Room.h"

namespace tolvsrv {

// Rooms: creating, joining and leaving them, seats, teams, readiness, invitations, room chat,
// and the begin that hands a full room to the game server.
class CRooms {
  public:
    CRooms(CContext& ctx, CGameHost& games, COnlineRoles& online, CTimers& timers);

    void addRoutes(CRouteTable& table);

    static bool isMap(const std::string& name);
    Room* find(uint32_t roomid);
    const Room* find(uint32_t roomid) const;
    const std::map<uint32_t, Room>& all() const { return m_rooms; }
    Room& newRoom();
    void deleteRoom(uint32_t roomid);
    // The role leaves its room; `answer` tells `conn` too.
    void leaveRoom(uint32_t roleid, bool answer, const ConnectionPtr& conn);
    void sendToRoom(const Room& r, uint16_t cmd, const google::protobuf::MessageLite& msg,
                    uint32_t except = 0);
    void seatBot(Room& r, int seat, bool announce);
    void begin(Room& r);
    // A matched room begins a moment after its last member joined.
    void beginWhenJoined(Room& r);
    // Adds the roles a room of `self` may invite beyond its friends to the friend list of its
    // login or role-creation answer: the computer players and who is online, each once.
    void offerInvitees(uint32_t self, Common::RoleData* out);
    // The room the role plays in, for a client that logs in again during the game.
    void sendRestore(const ConnectionPtr& conn, const OnlineRole& me);

    void onGameStarted(uint32_t roomid);
    void onStartTimeout(uint32_t roomid);
    // The room waits again; members whose gateway dropped during the game leave it.
    void onGameOver(uint32_t roomid);
    void reset();

  private:
    void onCreateRoom(const ConnectionPtr& conn, OnlineRole& me, const Frame& f);
    void onInvite(const ConnectionPtr& conn, OnlineRole& me, const Frame& f);
    void onJoinRoom(const ConnectionPtr& conn, OnlineRole& me, const Frame& f);
    void onQuitRoom(const ConnectionPtr& conn, OnlineRole& me);
    void onChangeTeam(const ConnectionPtr& conn, OnlineRole& me);
    void onReady(const ConnectionPtr& conn, OnlineRole& me);
    void onBegin(const ConnectionPtr& conn, OnlineRole& me);
    void onRoomChat(const ConnectionPtr& conn, OnlineRole& me, const Frame& f);
    uint32_t pickBot(const Room& r);
    void cancelStart(Room& r, bool notify);

    CContext& m_ctx;
    CGameHost& m_games;
    COnlineRoles& m_online;
    CTimers& m_timers;
    std::map<uint32_t, Room> m_rooms;
    uint32_t m_nextRoom = 1;
};

}  // namespace tolvsrv
