#pragma once

#include <asio.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "context/CContext.h"
#include "game/CGameHost.h"
#include "game/GamePlan.h"
#include "gate/CLoginThrottle.h"
#include "gate/CMatchmaking.h"
#include "gate/COnlineRoles.h"
#include "gate/CRooms.h"
#include "gate/CRouteTable.h"
#include "gate/CTimers.h"
#include "gate/CWorkerPool.h"
#include "gate/GateSession.h"
#include "gate/SessionHooks.h"

namespace tolvsrv {

struct AccountRecord;

// Logins and roles: accounts, role creation, queries, base data, sign-in, today's richest,
// settlements, and what happens to a role when its connection goes (dropped, then forgotten).
class CSessions {
  public:
    // Longer user names than the client's field holds are refused.
    static constexpr size_t kMaxUserChars = 32;
    // Frames held while a login is checked; past either bound the connection's asks are
    // dropped (a client sends a few small ones behind its login at most).
    static constexpr size_t kMaxHeldFrames = 64;
    static constexpr size_t kMaxHeldBytes = 64 * 1024;

    CSessions(CContext& ctx, CGameHost& games, COnlineRoles& online, CRooms& rooms,
              CMatchmaking& matching, CTimers& timers);
    ~CSessions();

    void addRoutes(CRouteTable& table);
    // Called when a login checked off the loop has been answered, to go on with the frames the
    // connection sent meanwhile.
    void setResume(std::function<void(const ConnectionPtr&)> resume) {
        m_resume = std::move(resume);
    }
    void setSensitiveWords(std::vector<std::string> words) { m_sensitive = std::move(words); }
    void addHooks(SessionHooks hooks) { m_hooks.push_back(std::move(hooks)); }

    // The connection closed: its role is dropped.
    void onClosed(const ConnectionPtr& conn, GateSession& session);
    void settle(const std::vector<SeatSettlement>& results);
    bool creditTickets(uint32_t roleid, int tickets);
    // Takes coins or tickets from the role's account (persisted); 0 or err::kNoCoins/kNoTickets.
    int chargeAccount(uint32_t roleid, int coins, int tickets, int* coinsNow, int* ticketsNow);
    // Forgets every role and search and every login in progress.
    void reset();

  private:
    void onLogin(const ConnectionPtr& conn, GateSession& cs, const Frame& f);
    void ownLogin(const ConnectionPtr& conn, GateSession& cs, const std::string& usr,
                  const std::string& pw, int area, bool reconn);
    void checked(const ConnectionPtr& conn, int64_t accountId, int area, bool reconn, bool ok);
    void created(const ConnectionPtr& conn, const std::string& usr, const std::string& salt,
                 const std::string& verifier, int area, bool reconn);
    // Runs `job` on the pool, then `done` with its result on the loop if the connection is
    // still open.
    void offLoop(const ConnectionPtr& conn, std::function<std::string()> job,
                 std::function<void(const std::string&)> done);
    void loggedIn(const ConnectionPtr& conn, GateSession& cs, const AccountRecord& account,
                  int area, bool reconn);
    void onNewRole(const ConnectionPtr& conn, GateSession& cs, const Frame& f);
    void onSignIn(const ConnectionPtr& conn, OnlineRole& me);
    void onQueryRole(const ConnectionPtr& conn, const Frame& f);
    void sendBaseData(const ConnectionPtr& conn, const OnlineRole& me);

    void afterLogin(const ConnectionPtr& conn, GateSession& cs, OnlineRole& me, bool reconn);
    void sendItemConfig(const ConnectionPtr& conn, GateSession& cs);
    std::optional<RoleRecord> richest();
    void noteWealth(const RoleRecord& r);
    void sendRichest(const ConnectionPtr& conn);
    void logout(uint32_t roleid);
    void dropRole(uint32_t roleid);
    std::string nameCheck(const std::string& nickname, int maxWidth, uint16_t* err);

    void scheduleForget();
    void forgetOffline();

    CContext& m_ctx;
    CGameHost& m_games;
    COnlineRoles& m_online;
    CRooms& m_rooms;
    CMatchmaking& m_matching;
    CTimers& m_timers;
    std::function<void(const ConnectionPtr&)> m_resume;
    std::vector<std::string> m_sensitive;
    std::vector<SessionHooks> m_hooks;
    std::optional<RoleRecord> m_richest;  // today's, by day wealth then lower role id
    std::string m_richestDate;
    CLoginThrottle m_throttle;
    asio::steady_timer m_forgetTimer;
    bool m_forgetArmed = false;
    // Answers of the pool for an earlier reset, or for a gateway that is gone, are dropped.
    uint64_t m_epoch = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    // Last, so its threads stop before anything they post back to is destroyed.
    CWorkerPool m_pool;
};

}  // namespace tolvsrv
