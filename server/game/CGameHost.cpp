/*
 * Runs the live games, one per room, between the network and the rules. A game is prepared with a
 * session per seat, starts when its players have connected, and from then on each player's ask or
 * expired timer becomes an outcome that is sent to the connected seats. Two tables must agree: the
 * game's own list of connections by seat, and the map from connection id to room and seat. Each
 * game has a single timer, which in turn limits the connecting, paces the turns and finally frees
 * the ended game.
 */
#include "game/CGameHost.h"

#include "Cmd.h"
#include "ErrCode.h"
#include "bots/CBotBrain.h"
#include "core/CDigest.h"
#include "core/CLog.h"
#include "game/CProto.h"
#include "game/GameSeat.h"
#include "terminal.pb.h"

namespace tolvsrv {

namespace {
// The rules name their refusals themselves; they are the client's codes.
static_assert(rules::kErrNotNow == err::kNotYourTurn && rules::kErrBadCard == err::kCardNotNow &&
                  rules::kErrFewGems == err::kNoGems && rules::kErrFreeUsed == err::kRefreshUsed &&
                  rules::kErrStoreSlot == err::kCardSold,
              "rules and client disagree on a refusal code");

// An ended game stays this long, so that a seat coming back late can still be sent its ending.
constexpr double kFreeAfterS = 60;

// The rule constants a config file may set, by their names there.
void applyRules(const std::map<std::string, int>& values, rules::RuleConfig& c) {
    // Pointers to members tie a config name to its field, so a new constant needs only a row here.
    // Values are copied as they come, without a range check.
    const std::pair<const char*, int rules::RuleConfig::*> kNames[] = {
        {"start_cash", &rules::RuleConfig::startCash},
        {"start_gems", &rules::RuleConfig::startGems},
        {"turn_frames", &rules::RuleConfig::turnFrames},
        {"time_limit_secs", &rules::RuleConfig::timeLimitSecs},
        {"round_cap", &rules::RuleConfig::roundCap},
        {"prison_rounds", &rules::RuleConfig::prisonRounds},
        {"bank_pct", &rules::RuleConfig::bankPct},
        {"bank_min", &rules::RuleConfig::bankMin},
        {"hospital_cost", &rules::RuleConfig::hospitalCost},
        {"npc_chance_pct", &rules::RuleConfig::npcChancePct},
        {"max_level", &rules::RuleConfig::maxLevel},
        {"win_exp", &rules::RuleConfig::winExp},
        {"win_coins", &rules::RuleConfig::winCoins},
        {"lose_exp", &rules::RuleConfig::loseExp},
        {"lose_coins", &rules::RuleConfig::loseCoins},
    };
    for (const auto& v : values) {
        bool known = false;
        for (const auto& n : kNames) {
            if (v.first == n.first) {
                c.*(n.second) = v.second;
                known = true;
            }
        }
        if (!known) CLog::line("config: unknown rule constant \"%s\" ignored", v.first.c_str());
    }
}
}  // namespace

const CGameHost::Ask CGameHost::kAsks[] = {
    {cmd::kPlayerConnect, &CGameHost::onPlayerConnect},
    {cmd::kThrowDice, &CGameHost::onThrowDice},
    {cmd::kBuildHouse, &CGameHost::onBuildHouse},
    {cmd::kUsePropCard, &CGameHost::onUsePropCard},
    {cmd::kRefreshCardStore, &CGameHost::onRefreshCardStore},
    {cmd::kBuyPropCard, &CGameHost::onBuyPropCard},
};

CGameHost::CGameHost(CContext& ctx) : m_ctx(ctx) {}

// Makes the room's game without starting it and returns the sessions indexed by seat. Computer
// players count as connected from the beginning, so only human seats are waited for.
std::array<std::string, 4> CGameHost::prepare(const GamePlan& plan) {
    auto g = std::make_unique<LiveGame>(m_ctx.io);
    g->plan = plan;
    g->serial = ++m_ctx.gameSerial;
    std::array<std::string, 4> sessions;
    for (const GamePlan::Seat& s : plan.seats) {
        if (s.seat < 0 || s.seat > 3) continue;
        g->inGame[s.seat] = true;
        g->bot[s.seat] = s.bot;
        g->roleids[s.seat] = s.role.roleid;
        g->connected[s.seat] = s.bot;
        g->sessions[s.seat] = m_ctx.makeSession(g->serial, s.seat);
        sessions[s.seat] = g->sessions[s.seat];
    }
    uint32_t roomid = plan.roomid;
    g->timer.expires_after(m_ctx.scaled(m_ctx.config.startConnectTimeoutS));
    // The callback keeps the room number, not a pointer, because the game may have been erased by
    // the time it runs. If the game has started meanwhile, there is nothing to report.
    g->timer.async_wait([this, roomid](asio::error_code ec) {
        if (ec) return;
        auto it = m_games.find(roomid);
        if (it == m_games.end() || it->second->game) return;
        CLog::line("game: room %u: not every seat connected in time", roomid);
        if (m_events) m_events->onStartTimeout(roomid);
    });
    // An ended or never started game of the same room goes first, so that its connections lose
    // their entries in the seat map too.
    cancel(roomid);
    m_games[roomid] = std::move(g);
    return sessions;
}

// Refuses while a game is being played, so it can be called for a room in whatever state. The
// connections stay open and only lose their seats. Erasing destroys the LiveGame, so no reference
// to it may be used afterwards.
void CGameHost::cancel(uint32_t roomid) {
    auto it = m_games.find(roomid);
    if (it == m_games.end()) return;
    if (it->second->game && !it->second->game->over()) {
        CLog::line("game: room %u is playing; not cancelled", roomid);
        return;
    }
    for (const ConnectionPtr& c : it->second->conns) {
        if (c) m_seatOfConn.erase(c->id());
    }
    it->second->timer.cancel();
    m_games.erase(it);
}

bool CGameHost::playing(uint32_t roomid) const {
    auto it = m_games.find(roomid);
    return it != m_games.end() && it->second->game && !it->second->game->over();
}

std::string CGameHost::sessionOf(uint32_t roomid, uint32_t roleid) const {
    auto it = m_games.find(roomid);
    if (it == m_games.end()) return std::string();
    for (int s = 0; s < 4; ++s) {
        if (it->second->inGame[s] && it->second->roleids[s] == roleid)
            return it->second->sessions[s];
    }
    return std::string();
}

// The game stays owned by the map: the pointer is good only until the room is cancelled, prepared
// again or reset.
const LiveGame* CGameHost::game(uint32_t roomid) const {
    auto it = m_games.find(roomid);
    return it == m_games.end() ? nullptr : it->second.get();
}

ConnectionPtr CGameHost::connOf(uint32_t roleid) const {
    for (const auto& entry : m_games) {
        for (int s = 0; s < 4; ++s) {
            if (entry.second->roleids[s] == roleid && entry.second->conns[s]) {
                return entry.second->conns[s];
            }
        }
    }
    return nullptr;
}

// Finds the seat from the connection, never from what the client claims. The game's own list must
// name the same connection, or the entry is stale. `*seat` can be written even when null is
// returned, so callers must test the pointer first.
LiveGame* CGameHost::seatOf(const ConnectionPtr& conn, int* seat) {
    auto it = m_seatOfConn.find(conn->id());
    if (it == m_seatOfConn.end()) return nullptr;
    auto g = m_games.find(it->second.first);
    if (g == m_games.end()) return nullptr;
    *seat = it->second.second;
    if (g->second->conns[*seat] != conn) return nullptr;
    return g->second.get();
}

void CGameHost::onFrame(const ConnectionPtr& conn, Frame& f) {
    m_ctx.traceIn(conn, f, "");
    // Frames from a detached connection are still traced, but no longer acted on.
    if (conn->detached()) return;
    for (const Ask& ask : kAsks) {
        if (ask.cmd == f.cmd) {
            (this->*ask.handler)(conn, f);
            return;
        }
    }
    CLog::line("game conn %u: cmd %u is not a game-server ask, dropped", conn->id(), f.cmd);
}

// Takes a first connect and a reconnect alike. The session alone decides the seat, and the state
// of the game decides what follows: wait or start, restore, or repeat the ending.
void CGameHost::onPlayerConnect(const ConnectionPtr& conn, const Frame& f) {
    Terminal::PlayerConnectAsk ask;
    if (!ask.ParseFromString(f.body)) {
        CLog::line("game conn %u: %s parse fail", conn->id(), ask.GetTypeName().c_str());
        return;
    }
    auto it = m_games.find(ask.roomid());
    int seat = -1;
    if (it != m_games.end()) {
        for (int s = 0; s < 4; ++s) {
            LiveGame& g = *it->second;
            // Seats of computer players also have sessions, but are left out here so that no
            // connection can take one over.
            if (g.inGame[s] && !g.bot[s] &&
                CDigest::equalsConstantTime(g.sessions[s], ask.session())) {
                seat = s;
            }
        }
    }
    if (seat < 0) {
        // Not closed: a closed connection would only start the client's reconnect loop.
        CLog::line("game conn %u: connect to room %u with a bad session, ignored", conn->id(),
                   ask.roomid());
        m_ctx.sendEmpty(conn, cmd::kPlayerConnect, err::kBadSession);
        return;
    }
    LiveGame& g = *it->second;
    // The seat moves to the newer connection. Without its map entry the old one finds nothing in
    // onClosed, so its later close can't empty the seat: if connection 9 replaces 7, entry 7 is
    // gone before 7 closes.
    if (g.conns[seat] && g.conns[seat] != conn) {
        g.conns[seat]->ensureContext<GameSeat>().replaced = true;
        m_seatOfConn.erase(g.conns[seat]->id());
    }
    g.conns[seat] = conn;
    // This flag stays set when the link drops, whereas onClosed clears the entry in `conns`. The
    // first says the seat has been here, the second that it can be reached now.
    g.connected[seat] = true;
    conn->ensureContext<GameSeat>().role = g.roleids[seat];
    m_seatOfConn[conn->id()] = {g.plan.roomid, seat};

    Terminal::PlayerConnectRes res;
    // The answer lists the seats present now, computer players included, and goes to all connected
    // seats so that those already waiting see the newcomer.
    for (int s = 0; s < 4; ++s) {
        if (g.inGame[s] && (g.bot[s] || g.conns[s])) res.add_seats(s);
    }
    for (int s = 0; s < 4; ++s) {
        if (g.conns[s]) m_ctx.send(g.conns[s], cmd::kPlayerConnect, err::kOk, res);
    }
    if (!g.game) {
        if (g.everyoneConnected()) startGame(g);
    } else if (!g.game->over()) {
        restoreSeat(g, seat);
    } else {
        resendEnding(g, seat);
    }
}

void CGameHost::resendEnding(LiveGame& g, int seat) {
    // The seat's link was down when the game ended: without the ending its client would wait in
    // a game that no longer runs. Every seat's end, then the statement, as a 1403.
    Terminal::OccurGameEvent oe;
    rules::Event over;
    over.event = rules::kEvState;
    over.subEvent = rules::kGameOver;
    // One pass fills both parts: a seat-end event per result goes out at once, while the statement
    // collects its rows and is added after the loop. Two results therefore make three events, with
    // the statement last.
    for (const rules::SeatResult& r : g.game->results()) {
        rules::Event end;
        end.event = rules::kEvState;
        end.subEvent = rules::kSeatEnd;
        end.seat = r.seat;
        end.param = r.win ? 1 : 0;
        CProto::event(end, oe.add_events());
        over.nodes.push_back({r.seat, r.exp, r.coins, r.wealth, r.win});
    }
    CProto::event(over, oe.add_events());
    CLog::line("game: room %u is over; seat %d came back and gets its ending again", g.plan.roomid,
               seat);
    m_ctx.send(g.conns[seat], cmd::kOccurGameEvent, err::kOk, oe);
}

// Turns the plan into a rules setup, creates the game, shows each connected seat the board and its
// starting hand, and only then lets the rules begin. The order matters to clients, which need the
// map and the seats before the first events.
void CGameHost::startGame(LiveGame& g) {
    g.timer.cancel();
    rules::GameSetup setup;
    // Unexpected plan values fall back instead of failing: a player number other than 4 becomes 2,
    // and a mode other than 2 is unlimited.
    setup.playerNum = g.plan.playernum == 4 ? 4 : 2;
    setup.gameMode = g.plan.gamemode == 2 ? rules::kTimeLimited : rules::kUnlimited;
    setup.seed = m_ctx.config.seed;
    setup.serial = g.serial;
    applyRules(m_ctx.config.rules, setup.config);
    setup.config.refreshTicket = m_ctx.config.refreshTicket;
    setup.config.refreshCoin = m_ctx.config.refreshCoin;
    for (const GamePlan::Seat& ps : g.plan.seats) {
        rules::SeatSetup s;
        s.seat = ps.seat;
        s.heroId = ps.role.onHero;
        s.coins = ps.role.coins;
        s.tickets = ps.role.tickets;
        if (const HeroDef* h = m_ctx.items.hero(ps.role.onHero)) {
            // Percentages add up over hero, dice and domain: 10, 5 and 5 raise the seat's starting
            // value by 20. An id without a definition adds nothing.
            s.cashPct += h->cashpct;
            for (const MagicDef& m : h->magics)
                s.magics.push_back(m.id);
            s.heroCards = h->cards;
        }
        for (int id : {ps.role.onDice, ps.role.onDomain}) {
            const ItemDef* item = m_ctx.items.item(id);
            if (!item) continue;
            s.cashPct += item->cashpct;
            for (int card : item->cards) {
                // The limit of four holds for dice and domain together, dice first. If each brings
                // three cards, the seat gets all three from the dice and one from the domain.
                if (s.pcards.size() < 4) s.pcards.push_back({card, m_ctx.items.cardPrice(card)});
            }
        }
        setup.seats.push_back(s);
    }
    auto board = m_ctx.boards.find(g.plan.mapname);
    std::string error;
    // An unknown map skips creation and leaves the game null, so it ends in the same refusal as a
    // setup the rules reject, only with no error text.
    if (board != m_ctx.boards.end()) g.game = rules::CGame::create(board->second, setup, &error);
    if (!g.game) {
        CLog::line("game: room %u cannot start on \"%s\": %s", g.plan.roomid,
                   g.plan.mapname.c_str(), error.c_str());
        // The handler may drop the room, so `g` is not touched after this call.
        if (m_events) m_events->onStartTimeout(g.plan.roomid);
        return;
    }
    g.startedAt = std::chrono::steady_clock::now();

    Terminal::EnterGame enter;
    CProto::gameMap(g.game->board(), enter.mutable_gamemap());
    enter.set_refresh_ticket(m_ctx.config.refreshTicket);
    enter.set_refresh_coin(m_ctx.config.refreshCoin);
    // The map is the same for everyone and is serialized once. The first RoundTurn is built anew
    // for each seat, because initSeat is told which of the seats is the receiver's own.
    std::string enterBody = enter.SerializeAsString();
    std::vector<rules::InitSeat> init = g.game->initSeats();
    for (int s = 0; s < 4; ++s) {
        if (!g.conns[s]) continue;
        m_ctx.sendBody(g.conns[s], cmd::kEnterGame, err::kOk, enterBody, enter.GetTypeName());
        g.entered[s] = true;
        Terminal::RoundTurn first;
        for (const rules::InitSeat& is : init) {
            CProto::initSeat(is, is.seat == s, first.add_init_seats());
        }
        m_ctx.send(g.conns[s], cmd::kRoundTurn, err::kOk, first);
    }
    uint32_t roomid = g.plan.roomid;
    // `g` is still needed below; a cancel from this handler would be refused, since the game now
    // counts as playing.
    if (m_events) m_events->onGameStarted(roomid);
    rules::Outcome out = g.game->begin(g.secs());
    broadcast(g, out);
    afterOutcome(g, out);
}

// Serializes once and sends the same bytes to each connected seat. A move travels as a RoundTurn
// with its steps, anything else as an OccurGameEvent. A seat without a connection misses it and
// catches up through restoreSeat.
void CGameHost::broadcast(LiveGame& g, const rules::Outcome& out) {
    std::string body;
    std::string type;
    uint16_t command;
    if (out.move) {
        Terminal::RoundTurn rt;
        Terminal::RoundTurn::DiceMotion* dm = rt.mutable_dicemotion();
        dm->set_seat(out.seat);
        for (int p : out.steps)
            dm->add_steps(p);
        for (const rules::Event& e : out.events)
            CProto::event(e, dm->add_events());
        body = rt.SerializeAsString();
        type = rt.GetTypeName();
        command = cmd::kRoundTurn;
    } else {
        Terminal::OccurGameEvent oe;
        for (const rules::Event& e : out.events)
            CProto::event(e, oe.add_events());
        body = oe.SerializeAsString();
        type = oe.GetTypeName();
        command = cmd::kOccurGameEvent;
    }
    for (int s = 0; s < 4; ++s) {
        if (g.conns[s]) m_ctx.sendBody(g.conns[s], command, err::kOk, body, type);
    }
}

// The step after a broadcast outcome that moves the game on. The pace has to be stored before
// scheduling, since the waits of computer players and absent seats are measured against it.
void CGameHost::afterOutcome(LiveGame& g, const rules::Outcome& out) {
    g.pace = rules::CGame::paceSeconds(out);
    if (g.game->over()) {
        finish(g);
    } else {
        schedule(g);
    }
}

// Sets the one timer for whoever is to act, replacing the wait that was running. When it expires,
// act plays for that seat, so a silent player can't stop the game.
void CGameHost::schedule(LiveGame& g) {
    if (!g.game || g.game->over()) return;
    int s = g.game->turnSeat();
    double delay;
    if (s < 0 || s > 3) {
        // With no valid seat in turn, the game is still nudged on after a second.
        delay = 1;
    } else if (g.bot[s]) {
        // By default botTurnS is -1, so the wait is absentTurnS, 3 seconds. A last move paced at
        // 4.5 seconds stretches it to 4.5; with botPacing off it stays 3.
        double wait = m_ctx.config.botTurnS >= 0 ? m_ctx.config.botTurnS : m_ctx.config.absentTurnS;
        delay = std::max(m_ctx.config.botPacing ? g.pace : 0.0, wait);
    } else if (!g.conns[s]) {
        // An absent seat gets a short wait, but no shorter than the last move's pace, so that the
        // others can watch it finish.
        delay = std::max(g.pace, m_ctx.config.absentTurnS);
    } else if (g.game->phase() == rules::Phase::kWaitBuild) {
        delay = m_ctx.config.buildTimeoutS;
    } else {
        delay = m_ctx.config.turnTimeoutS;
    }
    uint32_t roomid = g.plan.roomid;
    // A wait still pending ends with an error code, which its callback takes as a sign to do
    // nothing.
    g.timer.cancel();
    g.timer.expires_after(m_ctx.scaled(delay));
    g.timer.async_wait([this, roomid](asio::error_code ec) {
        if (!ec) act(roomid);
    });
}

// Plays the turn whose time is up. A computer player's brain is asked first; autoPlay covers human
// seats, no valid seat, and a brain that found no move.
void CGameHost::act(uint32_t roomid) {
    auto it = m_games.find(roomid);
    if (it == m_games.end()) return;
    LiveGame& g = *it->second;
    if (!g.game || g.game->over()) return;
    int s = g.game->turnSeat();
    rules::Outcome out;
    if (s >= 0 && s <= 3 && g.bot[s]) {
        rules::BuyResult bought;
        out = bots::CBotBrain::act(*g.game, s, g.secs(), true, &bought);
        if (bought.cardid != 0)
            CLog::line("game: room %u: computer player in seat %d bought card %d, %d gems left",
                       roomid, s, bought.cardid, bought.curGems);
    }
    if (!out.ok) out = g.game->autoPlay(g.secs());
    if (!out.ok) {
        CLog::line("game: room %u: nothing to play for seat %d; retrying", roomid, s);
        // This pause is fixed and not scaled: with a time scale of 0 a scaled one would retry
        // without any wait.
        g.timer.expires_after(std::chrono::milliseconds(100));
        g.timer.async_wait([this, roomid](asio::error_code ec) {
            if (!ec) act(roomid);
        });
        return;
    }
    broadcast(g, out);
    afterOutcome(g, out);
}

// Reports the results to the event handler once per game, guarded by `overReported`, since a
// second report would settle the same game again. The game itself stays in memory for late
// returners.
void CGameHost::finish(LiveGame& g) {
    g.timer.cancel();
    if (g.overReported) return;
    g.overReported = true;
    std::vector<SeatSettlement> results;
    for (const rules::SeatResult& r : g.game->results()) {
        if (r.seat < 0 || r.seat > 3 || !g.inGame[r.seat]) continue;
        SeatSettlement s;
        s.seat = r.seat;
        s.roleid = g.roleids[r.seat];
        s.bot = g.bot[r.seat];
        s.win = r.win;
        // A human seat counts as escaped if it has no connection at this moment; an earlier drop
        // it has come back from doesn't matter.
        s.escaped = !g.bot[r.seat] && !g.conns[r.seat];
        s.exp = r.exp;
        s.coins = r.coins;
        s.wealth = r.wealth;
        s.rankDelta = r.rankDelta;
        results.push_back(s);
    }
    CLog::line("game: room %u over after round %d", g.plan.roomid, g.game->round());
    // `g` is used again after this call, so the handler must not cancel or reset the room from
    // inside it.
    if (m_events) m_events->onGameOver(g.plan.roomid, results);
    scheduleFree(g);
}

void CGameHost::scheduleFree(LiveGame& g) {
    uint32_t roomid = g.plan.roomid;
    // The serial tells this game from a later one in the same room. If serial 12 ended here and
    // the room now holds 13, the callback leaves it alone.
    uint64_t serial = g.serial;
    g.freeing = true;
    g.timer.expires_after(m_ctx.scaled(kFreeAfterS));
    g.timer.async_wait([this, roomid, serial](asio::error_code ec) {
        if (ec) return;
        auto it = m_games.find(roomid);
        if (it != m_games.end() && it->second->serial == serial) cancel(roomid);
    });
}

// Brings one returning seat up to date: first the whole state, then the events that must follow
// it. The others receive nothing.
void CGameHost::restoreSeat(LiveGame& g, int seat) {
    int secs = g.secs();
    Terminal::RestoreFighting rf;
    CProto::restore(g.game->restore(secs), g.game->board(), seat, &rf);
    m_ctx.send(g.conns[seat], cmd::kRestoreFighting, err::kOk, rf);
    std::vector<rules::Event> follow = g.game->restoreFollowUps();
    if (!follow.empty()) {
        Terminal::OccurGameEvent oe;
        for (const rules::Event& e : follow)
            CProto::event(e, oe.add_events());
        m_ctx.send(g.conns[seat], cmd::kOccurGameEvent, err::kOk, oe);
    }
    // The timer was running on the short wait for an absent seat. Setting it again gives the
    // returned player a full turn, by default 30 seconds instead of 3, or 15 when a build is
    // awaited.
    if (g.game->turnSeat() == seat) schedule(g);
}

// The seat comes from the connection, and the rules decide whether it may throw. A refusal is only
// logged and leaves the timer as it was, so repeated asks can't prolong a turn; an accepted throw
// sets the next wait.
void CGameHost::onThrowDice(const ConnectionPtr& conn, const Frame& f) {
    Terminal::ThrowDiceAsk ask;
    int seat = -1;
    LiveGame* g = seatOf(conn, &seat);
    if (!ask.ParseFromString(f.body)) {
        CLog::line("game conn %u: %s parse fail", conn->id(), ask.GetTypeName().c_str());
        return;
    }
    if (!g || !g->game || g->game->over()) {
        CLog::line("game conn %u: throw outside a game, ignored", conn->id());
        return;
    }
    rules::Outcome out = g->game->throwDice(seat, g->secs());
    if (!out.ok) {
        CLog::line("game: room %u: throw from seat %d out of turn, ignored", g->plan.roomid, seat);
        return;
    }
    broadcast(*g, out);
    afterOutcome(*g, out);
}

// Works like the throw, but the rules accept it only in the build phase. The accepted answer ends
// the build wait, because afterOutcome schedules whatever comes next.
void CGameHost::onBuildHouse(const ConnectionPtr& conn, const Frame& f) {
    Terminal::BuildHouseAsk ask;
    int seat = -1;
    LiveGame* g = seatOf(conn, &seat);
    if (!ask.ParseFromString(f.body)) {
        CLog::line("game conn %u: %s parse fail", conn->id(), ask.GetTypeName().c_str());
        return;
    }
    if (!g || !g->game || g->game->over()) {
        CLog::line("game conn %u: build outside a game, ignored", conn->id());
        return;
    }
    rules::Outcome out = g->game->build(seat, ask.idx(), g->secs());
    if (!out.ok) {
        CLog::line("game: room %u: build from seat %d out of phase, ignored", g->plan.roomid, seat);
        return;
    }
    broadcast(*g, out);
    afterOutcome(*g, out);
}

// Playing a card doesn't go through afterOutcome, so it wins the player no extra time. The end of
// the game must therefore be checked here separately.
void CGameHost::onUsePropCard(const ConnectionPtr& conn, const Frame& f) {
    Terminal::UsePropCardAsk ask;
    int seat = -1;
    LiveGame* g = seatOf(conn, &seat);
    if (!ask.ParseFromString(f.body) || !g || !g->game || g->game->over()) {
        CLog::line("game conn %u: card ask outside a game, dropped", conn->id());
        return;
    }
    rules::Outcome out = g->game->useCard(seat, ask.cardid(), ask.param(), g->secs());
    if (!out.ok) {
        // The asker alone hears why; its card stays in its hand.
        CLog::line("game: room %u: card %d on %d from seat %d refused with %d", g->plan.roomid,
                   ask.cardid(), ask.param(), seat, out.err);
        m_ctx.send(conn, cmd::kOccurGameEvent, static_cast<uint16_t>(out.err),
                   Terminal::OccurGameEvent());
        return;
    }
    broadcast(*g, out);
    // The turn goes on (the throw is still to come): its timer is left running.
    if (g->game->over()) finish(*g);
}

// Takes payment for a store refresh, then draws the stock. Token 0 is the free refresh, 1 pays in
// coins and 2 in tickets; other tokens are dropped without an answer.
void CGameHost::onRefreshCardStore(const ConnectionPtr& conn, const Frame& f) {
    Terminal::RefreshCardStoreAsk ask;
    int seat = -1;
    LiveGame* g = seatOf(conn, &seat);
    if (!ask.ParseFromString(f.body) || !g || !g->game) {
        CLog::line("game conn %u: store ask outside a game, dropped", conn->id());
        return;
    }
    const int token = ask.token_type();
    // The game's own copy of the totals comes first, so that the answer has figures even when
    // nothing is charged.
    int coins = g->game->seat(seat).coins;
    int tickets = g->game->seat(seat).tickets;
    int refusal = err::kOk;
    if (token == 1 || token == 2) {
        const int price =
            token == 1 ? g->game->config().refreshCoin : g->game->config().refreshTicket;
        // Without a handler there is no account to charge, so a paid refresh is refused as if the
        // purse were too small.
        if (!m_events) {
            refusal = token == 1 ? err::kNoCoins : err::kNoTickets;
        } else {
            // One of the two amounts is zero. With the default prices, token 1 charges 100 coins
            // and 0 tickets, token 2 charges 0 coins and 2 tickets. The new totals come back
            // through the last two arguments.
            refusal = m_events->chargeAccount(g->roleids[seat], token == 1 ? price : 0,
                                              token == 2 ? price : 0, &coins, &tickets);
        }
        // Keeps the game's copy in step with the charged account, since the next ask reads its
        // totals from there.
        if (refusal == err::kOk) g->game->setAccount(seat, coins, tickets);
    } else if (token != 0) {
        CLog::line("game: room %u: seat %d asks a refresh of token %d, dropped", g->plan.roomid,
                   seat, token);
        return;
    }
    Terminal::RefreshCardStoreRes res;
    if (refusal == err::kOk) {
        rules::StoreResult store = g->game->refreshStore(seat, token == 0);
        refusal = store.err;
        // A spent free refresh still carries the stock of this turn: a client that rebuilt its
        // scene (a restore) has lost it and shows it from here.
        if (refusal == err::kOk || refusal == err::kRefreshUsed) {
            for (const rules::Pair& item : store.items) {
                Common::PbufPair* p = res.add_items();
                p->set_first(item.first);
                p->set_second(item.second);
            }
        }
    }
    if (refusal != err::kOk)
        CLog::line("game: room %u: refresh of token %d from seat %d refused with %d",
                   g->plan.roomid, token, seat, refusal);
    // Both totals even on a refusal: the client keeps them.
    res.set_cur_coins(coins);
    res.set_cur_tickets(tickets);
    m_ctx.send(conn, cmd::kRefreshCardStore, static_cast<uint16_t>(refusal), res);
}

// Cards are paid for in gems held by the game, so no account is charged. The rules judge slot and
// price, and the asker gets an answer either way, with the refusal code in the frame.
void CGameHost::onBuyPropCard(const ConnectionPtr& conn, const Frame& f) {
    Terminal::BuyPropCardAsk ask;
    int seat = -1;
    LiveGame* g = seatOf(conn, &seat);
    if (!ask.ParseFromString(f.body) || !g || !g->game) {
        CLog::line("game conn %u: store ask outside a game, dropped", conn->id());
        return;
    }
    rules::BuyResult bought = g->game->buyCard(seat, ask.idx(), ask.pcard());
    if (bought.err != 0)
        CLog::line("game: room %u: purchase of slot %d (special %d) from seat %d refused with %d",
                   g->plan.roomid, ask.idx(), ask.pcard(), seat, bought.err);
    Terminal::BuyPropCardRes res;
    res.set_cardid(bought.cardid);
    res.set_cur_gems(bought.curGems);
    res.set_idx(bought.idx);
    res.set_pcard(bought.pcard);
    m_ctx.send(conn, cmd::kBuyPropCard, static_cast<uint16_t>(bought.err), res);
}

// A lost link empties the seat but keeps it for a reconnect. A connection that never took a seat,
// or was replaced in it, has no map entry and changes nothing.
void CGameHost::onClosed(const ConnectionPtr& conn) {
    auto it = m_seatOfConn.find(conn->id());
    if (it == m_seatOfConn.end()) return;
    uint32_t roomid = it->second.first;
    int seat = it->second.second;
    m_seatOfConn.erase(it);
    auto g = m_games.find(roomid);
    if (g == m_games.end() || g->second->conns[seat] != conn) return;
    LiveGame& game = *g->second;
    game.conns[seat] = nullptr;
    CLog::line("game: room %u: seat %d lost its connection; the seat is held", roomid, seat);
    // Before the start nothing more is needed: the connect timer is still running.
    if (!game.game) return;
    if (game.game->over()) {
        bool anyone = false;
        for (const ConnectionPtr& c : game.conns)
            anyone = anyone || c;
        if (!anyone)
            asio::post(m_ctx.io, [this, roomid] {
                auto again = m_games.find(roomid);
                if (again != m_games.end() && again->second->game && again->second->game->over()) {
                    cancel(roomid);
                }
            });
        return;
    }
    // The player in turn has gone, so the shorter wait for an absent seat replaces the rest of the
    // full one.
    if (game.game->turnSeat() == seat) schedule(game);
}

// The connections are copied out and both maps emptied before the first close. An onClosed that
// follows then finds no seat and can't touch a map that is being walked.
void CGameHost::reset() {
    std::vector<ConnectionPtr> open;
    for (const auto& g : m_games) {
        g.second->timer.cancel();
        for (const ConnectionPtr& c : g.second->conns) {
            if (c) open.push_back(c);
        }
    }
    m_seatOfConn.clear();
    m_games.clear();
    for (const ConnectionPtr& c : open)
        c->close("fin");
}

// Ends a running game early, by the rules' own reckoning or, from 0 up, with the given side as
// winner. It takes the usual way out, so seats get their events and the results are reported as
// after a normal end.
bool CGameHost::endNow(uint32_t roomid, int winnerSide) {
    auto it = m_games.find(roomid);
    if (it == m_games.end() || !it->second->game || it->second->game->over()) return false;
    LiveGame& g = *it->second;
    rules::Outcome out =
        winnerSide < 0 ? g.game->endNow(g.secs()) : g.game->endWithWinner(winnerSide, g.secs());
    if (!out.ok) return false;
    broadcast(g, out);
    afterOutcome(g, out);
    return true;
}

// Shifts add up: 30 and then 60 make 90 seconds. The turn timer already running is not changed.
bool CGameHost::shiftClock(uint32_t roomid, int secs) {
    auto it = m_games.find(roomid);
    if (it == m_games.end()) return false;
    it->second->secsShift += secs;
    return true;
}

bool CGameHost::scriptDice(uint32_t roomid, int seat, const std::vector<int>& faces) {
    auto it = m_games.find(roomid);
    if (it == m_games.end() || !it->second->game) return false;
    // Faces are handed over in list order. A negative seat scripts the dice without naming a seat,
    // otherwise only that seat's throws are meant.
    for (int face : faces) {
        if (seat < 0) {
            it->second->game->scriptDice(face);
        } else {
            it->second->game->scriptDice(seat, face);
        }
    }
    return true;
}

// Shows ready-made events to the connected clients only. The rules never see them, so the game's
// state and its timer stay as they were.
bool CGameHost::injectEvents(uint32_t roomid, bool asRoundTurn, int seat,
                             const std::vector<std::string>& serializedEvents) {
    auto it = m_games.find(roomid);
    if (it == m_games.end() || !it->second->game) return false;
    LiveGame& g = *it->second;
    std::string body;
    std::string type;
    if (asRoundTurn) {
        Terminal::RoundTurn rt;
        rt.mutable_dicemotion()->set_seat(seat);
        for (const std::string& e : serializedEvents) {
            rt.mutable_dicemotion()->add_events()->ParseFromString(e);
        }
        body = rt.SerializeAsString();
        type = rt.GetTypeName();
    } else {
        Terminal::OccurGameEvent oe;
        for (const std::string& e : serializedEvents)
            oe.add_events()->ParseFromString(e);
        body = oe.SerializeAsString();
        type = oe.GetTypeName();
    }
    for (int s = 0; s < 4; ++s) {
        if (g.conns[s])
            m_ctx.sendBody(g.conns[s], asRoundTurn ? cmd::kRoundTurn : cmd::kOccurGameEvent,
                           err::kOk, body, type);
    }
    return true;
}

// Lets the caller alter a running game directly and shows the clients the events it returns, if
// there are some. No new wait is set and an end is not reported from here, so the change should
// leave the game running.
bool CGameHost::setUpGame(uint32_t roomid,
                          const std::function<std::vector<rules::Event>(rules::CGame&)>& change) {
    auto it = m_games.find(roomid);
    if (it == m_games.end() || !it->second->game || it->second->game->over()) return false;
    rules::Outcome shown;
    shown.ok = true;
    shown.events = change(*it->second->game);
    if (!shown.events.empty()) broadcast(*it->second, shown);
    return true;
}

}  // namespace tolvsrv
