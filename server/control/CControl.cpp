/*
 * Lets tests steer and watch a running server over HTTP. Each request must carry the test token,
 * is matched to a handler through kRoutes and answered by reply(). Handlers run on HTTP threads:
 * they read their JSON fields first, then do the work on games, gate and context inside runSync(),
 * which returns when it is done. The trace is the exception and is read directly, so waiting for a
 * frame does not hold up the loop that sends it.
 */
#include "control/CControl.h"

#include <httplib.h>

#include <chrono>
#include <cstdlib>

#include "Cmd.h"
#include "ErrCode.h"
#include "app/CServer.h"
#include "context/CSplitShaper.h"
#include "control/CEventJson.h"
#include "core/CDigest.h"
#include "core/CLog.h"
#include "game/CGameHost.h"
#include "gate/CGate.h"
#include "json/Json.h"
#include "net/CListener.h"
#include "store/CFixture.h"

namespace tolvsrv {

namespace {

// Whole numbers a double carries exactly: clock offsets, seeds and sequence numbers.
constexpr int64_t kExactMax = int64_t{1} << 53;

// The bounds match the type, so the cast cannot cut a number off.
uint16_t u16Or(const cJSON* b, const char* key, uint16_t fallback) {
    return static_cast<uint16_t>(json::integer(b, key, 0, 65535).value_or(fallback));
}

int64_t i64Or(const cJSON* b, const char* key, int64_t fallback) {
    return json::integer(b, key, -kExactMax, kExactMax).value_or(fallback);
}

// Two digits make one byte, high half first: "1f" gives 1, then 1 * 16 + 15 = 31. Empty text is
// valid and gives no bytes. When it returns false, out may hold the bytes read so far.
bool unhex(const std::string& hex, std::string& out) {
    if (hex.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        int v = 0;
        for (int k = 0; k < 2; ++k) {
            char c = hex[i + k];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= c - '0';
            else if (c >= 'a' && c <= 'f')
                v |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                v |= c - 'A' + 10;
            else
                return false;
        }
        out.push_back(static_cast<char>(v));
    }
    return true;
}

// Callers pass the error text along with ok, and it is used only when ok is false. Both texts are
// pasted in unescaped: error must hold no quotes, and extra must start with a comma, as in
// ",\"room\":5".
void reply(httplib::Response& res, bool ok, const std::string& error = "",
           const std::string& extra = "") {
    res.set_header("Connection", "close");
    if (ok) {
        res.set_content("{\"ok\":true" + extra + "}", "application/json");
    } else {
        res.status = 400;
        res.set_content("{\"ok\":false,\"error\":\"" + error + "\"}", "application/json");
    }
}

// Any kind other than "game" means the gate. Call it on the loop thread and check the result for
// null, since the role may have no connection.
ConnectionPtr connFor(CServer& server, uint32_t roleid, const std::string& kind) {
    return kind == "game" ? server.games().connOf(roleid) : server.gate().connOf(roleid);
}

}  // namespace

// routes() registers a row as GET or, for any other method text, as POST. A new command needs only
// its handler and a row here.
const CControl::Route CControl::kRoutes[] = {
    {"POST", "/test/drop", &CControl::onDrop},
    {"POST", "/test/push", &CControl::onPush},
    {"POST", "/test/frame", &CControl::onPush},
    {"POST", "/test/raw", &CControl::onRaw},
    {"POST", "/test/split", &CControl::onSplit},
    {"POST", "/test/listen", &CControl::onListen},
    {"POST", "/test/fail", &CControl::onFail},
    {"POST", "/test/hold", &CControl::onHold},
    {"POST", "/test/entry", &CControl::onEntry},
    {"POST", "/test/maintain", &CControl::onMaintain},
    {"POST", "/test/version", &CControl::onVersion},
    {"POST", "/test/clock", &CControl::onClock},
    {"POST", "/test/timeouts", &CControl::onTimeouts},
    {"POST", "/test/reset", &CControl::onReset},
    {"POST", "/test/game/start", &CControl::onGameStart},
    {"POST", "/test/game/end", &CControl::onGameEnd},
    {"POST", "/test/game/clock", &CControl::onGameClock},
    {"POST", "/test/script", &CControl::onScript},
    {"POST", "/test/game/events", &CControl::onGameEvents},
    {"POST", "/test/wait", &CControl::onWait},
    {"GET", "/test/state", &CControl::onState},
    {"GET", "/test/trace", &CControl::onTrace},
};

CControl::CControl(CServer& server) : m_server(server) {}

// The HTTP handlers hold this object's pointer, so they must end before it goes.
CControl::~CControl() {
    stop();
}

void CControl::routes(httplib::Server& http) {
    // The token is compared in constant time and never logged.
    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // With no token configured every request is refused, so an unset token cannot match a
        // missing header.
        const std::string& token = m_server.config().testToken;
        if (token.empty() ||
            !CDigest::equalsConstantTime(req.get_header_value("X-Test-Token"), token)) {
            res.status = 403;
            res.set_content("{\"ok\":false,\"error\":\"token\"}", "application/json");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    for (const Route& route : kRoutes) {
        // Copied into the lambdas below, which run long after this loop has ended.
        const Handler handler = route.handler;
        if (std::string(route.method) == "GET") {
            // GET handlers get a null body, so they must take their input from the request's
            // parameters.
            http.Get(route.path,
                     [this, handler](const httplib::Request& req, httplib::Response& res) {
                         (this->*handler)(req, nullptr, res);
                     });
            continue;
        }
        http.Post(route.path, [this, handler](const httplib::Request& req, httplib::Response& res) {
            // An empty body counts as {}, so a command can be sent with all its defaults. Text
            // that does not parse and JSON that is not an object get the same 400.
            json::Ptr body = json::parse(req.body.empty() ? std::string_view("{}") : req.body);
            if (!cJSON_IsObject(body.get())) {
                reply(res, false, "body is not a JSON object");
                return;
            }
            (this->*handler)(req, body.get(), res);
        });
    }
}

// ---------------------------------------------------------------- connections and frames

void CControl::onDrop(const httplib::Request&, const cJSON* b, httplib::Response& res) {
    uint32_t role = json::u32Or(b, "role", 0);
    std::string kind = json::textOr(b, "conn", "gate");
    std::string how = json::textOr(b, "how", "fin");
    bool ok = false;
    m_server.runSync([&] {
        ConnectionPtr c = connFor(m_server, role, kind);
        // ok stays false, and the reply after runSync() reports the missing connection.
        if (!c) return;
        if (how == "mid_frame") {
            // half a header, then the end of the connection
            c->sendRaw(std::string("\x05", 1));
            // mid_frame only says what is sent first; the close that follows is a plain fin.
            how = "fin";
        }
        c->close(how);
        ok = true;
    });
    reply(res, ok, "no such connection");
}

void CControl::onPush(const httplib::Request&, const cJSON* b, httplib::Response& res) {
    pushFrame(b, res, false);
}

void CControl::onRaw(const httplib::Request&, const cJSON* b, httplib::Response& res) {
    pushFrame(b, res, true);
}

// Raw bytes go straight to the connection with no frame around them, and cmd and err play no part.
// Otherwise the bytes become the body of a normal frame sent by sendBody(), so fault rules apply
// to it and the trace shows it as "(test)".
void CControl::pushFrame(const cJSON* b, httplib::Response& res, bool raw) {
    uint32_t role = json::u32Or(b, "role", 0);
    std::string kind = json::textOr(b, "conn", "gate");
    std::string bytes;
    // Checked before the loop is involved, so a bad request sends nothing.
    if (!unhex(json::textOr(b, "hex"), bytes)) {
        reply(res, false, "hex is not hexadecimal");
        return;
    }
    uint16_t command = u16Or(b, "cmd", 0);
    uint16_t code = u16Or(b, "err", err::kOk);
    bool ok = false;
    m_server.runSync([&] {
        ConnectionPtr c = connFor(m_server, role, kind);
        if (!c) return;
        if (raw) {
            c->sendRaw(bytes);
        } else {
            m_server.context().sendBody(c, command, code, bytes, "(test)");
        }
        ok = true;
    });
    reply(res, ok, "no such connection");
}

void CControl::onSplit(const httplib::Request&, const cJSON* b, httplib::Response& res) {
    uint32_t role = json::u32Or(b, "role", 0);
    std::string kind = json::textOr(b, "conn", "gate");
    std::string mode = json::textOr(b, "mode", "normal");
    int gap = json::i32Or(b, "gap_ms", 0);
    bool ok = false;
    // The shaper is swapped on the loop thread, where the connection's other work runs. A mode
    // that make() does not know gives null, which ends the cutting.
    m_server.runSync([&] {
        if (ConnectionPtr c = connFor(m_server, role, kind)) {
            c->setShaper(CSplitShaper::make(mode, gap));
            ok = true;
        }
    });
    reply(res, ok, "no such connection");
}

void CControl::onListen(const httplib::Request&, const cJSON* b, httplib::Response& res) {
    std::string which = json::textOr(b, "port", "gate");
    std::string mode = json::textOr(b, "mode", "normal");
    double forS = json::number(b, "for_s").value_or(0);
    bool ok = false;
    m_server.runSync([&] {
        CListener* l = m_server.listener(which);
        // setMode() judges the mode, so an unknown port and an unknown mode both end here, with ok
        // still false.
        if (!l || !l->setMode(mode)) return;
        ok = true;
        // Without for_s the mode stays until another call changes it, and "normal" needs no timer
        // to bring it back.
        if (forS <= 0 || mode == "normal") return;
        // The handler holds the timer's shared pointer, or the timer would be destroyed, and so
        // cancelled, when this lambda returns. for_s is in real seconds: it does not go through
        // the context's time scale.
        auto timer = std::make_shared<asio::steady_timer>(m_server.context().io);
        timer->expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(forS)));
        timer->async_wait([timer, l](asio::error_code ec) {
            if (!ec) l->setMode("normal");
        });
    });
    reply(res, ok, "port is gate or game; mode is refuse, blackhole or normal");
}

