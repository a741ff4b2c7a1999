#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "context/CContext.h"
#include "gate/COnlineRoles.h"
#include "gate/CRouteTable.h"
#include "gate/GateSession.h"

namespace tolvsrv {

// The mall and the bag: the mall's offer, purchases with coins or tickets, and using or
// putting on what a role owns (heroes, dice, domains and the consumables). The horn's use is
// answered by the chat module, which hands every other item here.
class CMall {
  public:
    static constexpr int kRenameCard = 902;
    // A new nickname from the rename card: its width (CText::nicknameWidth) and bytes.
    static constexpr int kMinNameWidth = 4;
    static constexpr int kMaxNameWidth = 10;
    static constexpr size_t kMaxNameBytes = 64;

    CMall(CContext& ctx, COnlineRoles& online);

    void addRoutes(CRouteTable& table);
    void setSensitiveWords(std::vector<std::string> words) { m_sensitive = std::move(words); }

    // What one unit of `itemid` adds to a role: a hero to its heroes, anything else to the
    // bag (consumables stack, the rest is a new entry of one), as the client adds it.
    static void addOne(RoleRecord& r, int itemid);
    // Takes one unit of `itemid` from the bag; false when there is none.
    static bool takeOne(RoleRecord& r, int itemid);
    static bool inBag(const RoleRecord& r, int itemid);
    static bool ownsHero(const RoleRecord& r, int heroid);

  private:
    void onList(const ConnectionPtr& conn);
    void onBuy(const ConnectionPtr& conn, OnlineRole& me, const Frame& f);
    void onUse(const ConnectionPtr& conn, OnlineRole& me, const Frame& f);
    // The refusal of a new nickname, or 0.
    uint16_t nameRefusal(const std::string& nickname) const;

    CContext& m_ctx;
    COnlineRoles& m_online;
    std::vector<std::string> m_sensitive;
};

}  // namespace tolvsrv
