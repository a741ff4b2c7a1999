/*
 * Looks up a handler by key and runs it on the scene, by one number for UI commands and by a pair
 * of type and sub-type for game events. Rows have to be registered before a message arrives, since
 * a lookup only reads the tables. Events that find no row are tallied per pair, and that tally
 * also limits how often the log mentions them.
 */
#include "game/CGameDispatch.h"

#include "engine/Log.h"
#include "json/Json.h"

void CGameDispatch::addCmd(int cmd, const char* name, CmdHandler fn) {
    auto [it, added] = m_cmds.insert_or_assign(cmd, CmdRow{name, std::move(fn)});
    if (!added) engine::log("game dispatch: command %d row replaced by %s", cmd, name);
    (void)it;
}

void CGameDispatch::addEvent(int event, int sub, const char* name, EventHandler fn) {
    auto [it, added] = m_events.insert_or_assign({event, sub}, EventRow{name, std::move(fn)});
    if (!added) engine::log("game dispatch: event %d/%d row replaced by %s", event, sub, name);
    (void)it;
}

bool CGameDispatch::dispatchCmd(GameScene& scene, const CUIMsg& msg) const {
    // A message without "cmd" is looked up as -1, so it is refused unless a row was added under
    // -1.
    const auto it = m_cmds.find(msg.getInt("cmd", -1));
    if (it == m_cmds.end()) return false;
    it->second.fn(scene, msg);
    return true;
}

const CGameDispatch::EventRow* CGameDispatch::findEvent(int event, int sub) const {
    auto it = m_events.find({event, sub});
    // The exact row wins: with rows {3, kAnySub} and {3, 2}, event 3/2 takes the second and 3/5
    // the first.
    if (it == m_events.end()) it = m_events.find({event, kAnySub});
    return it == m_events.end() ? nullptr : &it->second;
}

bool CGameDispatch::hasEvent(int event, int sub) const {
    return findEvent(event, sub) != nullptr;
}

int CGameDispatch::skipped(int event, int sub) const {
    const auto it = m_skipped.find({event, sub});
    return it == m_skipped.end() ? 0 : it->second;
}

bool CGameDispatch::dispatchEvent(GameScene& scene, const cJSON* event) {
    if (!cJSON_IsObject(event)) {
        engine::log("game event is not an object, skipped");
        return false;
    }
    const int type = json::i32Or(event, "event", 0);
    const int sub = json::i32Or(event, "sub_event", 0);
    if (const EventRow* row = findEvent(type, sub)) {
        row->fn(scene, event);
        return true;
    }
    // operator[] starts an unseen pair at 0, so the first skip makes the count 1.
    int& count = m_skipped[{type, sub}];
    ++count;
    if (type < kFirstEvent || type > kLastEvent) {
        engine::log("No such event[%d]", type);
    } else if (count == 1) {
        // A feature still to come; once is enough to see it in a long game's log.
        engine::log("game event %d/%d has no handler yet, skipped", type, sub);
    }
    return false;
}