// ---------------------------------------------------------------- faults on answers

void CControl::onFail(const httplib::Request&, const cJSON* b, httplib::Response& res) {
    addFault(b, res, false);
}

void CControl::onHold(const httplib::Request&, const cJSON* b, httplib::Response& res) {
    addFault(b, res, true);
}

// Adds one rule for CFaults::apply(). With cmd 20 and count 2, the next two frames of command 20
// are changed or held, and then the rule is gone. Role 0 fits every role. When hold is set, err
// and body have no effect, because the frame is not sent.
void CControl::addFault(const cJSON* b, httplib::Response& res, bool hold) {
    CFaults::Rule rule;
    rule.cmd = u16Or(b, "cmd", 0);
    rule.roleid = json::u32Or(b, "role", 0);
    rule.err = u16Or(b, "err", err::kOk);
    rule.count = json::i32Or(b, "count", 1);
    rule.emptyBody = json::textOr(b, "body", "normal") == "empty";
    rule.hold = hold;
    // Command 0 stands for a missing field, so it cannot be given a fault.
    if (!rule.cmd || rule.count < 1) {
        reply(res, false, "cmd and a positive count are needed");
        return;
    }
    // The faults object exists only in test mode, which is also the only mode in which CServer
    // starts this control.
    m_server.runSync([&] { m_server.context().faults->add(rule); });
    reply(res, true);
}

