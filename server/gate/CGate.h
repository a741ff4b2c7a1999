#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "context/CContext.h"
#include "game/CGameHost.h"
#include "game/GamePlan.h"
#include "gate/Room.h"
#include "net/CConnection.h"
#include "store/RoleRecord.h"

namespace Common {
class RoleData;
}

namespace tolvsrv {

// The gateway: logins, roles, base data, sign-in, rooms, matching and invitations.
class CGate : public IFrameHandler, public IGameEvents {
  public:
    CGate(CContext& ctx, CGameHost& games);
    ~CGate() override;

    void onFrame(const ConnectionPtr& conn, Frame& frame) override;
    void onClosed(const ConnectionPtr& conn) override;

    void onGameStarted(uint32_t roomid) override;
    void onGameOver(uint32_t roomid, const std::vector<SeatSettlement>& results) override;
    void onStartTimeout(uint32_t roomid) override;

    // For the web side and tests.
    bool creditTickets(uint32_t roleid, int tickets);
    ConnectionPtr connOf(uint32_t roleid) const;
    const Room* room(uint32_t roomid) const;
    size_t onlineCount() const;
    std::string stateJson() const;
    // Tests: a room of these online roles (computer players in the other seats) that begins at
    // once, skipping the room steps. Returns its id, or 0 when a role is not free.
    uint32_t startTestGame(const std::vector<uint32_t>& roles, int playernum, int gamemode,
                           const std::string& mapname);
    // Tests: closes every gate connection and forgets every role, room and search.
    void reset();
    // Loads the words no nickname may hold.
    void setSensitiveWords(std::vector<std::string> words) { m_sensitive = std::move(words); }

  private:
    struct Online {
        RoleRecord role;
        ConnectionPtr conn;  // null while dropped
        uint32_t roomid = 0;
        int searchType = 0;  // 1 one against one, 2 two against two, 3 a team room's search
        std::chrono::steady_clock::time_point searchSince;
        bool offlineSent = false;
        bool searchDropped = false;
        uint64_t dropGeneration = 0;
    };
    struct ConnState {
        int64_t account = 0;
        int area = 0;
        uint32_t roleid = 0;
        bool loggedIn = false;
    };

    void onLogin(const ConnectionPtr& conn, const Frame& f);
    void onNewRole(const ConnectionPtr& conn, const Frame& f);
    void onSignIn(const ConnectionPtr& conn, Online& me);
    void onQueryRole(const ConnectionPtr& conn, const Frame& f);
    void onBaseData(const ConnectionPtr& conn, Online& me);
    void onFastMatch(const ConnectionPtr& conn, Online& me, const Frame& f);
    void onCreateRoom(const ConnectionPtr& conn, Online& me, const Frame& f);
    void onInvite(const ConnectionPtr& conn, Online& me, const Frame& f);
    void onJoinRoom(const ConnectionPtr& conn, Online& me, const Frame& f);
    void onQuitRoom(const ConnectionPtr& conn, Online& me);
    void onChangeTeam(const ConnectionPtr& conn, Online& me);
    void onReady(const ConnectionPtr& conn, Online& me);
    void onBegin(const ConnectionPtr& conn, Online& me);
    void onRoomChat(const ConnectionPtr& conn, Online& me, const Frame& f);

    void afterLogin(const ConnectionPtr& conn, Online& me, bool reconn, bool fresh);
    void sendItemConfig(const ConnectionPtr& conn);
    std::optional<RoleRecord> richest();
    void noteWealth(const RoleRecord& r);
    void sendRichest(const ConnectionPtr& conn);
    void sendRestore(const ConnectionPtr& conn, Online& me);
    void logout(uint32_t roleid);
    void dropRole(uint32_t roleid);
    Online* online(uint32_t roleid);
    std::optional<RoleRecord> roleRecord(uint32_t roleid);
    void saveRole(const RoleRecord& r);

    Room* findRoom(uint32_t roomid);
    Room& newRoom();
    void leaveRoom(uint32_t roleid, bool answer, const ConnectionPtr& conn);
    void deleteRoom(uint32_t roomid);
    void sendToRoom(const Room& r, uint16_t cmd, const google::protobuf::MessageLite& msg,
                    uint32_t except = 0);
    void seatBot(Room& r, int seat, bool announce);
    uint32_t pickBot(const Room& r);
    void begin(Room& r);
    void cancelStart(Room& r, bool notify);

    void stopSearch(Online& me, bool tellTeam);
    void matchTick();
    void scheduleMatchTick();
    void makeMatch(const std::vector<std::vector<uint32_t>>& sides, int playernum,
                   const std::vector<uint32_t>& teamRooms);
    void scheduleMatchedBegin(Room& r);

    std::string nameCheck(const std::string& nickname, int maxWidth, uint16_t* err);

    CContext& m_ctx;
    CGameHost& m_games;
    std::map<uint32_t, ConnState> m_conns;  // by connection id
    std::map<uint32_t, Online> m_online;    // by role id
    std::map<uint32_t, ConnectionPtr> m_connById;
    std::map<uint32_t, Room> m_rooms;
    uint32_t m_nextRoom = 1;
    asio::steady_timer m_matchTimer;
    bool m_matchTimerArmed = false;
    std::vector<std::string> m_sensitive;
    std::optional<RoleRecord> m_richest;  // today's, by day wealth then lower role id
    std::string m_richestDate;
    std::map<uint64_t, std::shared_ptr<asio::steady_timer>> m_timers;
    uint64_t m_nextTimer = 1;
    void after(double seconds, std::function<void()> fn);
};

}  // namespace tolvsrv
