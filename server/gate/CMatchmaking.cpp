/*
 * Groups searching roles into matches of two or four and seats them in a fresh room. A search is a
 * mark on the online role (1 for one against one, 2 for two against two alone, 3 for a team room),
 * so there is no separate queue: each tick gathers the marked roles again and serves the longest
 * waiting first. A request posts a tick at once and arms a timer that repeats while someone
 * connected still searches. Making a match clears the marks, and a second timer gives the seats of
 * people who don't join to computer players.
 */
#include "gate/CMatchmaking.h"

#include <algorithm>
#include <set>

#include "Cmd.h"
#include "ErrCode.h"
#include "core/CLog.h"
#include "terminal.pb.h"

namespace tolvsrv {

namespace {
constexpr double kMatchTickS = 0.5;
}  // namespace

CMatchmaking::CMatchmaking(CContext& ctx, COnlineRoles& online, CRooms& rooms, CTimers& timers)
    : m_ctx(ctx), m_online(online), m_rooms(rooms), m_timers(timers), m_matchTimer(ctx.io) {}

void CMatchmaking::addRoutes(CRouteTable& table) {
    table.add(cmd::kFastMatch, CRouteTable::Needs::kRole,
              [this](const ConnectionPtr& c, GateSession&, OnlineRole* me, const Frame& f) {
                  onFastMatch(c, *me, f);
              });
}

// Cancelling makes the pending wait finish with an error, and its handler then clears the armed
// flag and returns without a tick.
void CMatchmaking::reset() {
    m_matchTimer.cancel();
}

// Ends the search of one role, and for a team search that of the whole room, since a team can't go
// on with a member missing. The caller's own client is not told here; that is left to the caller.
// With tellTeam false the teammates' marks are still cleared, but silently.
void CMatchmaking::stopSearch(OnlineRole& me, bool tellTeam) {
    int type = me.searchType;
    me.searchType = 0;
    if (type != 3) return;
    Room* r = m_rooms.find(me.roomid);
    if (!r || !r->searching) return;
    r->searching = false;
    for (int s : r->usable()) {
        if (!r->seats[s] || r->seats[s] == me.role.roleid) continue;
        OnlineRole* o = m_online.find(r->seats[s]);
        if (!o) continue;
        o->searchType = 0;
        if (tellTeam && o->conn) {
            Terminal::FastMatchRes res;
            res.set_autotype(3);
            res.set_docancel(true);
            m_ctx.send(o->conn, cmd::kFastMatch, err::kOk, res);
        }
    }
}

void CMatchmaking::onFastMatch(const ConnectionPtr& conn, OnlineRole& me, const Frame& f) {
    Terminal::FastMatchAsk ask;
    if (!parseAsk(conn, f, ask)) return;
    Terminal::FastMatchRes res;
    // The type is copied into the answer before stopSearch() sets it to 0. A cancel without a
    // running search is answered as well, with type 0.
    if (ask.docancel()) {
        // Always answered: the client's panel goes away only on this answer.
        res.set_autotype(me.searchType);
        res.set_docancel(true);
        if (me.searchType) stopSearch(me, true);
        m_ctx.send(conn, cmd::kFastMatch, err::kOk, res);
        return;
    }
    int type = ask.autotype();
    if (type == 1 || type == 2) {
        // A role in a room can't search alone, and one that already searches must cancel first;
        // otherwise it could be seated in two places.
        if (me.roomid || me.searchType) {
            m_ctx.send(conn, cmd::kFastMatch, err::kBusy, res);
            return;
        }
        me.searchType = type;
        me.searchSince = std::chrono::steady_clock::now();
    } else if (type == 3) {
        // Only the host of a team room that is still waiting may start the search, and only once.
        // A role without a room gets no room here and is refused the same way.
        Room* r = m_rooms.find(me.roomid);
        if (!r || r->kind != Room::kTeam || r->host != r->seatOf(me.role.roleid) ||
            r->phase != Room::kWaiting || r->searching) {
            m_ctx.send(conn, cmd::kFastMatch, err::kNotAllowed, res);
            return;
        }
        r->searching = true;
        // Every seated member is marked, not just the host, so that any of them can cancel for the
        // team and a tick finds the room through whichever member is connected.
        for (int s : r->usable()) {
            if (OnlineRole* o = r->seats[s] ? m_online.find(r->seats[s]) : nullptr) {
                o->searchType = 3;
                o->searchSince = std::chrono::steady_clock::now();
            }
        }
        res.set_autotype(3);
        res.set_docancel(false);
        m_ctx.send(conn, cmd::kFastMatch, err::kOk, res);
        m_rooms.sendToRoom(*r, cmd::kFastMatch, res, me.role.roleid);
        scheduleMatchTick();
        asio::post(m_ctx.io, [this] { matchTick(); });
        return;
    } else {
        m_ctx.send(conn, cmd::kFastMatch, err::kNotAllowed, res);
        return;
    }
    res.set_autotype(type);
    res.set_docancel(false);
    m_ctx.send(conn, cmd::kFastMatch, err::kOk, res);
    scheduleMatchTick();
    // Posted, not called directly, so the tick runs after this handler has returned and the answer
    // above is sent before any notice of a match.
    asio::post(m_ctx.io, [this] { matchTick(); });
}

// At most one wait is pending at a time; the flag makes further calls do nothing. The extra
// millisecond keeps the wait above zero even when the scaled tick shrinks to nothing.
void CMatchmaking::scheduleMatchTick() {
    if (m_matchTimerArmed) return;
    m_matchTimerArmed = true;
    m_matchTimer.expires_after(m_ctx.scaled(kMatchTickS) + std::chrono::milliseconds(1));
    m_matchTimer.async_wait([this](asio::error_code ec) {
        m_matchTimerArmed = false;
        if (ec) return;
        matchTick();
        // Runs after the tick, so roles just matched no longer count. When nobody connected is
        // left searching the timer stays off until the next request arms it.
        for (const auto& o : m_online.all()) {
            if (o.second.searchType && o.second.conn) {
                scheduleMatchTick();
                break;
            }
        }
    });
}

void CMatchmaking::matchTick() {
    auto now = std::chrono::steady_clock::now();
    double botAfter = m_ctx.config.matchBotAfterS;
    // Says whether a role has waited long enough for computer players to fill its match. With a
    // limit of zero or less, or with bots switched off, this is never so and the role waits for
    // people.
    auto waited = [&](const OnlineRole& o) {
        return botAfter > 0 && m_ctx.config.bots && now - o.searchSince >= m_ctx.scaled(botAfter);
    };
    COnlineRoles::Map& online = m_online.all();
    // one against one
    std::vector<uint32_t> solo1;
    // Each unit is a group that must stay together, a single role or the members of a team room.
    // unitRoom runs parallel to it and holds the room's id, or 0 for a role that searches alone.
    std::vector<std::vector<uint32_t>> units2;
    std::vector<uint32_t> unitRoom;
    std::set<uint32_t> seenRooms;
    for (const auto& entry : online) {
        const OnlineRole& o = entry.second;
        if (!o.conn) continue;
        if (o.searchType == 1) solo1.push_back(entry.first);
        if (o.searchType == 2) {
            units2.push_back({entry.first});
            unitRoom.push_back(0);
        }
        // All members of a team carry type 3, so the set of seen rooms keeps the team from being
        // entered once per member.
        if (o.searchType == 3 && !seenRooms.count(o.roomid)) {
            const Room* r = m_rooms.find(o.roomid);
            if (!r || !r->searching) continue;
            seenRooms.insert(o.roomid);
            std::vector<uint32_t> members;
            for (int s : r->usable()) {
                if (r->seats[s]) members.push_back(r->seats[s]);
            }
            units2.push_back(members);
            unitRoom.push_back(o.roomid);
        }
    }
    auto since = [&](uint32_t id) { return online[id].searchSince; };
    std::sort(solo1.begin(), solo1.end(),
              [&](uint32_t a, uint32_t b) { return since(a) < since(b); });
    // The two longest waiting are paired until fewer than two remain. A last one alone gets an
    // empty second side, which makeMatch() fills with a computer player, but only after the bot
    // wait.
    while (solo1.size() >= 2) {
        makeMatch({{solo1[0]}, {solo1[1]}}, 2, {});
        solo1.erase(solo1.begin(), solo1.begin() + 2);
    }
    if (solo1.size() == 1 && waited(online[solo1[0]])) makeMatch({{solo1[0]}, {}}, 2, {});

    // two against two: a team stays on one side
    std::vector<size_t> order(units2.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts indexes and not the units themselves, so units2 and unitRoom stay in step. A team's
    // age is that of its first seated member.
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return since(units2[a][0]) < since(units2[b][0]); });
    std::vector<std::vector<uint32_t>> sides;
    std::vector<std::vector<uint32_t>> sideRooms;
    std::vector<uint32_t> partial;
    std::vector<uint32_t> partialRooms;
    // Builds sides of two and starts a match whenever two sides are ready. Singles pair up through
    // partial. Take A alone, team B and C, then D alone, in order of age: A goes to partial, B and
    // C become the first side, D completes A's side, and the match is B and C against A and D.
    for (size_t i : order) {
        if (units2[i].size() >= 2) {
            sides.push_back(units2[i]);
            sideRooms.push_back(unitRoom[i] ? std::vector<uint32_t>{unitRoom[i]}
                                            : std::vector<uint32_t>{});
        } else if (!partial.empty()) {
            partial.push_back(units2[i][0]);
            if (unitRoom[i]) partialRooms.push_back(unitRoom[i]);
            sides.push_back(partial);
            sideRooms.push_back(partialRooms);
            partial.clear();
            partialRooms.clear();
        } else {
            partial = units2[i];
            if (unitRoom[i]) partialRooms.push_back(unitRoom[i]);
        }
        if (sides.size() == 2) {
            std::vector<uint32_t> rooms = sideRooms[0];
            rooms.insert(rooms.end(), sideRooms[1].begin(), sideRooms[1].end());
            makeMatch(sides, 4, rooms);
            sides.clear();
            sideRooms.clear();
        }
    }
    // nobody more came in time: computer players make up the rest
    std::vector<std::vector<uint32_t>> left = sides;
    std::vector<uint32_t> leftRooms;
    for (auto& sr : sideRooms)
        leftRooms.insert(leftRooms.end(), sr.begin(), sr.end());
    if (!partial.empty()) {
        left.push_back(partial);
        leftRooms.insert(leftRooms.end(), partialRooms.begin(), partialRooms.end());
    }
    if (!left.empty() && waited(online[left[0][0]])) {
        if (left.size() == 1) left.push_back({});
        makeMatch(left, 4, leftRooms);
    }
}