// ---------------------------------------------------------------- the web entry

void CControl::onEntry(const httplib::Request&, const cJSON* b, httplib::Response& res) {
    // A request without a status sets 200; it does not keep the status of the call before.
    m_server.web().setEntryOverride(json::i32Or(b, "status", 200), json::textOr(b, "body"));
    reply(res, true);
}

void CControl::onMaintain(const httplib::Request&, const cJSON* b, httplib::Response& res) {
    // Each call hands over the whole notice. A field left out falls back to its default, so repeat
    // the ones that should stay.
    m_server.web().setMaintain(json::i32Or(b, "force", 0), json::textOr(b, "content"),
                               json::textOr(b, "lobby"));
    reply(res, true);
}

void CControl::onVersion(const httplib::Request&, const cJSON* b, httplib::Response& res) {
    // As with the notice, missing fields are not kept: code goes to 1 and force to 0.
    m_server.web().setVersion(json::i32Or(b, "code", 1), json::i32Or(b, "force", 0),
                              json::textOr(b, "content"));
    reply(res, true);
}

// ---------------------------------------------------------------- clocks, timeouts, a fresh start

void CControl::onClock(const httplib::Request&, const cJSON* b, httplib::Response& res) {
    int64_t offset = i64Or(b, "offset_s", 0);
    // The offset replaces the old one and is not added to it: sending 60 twice leaves the clock 60
    // seconds ahead, and an empty request sets it right again.
    m_server.runSync([&] { m_server.context().clockOffset = offset; });
    reply(res, true);
}

