/*
 * Runs rooms from creation through a game and back to waiting. The asks seat and unseat people;
 * begin hands the roster to the game host and sets kStarting, and onGameStarted, onStartTimeout
 * and onGameOver move the phase on from there. Membership is held twice, in the room's seats and
 * in each person's roomid, so both have to change together. In a matched room a person can hold a
 * seat before joining, which the joined flags track. The generation goes up when the occupants of
 * an existing room change, which lets a delayed start notice that its room is no longer the same.
 */
#include "gate/CRooms.h"

#include <optional>
#include <set>

#include "Cmd.h"
#include "ErrCode.h"
#include "core/CLog.h"
#include "core/CText.h"
#include "game/CProto.h"
#include "terminal.pb.h"

namespace tolvsrv {

namespace {

constexpr size_t kMaxChatBytes = 256;
constexpr double kBotJoinAfterS = 1;
// A login answer names at most this many people, and computer players enough for any room.
constexpr int kMaxOfferedPeople = 30;
constexpr int kOfferedBots = 3;

// A joiner, person or computer player, takes the lowest free seat of the smaller team; -1 when
// the room is full.
int joinSeat(const Room& r) {
    int counts[2] = {0, 0};
    for (int s : r.usable())
        counts[Room::team(s)] += r.seats[s] ? 1 : 0;
    // The first pass takes a seat only on a team no larger than the other: with counts 2 and 0,
    // seats of team 0 fail the test (2 <= 0) and the first free one of team 1 is returned. The
    // second pass takes any free seat. A team room skips the balance test altogether.
    for (int pass = 0; pass < 2; ++pass) {
        for (int s : r.usable()) {
            if (r.seats[s]) continue;
            bool smaller = counts[Room::team(s)] <= counts[1 - Room::team(s)];
            if (pass == 1 || smaller || r.kind == Room::kTeam) return s;
        }
    }
    return -1;
}

void fillRoomData(const Room& r, Terminal::JoinRoomRes::RoomData* d) {
    d->set_roomid(r.id);
    d->set_playernum(r.playernum);
    d->set_gamemode(r.gamemode);
    d->set_mapname(r.mapname);
    d->set_automatch(r.automatch ? 1 : 0);
}

// The push that shows a newly seated computer player to the room.
void announceBot(CRooms& rooms, Room& r, int seat, const RoleRecord& bot) {
    Terminal::JoinRoomRes push;
    Terminal::JoinRoomRes::RoomRole* rr = push.add_roles();
    rr->set_seat(seat);
    // The join push says not ready and the second push turns it on, though both callers have
    // already marked the seat ready in the room itself.
    rr->set_ready(false);
    CProto::publicRole(bot, rr->mutable_role());
    push.set_hostseat(r.host);
    rooms.sendToRoom(r, cmd::kJoinRoom, push);
    Terminal::RoomReadyRes ready;
    ready.set_seat(seat);
    ready.set_ready(true);
    rooms.sendToRoom(r, cmd::kRoomReady, ready);
}

}  // namespace

CRooms::CRooms(CContext& ctx, CGameHost& games, COnlineRoles& online, CTimers& timers)
    : m_ctx(ctx), m_games(games), m_online(online), m_timers(timers) {}

void CRooms::addRoutes(CRouteTable& table) {
    using Needs = CRouteTable::Needs;
    // Both wrappers turn a member function into a route handler and dereference the role pointer,
    // so they may only be used with Needs::kRole, which has to supply a role.
    auto role = [this](void (CRooms::*fn)(const ConnectionPtr&, OnlineRole&, const Frame&)) {
        return [this, fn](const ConnectionPtr& c, GateSession&, OnlineRole* me, const Frame& f) {
            (this->*fn)(c, *me, f);
        };
    };
    // For asks whose handler reads nothing from the frame.
    auto bare = [this](void (CRooms::*fn)(const ConnectionPtr&, OnlineRole&)) {
        return [this, fn](const ConnectionPtr& c, GateSession&, OnlineRole* me, const Frame&) {
            (this->*fn)(c, *me);
        };
    };
    table.add(cmd::kCreateRoom, Needs::kRole, role(&CRooms::onCreateRoom));
    table.add(cmd::kRoomInvite, Needs::kRole, role(&CRooms::onInvite));
    table.add(cmd::kJoinRoom, Needs::kRole, role(&CRooms::onJoinRoom));
    table.add(cmd::kQuitRoom, Needs::kRole, bare(&CRooms::onQuitRoom));
    table.add(cmd::kChangeTeam, Needs::kRole, bare(&CRooms::onChangeTeam));
    table.add(cmd::kRoomReady, Needs::kRole, bare(&CRooms::onReady));
    table.add(cmd::kBeginGame, Needs::kRole, bare(&CRooms::onBegin));
    table.add(cmd::kRoomChat, Needs::kRole, role(&CRooms::onRoomChat));
}

// The names a custom room may be created with; onCreateRoom does not hold a team room to this
// list.
bool CRooms::isMap(const std::string& name) {
    return name == "map1" || name == "map2" || name == "map3" || name == "map4";
}

Room* CRooms::find(uint32_t roomid) {
    auto it = m_rooms.find(roomid);
    return it == m_rooms.end() ? nullptr : &it->second;
}

const Room* CRooms::find(uint32_t roomid) const {
    auto it = m_rooms.find(roomid);
    return it == m_rooms.end() ? nullptr : &it->second;
}

Room& CRooms::newRoom() {
    uint32_t id = m_nextRoom++;
    Room& r = m_rooms[id];
    r.id = id;
    return r;
}

void CRooms::reset() {
    m_rooms.clear();
    // Numbering restarts at 1, not 0, because a roomid of 0 in OnlineRole means that the role is
    // in no room.
    m_nextRoom = 1;
}

void CRooms::sendToRoom(const Room& r, uint16_t cmd, const google::protobuf::MessageLite& msg,
                        uint32_t except) {
    // Serialized once and reused for each receiver.
    std::string body = msg.SerializeAsString();
    for (int s : r.usable()) {
        uint32_t id = r.seats[s];
        if (!id || r.bot[s] || id == except) continue;
        // A member who has not joined a matched room yet gets no pushes; the answer to their join
        // lists the whole roster anyway.
        if (r.kind == Room::kMatched && !r.joined[s]) continue;
        // Someone whose connection has dropped simply misses the push; sendRestore gives them the
        // room's state later.
        if (ConnectionPtr c = m_online.connOf(id))
            m_ctx.sendBody(c, cmd, 0, body, msg.GetTypeName());
    }
}

// Takes a person out of their room and repairs what is left: the search, the host and a start
// under way. `conn` is used only when `answer` is set, so onGameOver can pass null. The room may
// be deleted in here, so callers must not use a Room pointer to it afterwards.
void CRooms::leaveRoom(uint32_t roleid, bool answer, const ConnectionPtr& conn) {
    OnlineRole* me = m_online.find(roleid);
    if (!me) return;
    Room* r = find(me->roomid);
    // Cleared before the checks below, so that a roomid whose room is gone, or has no seat for the
    // role, does not keep the role busy.
    me->roomid = 0;
    // A team search ends with the leave, for the leaver too, or it stays busy in the lobby.
    if (me->searchType == 3) me->searchType = 0;
    if (!r) return;
    int seat = r->seatOf(roleid);
    if (seat < 0) return;
    bool starting = r->phase == Room::kStarting;
    r->seats[seat] = 0;
    r->ready[seat] = false;
    r->bot[seat] = false;
    r->joined[seat] = false;
    r->generation++;
    // A team searches as a whole, so one member leaving ends it for those who stay, and their
    // searchType is cleared to let them create or join rooms again.
    if (r->searching) {
        r->searching = false;
        for (int s : r->usable()) {
            if (OnlineRole* o = r->seats[s] ? m_online.find(r->seats[s]) : nullptr) {
                o->searchType = 0;
            }
        }
    }
    // Computer players do not keep a room alive. The answer still names the old host, as there is
    // nobody to take over, and a pending game is cancelled directly because no member is left to
    // be told.
    if (r->humans() == 0) {
        if (answer) {
            Terminal::QuitRoomRes res;
            res.set_seat(seat);
            res.set_hostseat(r->host);
            m_ctx.send(conn, cmd::kQuitRoom, err::kOk, res);
        }
        if (starting) m_games.cancel(r->id);
        deleteRoom(r->id);
        return;
    }
    // The host must be a person, since only the host can begin a custom game. If the host in seat
    // 0 leaves, seat 1 holds a computer player and seat 2 a person, the host becomes seat 2.
    if (r->host == seat || r->bot[r->host] || !r->seats[r->host]) {
        for (int s : r->usable()) {
            if (r->seats[s] && !r->bot[s]) {
                r->host = s;
                break;
            }
        }
        // The host counts as ready without asking, just as the creator of a room does.
        r->ready[r->host] = true;
    }
    Terminal::QuitRoomRes res;
    res.set_seat(seat);
    res.set_hostseat(r->host);
    if (answer) m_ctx.send(conn, cmd::kQuitRoom, err::kOk, res);
    // The leaver's seat is already empty, so this reaches only those who stay; that is why the
    // leaver's own answer is sent separately.
    sendToRoom(*r, cmd::kQuitRoom, res);
    // Comes after the quit push, so members learn who left before they are told that the start is
    // off.
    if (starting) cancelStart(*r, true);
}

void CRooms::deleteRoom(uint32_t roomid) {
    Room* r = find(roomid);
    if (!r) return;
    for (int s = 0; s < 4; ++s) {
        // Seats of computer players are passed over, as only people have a roomid to clear. It is
        // cleared only if it still names this room, so a role that has moved on keeps its new one.
        if (OnlineRole* o = r->seats[s] && !r->bot[s] ? m_online.find(r->seats[s]) : nullptr) {
            if (o->roomid == roomid) o->roomid = 0;
        }
    }
    m_rooms.erase(roomid);
}

// Adds people online and computer players to the friend list in `out`, marked as offered. The
// friends must be filled in before the call, since the list is read here to avoid naming anyone
// twice.
void CRooms::offerInvitees(uint32_t self, Common::RoleData* out) {
    if (!m_ctx.config.inviteOffer) return;
    std::set<uint32_t> listed{self};
    for (const Common::FriendNode& f : out->friends())
        listed.insert(f.roleid());
    auto add = [&](const RoleRecord& r) {
        if (!listed.insert(r.roleid).second) return;
        Common::FriendNode* n = out->add_friends();
        n->set_roleid(r.roleid);
        n->set_sex(static_cast<uint32_t>(r.sex));
        n->set_nickname(r.nickname);
        n->set_online(true);
        n->set_offered(true);
    };
    int people = 0;
    for (const auto& entry : m_online.all()) {
        const OnlineRole& o = entry.second;
        if (!o.conn || o.role.bot || listed.count(entry.first)) continue;
        // The count is compared before it goes up: it reads 0 to 29 for the first thirty people,
        // and 30 for the next one, which ends the loop. People already listed are skipped above
        // and do not use up the limit.
        if (people++ == kMaxOfferedPeople) break;
        add(o.role);
    }
    if (!m_ctx.config.bots) return;
    for (int i = 0; i < kOfferedBots && i < CStore::kBotCount; ++i) {
        std::optional<RoleRecord> bot =
            m_ctx.store.roleById(CStore::kFirstBotId + static_cast<uint32_t>(i));
        if (bot) add(*bot);
    }
}

// Sends a returning role its room, the seated players and the session, host and port for the game.
// Nothing is sent when the room no longer exists, so the caller cannot count on an answer.
void CRooms::sendRestore(const ConnectionPtr& conn, const OnlineRole& me) {
    Room* r = find(me.roomid);
    if (!r) return;
    Terminal::RestoreGameRoom rr;
    Terminal::RestoreGameRoom::Room* room = rr.mutable_room();
    room->set_roomid(r->id);
    room->set_pknum(r->playernum);
    room->set_gamemode(r->gamemode);
    room->set_automatch(r->automatch);
    room->set_mapname(r->mapname);
    room->set_hostseat(r->host);
    room->set_session(m_games.sessionOf(r->id, me.role.roleid));
    room->set_ghost(m_ctx.config.host);
    room->set_gport(m_ctx.gamePort);
    for (int s : r->usable()) {
        if (!r->seats[s]) continue;
        std::optional<RoleRecord> role = m_online.record(r->seats[s]);
        // A seat whose role is neither in memory nor in the store is left out of the list.
        if (!role) continue;
        Terminal::RestoreGameRoom::Seat* seat = rr.add_seats();
        seat->set_seat(s);
        CProto::publicRole(*role, seat->mutable_role());
    }
    m_ctx.send(conn, cmd::kRestoreRoom, err::kOk, rr);
}

// ---------------------------------------------------------------------------------------------
// Asks

void CRooms::onCreateRoom(const ConnectionPtr& conn, OnlineRole& me, const Frame& f) {
    Terminal::CreateRoomAsk ask;
    if (!parseAsk(conn, f, ask)) return;
    Terminal::CreateRoomRes res;
    // Refusals echo the ask too: the client routes the answer by its automatch flag, to the
    // lobby for a team room and to the create-room dialog otherwise.
    res.set_playernum(ask.playernum());
    res.set_gamemode(ask.gamemode());
    res.set_mapname(ask.mapname());
    res.set_automatch(ask.automatch());
    if (me.roomid || me.searchType) {
        m_ctx.send(conn, cmd::kCreateRoom, err::kBusy, res);
        return;
    }
    bool team = ask.automatch();
    // A team room needs only a valid game mode. Mode 1 with playernum 3 is accepted for a team
    // room but refused for a custom one, which must have 2 or 4 players and a known map.
    bool ok = (ask.gamemode() == 1 || ask.gamemode() == 2) &&
              (team || ((ask.playernum() == 2 || ask.playernum() == 4) && isMap(ask.mapname())));
    if (!ok) {
        m_ctx.send(conn, cmd::kCreateRoom, err::kRoomParams, res);
        return;
    }
    Room& r = newRoom();
    r.playernum = ask.playernum();
    r.gamemode = ask.gamemode();
    r.mapname = ask.mapname();
    r.kind = team ? Room::kTeam : Room::kCustom;
    r.automatch = team;
    // The creator takes seat 0 as host, ready and joined from the start, so onReady is not needed
    // for them.
    r.host = 0;
    r.seats[0] = me.role.roleid;
    r.ready[0] = true;
    r.joined[0] = true;
    me.roomid = r.id;
    res.set_roomid(r.id);
    res.set_playernum(r.playernum);
    res.set_gamemode(r.gamemode);
    res.set_mapname(r.mapname);
    res.set_automatch(r.automatch);
    m_ctx.send(conn, cmd::kCreateRoom, err::kOk, res);
}

void CRooms::onJoinRoom(const ConnectionPtr& conn, OnlineRole& me, const Frame& f) {
    Terminal::JoinRoomAsk ask;
    if (!parseAsk(conn, f, ask)) return;
    Room* r = find(ask.roomid());
    if (!r) {
        m_ctx.send(conn, cmd::kJoinRoom, err::kNoRoom, Terminal::JoinRoomRes());
        return;
    }
    int seat = r->seatOf(me.role.roleid);
    // A matched room holds seats for its members before they ask. Their first ask therefore skips
    // the busy and full checks and only marks the seat joined; anyone else, or a second ask, goes
    // through the refusals below.
    bool preSeated = seat >= 0 && r->kind == Room::kMatched && !r->joined[seat];
    if (!preSeated) {
        if (me.roomid || me.searchType) {
            m_ctx.send(conn, cmd::kJoinRoom, err::kBusy, Terminal::JoinRoomRes());
            return;
        }
        if (r->phase != Room::kWaiting || r->full() || r->kind == Room::kMatched) {
            m_ctx.send(conn, cmd::kJoinRoom, err::kRoomFull, Terminal::JoinRoomRes());
            return;
        }
        // The full() test above rules out the -1 that joinSeat gives for a full room.
        seat = joinSeat(*r);
        r->seats[seat] = me.role.roleid;
        r->ready[seat] = false;
        r->bot[seat] = false;
        r->generation++;
    }
    r->joined[seat] = true;
    me.roomid = r->id;

    Terminal::JoinRoomRes res;
    for (int s : r->usable()) {
        if (!r->seats[s]) continue;
        std::optional<RoleRecord> role = m_online.record(r->seats[s]);
        if (!role) continue;
        Terminal::JoinRoomRes::RoomRole* rr = res.add_roles();
        rr->set_seat(s);
        rr->set_ready(r->ready[s]);
        CProto::publicRole(*role, rr->mutable_role());
    }
    fillRoomData(*r, res.mutable_room());
    res.set_hostseat(r->host);
    m_ctx.send(conn, cmd::kJoinRoom, err::kOk, res);

    if (r->kind == Room::kMatched) {
        // Every answer already lists the whole pre-seated roster: no pushes.
        bool all = true;
        for (int s : r->usable())
            all = all && (!r->seats[s] || r->joined[s]);
        // Only the ask that completes the roster sets the start going; earlier joiners just get
        // their answer.
        if (all) beginWhenJoined(*r);
        return;
    }
    Terminal::JoinRoomRes push;
    Terminal::JoinRoomRes::RoomRole* rr = push.add_roles();
    rr->set_seat(seat);
    rr->set_ready(false);
    CProto::publicRole(me.role, rr->mutable_role());
    push.set_hostseat(r->host);
    // The newcomer is left out because their answer already holds everyone, themselves included.
    sendToRoom(*r, cmd::kJoinRoom, push, me.role.roleid);
}

void CRooms::onQuitRoom(const ConnectionPtr& conn, OnlineRole& me) {
    Room* r = find(me.roomid);
    if (!r) {
        m_ctx.send(conn, cmd::kQuitRoom, err::kNoRoom, Terminal::QuitRoomRes());
        return;
    }
    // A quit during play gets no answer and changes nothing, since leaveRoom knows how to call off
    // a start but not a running game. Members without a connection are removed in onGameOver.
    if (r->phase == Room::kPlaying) {
        CLog::line("gate conn %u: quit during a game, dropped", conn->id());
        return;
    }
    leaveRoom(me.role.roleid, true, conn);
}

void CRooms::onChangeTeam(const ConnectionPtr& conn, OnlineRole& me) {
    Room* r = find(me.roomid);
    if (!r) {
        m_ctx.send(conn, cmd::kChangeTeam, err::kNoRoom, Terminal::ChangeTeamRes());
        return;
    }
    if (r->kind != Room::kCustom || r->phase != Room::kWaiting) {
        m_ctx.send(conn, cmd::kChangeTeam, err::kNotAllowed, Terminal::ChangeTeamRes());
        return;
    }
    int from = r->seatOf(me.role.roleid);
    if (from < 0) {
        m_ctx.send(conn, cmd::kChangeTeam, err::kNoRoom, Terminal::ChangeTeamRes());
        return;
    }
    int to = -1;
    for (int s : r->usable()) {
        if (!r->seats[s] && Room::team(s) != Room::team(from)) {
            to = s;
            break;
        }
    }
    if (to < 0) {
        m_ctx.send(conn, cmd::kChangeTeam, err::kRoomFull, Terminal::ChangeTeamRes());
        return;
    }
    // The target seat is empty, so the swap moves the person and leaves zero and false behind. The
    // bot flags need no swap: a person is moving, and leaveRoom clears the flag when it empties a
    // seat.
    std::swap(r->seats[from], r->seats[to]);
    std::swap(r->ready[from], r->ready[to]);
    std::swap(r->joined[from], r->joined[to]);
    // `host` is a seat number, not a role id, so it has to follow the person: a host moving from
    // seat 0 to seat 1 would otherwise leave the room hosted by an empty seat.
    if (r->host == from) r->host = to;
    r->generation++;
    Terminal::ChangeTeamRes res;
    res.set_seat_from(from);
    res.set_seat_to(to);
    m_ctx.send(conn, cmd::kChangeTeam, err::kOk, res);
    sendToRoom(*r, cmd::kChangeTeam, res, me.role.roleid);
}

void CRooms::onReady(const ConnectionPtr& conn, OnlineRole& me) {
    Room* r = find(me.roomid);
    if (!r) {
        m_ctx.send(conn, cmd::kRoomReady, err::kNoRoom, Terminal::RoomReadyRes());
        return;
    }
    int seat = r->seatOf(me.role.roleid);
    if (seat < 0) {
        m_ctx.send(conn, cmd::kRoomReady, err::kNoRoom, Terminal::RoomReadyRes());
        return;
    }
    // Readiness is only ever turned on by this ask; asking again repeats the same answer and push.
    // It goes off for people other than the host in onGameOver.
    r->ready[seat] = true;
    Terminal::RoomReadyRes res;
    res.set_seat(seat);
    res.set_ready(true);
    m_ctx.send(conn, cmd::kRoomReady, err::kOk, res);
    sendToRoom(*r, cmd::kRoomReady, res, me.role.roleid);
}

uint32_t CRooms::pickBot(const Room& r) {
    std::vector<uint32_t> free;
    for (int i = 0; i < CStore::kBotCount; ++i) {
        uint32_t id = CStore::kFirstBotId + static_cast<uint32_t>(i);
        // Keeps one computer player from sitting twice in a room; the same one may still be
        // playing in other rooms.
        if (r.seatOf(id) < 0) free.push_back(id);
    }
    if (free.empty()) return 0;
    return free[static_cast<size_t>(m_ctx.rng.range(0, static_cast<int>(free.size()) - 1))];
}

// Fills an empty seat with a random computer player, ready and joined at once so that no start
// waits for it. The seat stays empty if none is free or its record is missing, so the caller has
// to test the room again.
void CRooms::seatBot(Room& r, int seat, bool announce) {
    uint32_t id = pickBot(r);
    std::optional<RoleRecord> bot = id ? m_ctx.store.roleById(id) : std::nullopt;
    if (!bot) return;
    r.seats[seat] = id;
    r.bot[seat] = true;
    r.ready[seat] = true;
    r.joined[seat] = true;
    r.generation++;
    if (announce) announceBot(*this, r, seat, *bot);
}

void CRooms::onBegin(const ConnectionPtr& conn, OnlineRole& me) {
    Room* r = find(me.roomid);
    if (!r) {
        m_ctx.send(conn, cmd::kBeginGame, err::kNoRoom, Terminal::BeginGameRes());
        return;
    }
    int seat = r->seatOf(me.role.roleid);
    // A role without a seat has -1 here and fails the host test as well.
    if (seat != r->host || r->kind != Room::kCustom || r->phase != Room::kWaiting) {
        m_ctx.send(conn, cmd::kBeginGame, err::kNotAllowed, Terminal::BeginGameRes());
        return;
    }
    // Checked before any seat is filled, so that an unready member does not leave the room packed
    // with computer players after a refusal.
    for (int s : r->usable()) {
        if (r->seats[s] && s != r->host && !r->ready[s]) {
            m_ctx.send(conn, cmd::kBeginGame, err::kNotReady, Terminal::BeginGameRes());
            return;
        }
    }
    if (!r->full()) {
        if (!m_ctx.config.bots) {
            m_ctx.send(conn, cmd::kBeginGame, err::kNotReady, Terminal::BeginGameRes());
            return;
        }
        for (int s : r->usable()) {
            if (!r->seats[s]) seatBot(*r, s, true);
        }
        // seatBot may have found nobody for a seat. The computer players seated by then stay in
        // the room even though the start is refused.
        if (!r->full()) {
            m_ctx.send(conn, cmd::kBeginGame, err::kNotReady, Terminal::BeginGameRes());
            return;
        }
    }
    // No answer is sent here on success: begin sends kBeginGame to each connected person, the host
    // among them.
    begin(*r);
}

void CRooms::begin(Room& r) {
    GamePlan plan;
    plan.roomid = r.id;
    // onCreateRoom takes whatever playernum a team room asks for, so the plan does not rely on it.
    plan.playernum = r.kind == Room::kTeam ? 2 : r.playernum;
    plan.gamemode = r.gamemode;
    plan.mapname = r.mapname;
    for (int s : r.usable()) {
        std::optional<RoleRecord> role = m_online.record(r.seats[s]);
        if (!role) continue;
        plan.seats.push_back({s, *role, r.bot[s]});
    }
    std::array<std::string, 4> sessions = m_games.prepare(plan);
    r.phase = Room::kStarting;
    for (int s : r.usable()) {
        // The sessions are indexed by seat number, not by position in the plan, so skipping seats
        // here does not shift them.
        if (r.bot[s] || !r.seats[s]) continue;
        Terminal::BeginGameRes res;
        res.set_session(sessions[s]);
        res.set_ghost(m_ctx.config.host);
        res.set_gport(m_ctx.gamePort);
        if (ConnectionPtr c = m_online.connOf(r.seats[s])) {
            m_ctx.send(c, cmd::kBeginGame, err::kOk, res);
        }
    }
}

void CRooms::beginWhenJoined(Room& r) {
    uint32_t roomid = r.id;
    uint64_t generation = r.generation;
    // Dividing by 1000.0 keeps fractions of a second: 1500 becomes 1.5. The timer captures the id
    // rather than the room, which may be deleted before it fires.
    m_timers.after(m_ctx.config.matchAutobeginMs / 1000.0, [this, roomid, generation] {
        Room* room = find(roomid);
        // If the generation was 7 when the timer was set and someone leaves, it is 8 by now and
        // the start is dropped.
        if (!room || room->phase != Room::kWaiting || room->generation != generation) return;
        for (int s : room->usable()) {
            if (room->seats[s] && !room->joined[s]) return;
        }
        begin(*room);
    });
}

// Undoes begin: the prepared game is cancelled and the room waits again with its seats unchanged,
// so the host of a custom room can begin anew.
void CRooms::cancelStart(Room& r, bool notify) {
    m_games.cancel(r.id);
    // Readiness is kept: the members' screens show every seat ready after a cancel, and a
    // member's ready button stays disabled, so nobody could get ready again.
    r.phase = Room::kWaiting;
    if (notify) {
        for (int s : r.usable()) {
            if (!r.seats[s] || r.bot[s]) continue;
            if (ConnectionPtr c = m_online.connOf(r.seats[s])) {
                m_ctx.sendEmpty(c, cmd::kCancelGame, err::kOk);
            }
        }
    }
}

void CRooms::onStartTimeout(uint32_t roomid) {
    // The room may have been deleted in the meantime. The phase is not tested, so this is to be
    // called only for a room still in kStarting.
    if (Room* r = find(roomid)) cancelStart(*r, true);
}

void CRooms::onGameStarted(uint32_t roomid) {
    if (Room* r = find(roomid)) r->phase = Room::kPlaying;
}

void CRooms::onGameOver(uint32_t roomid) {
    Room* r = find(roomid);
    if (!r) return;
    r->phase = Room::kWaiting;
    for (int s : r->usable()) {
        // People must get ready again for the next game. Computer players stay ready, as they send
        // no ask of their own and onBegin would refuse the room otherwise.
        if (s != r->host && !r->bot[s]) r->ready[s] = false;
    }
    // Members whose gateway dropped during the game leave now.
    std::vector<uint32_t> gone;
    for (int s : r->usable()) {
        if (r->seats[s] && !r->bot[s]) {
            OnlineRole* o = m_online.find(r->seats[s]);
            if (!o || !o->conn) gone.push_back(r->seats[s]);
        }
    }
    // The ids are gathered first because leaveRoom empties seats, moves the host and deletes the
    // room with its last person; `r` must not be used from here on.
    for (uint32_t id : gone)
        leaveRoom(id, false, nullptr);
}

void CRooms::onRoomChat(const ConnectionPtr& conn, OnlineRole& me, const Frame& f) {
    Terminal::RoomChatAsk ask;
    if (!parseAsk(conn, f, ask)) return;
    Room* r = find(me.roomid);
    if (!r || r->phase != Room::kWaiting) return;
    // The limit counts bytes, not characters: with three bytes to a character, 85 fit into 256.
    if (ask.msg().empty() || ask.msg().size() > kMaxChatBytes || !CText::validUtf8(ask.msg())) {
        CLog::line("gate conn %u: room chat line refused", conn->id());
        return;
    }
    Terminal::RoomChatRes res;
    res.set_roleid(me.role.roleid);
    res.set_faceid(ask.faceid());
    res.set_msg(ask.msg());
    res.set_dtime(m_ctx.timeText("%H:%M:%S"));
    // The sender is not excepted, because this push is the only reply they get.
    sendToRoom(*r, cmd::kRoomChat, res);
}

void CRooms::onInvite(const ConnectionPtr& conn, OnlineRole& me, const Frame& f) {
    Terminal::RoomInviteAsk ask;
    if (!parseAsk(conn, f, ask)) return;
    Room* r = find(me.roomid);
    uint32_t target = ask.roleid();
    if (!r || r->phase != Room::kWaiting || r->kind == Room::kMatched) {
        m_ctx.sendEmpty(conn, cmd::kRoomInvite, err::kInvitee);
        return;
    }
    if (target >= CStore::kFirstBotId && target < CStore::kFirstBotId + CStore::kBotCount) {
        // Refused at once if the room has no place now; the timer tests the same again, as a
        // second invite or a start may come in between.
        if (r->full() || r->seatOf(target) >= 0) {
            m_ctx.sendEmpty(conn, cmd::kRoomInvite, err::kInvitee);
            return;
        }
        // A computer player accepts a moment later and gets ready at once.
        uint32_t roomid = r->id;
        m_timers.after(kBotJoinAfterS, [this, roomid, target] {
            Room* room = find(roomid);
            if (!room || room->phase != Room::kWaiting || room->full() ||
                room->seatOf(target) >= 0) {
                return;
            }
            std::optional<RoleRecord> bot = m_ctx.store.roleById(target);
            if (!bot) return;
            // The seat is chosen only when the timer fires, since people may have joined or
            // changed teams during the wait.
            int s = joinSeat(*room);
            if (s < 0) return;
            room->seats[s] = target;
            room->bot[s] = true;
            room->joined[s] = true;
            room->ready[s] = true;
            room->generation++;
            announceBot(*this, *room, s, *bot);
        });
        return;
    }
    OnlineRole* them = m_online.find(target);
    // Only a connected person who is in no room and not searching can be invited, and every
    // refusal carries the same code. A full room is not checked here: an invitation reserves no
    // seat, and onJoinRoom decides when the person comes.
    if (!them || !them->conn || them->roomid || them->searchType || target == me.role.roleid) {
        m_ctx.sendEmpty(conn, cmd::kRoomInvite, err::kInvitee);
        return;
    }
    Terminal::RoomInviteRes push;
    push.set_roomid(r->id);
    push.set_roleid(me.role.roleid);
    push.set_nickname(me.role.nickname);
    push.set_playernum(r->playernum);
    push.set_gamemode(r->gamemode);
    // Only a team room can have an empty map name here, as custom rooms are checked on creation
    // and matched ones are refused above.
    push.set_mapname(r->mapname.empty() ? "mapx" : r->mapname);
    m_ctx.send(them->conn, cmd::kRoomInvite, err::kOk, push);
}

}  // namespace tolvsrv
