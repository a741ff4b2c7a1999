/*
 * Receives the frames of gate connections and hands each to the module that registered its
 * command, once the connection has the login or role that the command needs. Frames that arrive
 * during a login are held in the connection's session, and resume() dispatches them in order
 * afterwards. The constructor wires the modules together over one registry of online roles. The
 * class also passes the game server's reports on to rooms and sessions.
 */
#include "gate/CGate.h"

#include "Cmd.h"
#include "core/CLog.h"

namespace tolvsrv {

namespace {

// Relies on the game commands forming one unbroken range, both ends included. The result only
// chooses the log text for a command without a route.
bool isGameCmd(uint16_t c) {
    return c >= cmd::kPlayerConnect && c <= cmd::kRestoreFighting;
}

}  // namespace

// Later modules are handed earlier ones. C++ builds members in the order the class declares them,
// not in the order of this list, so a new module must be declared after those it uses.
CGate::CGate(CContext& ctx, CGameHost& games)
    : m_ctx(ctx),
      m_online(ctx),
      m_timers(ctx),
      m_rooms(ctx, games, m_online, m_timers),
      m_matching(ctx, m_online, m_rooms, m_timers),
      m_sessions(ctx, games, m_online, m_rooms, m_matching, m_timers),
      m_test(m_online, m_rooms),
      m_mall(ctx, m_online),
      m_social(ctx.store),
      m_friends(ctx, m_online, m_social),
      m_mail(ctx, m_online, m_social),
      m_chat(ctx, m_online),
      m_ranks(ctx, m_online),
      m_feedback(ctx) {
    // Each module adds the commands it answers. A new one (friends, mail, mall, ranks) is a
    // member here, built on the shared registry, and adds its commands in the same way.
    m_sessions.addRoutes(m_routes);
    m_rooms.addRoutes(m_routes);
    m_matching.addRoutes(m_routes);
    m_mall.addRoutes(m_routes);
    m_friends.addRoutes(m_routes);
    m_mail.addRoutes(m_routes);
    // Without its hooks a module would still answer commands, but its part in login, entry and
    // leaving would not run.
    m_sessions.addHooks(m_friends.hooks());
    m_sessions.addHooks(m_mail.hooks());
    m_chat.addRoutes(m_routes);
    m_ranks.addRoutes(m_routes);
    m_feedback.addRoutes(m_routes);
    m_sessions.setResume([this](const ConnectionPtr& conn) { resume(conn); });
}

CGate::~CGate() = default;

void CGate::onFrame(const ConnectionPtr& conn, Frame& f) {
    m_ctx.traceIn(conn, f, "");
    if (conn->detached()) return;
    // A connection is listed from its first frame on, not from the moment it opens.
    m_open[conn->id()] = conn;
    GateSession& session = conn->ensureContext<GateSession>();
    if (session.loginBusy) {
        // A body that brings the total exactly to kMaxHeldBytes is still held; one byte more and
        // the frame is dropped, while those already waiting stay.
        if (session.held.size() >= CSessions::kMaxHeldFrames ||
            session.heldBytes + f.body.size() > CSessions::kMaxHeldBytes) {
            CLog::limited("gate conn %u: cmd %u while %zu frames wait for a login, dropped",
                          conn->id(), f.cmd, session.held.size());
            return;
        }
        // The size must be added before the move, which may leave the body empty.
        session.heldBytes += f.body.size();
        session.held.push_back(std::move(f));
        return;
    }
    dispatch(conn, session, f);
}

// Needs are tested from the weakest up, and only kRole handlers receive a role. Each refusal just
// logs and drops the frame; the connection stays open.
void CGate::dispatch(const ConnectionPtr& conn, GateSession& session, const Frame& f) {
    const CRouteTable::Route* route = m_routes.find(f.cmd);
    if (route && route->needs == CRouteTable::Needs::kNothing) {
        route->handler(conn, session, nullptr, f);
        return;
    }
    if (!session.loggedIn) {
        CLog::limited("gate conn %u: cmd %u before a login, dropped", conn->id(), f.cmd);
        return;
    }
    if (route && route->needs == CRouteTable::Needs::kAccount) {
        route->handler(conn, session, nullptr, f);
        return;
    }
    OnlineRole* me = session.role ? m_online.find(session.role) : nullptr;
    // A newer connection may have taken over the role. The older session still holds the role id,
    // so the connection is compared too.
    if (!me || me->conn != conn) {
        CLog::limited("gate conn %u: cmd %u without a role, dropped", conn->id(), f.cmd);
        return;
    }
    if (route) {
        route->handler(conn, session, me, f);
    } else if (isGameCmd(f.cmd)) {
        CLog::limited("gate conn %u: game cmd %u on the gate connection, dropped", conn->id(),
                      f.cmd);
    } else {
        CLog::limited("gate conn %u: unknown or unoffered cmd %u, dropped", conn->id(), f.cmd);
    }
}

void CGate::resume(const ConnectionPtr& conn) {
    GateSession* session = conn->context<GateSession>();
    // All conditions are tested again after each frame, since a dispatched frame may start another
    // login or detach the connection; the rest then stays queued. The frame leaves the queue and
    // the byte count before its handler runs.
    while (session && !session->loginBusy && !session->held.empty() && !conn->detached()) {
        Frame f = std::move(session->held.front());
        session->held.pop_front();
        session->heldBytes -= f.body.size();
        dispatch(conn, *session, f);
    }
}

void CGate::onClosed(const ConnectionPtr& conn) {
    m_open.erase(conn->id());
    // There is no session if the connection never sent a frame or reset() took its context away.
    if (GateSession* session = conn->context<GateSession>()) m_sessions.onClosed(conn, *session);
}

void CGate::onGameStarted(uint32_t roomid) {
    m_rooms.onGameStarted(roomid);
}

// The room hears of the end only after settle() has returned, so the room's own steps run after
// the settlement.
void CGate::onGameOver(uint32_t roomid, const std::vector<SeatSettlement>& results) {
    m_sessions.settle(results);
    m_rooms.onGameOver(roomid);
}

void CGate::onStartTimeout(uint32_t roomid) {
    m_rooms.onStartTimeout(roomid);
}

int CGate::chargeAccount(uint32_t roleid, int coins, int tickets, int* coinsNow,
                         int* ticketsNow) {
    return m_sessions.chargeAccount(roleid, coins, tickets, coinsNow, ticketsNow);
}

bool CGate::creditTickets(uint32_t roleid, int tickets) {
    return m_sessions.creditTickets(roleid, tickets);
}

ConnectionPtr CGate::connOf(uint32_t roleid) const {
    return m_online.connOf(roleid);
}

const Room* CGate::room(uint32_t roomid) const {
    return m_rooms.find(roomid);
}

size_t CGate::onlineCount() const {
    return m_online.connectedCount();
}

// Also counts roles that are held without a connection, unlike onlineCount().
size_t CGate::heldCount() const {
    return m_online.all().size();
}

size_t CGate::loginsInProgress() const {
    size_t n = 0;
    for (const auto& c : m_open) {
        const GateSession* session = c.second->context<GateSession>();
        n += session && session->loginBusy ? 1 : 0;
    }
    return n;
}

std::string CGate::stateJson() const {
    return m_test.stateJson();
}

uint32_t CGate::startTestGame(const std::vector<uint32_t>& roles, int playernum, int gamemode,
                              const std::string& mapname) {
    return m_test.startTestGame(roles, playernum, gamemode, mapname);
}

void CGate::setSensitiveWords(std::vector<std::string> words) {
    m_mall.setSensitiveWords(words);
    m_chat.setSensitiveWords(words);
    // The move must come last, since a module served after it could receive an emptied list.
    m_sessions.setSensitiveWords(std::move(words));
}

void CGate::reset() {
    // Connections are copied out before any is closed, because onClosed() erases from m_open and
    // would disturb a loop over it. One that is in both sources appears twice.
    std::vector<ConnectionPtr> open;
    for (const auto& c : m_open)
        open.push_back(c.second);
    for (const auto& o : m_online.all()) {
        if (o.second.conn) open.push_back(o.second.conn);
    }
    // A connection that still flushes its last writes is a stranger from now on.
    for (const ConnectionPtr& c : open) {
        c->setContext(nullptr);
        c->close("fin");
    }
    // Cancelled before the modules are emptied, so no earlier timer is left to act on cleared
    // state.
    m_timers.cancelAll();
    m_matching.reset();
    m_open.clear();
    m_sessions.reset();
    m_rooms.reset();
    m_chat.reset();
}

}  // namespace tolvsrv