void CControl::onTimeouts(const httplib::Request&, const cJSON* b, httplib::Response& res) {
    m_server.runSync([&] {
        // The context refers to the server's own configuration, so a change here is seen by
        // whoever reads the value next.
        CServerConfig& c = m_server.context().config;
        // Pairs each JSON name with the field it sets. The names end in _s or _ms after their
        // unit, and nothing is converted here.
        const std::pair<const char*, double*> kNames[] = {
            {"turn_timeout_s", &c.turnTimeoutS},
            {"build_timeout_s", &c.buildTimeoutS},
            {"absent_turn_s", &c.absentTurnS},
            {"bot_turn_s", &c.botTurnS},
            {"start_connect_timeout_s", &c.startConnectTimeoutS},
            {"match_bot_after_s", &c.matchBotAfterS},
            {"match_autobegin_ms", &c.matchAutobeginMs},
            {"matched_join_timeout_s", &c.matchedJoinTimeoutS},
            {"offline_grace_s", &c.offlineGraceS},
            {"time_scale", &c.timeScale},
        };
        for (const auto& n : kNames) {
            // Only names found in the request are changed; the others keep their value. The
            // numbers are stored as given, and scaled() treats zero or less as no wait.
            if (auto v = json::number(b, n.first)) *n.second = *v;
        }
    });
    reply(res, true);
}

void CControl::onReset(const httplib::Request&, const cJSON* b, httplib::Response& res) {
    // everything back to a fresh start: no people, rooms, games or faults; ids from 1
    std::optional<int64_t> seed = json::integer(b, "seed", 0, kExactMax);
    bool ok = false;
    // All of it is one task on the loop, so no frame or timer is handled between the steps and
    // sees a half-cleared server.
    m_server.runSync([&] {
        CContext& ctx = m_server.context();
        // Set before the rest, because the stream at the end is derived from it. Without a seed in
        // the request the present one is used again, which repeats the same run.
        if (seed) ctx.config.seed = static_cast<uint64_t>(*seed);
        m_server.games().reset();
        m_server.gate().reset();
        ok = ctx.store.clearPeople();
        std::string error;
        if (ok && !ctx.config.fixture.empty()) {
            // The fixture goes in after the people are cleared, or it would be wiped along with
            // them.
            ok = CFixture::loadFile(ctx.config.fixture, ctx.store, error);
        }
        if (ctx.faults) ctx.faults->clear();
        // Session names in test mode are made from the serial, so it has to start over for a
        // repeated run to give the same names.
        ctx.gameSerial = 0;
        ctx.clockOffset = 0;
        ctx.rng = rules::CRandom(rules::CRandom::derive(ctx.config.seed, 0, 99));
    });
    reply(res, ok, "the store could not be cleared");
}

