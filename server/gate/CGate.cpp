#include "gate/CGate.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <ctime>
#include <sstream>

#include "core/CLog.h"
#include "core/CText.h"
#include "game/CProto.h"
#include "terminal.pb.h"

namespace tolvsrv {

namespace {

constexpr uint16_t kLogin = 1001;
constexpr uint16_t kNewRole = 1002;
constexpr uint16_t kSignIn = 1003;
constexpr uint16_t kFastMatch = 1010;
constexpr uint16_t kCreateRoom = 1011;
constexpr uint16_t kInvite = 1012;
constexpr uint16_t kMatchFound = 1013;
constexpr uint16_t kJoinRoom = 1014;
constexpr uint16_t kQuitRoom = 1015;
constexpr uint16_t kChangeTeam = 1016;
constexpr uint16_t kReady = 1017;
constexpr uint16_t kBegin = 1018;
constexpr uint16_t kCancelGame = 1019;
constexpr uint16_t kRoomChat = 1020;
constexpr uint16_t kRestoreRoom = 1410;
constexpr uint16_t kItemConfig = 1901;
constexpr uint16_t kQueryRole = 1902;
constexpr uint16_t kBaseData = 1905;
constexpr uint16_t kRichest = 1906;

constexpr uint16_t kErrBadLogin = 2001;
constexpr uint16_t kErrLoginText = 2002;
constexpr uint16_t kErrNameTaken = 2004;
constexpr uint16_t kErrNameShort = 2005;
constexpr uint16_t kErrNameLong = 2006;
constexpr uint16_t kErrNoAccount = 2008;
constexpr uint16_t kErrSensitive = 2009;
constexpr uint16_t kErrNoRoom = 3001;
constexpr uint16_t kErrRoomFull = 3002;
constexpr uint16_t kErrRoomParams = 3003;
constexpr uint16_t kErrInvitee = 3004;
constexpr uint16_t kErrNotAllowed = 3005;
constexpr uint16_t kErrNotReady = 3006;
constexpr uint16_t kErrBusy = 3007;
constexpr uint16_t kErrSigned = 5001;

constexpr size_t kMaxNicknameBytes = 64;
constexpr size_t kMaxChatBytes = 256;
constexpr size_t kMaxAvatarBytes = 256;
constexpr double kBotJoinAfterS = 1;
constexpr double kMatchTickS = 0.5;

struct JsonDeleter {
    void operator()(cJSON* j) const { cJSON_Delete(j); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

bool isMap(const std::string& name) {
    return name == "map1" || name == "map2" || name == "map3" || name == "map4";
}

// Local midnight of a unix time.
int64_t midnight(int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    tm.tm_hour = 0;
    tm.tm_min = 0;
    tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

// A joiner, person or computer player, takes the lowest free seat of the smaller team; -1 when
// the room is full.
int joinSeat(const Room& r) {
    int counts[2] = {0, 0};
    for (int s : r.usable())
        counts[Room::team(s)] += r.seats[s] ? 1 : 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int s : r.usable()) {
            if (r.seats[s]) continue;
            bool smaller = counts[Room::team(s)] <= counts[1 - Room::team(s)];
            if (pass == 1 || smaller || r.kind == Room::kTeam) return s;
        }
    }
    return -1;
}

bool gateCmdNeedsNoAnswer(uint16_t cmd) {
    return cmd == 1004 || cmd == 1101 || cmd == 1106 || cmd == 1109 || cmd == 1907;
}

}  // namespace

CGate::CGate(CContext& ctx, CGameHost& games) : m_ctx(ctx), m_games(games), m_matchTimer(ctx.io) {}

CGate::~CGate() {
    for (auto& t : m_timers)
        t.second->cancel();
}

void CGate::after(double seconds, std::function<void()> fn) {
    uint64_t id = m_nextTimer++;
    auto timer = std::make_shared<asio::steady_timer>(m_ctx.io);
    m_timers[id] = timer;
    timer->expires_after(m_ctx.scaled(seconds));
    timer->async_wait([this, id, fn = std::move(fn)](asio::error_code ec) {
        m_timers.erase(id);
        if (!ec) fn();
    });
}

CGate::Online* CGate::online(uint32_t roleid) {
    auto it = m_online.find(roleid);
    return it == m_online.end() ? nullptr : &it->second;
}

ConnectionPtr CGate::connOf(uint32_t roleid) const {
    auto it = m_online.find(roleid);
    return it == m_online.end() ? nullptr : it->second.conn;
}

size_t CGate::onlineCount() const {
    size_t n = 0;
    for (const auto& o : m_online)
        n += o.second.conn ? 1 : 0;
    return n;
}

const Room* CGate::room(uint32_t roomid) const {
    auto it = m_rooms.find(roomid);
    return it == m_rooms.end() ? nullptr : &it->second;
}

Room* CGate::findRoom(uint32_t roomid) {
    auto it = m_rooms.find(roomid);
    return it == m_rooms.end() ? nullptr : &it->second;
}

std::optional<RoleRecord> CGate::roleRecord(uint32_t roleid) {
    if (Online* o = online(roleid)) return o->role;
    return m_ctx.store.roleById(roleid);
}

void CGate::saveRole(const RoleRecord& r) {
    if (!m_ctx.store.saveRole(r)) CLog::line("gate: role %u could not be saved", r.roleid);
}

// ---------------------------------------------------------------------------------------------

void CGate::onFrame(const ConnectionPtr& conn, Frame& f) {
    m_ctx.traceIn(conn, f, "");
    if (conn->detached()) return;
    m_connById[conn->id()] = conn;
    ConnState& cs = m_conns[conn->id()];
    if (f.cmd == kLogin) {
        onLogin(conn, f);
        return;
    }
    if (!cs.loggedIn) {
        CLog::line("gate conn %u: cmd %u before a login, dropped", conn->id(), f.cmd);
        return;
    }
    if (f.cmd == kNewRole) {
        onNewRole(conn, f);
        return;
    }
    if (f.cmd == kQueryRole) {
        onQueryRole(conn, f);
        return;
    }
    Online* me = cs.roleid ? online(cs.roleid) : nullptr;
    if (!me || me->conn != conn) {
        CLog::line("gate conn %u: cmd %u without a role, dropped", conn->id(), f.cmd);
        return;
    }
    switch (f.cmd) {
        case kSignIn:
            onSignIn(conn, *me);
            break;
        case kBaseData:
            onBaseData(conn, *me);
            break;
        case kFastMatch:
            onFastMatch(conn, *me, f);
            break;
        case kCreateRoom:
            onCreateRoom(conn, *me, f);
            break;
        case kInvite:
            onInvite(conn, *me, f);
            break;
        case kJoinRoom:
            onJoinRoom(conn, *me, f);
            break;
        case kQuitRoom:
            onQuitRoom(conn, *me);
            break;
        case kChangeTeam:
            onChangeTeam(conn, *me);
            break;
        case kReady:
            onReady(conn, *me);
            break;
        case kBegin:
            onBegin(conn, *me);
            break;
        case kRoomChat:
            onRoomChat(conn, *me, f);
            break;
        default:
            if (f.cmd >= 1401 && f.cmd <= 1411) {
                CLog::line("gate conn %u: game cmd %u on the gate connection, dropped", conn->id(),
                           f.cmd);
            } else if (gateCmdNeedsNoAnswer(f.cmd)) {
                CLog::line("gate conn %u: cmd %u not offered here, dropped", conn->id(), f.cmd);
            } else {
                CLog::line("gate conn %u: unknown or unoffered cmd %u, dropped", conn->id(), f.cmd);
            }
    }
}

void CGate::onClosed(const ConnectionPtr& conn) {
    auto it = m_conns.find(conn->id());
    m_connById.erase(conn->id());
    if (it == m_conns.end()) return;
    uint32_t roleid = it->second.roleid;
    m_conns.erase(it);
    Online* me = roleid ? online(roleid) : nullptr;
    if (me && me->conn == conn) dropRole(roleid);
}

// ---------------------------------------------------------------------------------------------
// Login and roles

void CGate::onLogin(const ConnectionPtr& conn, const Frame& f) {
    Terminal::LoginAsk ask;
    if (!ask.ParseFromString(f.body)) {
        CLog::line("gate conn %u: %s parse fail", conn->id(), ask.GetTypeName().c_str());
        return;
    }
    ConnState& cs = m_conns[conn->id()];
    // A new login on this connection logs its role out first.
    if (cs.roleid) {
        logout(cs.roleid);
        cs.roleid = 0;
    }
    cs.loggedIn = false;

    // The login text holds the password digest: it is parsed, never logged.
    JsonPtr text(cJSON_Parse(ask.session().c_str()));
    cJSON* area = text ? cJSON_GetObjectItemCaseSensitive(text.get(), "area") : nullptr;
    cJSON* cid = text ? cJSON_GetObjectItemCaseSensitive(text.get(), "cid") : nullptr;
    cJSON* openid = text ? cJSON_GetObjectItemCaseSensitive(text.get(), "openid") : nullptr;
    bool areaKnown = false;
    if (cJSON_IsNumber(area)) {
        for (const AreaEntry& a : m_ctx.config.areas)
            areaKnown = areaKnown || a.id == area->valueint;
    }
    if (!cJSON_IsObject(text.get()) || !areaKnown || !cJSON_IsNumber(cid)) {
        CLog::line("gate conn %u: login text not valid or unknown area, refused", conn->id());
        m_ctx.send(conn, kLogin, kErrLoginText, Terminal::LoginRes());
        return;
    }
    std::optional<AccountRecord> account;
    if (cid->valueint == 100) {
        cJSON* usr = cJSON_GetObjectItemCaseSensitive(text.get(), "usr");
        cJSON* pw = cJSON_GetObjectItemCaseSensitive(text.get(), "pw");
        if (!cJSON_IsString(usr) || !cJSON_IsString(pw) || !*usr->valuestring ||
            !*pw->valuestring) {
            CLog::line("gate conn %u: own-account login without user or password", conn->id());
            m_ctx.send(conn, kLogin, kErrLoginText, Terminal::LoginRes());
            return;
        }
        account = m_ctx.store.findAccount(usr->valuestring);
        if (account && !m_ctx.store.checkPassword(*account, pw->valuestring)) {
            CLog::line("gate conn %u: wrong password", conn->id());
            m_ctx.send(conn, kLogin, kErrBadLogin, Terminal::LoginRes());
            return;
        }
        if (!account) {
            if (m_ctx.config.autoRegister) {
                account = m_ctx.store.createAccount(usr->valuestring, pw->valuestring);
            }
            if (!account) {
                m_ctx.send(conn, kLogin, kErrBadLogin, Terminal::LoginRes());
                return;
            }
            CLog::line("gate conn %u: new account %lld", conn->id(),
                       static_cast<long long>(account->id));
        }
    } else {
        if (!m_ctx.config.trustPlatformLogin || !cJSON_IsString(openid) || !*openid->valuestring) {
            CLog::line("gate conn %u: platform login not accepted", conn->id());
            m_ctx.send(conn, kLogin, kErrLoginText, Terminal::LoginRes());
            return;
        }
        std::string key = std::to_string(cid->valueint) + ":" + openid->valuestring;
        account = m_ctx.store.findAccount(key);
        if (!account) account = m_ctx.store.createPlatformAccount(key);
        if (!account) {
            m_ctx.send(conn, kLogin, kErrLoginText, Terminal::LoginRes());
            return;
        }
    }
    cs.account = account->id;
    cs.area = area->valueint;
    cs.loggedIn = true;

    std::optional<RoleRecord> role = m_ctx.store.roleOf(cs.account, cs.area);
    Terminal::LoginRes res;
    if (!role) {
        res.mutable_role()->set_roleid(0);
        m_ctx.send(conn, kLogin, 0, res);
        if (!conn->configSent && !ask.reconn()) sendItemConfig(conn);
        return;
    }
    uint32_t roleid = role->roleid;
    auto it = m_online.find(roleid);
    bool fresh = it == m_online.end();
    if (fresh) {
        it = m_online.emplace(roleid, Online()).first;
        it->second.role = *role;
    } else if (it->second.conn && it->second.conn != conn) {
        // The newer connection wins; closing the older one would start a reconnect loop.
        CLog::line("gate: role %u logged in again on conn %u; conn %u detached", roleid, conn->id(),
                   it->second.conn->id());
        it->second.conn->setDetached(true);
        auto old = m_conns.find(it->second.conn->id());
        if (old != m_conns.end()) old->second.roleid = 0;
        // The client that logs in shows no room scene (a reconnecting one closes its own), so
        // the role leaves a room that is not playing.
        Room* r = it->second.roomid ? findRoom(it->second.roomid) : nullptr;
        if (r && r->phase != Room::kPlaying) leaveRoom(roleid, false, nullptr);
    }
    Online& me = it->second;
    me.conn = conn;
    me.dropGeneration++;
    cs.roleid = roleid;
    conn->setRoleid(roleid);
    CProto::fullRole(me.role, m_ctx.today(), res.mutable_role());
    m_ctx.send(conn, kLogin, 0, res);
    afterLogin(conn, me, ask.reconn(), fresh);
}

void CGate::afterLogin(const ConnectionPtr& conn, Online& me, bool reconn, bool) {
    if (!conn->configSent && !reconn) sendItemConfig(conn);
    // absolute values, the same as the login answer's: a client that missed a settlement
    // while it was away is corrected either way
    onBaseData(conn, me);
    sendRichest(conn);
    if (reconn && me.searchDropped) {
        Terminal::FastMatchRes res;
        res.set_autotype(me.searchType ? me.searchType : 1);
        res.set_docancel(true);
        m_ctx.send(conn, kFastMatch, 0, res);
    }
    // A new client shows no matching panel, so a search still held from before ends quietly.
    if (!reconn && me.searchType) stopSearch(me, true);
    me.searchDropped = false;
    me.offlineSent = false;
    if (!reconn && me.roomid && m_games.playing(me.roomid)) sendRestore(conn, me);
}

void CGate::sendItemConfig(const ConnectionPtr& conn) {
    conn->configSent = true;
    Terminal::LoadItemConfig cfg;
    for (const RechargeOffer& o : m_ctx.config.recharges) {
        Terminal::LoadItemConfig::RECHARGE* r = cfg.add_recharges();
        r->set_id(o.id);
        r->set_tickets(o.tickets);
        r->set_price(o.price);
    }
    for (const ItemDef& d : m_ctx.items.items()) {
        Terminal::LoadItemConfig::ITEM* i = cfg.add_items();
        i->set_id(d.id);
        i->set_name(d.name);
        i->set_desc(d.desc);
        i->set_luckv(d.luckv);
        i->set_cashpct(d.cashpct);
        for (int c : d.cards)
            i->add_cards(c);
    }
    for (const HeroDef& d : m_ctx.items.heros()) {
        Terminal::LoadItemConfig::HERO* h = cfg.add_heros();
        h->set_id(d.id);
        h->set_name(d.name);
        h->set_desc(d.desc);
        h->set_luckv(d.luckv);
        h->set_cashpct(d.cashpct);
        for (const MagicDef& m : d.magics) {
            Terminal::LoadItemConfig::HERO::MAGIC* mg = h->add_magics();
            mg->set_id(m.id);
            mg->set_name(m.name);
            mg->set_desc(m.desc);
        }
        for (int c : d.cards)
            h->add_cards(c);
    }
    for (int s : m_ctx.config.signins)
        cfg.add_signins(s);
    m_ctx.send(conn, kItemConfig, 0, cfg);
}

std::optional<RoleRecord> CGate::richest() {
    std::string today = m_ctx.today();
    // the whole store is read once a day; settlements keep the answer up to date after that
    if (m_richestDate != today) {
        m_richestDate = today;
        m_richest.reset();
        for (const RoleRecord& r : m_ctx.store.allRoles())
            noteWealth(r);
    }
    return m_richest;
}

void CGate::noteWealth(const RoleRecord& r) {
    if (r.bot) return;
    int v = r.dayDate == m_richestDate ? r.dayWealth : 0;
    // day wealth only grows within a day, so the same role may always refresh its entry
    bool better = !m_richest || r.roleid == m_richest->roleid || v > m_richest->dayWealth ||
                  (v == m_richest->dayWealth && r.roleid < m_richest->roleid);
    if (!better) return;
    m_richest = r;
    m_richest->dayWealth = v;
}

void CGate::sendRichest(const ConnectionPtr& conn) {
    std::optional<RoleRecord> best = richest();
    if (!best) return;
    Terminal::UpdateTodayRichest rich;
    rich.set_roleid(best->roleid);
    rich.set_nickname(best->nickname);
    rich.set_sex(best->sex);
    rich.set_avatar(best->avatar);
    rich.set_wealth(best->dayWealth);
    m_ctx.send(conn, kRichest, 0, rich);
}

void CGate::sendRestore(const ConnectionPtr& conn, Online& me) {
    Room* r = findRoom(me.roomid);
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
        std::optional<RoleRecord> role = roleRecord(r->seats[s]);
        if (!role) continue;
        Terminal::RestoreGameRoom::Seat* seat = rr.add_seats();
        seat->set_seat(s);
        CProto::publicRole(*role, seat->mutable_role());
    }
    m_ctx.send(conn, kRestoreRoom, 0, rr);
}

std::string CGate::nameCheck(const std::string& nickname, int maxWidth, uint16_t* err) {
    if (!CText::validUtf8(nickname) || nickname.size() > kMaxNicknameBytes) {
        *err = kErrNameLong;
        return "not valid text or too long";
    }
    int width = CText::nicknameWidth(nickname);
    if (width < 4) {
        *err = kErrNameShort;
        return "too short";
    }
    if (width > maxWidth) {
        *err = kErrNameLong;
        return "too long";
    }
    std::string low = CText::lower(nickname);
    for (const std::string& w : m_sensitive) {
        if (!w.empty() && low.find(w) != std::string::npos) {
            *err = kErrSensitive;
            return "holds a sensitive word";
        }
    }
    if (m_ctx.store.nicknameTaken(nickname)) {
        *err = kErrNameTaken;
        return "taken";
    }
    *err = 0;
    return std::string();
}

void CGate::onNewRole(const ConnectionPtr& conn, const Frame& f) {
    Terminal::NewRoleAsk ask;
    if (!ask.ParseFromString(f.body)) {
        CLog::line("gate conn %u: %s parse fail", conn->id(), ask.GetTypeName().c_str());
        return;
    }
    // The account is the connection's: the ask's session field is never filled.
    ConnState& cs = m_conns[conn->id()];
    if (!cs.loggedIn || cs.roleid || m_ctx.store.roleOf(cs.account, cs.area)) {
        m_ctx.send(conn, kNewRole, kErrNoAccount, Terminal::NewRoleRes());
        return;
    }
    uint16_t err = 0;
    std::string why = nameCheck(ask.nickname(), 20, &err);
    if (err) {
        CLog::line("gate conn %u: nickname refused: %s", conn->id(), why.c_str());
        m_ctx.send(conn, kNewRole, err, Terminal::NewRoleRes());
        return;
    }
    RoleRecord r;
    r.account = cs.account;
    r.area = cs.area;
    r.nickname = ask.nickname();
    r.sex = (ask.sex() == 1 || ask.sex() == 2) ? ask.sex() : 2;
    const std::string& av = ask.avatar();
    if (av.size() <= kMaxAvatarBytes &&
        (av.rfind("http://", 0) == 0 || av.rfind("https://", 0) == 0) && CText::validUtf8(av)) {
        r.avatar = av;
    }
    r.dayDate = m_ctx.today();
    if (!m_ctx.store.createRole(r)) {
        CLog::line("gate conn %u: role could not be created", conn->id());
        m_ctx.send(conn, kNewRole, kErrNameTaken, Terminal::NewRoleRes());
        return;
    }
    CLog::line("gate conn %u: new role %u", conn->id(), r.roleid);
    Online& me = m_online[r.roleid];
    me.role = r;
    me.conn = conn;
    cs.roleid = r.roleid;
    richest();
    noteWealth(r);
    conn->setRoleid(r.roleid);
    Terminal::NewRoleRes res;
    CProto::fullRole(r, m_ctx.today(), res.mutable_role());
    m_ctx.send(conn, kNewRole, 0, res);
    sendRichest(conn);
}

void CGate::onSignIn(const ConnectionPtr& conn, Online& me) {
    int64_t now = m_ctx.now();
    RoleRecord& r = me.role;
    int64_t today = midnight(now);
    if (r.signStamp && midnight(r.signStamp) == today) {
        m_ctx.send(conn, kSignIn, kErrSigned, Terminal::SignInRes());
        return;
    }
    int times = 1;
    if (r.signStamp && today - midnight(r.signStamp) <= 86400 && r.signTimes < 6 &&
        r.signTimes >= 1) {
        times = r.signTimes + 1;
    }
    int add = times - 1 < static_cast<int>(m_ctx.config.signins.size())
                  ? m_ctx.config.signins[times - 1]
                  : 0;
    r.signStamp = static_cast<int>(now);
    r.signTimes = times;
    r.coins += add;
    saveRole(r);
    Terminal::SignInRes res;
    res.set_stamp(static_cast<int>(now));
    res.set_stimes(times);
    res.set_add_coins(add);
    m_ctx.send(conn, kSignIn, 0, res);
}

void CGate::onQueryRole(const ConnectionPtr& conn, const Frame& f) {
    Terminal::QueryRoleAsk ask;
    if (!ask.ParseFromString(f.body)) {
        CLog::line("gate conn %u: %s parse fail", conn->id(), ask.GetTypeName().c_str());
        return;
    }
    Terminal::QueryRoleRes res;
    std::optional<RoleRecord> r = ask.roleid() ? roleRecord(ask.roleid()) : std::nullopt;
    if (r) {
        CProto::publicRole(*r, res.mutable_role());
    } else {
        res.mutable_role()->set_roleid(ask.roleid());
    }
    m_ctx.send(conn, kQueryRole, 0, res);
}

void CGate::onBaseData(const ConnectionPtr& conn, Online& me) {
    Terminal::UpdateBaseData res;
    CProto::baseData(me.role, m_ctx.today(), &res);
    m_ctx.send(conn, kBaseData, 0, res);
}

bool CGate::creditTickets(uint32_t roleid, int tickets) {
    Online* o = online(roleid);
    std::optional<RoleRecord> r =
        o ? std::optional<RoleRecord>(o->role) : m_ctx.store.roleById(roleid);
    if (!r || r->bot) return false;
    r->tickets += tickets;
    if (!m_ctx.store.saveRole(*r)) return false;
    if (o) {
        o->role = *r;
        if (o->conn) onBaseData(o->conn, *o);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Leaving, dropping

void CGate::logout(uint32_t roleid) {
    Online* me = online(roleid);
    if (!me) return;
    if (me->roomid) {
        Room* r = findRoom(me->roomid);
        if (r && r->phase != Room::kPlaying) leaveRoom(roleid, false, nullptr);
    }
    if (me->searchType) stopSearch(*me, true);
    me->conn = nullptr;
}

void CGate::dropRole(uint32_t roleid) {
    Online* me = online(roleid);
    if (!me) return;
    me->conn = nullptr;
    uint64_t generation = ++me->dropGeneration;
    if (me->roomid) {
        Room* r = findRoom(me->roomid);
        // In a game the seat is held; in a room the client closes its room scene itself.
        if (r && r->phase != Room::kPlaying) leaveRoom(roleid, false, nullptr);
    }
    after(m_ctx.config.offlineGraceS, [this, roleid, generation] {
        Online* o = online(roleid);
        if (!o || o->conn || o->dropGeneration != generation) return;
        if (o->searchType) {
            stopSearch(*o, true);
            o->searchDropped = true;
        }
        o->offlineSent = true;
    });
}

void CGate::sendToRoom(const Room& r, uint16_t cmd, const google::protobuf::MessageLite& msg,
                       uint32_t except) {
    std::string body = msg.SerializeAsString();
    for (int s : r.usable()) {
        uint32_t id = r.seats[s];
        if (!id || r.bot[s] || id == except) continue;
        if (r.kind == Room::kMatched && !r.joined[s]) continue;
        if (ConnectionPtr c = connOf(id)) m_ctx.sendBody(c, cmd, 0, body, msg.GetTypeName());
    }
}

void CGate::leaveRoom(uint32_t roleid, bool answer, const ConnectionPtr& conn) {
    Online* me = online(roleid);
    if (!me) return;
    Room* r = findRoom(me->roomid);
    me->roomid = 0;
    if (!r) return;
    int seat = r->seatOf(roleid);
    if (seat < 0) return;
    bool starting = r->phase == Room::kStarting;
    r->seats[seat] = 0;
    r->ready[seat] = false;
    r->bot[seat] = false;
    r->joined[seat] = false;
    r->generation++;
    if (r->searching) {
        r->searching = false;
        for (int s : r->usable()) {
            if (Online* o = r->seats[s] ? online(r->seats[s]) : nullptr) o->searchType = 0;
        }
    }
    if (r->humans() == 0) {
        if (answer) {
            Terminal::QuitRoomRes res;
            res.set_seat(seat);
            res.set_hostseat(r->host);
            m_ctx.send(conn, kQuitRoom, 0, res);
        }
        if (starting) m_games.cancel(r->id);
        deleteRoom(r->id);
        return;
    }
    if (r->host == seat || r->bot[r->host] || !r->seats[r->host]) {
        for (int s : r->usable()) {
            if (r->seats[s] && !r->bot[s]) {
                r->host = s;
                break;
            }
        }
        r->ready[r->host] = true;
    }
    Terminal::QuitRoomRes res;
    res.set_seat(seat);
    res.set_hostseat(r->host);
    if (answer) m_ctx.send(conn, kQuitRoom, 0, res);
    sendToRoom(*r, kQuitRoom, res);
    if (starting) cancelStart(*r, true);
}

void CGate::deleteRoom(uint32_t roomid) {
    Room* r = findRoom(roomid);
    if (!r) return;
    for (int s = 0; s < 4; ++s) {
        if (Online* o = r->seats[s] && !r->bot[s] ? online(r->seats[s]) : nullptr) {
            if (o->roomid == roomid) o->roomid = 0;
        }
    }
    m_rooms.erase(roomid);
}

// ---------------------------------------------------------------------------------------------
// Rooms

Room& CGate::newRoom() {
    uint32_t id = m_nextRoom++;
    Room& r = m_rooms[id];
    r.id = id;
    return r;
}

void CGate::onCreateRoom(const ConnectionPtr& conn, Online& me, const Frame& f) {
    Terminal::CreateRoomAsk ask;
    if (!ask.ParseFromString(f.body)) {
        CLog::line("gate conn %u: %s parse fail", conn->id(), ask.GetTypeName().c_str());
        return;
    }
    Terminal::CreateRoomRes res;
    // Refusals echo the ask too: the client routes the answer by its automatch flag, to the
    // lobby for a team room and to the create-room dialog otherwise.
    res.set_playernum(ask.playernum());
    res.set_gamemode(ask.gamemode());
    res.set_mapname(ask.mapname());
    res.set_automatch(ask.automatch());
    if (me.roomid || me.searchType) {
        m_ctx.send(conn, kCreateRoom, kErrBusy, res);
        return;
    }
    bool team = ask.automatch();
    bool ok = (ask.gamemode() == 1 || ask.gamemode() == 2) &&
              (team || ((ask.playernum() == 2 || ask.playernum() == 4) && isMap(ask.mapname())));
    if (!ok) {
        m_ctx.send(conn, kCreateRoom, kErrRoomParams, res);
        return;
    }
    Room& r = newRoom();
    r.playernum = ask.playernum();
    r.gamemode = ask.gamemode();
    r.mapname = ask.mapname();
    r.kind = team ? Room::kTeam : Room::kCustom;
    r.automatch = team;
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
    m_ctx.send(conn, kCreateRoom, 0, res);
}

namespace {
void fillRoomData(const Room& r, Terminal::JoinRoomRes::RoomData* d) {
    d->set_roomid(r.id);
    d->set_playernum(r.playernum);
    d->set_gamemode(r.gamemode);
    d->set_mapname(r.mapname);
    d->set_automatch(r.automatch ? 1 : 0);
}
}  // namespace

void CGate::onJoinRoom(const ConnectionPtr& conn, Online& me, const Frame& f) {
    Terminal::JoinRoomAsk ask;
    if (!ask.ParseFromString(f.body)) {
        CLog::line("gate conn %u: %s parse fail", conn->id(), ask.GetTypeName().c_str());
        return;
    }
    Room* r = findRoom(ask.roomid());
    if (!r) {
        m_ctx.send(conn, kJoinRoom, kErrNoRoom, Terminal::JoinRoomRes());
        return;
    }
    int seat = r->seatOf(me.role.roleid);
    bool preSeated = seat >= 0 && r->kind == Room::kMatched && !r->joined[seat];
    if (!preSeated) {
        if (me.roomid || me.searchType) {
            m_ctx.send(conn, kJoinRoom, kErrBusy, Terminal::JoinRoomRes());
            return;
        }
        if (r->phase != Room::kWaiting || r->full() || r->kind == Room::kMatched) {
            m_ctx.send(conn, kJoinRoom, kErrRoomFull, Terminal::JoinRoomRes());
            return;
        }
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
        std::optional<RoleRecord> role = roleRecord(r->seats[s]);
        if (!role) continue;
        Terminal::JoinRoomRes::RoomRole* rr = res.add_roles();
        rr->set_seat(s);
        rr->set_ready(r->ready[s]);
        CProto::publicRole(*role, rr->mutable_role());
    }
    fillRoomData(*r, res.mutable_room());
    res.set_hostseat(r->host);
    m_ctx.send(conn, kJoinRoom, 0, res);

    if (r->kind == Room::kMatched) {
        // Every answer already lists the whole pre-seated roster: no pushes.
        bool all = true;
        for (int s : r->usable())
            all = all && (!r->seats[s] || r->joined[s]);
        if (all) scheduleMatchedBegin(*r);
        return;
    }
    Terminal::JoinRoomRes push;
    Terminal::JoinRoomRes::RoomRole* rr = push.add_roles();
    rr->set_seat(seat);
    rr->set_ready(false);
    CProto::publicRole(me.role, rr->mutable_role());
    push.set_hostseat(r->host);
    sendToRoom(*r, kJoinRoom, push, me.role.roleid);
}

void CGate::onQuitRoom(const ConnectionPtr& conn, Online& me) {
    Room* r = findRoom(me.roomid);
    if (!r) {
        m_ctx.send(conn, kQuitRoom, kErrNoRoom, Terminal::QuitRoomRes());
        return;
    }
    if (r->phase == Room::kPlaying) {
        CLog::line("gate conn %u: quit during a game, dropped", conn->id());
        return;
    }
    leaveRoom(me.role.roleid, true, conn);
}

void CGate::onChangeTeam(const ConnectionPtr& conn, Online& me) {
    Room* r = findRoom(me.roomid);
    if (!r) {
        m_ctx.send(conn, kChangeTeam, kErrNoRoom, Terminal::ChangeTeamRes());
        return;
    }
    if (r->kind != Room::kCustom || r->phase != Room::kWaiting) {
        m_ctx.send(conn, kChangeTeam, kErrNotAllowed, Terminal::ChangeTeamRes());
        return;
    }
    int from = r->seatOf(me.role.roleid);
    if (from < 0) {
        m_ctx.send(conn, kChangeTeam, kErrNoRoom, Terminal::ChangeTeamRes());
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
        m_ctx.send(conn, kChangeTeam, kErrRoomFull, Terminal::ChangeTeamRes());
        return;
    }
    std::swap(r->seats[from], r->seats[to]);
    std::swap(r->ready[from], r->ready[to]);
    std::swap(r->joined[from], r->joined[to]);
    if (r->host == from) r->host = to;
    r->generation++;
    Terminal::ChangeTeamRes res;
    res.set_seat_from(from);
    res.set_seat_to(to);
    m_ctx.send(conn, kChangeTeam, 0, res);
    sendToRoom(*r, kChangeTeam, res, me.role.roleid);
}

void CGate::onReady(const ConnectionPtr& conn, Online& me) {
    Room* r = findRoom(me.roomid);
    if (!r) {
        m_ctx.send(conn, kReady, kErrNoRoom, Terminal::RoomReadyRes());
        return;
    }
    int seat = r->seatOf(me.role.roleid);
    if (seat < 0) {
        m_ctx.send(conn, kReady, kErrNoRoom, Terminal::RoomReadyRes());
        return;
    }
    r->ready[seat] = true;
    Terminal::RoomReadyRes res;
    res.set_seat(seat);
    res.set_ready(true);
    m_ctx.send(conn, kReady, 0, res);
    sendToRoom(*r, kReady, res, me.role.roleid);
}

uint32_t CGate::pickBot(const Room& r) {
    std::vector<uint32_t> free;
    for (int i = 0; i < CStore::kBotCount; ++i) {
        uint32_t id = CStore::kFirstBotId + static_cast<uint32_t>(i);
        if (r.seatOf(id) < 0) free.push_back(id);
    }
    if (free.empty()) return 0;
    return free[static_cast<size_t>(m_ctx.rng.range(0, static_cast<int>(free.size()) - 1))];
}

void CGate::seatBot(Room& r, int seat, bool announce) {
    uint32_t id = pickBot(r);
    std::optional<RoleRecord> bot = id ? m_ctx.store.roleById(id) : std::nullopt;
    if (!bot) return;
    r.seats[seat] = id;
    r.bot[seat] = true;
    r.ready[seat] = true;
    r.joined[seat] = true;
    r.generation++;
    if (!announce) return;
    Terminal::JoinRoomRes push;
    Terminal::JoinRoomRes::RoomRole* rr = push.add_roles();
    rr->set_seat(seat);
    rr->set_ready(false);
    CProto::publicRole(*bot, rr->mutable_role());
    push.set_hostseat(r.host);
    sendToRoom(r, kJoinRoom, push);
    Terminal::RoomReadyRes ready;
    ready.set_seat(seat);
    ready.set_ready(true);
    sendToRoom(r, kReady, ready);
}

void CGate::onBegin(const ConnectionPtr& conn, Online& me) {
    Room* r = findRoom(me.roomid);
    if (!r) {
        m_ctx.send(conn, kBegin, kErrNoRoom, Terminal::BeginGameRes());
        return;
    }
    int seat = r->seatOf(me.role.roleid);
    if (seat != r->host || r->kind != Room::kCustom || r->phase != Room::kWaiting) {
        m_ctx.send(conn, kBegin, kErrNotAllowed, Terminal::BeginGameRes());
        return;
    }
    for (int s : r->usable()) {
        if (r->seats[s] && s != r->host && !r->ready[s]) {
            m_ctx.send(conn, kBegin, kErrNotReady, Terminal::BeginGameRes());
            return;
        }
    }
    if (!r->full()) {
        if (!m_ctx.config.bots) {
            m_ctx.send(conn, kBegin, kErrNotReady, Terminal::BeginGameRes());
            return;
        }
        for (int s : r->usable()) {
            if (!r->seats[s]) seatBot(*r, s, true);
        }
        if (!r->full()) {
            m_ctx.send(conn, kBegin, kErrNotReady, Terminal::BeginGameRes());
            return;
        }
    }
    begin(*r);
}

void CGate::begin(Room& r) {
    GamePlan plan;
    plan.roomid = r.id;
    plan.playernum = r.kind == Room::kTeam ? 2 : r.playernum;
    plan.gamemode = r.gamemode;
    plan.mapname = r.mapname;
    for (int s : r.usable()) {
        std::optional<RoleRecord> role = roleRecord(r.seats[s]);
        if (!role) continue;
        plan.seats.push_back({s, *role, r.bot[s]});
    }
    std::array<std::string, 4> sessions = m_games.prepare(plan);
    r.phase = Room::kStarting;
    for (int s : r.usable()) {
        if (r.bot[s] || !r.seats[s]) continue;
        Terminal::BeginGameRes res;
        res.set_session(sessions[s]);
        res.set_ghost(m_ctx.config.host);
        res.set_gport(m_ctx.gamePort);
        if (ConnectionPtr c = connOf(r.seats[s])) m_ctx.send(c, kBegin, 0, res);
    }
}

void CGate::cancelStart(Room& r, bool notify) {
    m_games.cancel(r.id);
    // Readiness is kept: the members' screens show every seat ready after a cancel, and a
    // member's ready button stays disabled, so nobody could get ready again.
    r.phase = Room::kWaiting;
    if (notify) {
        for (int s : r.usable()) {
            if (!r.seats[s] || r.bot[s]) continue;
            if (ConnectionPtr c = connOf(r.seats[s])) m_ctx.sendEmpty(c, kCancelGame, 0);
        }
    }
}

void CGate::onStartTimeout(uint32_t roomid) {
    if (Room* r = findRoom(roomid)) cancelStart(*r, true);
}

void CGate::onGameStarted(uint32_t roomid) {
    if (Room* r = findRoom(roomid)) r->phase = Room::kPlaying;
}

void CGate::onGameOver(uint32_t roomid, const std::vector<SeatSettlement>& results) {
    std::string today = m_ctx.today();
    std::optional<RoleRecord> before = richest();
    for (const SeatSettlement& s : results) {
        if (s.bot) continue;
        Online* o = online(s.roleid);
        std::optional<RoleRecord> rec =
            o ? std::optional<RoleRecord>(o->role) : m_ctx.store.roleById(s.roleid);
        if (!rec) continue;
        RoleRecord& r = *rec;
        r.exp += s.exp;
        r.coins += s.coins;
        r.wealth += s.wealth;
        r.rank = std::max(0, r.rank + s.rankDelta);
        (s.win ? r.win : r.lose) += 1;
        if (s.escaped) r.escape += 1;
        while (r.levExp > 0 && r.exp >= r.levExp) {
            r.exp -= r.levExp;
            r.level += 1;
            r.levExp = 100 * r.level;
        }
        if (r.dayDate != today) {
            r.dayDate = today;
            r.dayWealth = 0;
        }
        r.dayWealth += s.wealth;
        r.weekWealth += s.wealth;
        saveRole(r);
        richest();
        noteWealth(r);
        if (o) {
            o->role = r;
            if (o->conn) onBaseData(o->conn, *o);
        }
    }
    std::optional<RoleRecord> richestNow = richest();
    if (richestNow && (!before || before->roleid != richestNow->roleid)) {
        for (const auto& o : m_online) {
            if (o.second.conn) sendRichest(o.second.conn);
        }
    }
    Room* r = findRoom(roomid);
    if (!r) return;
    r->phase = Room::kWaiting;
    for (int s : r->usable()) {
        if (s != r->host && !r->bot[s]) r->ready[s] = false;
    }
    // Members whose gateway dropped during the game leave now.
    std::vector<uint32_t> gone;
    for (int s : r->usable()) {
        if (r->seats[s] && !r->bot[s]) {
            Online* o = online(r->seats[s]);
            if (!o || !o->conn) gone.push_back(r->seats[s]);
        }
    }
    for (uint32_t id : gone)
        leaveRoom(id, false, nullptr);
}

void CGate::onRoomChat(const ConnectionPtr& conn, Online& me, const Frame& f) {
    Terminal::RoomChatAsk ask;
    if (!ask.ParseFromString(f.body)) {
        CLog::line("gate conn %u: %s parse fail", conn->id(), ask.GetTypeName().c_str());
        return;
    }
    Room* r = findRoom(me.roomid);
    if (!r || r->phase != Room::kWaiting) return;
    if (ask.msg().empty() || ask.msg().size() > kMaxChatBytes || !CText::validUtf8(ask.msg())) {
        CLog::line("gate conn %u: room chat line refused", conn->id());
        return;
    }
    Terminal::RoomChatRes res;
    res.set_roleid(me.role.roleid);
    res.set_faceid(ask.faceid());
    res.set_msg(ask.msg());
    res.set_dtime(m_ctx.timeText("%H:%M:%S"));
    sendToRoom(*r, kRoomChat, res);
}

void CGate::onInvite(const ConnectionPtr& conn, Online& me, const Frame& f) {
    Terminal::RoomInviteAsk ask;
    if (!ask.ParseFromString(f.body)) {
        CLog::line("gate conn %u: %s parse fail", conn->id(), ask.GetTypeName().c_str());
        return;
    }
    Room* r = findRoom(me.roomid);
    uint32_t target = ask.roleid();
    if (!r || r->phase != Room::kWaiting || r->kind == Room::kMatched) {
        m_ctx.sendEmpty(conn, kInvite, kErrInvitee);
        return;
    }
    if (target >= CStore::kFirstBotId && target < CStore::kFirstBotId + CStore::kBotCount) {
        if (r->full() || r->seatOf(target) >= 0) {
            m_ctx.sendEmpty(conn, kInvite, kErrInvitee);
            return;
        }
        // A computer player accepts a moment later and gets ready at once.
        uint32_t roomid = r->id;
        after(kBotJoinAfterS, [this, roomid, target] {
            Room* room = findRoom(roomid);
            if (!room || room->phase != Room::kWaiting || room->full() ||
                room->seatOf(target) >= 0) {
                return;
            }
            std::optional<RoleRecord> bot = m_ctx.store.roleById(target);
            if (!bot) return;
            int s = joinSeat(*room);
            if (s < 0) return;
            room->seats[s] = target;
            room->bot[s] = true;
            room->joined[s] = true;
            room->ready[s] = true;
            room->generation++;
            Terminal::JoinRoomRes push;
            Terminal::JoinRoomRes::RoomRole* rr = push.add_roles();
            rr->set_seat(s);
            rr->set_ready(false);
            CProto::publicRole(*bot, rr->mutable_role());
            push.set_hostseat(room->host);
            sendToRoom(*room, kJoinRoom, push);
            Terminal::RoomReadyRes ready;
            ready.set_seat(s);
            ready.set_ready(true);
            sendToRoom(*room, kReady, ready);
        });
        return;
    }
    Online* them = online(target);
    if (!them || !them->conn || them->roomid || them->searchType || target == me.role.roleid) {
        m_ctx.sendEmpty(conn, kInvite, kErrInvitee);
        return;
    }
    Terminal::RoomInviteRes push;
    push.set_roomid(r->id);
    push.set_roleid(me.role.roleid);
    push.set_nickname(me.role.nickname);
    push.set_playernum(r->playernum);
    push.set_gamemode(r->gamemode);
    push.set_mapname(r->mapname.empty() ? "mapx" : r->mapname);
    m_ctx.send(them->conn, kInvite, 0, push);
}

// ---------------------------------------------------------------------------------------------
// Matching

void CGate::stopSearch(Online& me, bool tellTeam) {
    int type = me.searchType;
    me.searchType = 0;
    if (type != 3) return;
    Room* r = findRoom(me.roomid);
    if (!r || !r->searching) return;
    r->searching = false;
    for (int s : r->usable()) {
        if (!r->seats[s] || r->seats[s] == me.role.roleid) continue;
        Online* o = online(r->seats[s]);
        if (!o) continue;
        o->searchType = 0;
        if (tellTeam && o->conn) {
            Terminal::FastMatchRes res;
            res.set_autotype(3);
            res.set_docancel(true);
            m_ctx.send(o->conn, kFastMatch, 0, res);
        }
    }
}

void CGate::onFastMatch(const ConnectionPtr& conn, Online& me, const Frame& f) {
    Terminal::FastMatchAsk ask;
    if (!ask.ParseFromString(f.body)) {
        CLog::line("gate conn %u: %s parse fail", conn->id(), ask.GetTypeName().c_str());
        return;
    }
    Terminal::FastMatchRes res;
    if (ask.docancel()) {
        // Always answered: the client's panel goes away only on this answer.
        res.set_autotype(me.searchType);
        res.set_docancel(true);
        if (me.searchType) stopSearch(me, true);
        m_ctx.send(conn, kFastMatch, 0, res);
        return;
    }
    int type = ask.autotype();
    if (type == 1 || type == 2) {
        if (me.roomid || me.searchType) {
            m_ctx.send(conn, kFastMatch, kErrBusy, res);
            return;
        }
        me.searchType = type;
        me.searchSince = std::chrono::steady_clock::now();
    } else if (type == 3) {
        Room* r = findRoom(me.roomid);
        if (!r || r->kind != Room::kTeam || r->host != r->seatOf(me.role.roleid) ||
            r->phase != Room::kWaiting || r->searching) {
            m_ctx.send(conn, kFastMatch, kErrNotAllowed, res);
            return;
        }
        r->searching = true;
        for (int s : r->usable()) {
            if (Online* o = r->seats[s] ? online(r->seats[s]) : nullptr) {
                o->searchType = 3;
                o->searchSince = std::chrono::steady_clock::now();
            }
        }
        res.set_autotype(3);
        res.set_docancel(false);
        m_ctx.send(conn, kFastMatch, 0, res);
        sendToRoom(*r, kFastMatch, res, me.role.roleid);
        scheduleMatchTick();
        asio::post(m_ctx.io, [this] { matchTick(); });
        return;
    } else {
        m_ctx.send(conn, kFastMatch, kErrNotAllowed, res);
        return;
    }
    res.set_autotype(type);
    res.set_docancel(false);
    m_ctx.send(conn, kFastMatch, 0, res);
    scheduleMatchTick();
    asio::post(m_ctx.io, [this] { matchTick(); });
}

void CGate::scheduleMatchTick() {
    if (m_matchTimerArmed) return;
    m_matchTimerArmed = true;
    m_matchTimer.expires_after(m_ctx.scaled(kMatchTickS) + std::chrono::milliseconds(1));
    m_matchTimer.async_wait([this](asio::error_code ec) {
        m_matchTimerArmed = false;
        if (ec) return;
        matchTick();
        for (const auto& o : m_online) {
            if (o.second.searchType && o.second.conn) {
                scheduleMatchTick();
                break;
            }
        }
    });
}

void CGate::matchTick() {
    auto now = std::chrono::steady_clock::now();
    double botAfter = m_ctx.config.matchBotAfterS;
    auto waited = [&](const Online& o) {
        return botAfter > 0 && m_ctx.config.bots && now - o.searchSince >= m_ctx.scaled(botAfter);
    };
    // one against one
    std::vector<uint32_t> solo1;
    std::vector<std::vector<uint32_t>> units2;
    std::vector<uint32_t> unitRoom;
    std::set<uint32_t> seenRooms;
    for (const auto& entry : m_online) {
        const Online& o = entry.second;
        if (!o.conn) continue;
        if (o.searchType == 1) solo1.push_back(entry.first);
        if (o.searchType == 2) {
            units2.push_back({entry.first});
            unitRoom.push_back(0);
        }
        if (o.searchType == 3 && !seenRooms.count(o.roomid)) {
            const Room* r = room(o.roomid);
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
    auto since = [&](uint32_t id) { return m_online[id].searchSince; };
    std::sort(solo1.begin(), solo1.end(),
              [&](uint32_t a, uint32_t b) { return since(a) < since(b); });
    while (solo1.size() >= 2) {
        makeMatch({{solo1[0]}, {solo1[1]}}, 2, {});
        solo1.erase(solo1.begin(), solo1.begin() + 2);
    }
    if (solo1.size() == 1 && waited(m_online[solo1[0]])) makeMatch({{solo1[0]}, {}}, 2, {});

    // two against two: a team stays on one side
    std::vector<size_t> order(units2.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return since(units2[a][0]) < since(units2[b][0]); });
    std::vector<std::vector<uint32_t>> sides;
    std::vector<std::vector<uint32_t>> sideRooms;
    std::vector<uint32_t> partial;
    std::vector<uint32_t> partialRooms;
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
    if (!left.empty() && waited(m_online[left[0][0]])) {
        if (left.size() == 1) left.push_back({});
        makeMatch(left, 4, leftRooms);
    }
}

void CGate::makeMatch(const std::vector<std::vector<uint32_t>>& sides, int playernum,
                      const std::vector<uint32_t>& teamRooms) {
    std::set<uint32_t> teamMembers;
    for (uint32_t rid : teamRooms) {
        if (const Room* tr = room(rid)) {
            for (int s : tr->usable()) {
                if (tr->seats[s]) teamMembers.insert(tr->seats[s]);
            }
        }
    }
    // The team rooms dissolve silently: their members' clients leave them by themselves.
    for (uint32_t rid : teamRooms)
        deleteRoom(rid);

    static const char* kMaps[] = {"map1", "map2", "map3", "map4"};
    Room& r = newRoom();
    r.kind = Room::kMatched;
    r.playernum = playernum;
    r.gamemode = 1;
    r.mapname = kMaps[m_ctx.rng.range(0, 3)];
    r.automatch = false;
    r.host = 0;
    const int seatsBySide[2][2] = {{0, 1}, {2, 3}};
    for (int side = 0; side < 2 && side < static_cast<int>(sides.size()); ++side) {
        for (size_t k = 0; k < sides[side].size(); ++k) {
            int seat = playernum == 2 ? (side == 0 ? 0 : 2) : seatsBySide[side][k];
            r.seats[seat] = sides[side][k];
            r.ready[seat] = true;
        }
    }
    for (int s : r.usable()) {
        if (!r.seats[s]) seatBot(r, s, false);
    }
    CLog::line("gate: match made in room %u (%d players, %d people)", r.id, playernum, r.humans());
    uint32_t roomid = r.id;
    for (int s : r.usable()) {
        if (r.bot[s] || !r.seats[s]) continue;
        Online* o = online(r.seats[s]);
        if (!o) continue;
        o->searchType = 0;
        o->roomid = roomid;
        Terminal::AutoMatchOK ok;
        ok.set_roomid(roomid);
        ok.set_team(teamMembers.count(r.seats[s]) > 0);
        if (o->conn) m_ctx.send(o->conn, kMatchFound, 0, ok);
    }
    uint64_t generation = r.generation;
    after(m_ctx.config.matchedJoinTimeoutS, [this, roomid, generation] {
        Room* room = findRoom(roomid);
        if (!room || room->phase != Room::kWaiting || room->generation != generation) return;
        for (int s : room->usable()) {
            if (!room->seats[s] || room->bot[s] || room->joined[s]) continue;
            uint32_t gone = room->seats[s];
            CLog::line("gate: room %u: role %u did not join in time; a computer player sits in",
                       roomid, gone);
            if (Online* o = online(gone)) o->roomid = 0;
            room->seats[s] = 0;
            room->ready[s] = false;
            // the host moves before the others hear of the leave: they learn it from this answer
            if (room->host == s) {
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
            sendToRoom(*room, kQuitRoom, quit);
            seatBot(*room, s, true);
        }
        if (room->humans() == 0) {
            deleteRoom(roomid);
            return;
        }
        scheduleMatchedBegin(*room);
    });
}

void CGate::scheduleMatchedBegin(Room& r) {
    uint32_t roomid = r.id;
    uint64_t generation = r.generation;
    after(m_ctx.config.matchAutobeginMs / 1000.0, [this, roomid, generation] {
        Room* room = findRoom(roomid);
        if (!room || room->phase != Room::kWaiting || room->generation != generation) return;
        for (int s : room->usable()) {
            if (room->seats[s] && !room->joined[s]) return;
        }
        begin(*room);
    });
}

// ---------------------------------------------------------------------------------------------

uint32_t CGate::startTestGame(const std::vector<uint32_t>& roles, int playernum, int gamemode,
                              const std::string& mapname) {
    if ((playernum != 2 && playernum != 4) || !isMap(mapname) || roles.empty()) return 0;
    for (uint32_t id : roles) {
        Online* o = online(id);
        if (!o || !o->conn || o->roomid || o->searchType) return 0;
    }
    Room& r = newRoom();
    r.playernum = playernum;
    r.gamemode = gamemode == 2 ? 2 : 1;
    r.mapname = mapname;
    std::vector<int> seats = r.usable();
    for (size_t i = 0; i < roles.size() && i < seats.size(); ++i) {
        r.seats[seats[i]] = roles[i];
        r.ready[seats[i]] = true;
        r.joined[seats[i]] = true;
        online(roles[i])->roomid = r.id;
    }
    for (int s : seats) {
        if (!r.seats[s]) seatBot(r, s, false);
    }
    r.host = seats[0];
    begin(r);
    return r.id;
}

void CGate::reset() {
    std::vector<ConnectionPtr> open;
    for (const auto& c : m_connById)
        open.push_back(c.second);
    for (const auto& o : m_online) {
        if (o.second.conn) open.push_back(o.second.conn);
    }
    for (const ConnectionPtr& c : open)
        c->close("fin");
    for (auto& t : m_timers)
        t.second->cancel();
    m_timers.clear();
    m_matchTimer.cancel();
    m_conns.clear();
    m_connById.clear();
    m_online.clear();
    m_rooms.clear();
    m_nextRoom = 1;
    m_richest.reset();
    m_richestDate.clear();
}

std::string CGate::stateJson() const {
    JsonPtr root(cJSON_CreateObject());
    cJSON* roles = cJSON_AddArrayToObject(root.get(), "online");
    for (const auto& o : m_online) {
        cJSON* e = cJSON_CreateObject();
        cJSON_AddNumberToObject(e, "roleid", o.first);
        cJSON_AddStringToObject(e, "nickname", o.second.role.nickname.c_str());
        cJSON_AddBoolToObject(e, "connected", o.second.conn != nullptr);
        cJSON_AddNumberToObject(e, "roomid", o.second.roomid);
        cJSON_AddNumberToObject(e, "search", o.second.searchType);
        cJSON_AddNumberToObject(e, "coins", o.second.role.coins);
        cJSON_AddNumberToObject(e, "tickets", o.second.role.tickets);
        cJSON_AddItemToArray(roles, e);
    }
    cJSON* rooms = cJSON_AddArrayToObject(root.get(), "rooms");
    for (const auto& entry : m_rooms) {
        const Room& r = entry.second;
        cJSON* e = cJSON_CreateObject();
        cJSON_AddNumberToObject(e, "roomid", r.id);
        cJSON_AddNumberToObject(e, "playernum", r.playernum);
        cJSON_AddStringToObject(e, "mapname", r.mapname.c_str());
        cJSON_AddNumberToObject(e, "phase", r.phase);
        cJSON_AddNumberToObject(e, "kind", r.kind);
        cJSON_AddNumberToObject(e, "host", r.host);
        cJSON* seats = cJSON_AddArrayToObject(e, "seats");
        for (int s = 0; s < 4; ++s)
            cJSON_AddItemToArray(seats, cJSON_CreateNumber(r.seats[s]));
        cJSON_AddItemToArray(rooms, e);
    }
    char* s = cJSON_PrintUnformatted(root.get());
    std::string out = s ? s : "{}";
    cJSON_free(s);
    return out;
}

}  // namespace tolvsrv
