#pragma once

#include "common.pb.h"
#include "rules/CBoard.h"
#include "rules/GameTypes.h"
#include "store/RoleRecord.h"
#include "terminal.pb.h"

namespace tolvsrv {

// Turns the store's roles and the rules' plain data into wire messages.
class CProto {
  public:
    // Every field the client copies at login and role creation.
    static void fullRole(const RoleRecord& r, const std::string& today, Common::RoleData* out);
    // What a room roster and the account card show of another role.
    static void publicRole(const RoleRecord& r, Common::RoleData* out);
    static void baseData(const RoleRecord& r, const std::string& today,
                         Terminal::UpdateBaseData* out);

    static void gameMap(const rules::CBoard& b, Terminal::GameMap* out);
    static void event(const rules::Event& e, Terminal::GameEvent* out);
    static void initSeat(const rules::InitSeat& s, bool own, Terminal::RoundTurn::INIT_SEAT* out);
    static void restore(const rules::Restore& r, const rules::CBoard& b, int viewer,
                        Terminal::RestoreFighting* out);
};

}  // namespace tolvsrv