// ---------------------------------------------------------------- games

void CControl::onGameStart(const httplib::Request&, const cJSON* b, httplib::Response& res) {
    std::vector<uint32_t> roles;
    for (const cJSON* r : json::items(json::array(b, "roles"))) {
        // Entries that are not role ids are left out, so the list may be shorter than the one
        // sent.
        if (auto id = json::asU32(r)) roles.push_back(*id);
    }
    int playernum = json::i32Or(b, "playernum", 2);
    int gamemode = json::i32Or(b, "gamemode", 1);
    std::string map = json::textOr(b, "map", "map1");
    uint32_t room = 0;
    // The gate checks the roles, the numbers and the map, and gives room 0 when it starts nothing.
    m_server.runSync(
        [&] { room = m_server.gate().startTestGame(roles, playernum, gamemode, map); });
    // The room is always passed along, but reply() shows it only on success.
    reply(res, room != 0, "roles must be online and free; playernum 2 or 4; map1 to map4",
          ",\"room\":" + std::to_string(room));
}

void CControl::onGameEnd(const httplib::Request&, const cJSON* b, httplib::Response& res) {
    uint32_t room = json::u32Or(b, "room", 0);
    int side = json::i32Or(b, "side", -1);
    bool ok = false;
    m_server.runSync([&] { ok = m_server.games().endNow(room, side); });
    reply(res, ok, "no running game in that room");
}

void CControl::onGameClock(const httplib::Request&, const cJSON* b, httplib::Response& res) {
    uint32_t room = json::u32Or(b, "room", 0);
    int secs = json::i32Or(b, "secs", 0);
    bool ok = false;
    // The game host looks up the room on the loop; false means that it has no such game.
    m_server.runSync([&] { ok = m_server.games().shiftClock(room, secs); });
    reply(res, ok, "no game in that room");
}

void CControl::onScript(const httplib::Request&, const cJSON* b, httplib::Response& res) {
    uint32_t room = json::u32Or(b, "room", 0);
    int seat = json::i32Or(b, "seat", -1);
    std::vector<int> faces;
    for (const cJSON* d : json::items(json::array(b, "dice"))) {
        // Keeps the faces in the order sent, leaving out entries that are not whole numbers.
        if (auto face = json::asI32(d)) faces.push_back(*face);
    }
    bool ok = false;
    m_server.runSync([&] { ok = m_server.games().scriptDice(room, seat, faces); });
    reply(res, ok, "no running game in that room");
}

void CControl::onGameEvents(const httplib::Request&, const cJSON* b, httplib::Response& res) {
    uint32_t room = json::u32Or(b, "room", 0);
    // Only the command number of a round turn selects that form; a missing or any other number
    // means a plain game event.
    bool asTurn = json::i32Or(b, "as", cmd::kOccurGameEvent) == cmd::kRoundTurn;
    int seat = json::i32Or(b, "seat", 0);
    std::vector<std::string> events;
    // The events are turned into wire form here, on the HTTP thread, and keep their order. Only
    // the finished bytes are handed to the loop.
    for (const cJSON* e : json::items(json::array(b, "events")))
        events.push_back(CEventJson::toWire(e));
    bool ok = false;
    m_server.runSync([&] { ok = m_server.games().injectEvents(room, asTurn, seat, events); });
    reply(res, ok, "no running game in that room");
}

// ---------------------------------------------------------------- looking on

