#pragma once

#include <functional>
#include <map>
#include <set>
#include <utility>

#include "control/CUIMsg.h"

class GameScene;

// The game scene's two dispatch tables: UI-message command -> handler, and game event
// (type, sub-type) -> handler. Each feature of the board registers its own rows from its own
// file (GameScene::add...Rows), so a new feature adds rows instead of growing a switch.
//
// A row for sub-type kAnySub takes every sub-type of its event type that has no row of its own.
// An event type the game knows but whose handler has not landed yet is logged once per
// (type, sub-type) and skipped; a type outside the known ones logs "No such event[%d]" each time.
class CGameDispatch {
  public:
    using CmdHandler = std::function<void(GameScene&, const CUIMsg&)>;
    using EventHandler = std::function<void(GameScene&, const cJSON* event)>;

    static constexpr int kAnySub = -1;
    // The event types a game has (gems ... effects).
    static constexpr int kFirstEvent = 1;
    static constexpr int kLastEvent = 11;

    // A second row for the same key replaces the first (logged: two features claim it).
    void addCmd(int cmd, const char* name, CmdHandler fn);
    void addEvent(int event, int sub, const char* name, EventHandler fn);

    // False when no row takes the command (the message is then dropped).
    bool dispatchCmd(GameScene& scene, const CUIMsg& msg) const;
    // False when the event was skipped (no row, or not an object).
    bool dispatchEvent(GameScene& scene, const cJSON* event);

    bool hasCmd(int cmd) const { return m_cmds.count(cmd) != 0; }
    bool hasEvent(int event, int sub) const;
    // How many times a skipped (type, sub-type) was met; for tests and diagnostics.
    int skipped(int event, int sub) const;

  private:
    struct CmdRow {
        const char* name;
        CmdHandler fn;
    };
    struct EventRow {
        const char* name;
        EventHandler fn;
    };
    const EventRow* findEvent(int event, int sub) const;

    std::map<int, CmdRow> m_cmds;
    std::map<std::pair<int, int>, EventRow> m_events;
    std::map<std::pair<int, int>, int> m_skipped;
};