// Takes one or two sides, where an empty one is allowed, and the team rooms its people come from.
// Seats that no person takes go to computer players.
void CMatchmaking::makeMatch(const std::vector<std::vector<uint32_t>>& sides, int playernum,
                             const std::vector<uint32_t>& teamRooms) {
    // Collected before the rooms are deleted, because their seats are the only record of who came
    // as a team. The match notice needs it further down.
    std::set<uint32_t> teamMembers;
    for (uint32_t rid : teamRooms) {
        if (const Room* tr = m_rooms.find(rid)) {
            for (int s : tr->usable()) {
                if (tr->seats[s]) teamMembers.insert(tr->seats[s]);
            }
        }
    }
    // The team rooms dissolve silently: their members' clients leave them by themselves.
    for (uint32_t rid : teamRooms)
        m_rooms.deleteRoom(rid);

    static const char* kMaps[] = {"map1", "map2", "map3", "map4"};
    Room& r = m_rooms.newRoom();
    r.kind = Room::kMatched;
    r.playernum = playernum;
    r.gamemode = 1;
    r.mapname = kMaps[m_ctx.rng.range(0, 3)];
    r.automatch = false;
    r.host = 0;
    const int seatsBySide[2][2] = {{0, 1}, {2, 3}};
    for (int side = 0; side < 2 && side < static_cast<int>(sides.size()); ++side) {
        for (size_t k = 0; k < sides[side].size(); ++k) {
            // One against one uses seats 0 and 2, the first seat of each side. With four players
            // side 0 gets seats 0 and 1, side 1 seats 2 and 3.
            int seat = playernum == 2 ? (side == 0 ? 0 : 2) : seatsBySide[side][k];
            r.seats[seat] = sides[side][k];
            r.ready[seat] = true;
        }
    }
    for (int s : r.usable()) {
        if (!r.seats[s]) m_rooms.seatBot(r, s, false);
    }
    CLog::line("gate: match made in room %u (%d players, %d people)", r.id, playernum, r.humans());
    uint32_t roomid = r.id;
    for (int s : r.usable()) {
        if (r.bot[s] || !r.seats[s]) continue;
        OnlineRole* o = m_online.find(r.seats[s]);
        if (!o) continue;
        // Clearing the mark takes the role out of the next tick's search, and the room id ties it
        // to the match before its client hears of it.
        o->searchType = 0;
        o->roomid = roomid;
        Terminal::AutoMatchOK ok;
        ok.set_roomid(roomid);
        ok.set_team(teamMembers.count(r.seats[s]) > 0);
        if (o->conn) m_ctx.send(o->conn, cmd::kAutoMatchOK, err::kOk, ok);
    }
    // The callback keeps the id and generation, not a reference, since the room may be gone by
    // then. It acts only on a room that still waits and has the same generation; otherwise the
    // timeout belongs to something already over.
    uint64_t generation = r.generation;
    m_timers.after(m_ctx.config.matchedJoinTimeoutS, [this, roomid, generation] {
        Room* room = m_rooms.find(roomid);
        if (!room || room->phase != Room::kWaiting || room->generation != generation) return;
        for (int s : room->usable()) {
            if (!room->seats[s] || room->bot[s] || room->joined[s]) continue;
            uint32_t gone = room->seats[s];
            CLog::line("gate: room %u: role %u did not join in time; a computer player sits in",
                       roomid, gone);
            // The absent role is freed from the room first, so it can search again, and its seat
            // is emptied before a computer player is put there.
            if (OnlineRole* o = m_online.find(gone)) o->roomid = 0;
            room->seats[s] = 0;
            room->ready[s] = false;
            // the host moves before the others hear of the leave: they learn it from this answer
            if (room->host == s) {
                // The new host must be a person who has joined. If there is none the host stays as
                // it is, which has no effect, as the room is then left without people and deleted
                // below.
                for (int h : room->usable()) {
                    if (room->seats[h] && !room->bot[h] && room->joined[h]) {
                        room->host = h;
                        break;
                    }
                }
            }
            Terminal::QuitRoomRes quit;
            quit.set_seat(s);
            quit.set_hostseat(room->host);
            m_rooms.sendToRoom(*room, cmd::kQuitRoom, quit);
            m_rooms.seatBot(*room, s, true);
        }
        // By now every person still seated has joined. If nobody is, the room goes away instead of
        // playing on with computer players alone; otherwise the seats that held up the start are
        // filled and the game may begin.
        if (room->humans() == 0) {
            m_rooms.deleteRoom(roomid);
            return;
        }
        m_rooms.beginWhenJoined(*room);
    });
}

}  // namespace tolvsrv