void CControl::onWait(const httplib::Request&, const cJSON* b, httplib::Response& res) {
    // returns once a matching frame has passed: synchronisation without sleeps
    uint16_t command = u16Or(b, "cmd", 0);
    std::string dir = json::textOr(b, "dir", "out");
    uint32_t role = json::u32Or(b, "role", 0);
    int64_t since = i64Or(b, "since", -1);
    // Without since, only frames traced after this point count. To catch one that may pass sooner,
    // send the command together with a sequence number taken before the step that causes it.
    uint64_t from = since < 0 ? m_server.trace().last() : static_cast<uint64_t>(since);
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(i64Or(b, "timeout_ms", 5000));
    // Polls on the HTTP thread and not in runSync(), which would block the loop and with it the
    // awaited frame. A timeout of 0 or less skips the loop and answers "timed out" at once.
    while (std::chrono::steady_clock::now() < deadline) {
        for (const TraceEntry& e : m_server.trace().since(from)) {
            // Any dir but "out" means incoming frames, and role 0 fits every role.
            if (e.cmd == command && (dir == "out") == e.out && (!role || e.roleid == role)) {
                reply(res, true, "", ",\"seq\":" + std::to_string(e.seq));
                return;
            }
            // Moves past the entries already looked at, so the next round reads only newer ones.
            from = e.seq;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    reply(res, false, "timed out");
}

void CControl::onState(const httplib::Request&, const cJSON*, httplib::Response& res) {
    std::string state;
    size_t games = 0;
    // Both values are read in one task, so the count and the gate's state belong to the same
    // moment.
    m_server.runSync([&] {
        state = m_server.gate().stateJson();
        games = m_server.games().gameCount();
    });
    // The gate's state is JSON already and goes in without quotes.
    reply(res, true, "", ",\"games\":" + std::to_string(games) + ",\"gate\":" + state);
}

void CControl::onTrace(const httplib::Request& req, const cJSON*, httplib::Response& res) {
    uint64_t since = 0;
    // Without the parameter, since stays 0 and the trace is read from its start.
    if (req.has_param("since")) {
        const std::string text = req.get_param_value("since");
        char* end = nullptr;
        since = std::strtoull(text.c_str(), &end, 10);
        // strtoull stops at the first character that is no digit, so "12x" leaves end at the x and
        // is refused. It also accepts a minus sign and wraps the number round, hence the separate
        // test for it.
        if (text.empty() || *end != '\0' || text[0] == '-') {
            reply(res, false, "since is not a sequence number");
            return;
        }
    }
    json::Ptr arr = json::newArray();
    for (const TraceEntry& e : m_server.trace().since(since)) {
        json::Ptr o = json::newObject();
        json::addInt(o.get(), "seq", static_cast<int64_t>(e.seq));
        json::addText(o.get(), "dir", e.out ? "out" : "in");
        json::addInt(o.get(), "conn", e.conn);
        json::addText(o.get(), "kind", e.kind);
        json::addInt(o.get(), "role", e.roleid);
        json::addInt(o.get(), "cmd", e.cmd);
        json::addInt(o.get(), "err", e.err);
        json::addInt(o.get(), "len", static_cast<int64_t>(e.length));
        json::addText(o.get(), "type", e.type);
        // The array takes the object over, so o must not be used after this.
        json::pushItem(arr.get(), std::move(o));
    }
    std::string text = json::print(arr.get());
    // An empty print would leave nothing after the colon, so an empty list keeps the answer valid
    // JSON.
    reply(res, true, "", ",\"trace\":" + (text.empty() ? std::string("[]") : text));
}

// The listener calls back with its HTTP server so that the token check and the routes are set on
// it. False means that the port could not be opened.
bool CControl::start(uint16_t port) {
    return m_listener.start(port, [this](httplib::Server& http) { routes(http); });
}

// CServer::stop() calls this and the destructor calls it again, so it has to stand being called
// twice. It must not run inside a loop task: a handler still waiting in runSync() would then never
// finish.
void CControl::stop() {
    m_listener.stop();
}

}  // namespace tolvsrv
