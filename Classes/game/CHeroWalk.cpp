// The hero's walk along the road positions of a move.
#include <optional>
#include <utility>
#include <vector>

#include "control/CGameControl.h"
#include "engine/CallFunc.h"
#include "engine/JumpTo.h"
#include "engine/Log.h"
#include "engine/MoveTo.h"
#include "engine/Sequence.h"
#include "game/CGameMap.h"
#include "game/CHero.h"
#include "json/Json.h"

namespace {

// The direction of the turn before a jump to `target`: the first way out of it that the hero
// does not face already.
int jumpTurn(const CGameMap::RoadGrid& target, int dir) {
    // A result of 0 means no turn, so the hero jumps as he stands. Facing east towards a road open
    // to the east and south gives DIR_SOUTH; if east is the only way out, the result is 0.
    if (target.east >= 0 && dir != CHero::DIR_EAST) return CHero::DIR_EAST;
    if (target.west >= 0 && dir != CHero::DIR_WEST) return CHero::DIR_WEST;
    if (target.south >= 0 && dir != CHero::DIR_SOUTH) return CHero::DIR_SOUTH;
    if (target.north >= 0 && dir != CHero::DIR_NORTH) return CHero::DIR_NORTH;
    return 0;
}

}  // namespace

// Cuts a running walk short. walk() has already moved m_pos to the last road, so the hero is put
// there at once, and the step callbacks not yet reached are dropped with the sequence.
void CHero::finishWalk() {
    if (!m_walking) return;
    stopActionsByTag(kWalkSeqTag);
    m_walking = false;
    if (std::optional<engine::Vec2> at = standPoint(m_pos)) setPosition(*at);
    // The turns still to come in the stopped walk end where the walk would have.
    if (m_walkEndDir != 0 && m_walkEndDir != m_dir) turn(m_walkEndDir);
    showIdle();
    hideTipSeatTurn();
    // Moved out and cleared before the call, because the callback may start another walk(), which
    // stores its own m_walkThen.
    std::function<void()> early = std::move(m_walkThen);
    m_walkThen = nullptr;
    if (early) early();
}

void CHero::walk(const cJSON* steps, std::function<void()> then) {
    // Must come first: the new route is planned from m_pos and m_dir, and the old walk's callback
    // has to be used up before m_walkThen is replaced below.
    finishWalk();
    const CGameMap& board = CGameControl::instance()->board();
    std::vector<engine::Action*> seq;
    int dir = m_dir;
    // The queued turn() runs only when the sequence reaches it, so dir carries the planned facing
    // from step to step meanwhile.
    auto addTurn = [&](int to) {
        dir = to;
        seq.push_back(engine::CallFunc::create([this, to] { turn(to); }));
    };
    for (const cJSON* item : json::items(steps)) {
        const int t = json::asI32(item).value_or(-1);
        const std::optional<engine::Vec2> at = standPoint(t);
        const CGameMap::RoadGrid* target = board.roadGrid(t);
        if (!at || !target) {
            engine::log("hero %d: step to road %d is not on the map, skipped", m_heroId, t);
            continue;
        }
        // m_pos advances with each planned step, so these are the neighbours of the previous road,
        // not of the one where the hero is drawn. Without a grid, way stays 0 and the step becomes
        // a jump.
        const CGameMap::RoadGrid* g = board.roadGrid(m_pos);
        int way = 0;
        if (g) {
            if (t == g->east)
                way = DIR_EAST;
            else if (t == g->west)
                way = DIR_WEST;
            else if (t == g->south)
                way = DIR_SOUTH;
            else if (t == g->north)
                way = DIR_NORTH;
        }
        if (way != 0) {
            if (dir != way) addTurn(way);
            seq.push_back(engine::MoveTo::create(kStepSecs, *at));
        } else {
            if (const int to = jumpTurn(*target, dir)) addTurn(to);
            seq.push_back(engine::JumpTo::create(kJumpSecs, *at, kJumpHeight, 1));
        }
        m_pos = t;
        seq.push_back(engine::CallFunc::create([this] {
            if (m_stepCallback) m_stepCallback();
        }));
    }
    // Queued even when no step was usable, so an empty list still ends the walk and calls back.
    seq.push_back(engine::CallFunc::create([this] {
        m_walking = false;
        showIdle();
        hideTipSeatTurn();
        std::function<void()> done = std::move(m_walkThen);
        m_walkThen = nullptr;
        if (done) done();
    }));
    m_walkThen = std::move(then);
    m_walkEndDir = dir;
    m_walking = true;
    readyWalk();
    engine::Action* walkSeq = engine::Sequence::create(seq);
    walkSeq->setTag(kWalkSeqTag);
    runAction(walkSeq);
}
