#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "context/CContext.h"
#include "game/GamePlan.h"
#include "game/LiveGame.h"
#include "net/CConnection.h"

namespace tolvsrv {

// The game server: connects the seats of a begun room, runs its board game on the rules,
// plays for computer players and absent seats, and restores a seat that comes back.
class CGameHost : public IFrameHandler {
  public:
    explicit CGameHost(CContext& ctx);
    void setEvents(IGameEvents* events) { m_events = events; }

    // A room begins: returns the session of every seat (bots included).
    std::array<std::string, 4> prepare(const GamePlan& plan);
    // The begin was cancelled before the game started: the sessions are void.
    void cancel(uint32_t roomid);
    bool playing(uint32_t roomid) const;
    // The session a seat uses to come back, or "" when the room has no game.
    std::string sessionOf(uint32_t roomid, uint32_t roleid) const;
    const LiveGame* game(uint32_t roomid) const;
    size_t gameCount() const { return m_games.size(); }

    // Test controls.
    void reset();
    bool endNow(uint32_t roomid, int winnerSide);  // -1: by assets
    bool shiftClock(uint32_t roomid, int secs);
    ConnectionPtr connOf(uint32_t roleid) const;
    // Queues dice faces for the next throws (seat < 0: whoever throws next).
    bool scriptDice(uint32_t roomid, int seat, const std::vector<int>& faces);
    // Sends events to every seat for display only; the game's state does not change.
    bool injectEvents(uint32_t roomid, bool asRoundTurn, int seat,
                      const std::vector<std::string>& serializedEvents);
    // Changes the room's running game (cards, gems, lots ...) and shows every seat the events
    // the change returns.
    bool setUpGame(uint32_t roomid,
                   const std::function<std::vector<rules::Event>(rules::CGame&)>& change);

    void onFrame(const ConnectionPtr& conn, Frame& frame) override;
    void onClosed(const ConnectionPtr& conn) override;

  private:
    // The asks a game connection may send, each with its handler.
    using AskHandler = void (CGameHost::*)(const ConnectionPtr& conn, const Frame& f);
    struct Ask {
        uint16_t cmd;
        AskHandler handler;
    };
    static const Ask kAsks[];

    void onPlayerConnect(const ConnectionPtr& conn, const Frame& f);
    void onThrowDice(const ConnectionPtr& conn, const Frame& f);
    void onBuildHouse(const ConnectionPtr& conn, const Frame& f);
    void onUsePropCard(const ConnectionPtr& conn, const Frame& f);
    void onRefreshCardStore(const ConnectionPtr& conn, const Frame& f);
    void onBuyPropCard(const ConnectionPtr& conn, const Frame& f);

    void startGame(LiveGame& g);
    void restoreSeat(LiveGame& g, int seat);
    void resendEnding(LiveGame& g, int seat);
    void broadcast(LiveGame& g, const rules::Outcome& out);
    void afterOutcome(LiveGame& g, const rules::Outcome& out);
    void schedule(LiveGame& g);
    void act(uint32_t roomid);
    void finish(LiveGame& g);
    void scheduleFree(LiveGame& g);
    LiveGame* seatOf(const ConnectionPtr& conn, int* seat);

    CContext& m_ctx;
    IGameEvents* m_events = nullptr;
    std::map<uint32_t, std::unique_ptr<LiveGame>> m_games;      // by room id
    std::map<uint32_t, std::pair<uint32_t, int>> m_seatOfConn;  // conn id -> room, seat
};

}  // namespace tolvsrv
