/*
 * Takes a connection from its login text to an online role, keeps that role's balances and daily
 * wealth up to date while it is known, and lets it go again after a logout or a lost connection. A
 * login resolves an account first, by password or by platform id, and both ways meet in loggedIn,
 * which binds connection and role to each other and then has afterLogin push the state a client
 * needs. Password hashes run on a thread pool, and their results are posted back to the io loop,
 * where session and role state is changed. The online table holds the live copy of a role and the
 * store the lasting one, so code that changes a balance writes both. Sweeps on a timer remove
 * roles that have stayed offline long enough.
 */
#include "gate/CSessions.h"

#include <algorithm>
#include <ctime>
#include <thread>

#include "Cmd.h"
#include "ErrCode.h"
#include "core/CDigest.h"
#include "core/CLog.h"
#include "core/CText.h"
#include "game/CProto.h"
#include "json/Json.h"
#include "terminal.pb.h"

namespace tolvsrv {

namespace {

// Both limits are in bytes, not characters. A nickname over its limit is refused, while an avatar
// over its limit is left out and the role is still made.
constexpr size_t kMaxNicknameBytes = 64;
constexpr size_t kMaxAvatarBytes = 256;
// The `cid` of a login text that selects user name and password; any other value is taken as a
// platform login.
constexpr int kOwnAccountChannel = 100;
// The forgetting sweep runs at most this often in real time, whatever the time scale.
constexpr auto kMinForgetSweep = std::chrono::milliseconds(10);

// Local midnight of a unix time.
int64_t midnight(int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    tm.tm_hour = 0;
    tm.tm_min = 0;
    tm.tm_sec = 0;
    // -1 lets mktime work out whether daylight saving applies at that midnight, which can differ
    // from the hour `t` fell in.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

// Characters as the client's text field counts them: UTF-8 sequences.
size_t utf8Chars(const std::string& s) {
    // Counts each byte that is not a continuation byte (binary 10xxxxxx). "é" is the bytes C3 A9
    // and counts as 1, where size() gives 2.
    size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

// Threads for password hashing: half the cores, held between 2 and 4. 6 cores give 3 and 16 give
// 4; hardware_concurrency may return 0 when the count is unknown, which gives 2.
unsigned hashThreads() {
    return std::clamp(std::thread::hardware_concurrency() / 2, 2u, 4u);
}

}  // namespace

CSessions::CSessions(CContext& ctx, CGameHost& games, COnlineRoles& online, CRooms& rooms,
                     CMatchmaking& matching, CTimers& timers)
    : m_ctx(ctx),
      m_games(games),
      m_online(online),
      m_rooms(rooms),
      m_matching(matching),
      m_timers(timers),
      m_throttle(ctx.scaled(ctx.config.loginBackoffS)),
      m_forgetTimer(ctx.io),
      m_pool(hashThreads()) {}

CSessions::~CSessions() = default;

// The handlers for kRole commands dereference `me` without a check, relying on the route's promise
// that it is not null. Role creation asks for an account alone, since its caller has no role yet.
void CSessions::addRoutes(CRouteTable& table) {
    using Needs = CRouteTable::Needs;
    table.add(cmd::kLogin, Needs::kNothing,
              [this](const ConnectionPtr& c, GateSession& cs, OnlineRole*, const Frame& f) {
                  onLogin(c, cs, f);
              });
    table.add(cmd::kNewRole, Needs::kAccount,
              [this](const ConnectionPtr& c, GateSession& cs, OnlineRole*, const Frame& f) {
                  onNewRole(c, cs, f);
              });
    table.add(cmd::kQueryRole, Needs::kAccount,
              [this](const ConnectionPtr& c, GateSession&, OnlineRole*, const Frame& f) {
                  onQueryRole(c, f);
              });
    table.add(cmd::kSignIn, Needs::kRole,
              [this](const ConnectionPtr& c, GateSession&, OnlineRole* me, const Frame&) {
                  onSignIn(c, *me);
              });
    table.add(cmd::kUpdateBaseData, Needs::kRole,
              [this](const ConnectionPtr& c, GateSession&, OnlineRole* me, const Frame&) {
                  sendBaseData(c, *me);
              });
}

void CSessions::reset() {
    // Hashes still running on the pool carry the old epoch, so offLoop drops their answers instead
    // of logging somebody in to the cleared state.
    m_epoch++;
    m_forgetTimer.cancel();
    m_online.clear();
    m_throttle.clear();
    m_richest.reset();
    // With no date set, the next call of richest() reads the store again.
    m_richestDate.clear();
}

// ---------------------------------------------------------------------------------------------
// Login

void CSessions::onLogin(const ConnectionPtr& conn, GateSession& cs, const Frame& f) {
    Terminal::LoginAsk ask;
    if (!parseAsk(conn, f, ask)) return;
    // A new login on this connection logs its role out first.
    if (cs.role) {
        // Must run while cs.role still names the old role; clearing it afterwards keeps this
        // connection from speaking for that role if the new login fails.
        logout(cs.role);
        cs.role = 0;
    }
    // Stays false until loggedIn, so a refused login also ends the account's earlier login on this
    // connection.
    cs.loggedIn = false;

    // The login text holds the password digest: it is parsed, never logged.
    json::Ptr text = json::parse(ask.session());
    std::optional<int32_t> area = json::i32(text.get(), "area");
    std::optional<int32_t> cid = json::i32(text.get(), "cid");
    bool areaKnown = false;
    if (area) {
        for (const AreaEntry& a : m_ctx.config.areas)
            areaKnown = areaKnown || a.id == *area;
    }
    // The area has to be one of the configured ones, because it is later part of the key under
    // which the role is looked up and created.
    if (!areaKnown || !cid) {
        CLog::limited("gate conn %u: login text not valid or unknown area, refused", conn->id());
        m_ctx.send(conn, cmd::kLogin, err::kLoginText, Terminal::LoginRes());
        return;
    }
    if (*cid == kOwnAccountChannel) {
        std::string usr = json::textOr(text.get(), "usr");
        std::string pw = json::textOr(text.get(), "pw");
        if (usr.empty() || pw.empty()) {
            CLog::line("gate conn %u: own-account login without user or password", conn->id());
            m_ctx.send(conn, cmd::kLogin, err::kLoginText, Terminal::LoginRes());
            return;
        }
        // Measured in characters, so a name in a multi-byte script gets the same length as one in
        // plain ASCII.
        if (utf8Chars(usr) > kMaxUserChars) {
            CLog::limited("gate conn %u: user name of %zu characters, refused", conn->id(),
                          utf8Chars(usr));
            m_ctx.send(conn, cmd::kLogin, err::kLoginText, Terminal::LoginRes());
            return;
        }
        ownLogin(conn, cs, usr, pw, *area, ask.reconn());
        return;
    }
    std::string openid = json::textOr(text.get(), "openid");
    if (!m_ctx.config.trustPlatformLogin || openid.empty()) {
        CLog::line("gate conn %u: platform login not accepted", conn->id());
        m_ctx.send(conn, cmd::kLogin, err::kLoginText, Terminal::LoginRes());
        return;
    }
    // The channel is part of the key, so the same openid on two channels means two accounts: cid 7
    // with openid "abc" gives "7:abc".
    std::string key = std::to_string(*cid) + ":" + openid;
    std::optional<AccountRecord> account = m_ctx.store.findAccount(key);
    // The first login of a platform user creates the account; there is no separate registration
    // step.
    if (!account) account = m_ctx.store.createPlatformAccount(key);
    if (!account) {
        m_ctx.send(conn, cmd::kLogin, err::kLoginText, Terminal::LoginRes());
        return;
    }
    loggedIn(conn, cs, *account, *area, ask.reconn());
}

// The salted hash is slow on purpose: it runs on the pool, and the connection's further frames
// wait until its answer is back on the loop. A connection or account that keeps failing is
// refused for a while without hashing at all.
void CSessions::ownLogin(const ConnectionPtr& conn, GateSession& cs, const std::string& usr,
                         const std::string& pw, int area, bool reconn) {
    auto now = std::chrono::steady_clock::now();
    // Set again at each login, so the back-off follows the present configuration and time scale
    // rather than those at construction.
    m_throttle.setBase(m_ctx.scaled(m_ctx.config.loginBackoffS));
    // Two records can refuse a login: this one counts failures on the connection, whichever
    // accounts it tried; the one below counts failures on the account, whichever connections they
    // came from. Both refusals use the code of a wrong password, and neither adds a failure.
    if (m_throttle.locked(cs.throttle, now)) {
        CLog::limited("gate conn %u: login refused for a while after %d wrong passwords here",
                      conn->id(), cs.throttle.failures);
        m_ctx.send(conn, cmd::kLogin, err::kBadLogin, Terminal::LoginRes());
        return;
    }
    std::optional<AccountRecord> account = m_ctx.store.findAccount(usr);
    if (account) {
        const CLoginThrottle::Record* locked = m_throttle.findAccount(account->id);
        if (locked && m_throttle.locked(*locked, now)) {
            CLog::limited(
                "gate conn %u: login of account %lld refused for a while after %d wrong "
                "passwords",
                conn->id(), static_cast<long long>(account->id), locked->failures);
            m_ctx.send(conn, cmd::kLogin, err::kBadLogin, Terminal::LoginRes());
            return;
        }
        // Without a stored verifier there is nothing to compare with, so no password fits. The
        // refusal comes before any hashing and is not counted in the throttle.
        if (account->verifier.empty()) {
            CLog::line("gate conn %u: wrong password", conn->id());
            m_ctx.send(conn, cmd::kLogin, err::kBadLogin, Terminal::LoginRes());
            return;
        }
        // The id and verifier are copied for the callback, since `account` is gone by the time the
        // hash is ready.
        int64_t id = account->id;
        std::string verifier = account->verifier;
        offLoop(
            conn, [pw, salt = account->salt] { return CDigest::passwordVerifier(pw, salt); },
            [this, conn, id, verifier, area, reconn](const std::string& made) {
                checked(conn, id, area, reconn, CDigest::equalsConstantTime(made, verifier));
            });
        return;
    }
    // With automatic registration off, an unknown user name gets the same error code as a wrong
    // password.
    if (!m_ctx.config.autoRegister) {
        m_ctx.send(conn, cmd::kLogin, err::kBadLogin, Terminal::LoginRes());
        return;
    }
    // Limits the accounts one connection can make. The count goes up in created(), after the store
    // has accepted the account, so failed attempts do not use it up.
    if (cs.accountsMade >= m_ctx.config.newAccountsPerConn) {
        CLog::limited("gate conn %u: new account refused: %d made on this connection already",
                      conn->id(), cs.accountsMade);
        m_ctx.send(conn, cmd::kLogin, err::kNoAccount, Terminal::LoginRes());
        return;
    }
    // Captured by both callbacks below: the job hashes with this salt and created() stores it. The
    // two must be the same value, or later logins could not reproduce the verifier.
    std::string salt = CDigest::randomHex(16);
    offLoop(
        conn, [pw, salt] { return CDigest::passwordVerifier(pw, salt); },
        [this, conn, usr, salt, area, reconn](const std::string& made) {
            created(conn, usr, salt, made, area, reconn);
        });
}

// Runs `job` on the pool and `done` with its result on the io loop. `job` must work on its own
// copies, as the lambdas in ownLogin do, because it runs beside the loop; `done` may use the
// sessions and the store's results freely there.
void CSessions::offLoop(const ConnectionPtr& conn, std::function<std::string()> job,
                        std::function<void(const std::string&)> done) {
    GateSession& cs = conn->ensureContext<GateSession>();
    cs.loginBusy = true;
    // Made here and only moved on the pool, so the connection is never released there.
    auto back = [this, alive = std::weak_ptr<int>(m_alive), epoch = m_epoch, conn,
                 done = std::move(done)](const std::string& made) {
        // The order matters: `alive` is tested first because reading m_epoch needs this object to
        // exist still. The answer is also dropped after a reset or once the connection has closed.
        if (!alive.lock() || epoch != m_epoch || !conn->open()) return;
        GateSession* s = conn->context<GateSession>();
        if (!s) return;
        // Cleared before `done`, and m_resume comes last, so frames that waited are handled after
        // the login has taken effect.
        s->loginBusy = false;
        done(made);
        if (m_resume) m_resume(conn);
    };
    // The io context is captured by itself, so the pool thread posts the answer without touching
    // this object, which may be gone by then. `mutable` is needed to move `back` onward; a const
    // capture would be copied instead.
    m_pool.run([&io = m_ctx.io, job = std::move(job), back = std::move(back)]() mutable {
        std::string made = job();
        asio::post(io, [back = std::move(back), made = std::move(made)]() { back(made); });
    });
}

void CSessions::checked(const ConnectionPtr& conn, int64_t accountId, int area, bool reconn,
                        bool ok) {
    // The session is fetched from the connection again, because the reference ownLogin had is not
    // carried across the wait for the hash.
    GateSession& cs = conn->ensureContext<GateSession>();
    auto now = std::chrono::steady_clock::now();
    if (!ok) {
        m_throttle.fail(cs.throttle, now);
        // The failure counts against both the connection and the account, so neither changing
        // accounts on one connection nor changing connections for one account starts from zero.
        m_throttle.fail(m_throttle.account(accountId, now), now);
        CLog::line("gate conn %u: wrong password", conn->id());
        m_ctx.send(conn, cmd::kLogin, err::kBadLogin, Terminal::LoginRes());
        return;
    }
    // A right password wipes both records, so earlier typing errors do not add to later ones.
    cs.throttle = CLoginThrottle::Record();
    m_throttle.clearAccount(accountId);
    // loggedIn reads nothing but the id of the account, so the other fields can stay at their
    // defaults.
    AccountRecord account;
    account.id = accountId;
    loggedIn(conn, cs, account, area, reconn);
}

void CSessions::created(const ConnectionPtr& conn, const std::string& usr, const std::string& salt,
                        const std::string& verifier, int area, bool reconn) {
    GateSession& cs = conn->ensureContext<GateSession>();
    // ownLogin found the name free before the hash was made, but another login may have taken it
    // since, so the store's answer here decides.
    std::optional<AccountRecord> account = m_ctx.store.createAccount(usr, salt, verifier);
    if (!account) {
        // another connection made the same account meanwhile
        CLog::line("gate conn %u: account could not be created", conn->id());
        m_ctx.send(conn, cmd::kLogin, err::kBadLogin, Terminal::LoginRes());
        return;
    }
    cs.accountsMade++;
    CLog::line("gate conn %u: new account %lld", conn->id(), static_cast<long long>(account->id));
    loggedIn(conn, cs, *account, area, reconn);
}

void CSessions::loggedIn(const ConnectionPtr& conn, GateSession& cs, const AccountRecord& account,
                         int area, bool reconn) {
    // From here on the connection counts as logged in, even when the account has no role in this
    // area yet; onNewRole relies on these three fields.
    cs.account = account.id;
    cs.area = area;
    cs.loggedIn = true;

    std::optional<RoleRecord> role = m_ctx.store.roleOf(cs.account, cs.area);
    Terminal::LoginRes res;
    if (!role) {
        // Role id 0 with kOk tells the client that the login worked but a role has to be created.
        res.mutable_role()->set_roleid(0);
        m_ctx.send(conn, cmd::kLogin, err::kOk, res);
        if (!cs.configSent && !reconn) sendItemConfig(conn, cs);
        return;
    }
    uint32_t roleid = role->roleid;
    // A role still in memory is used as it stands, not replaced by the record just read: it also
    // carries its room, its search and the flags left by a drop.
    OnlineRole* known = m_online.find(roleid);
    if (!known) {
        known = &m_online.add(*role);
    } else if (known->conn && known->conn != conn) {
        // The newer connection wins; closing the older one would start a reconnect loop.
        CLog::line("gate: role %u logged in again on conn %u; conn %u detached", roleid, conn->id(),
                   known->conn->id());
        GateSession& old = known->conn->ensureContext<GateSession>();
        old.replaced = true;
        // With its role cleared, the old connection's later close finds nothing to drop and leaves
        // the newer login alone.
        old.role = 0;
        // The client that logs in shows no room scene (a reconnecting one closes its own), so
        // the role leaves a room that is not playing.
        Room* r = known->roomid ? m_rooms.find(known->roomid) : nullptr;
        if (r && r->phase != Room::kPlaying) m_rooms.leaveRoom(roleid, false, nullptr);
    }
    OnlineRole& me = *known;
    me.conn = conn;
    // Makes the grace timer of an earlier drop void; dropRole compares this number before it ends
    // a search or reports the role as gone.
    me.dropGeneration++;
    cs.role = roleid;
    CProto::fullRole(me.role, m_ctx.today(), res.mutable_role());
    // The hooks add their part to the login answer, so they have to run before it is sent; the
    // `entered` hooks in afterLogin run after it.
    for (const SessionHooks& h : m_hooks)
        if (h.fillLogin) h.fillLogin(me, res.mutable_role());
    m_rooms.offerInvitees(roleid, res.mutable_role());
    m_ctx.send(conn, cmd::kLogin, err::kOk, res);
    afterLogin(conn, cs, me, reconn);
}

void CSessions::afterLogin(const ConnectionPtr& conn, GateSession& cs, OnlineRole& me,
                           bool reconn) {
    if (!cs.configSent && !reconn) sendItemConfig(conn, cs);
    // absolute values, the same as the login answer's: a client that missed a settlement
    // while it was away is corrected either way
    sendBaseData(conn, me);
    sendRichest(conn);
    // The grace timer ended the search while the client was away, so a reconnecting client, which
    // may still show it, is told of the cancellation. Type 1 is sent when the role no longer holds
    // a search type.
    if (reconn && me.searchDropped) {
        Terminal::FastMatchRes res;
        res.set_autotype(me.searchType ? me.searchType : 1);
        res.set_docancel(true);
        m_ctx.send(conn, cmd::kFastMatch, err::kOk, res);
    }
    // A new client shows no matching panel, so a search still held from before ends quietly.
    if (!reconn && me.searchType) m_matching.stopSearch(me, true);
    // Reset after the check above has used it. While it is set, forgetOffline keeps the role in
    // memory.
    me.searchDropped = false;
    me.offlineSent = false;
    // A fresh client knows nothing of the running game and needs the room sent; a reconnecting one
    // is not sent it here.
    if (!reconn && me.roomid && m_games.playing(me.roomid)) m_rooms.sendRestore(conn, me);
    for (const SessionHooks& h : m_hooks)
        if (h.entered) h.entered(conn, me);
}

void CSessions::sendItemConfig(const ConnectionPtr& conn, GateSession& cs) {
    // Marks the configuration as sent, so the callers do not repeat it on this connection, for
    // example when a second account logs in there.
    cs.configSent = true;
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
    // The order matters: onSignIn pays the entry at the position of the day within the streak.
    for (int s : m_ctx.config.signins)
        cfg.add_signins(s);
    m_ctx.send(conn, cmd::kLoadItemConfig, err::kOk, cfg);
}

// ---------------------------------------------------------------------------------------------
// Roles

std::optional<RoleRecord> CSessions::richest() {
    std::string today = m_ctx.today();
    // the whole store is read once a day; settlements keep the answer up to date after that
    if (m_richestDate != today) {
        // The date has to be set before the scan, because noteWealth compares each role's dayDate
        // with it to decide whether its day wealth still counts.
        m_richestDate = today;
        m_richest.reset();
        for (const RoleRecord& r : m_ctx.store.allRoles())
            noteWealth(r);
    }
    return m_richest;
}

void CSessions::noteWealth(const RoleRecord& r) {
    if (r.bot) return;
    // Wealth from an earlier day counts as 0. At the start of a day all roles are thus equal, and
    // the tie rule below picks the lowest role id. With 300 each, role 9 takes the place of role
    // 12, but not the other way round.
    int v = r.dayDate == m_richestDate ? r.dayWealth : 0;
    // day wealth only grows within a day, so the same role may always refresh its entry
    bool better = !m_richest || r.roleid == m_richest->roleid || v > m_richest->dayWealth ||
                  (v == m_richest->dayWealth && r.roleid < m_richest->roleid);
    if (!better) return;
    m_richest = r;
    // Stores the value valid for today, as the record itself may still hold the amount of an
    // earlier day.
    m_richest->dayWealth = v;
}

void CSessions::sendRichest(const ConnectionPtr& conn) {
    std::optional<RoleRecord> best = richest();
    // Empty as long as the store holds no role other than bots; then nothing is sent.
    if (!best) return;
    Terminal::UpdateTodayRichest rich;
    rich.set_roleid(best->roleid);
    rich.set_nickname(best->nickname);
    rich.set_sex(best->sex);
    rich.set_avatar(best->avatar);
    rich.set_wealth(best->dayWealth);
    m_ctx.send(conn, cmd::kTodayRichest, err::kOk, rich);
}

std::string CSessions::nameCheck(const std::string& nickname, int maxWidth, uint16_t* err) {
    // Checked first, so the width and word checks below work on valid text of limited size.
    if (!CText::validUtf8(nickname) || nickname.size() > kMaxNicknameBytes) {
        *err = err::kNameLong;
        return "not valid text or too long";
    }
    int width = CText::nicknameWidth(nickname);
    // The bounds are display widths from CText, not bytes or characters; the widths 4 and
    // `maxWidth` are themselves allowed.
    if (width < 4) {
        *err = err::kNameShort;
        return "too short";
    }
    if (width > maxWidth) {
        *err = err::kNameLong;
        return "too long";
    }
    std::string low = CText::lower(nickname);
    for (const std::string& w : m_sensitive) {
        // An empty word is skipped because find would report it in any name. The name was lowered
        // but the words are not, so the list has to hold them in lower case.
        if (!w.empty() && low.find(w) != std::string::npos) {
            *err = err::kSensitive;
            return "holds a sensitive word";
        }
    }
    if (m_ctx.store.nicknameTaken(nickname)) {
        *err = err::kNameTaken;
        return "taken";
    }
    *err = err::kOk;
    return std::string();
}

void CSessions::onNewRole(const ConnectionPtr& conn, GateSession& cs, const Frame& f) {
    Terminal::NewRoleAsk ask;
    if (!parseAsk(conn, f, ask)) return;
    // The account is the connection's: the ask's session field is never filled.
    if (!cs.loggedIn || cs.role || m_ctx.store.roleOf(cs.account, cs.area)) {
        m_ctx.send(conn, cmd::kNewRole, err::kNoAccount, Terminal::NewRoleRes());
        return;
    }
    uint16_t err = 0;
    std::string why = nameCheck(ask.nickname(), 20, &err);
    if (err) {
        CLog::line("gate conn %u: nickname refused: %s", conn->id(), why.c_str());
        m_ctx.send(conn, cmd::kNewRole, err, Terminal::NewRoleRes());
        return;
    }
    RoleRecord r;
    r.account = cs.account;
    r.area = cs.area;
    r.nickname = ask.nickname();
    // Any value other than 1 or 2 becomes 2, so the stored field holds one of the two.
    r.sex = (ask.sex() == 1 || ask.sex() == 2) ? ask.sex() : 2;
    const std::string& av = ask.avatar();
    // An avatar that is too long, has another scheme or is not valid UTF-8 is dropped without an
    // error, and the role gets none.
    if (av.size() <= kMaxAvatarBytes &&
        (av.rfind("http://", 0) == 0 || av.rfind("https://", 0) == 0) && CText::validUtf8(av)) {
        r.avatar = av;
    }
    r.dayDate = m_ctx.today();
    // The record gets its role id here; the online table, the session and the answer below all use
    // it.
    if (!m_ctx.store.createRole(r)) {
        CLog::line("gate conn %u: role could not be created", conn->id());
        m_ctx.send(conn, cmd::kNewRole, err::kNameTaken, Terminal::NewRoleRes());
        return;
    }
    CLog::line("gate conn %u: new role %u", conn->id(), r.roleid);
    OnlineRole& me = m_online.add(r);
    me.conn = conn;
    cs.role = r.roleid;
    for (const SessionHooks& h : m_hooks)
        if (h.created) h.created(r);
    // Called for its effect: it moves the ranking to today if the day has changed, so that
    // noteWealth compares against the right date.
    richest();
    noteWealth(r);
    Terminal::NewRoleRes res;
    CProto::fullRole(r, m_ctx.today(), res.mutable_role());
    m_rooms.offerInvitees(r.roleid, res.mutable_role());
    m_ctx.send(conn, cmd::kNewRole, err::kOk, res);
    sendRichest(conn);
    for (const SessionHooks& h : m_hooks)
        if (h.entered) h.entered(conn, me);
}

void CSessions::onSignIn(const ConnectionPtr& conn, OnlineRole& me) {
    int64_t now = m_ctx.now();
    RoleRecord& r = me.role;
    int64_t today = midnight(now);
    // A stamp of 0 means the role has not signed in yet. Days are compared by local midnight, so
    // 23:59 and 00:01 are two different days.
    if (r.signStamp && midnight(r.signStamp) == today) {
        m_ctx.send(conn, cmd::kSignIn, err::kSignedToday, Terminal::SignInRes());
        return;
    }
    int times = 1;
    // The streak goes on if the last sign-in was the day before, and starts again after the sixth.
    // Signed yesterday with signTimes 3 gives 4 and pays signins[3]; with signTimes 6, or after a
    // missed day, it gives 1 and pays signins[0].
    if (r.signStamp && today - midnight(r.signStamp) <= 86400 && r.signTimes < 6 &&
        r.signTimes >= 1) {
        times = r.signTimes + 1;
    }
    // A configured list shorter than the streak pays 0 for the days beyond its end; the sign-in
    // still counts.
    int add = times - 1 < static_cast<int>(m_ctx.config.signins.size())
                  ? m_ctx.config.signins[times - 1]
                  : 0;
    r.signStamp = static_cast<int>(now);
    r.signTimes = times;
    r.coins += add;
    m_online.save(r);
    Terminal::SignInRes res;
    res.set_stamp(static_cast<int>(now));
    res.set_stimes(times);
    res.set_add_coins(add);
    m_ctx.send(conn, cmd::kSignIn, err::kOk, res);
}

void CSessions::onQueryRole(const ConnectionPtr& conn, const Frame& f) {
    Terminal::QueryRoleAsk ask;
    if (!parseAsk(conn, f, ask)) return;
    Terminal::QueryRoleRes res;
    // Id 0 or an unknown role is no error: the answer is kOk with just the asked id, so the client
    // can match it to its question.
    std::optional<RoleRecord> r = ask.roleid() ? m_online.record(ask.roleid()) : std::nullopt;
    if (r) {
        CProto::publicRole(*r, res.mutable_role());
    } else {
        res.mutable_role()->set_roleid(ask.roleid());
    }
    m_ctx.send(conn, cmd::kQueryRole, err::kOk, res);
}

void CSessions::sendBaseData(const ConnectionPtr& conn, const OnlineRole& me) {
    Terminal::UpdateBaseData res;
    CProto::baseData(me.role, m_ctx.today(), &res);
    m_ctx.send(conn, cmd::kUpdateBaseData, err::kOk, res);
}

// Works for online and offline roles. The change is made on a copy that reaches the online table
// after the store has saved it, so a failed save leaves memory unchanged. Returns false for an
// unknown role, a bot or a failed save.
bool CSessions::creditTickets(uint32_t roleid, int tickets) {
    OnlineRole* o = m_online.find(roleid);
    std::optional<RoleRecord> r =
        o ? std::optional<RoleRecord>(o->role) : m_ctx.store.roleById(roleid);
    if (!r || r->bot) return false;
    r->tickets += tickets;
    if (!m_ctx.store.saveRole(*r)) return false;
    if (o) {
        o->role = *r;
        if (o->conn) sendBaseData(o->conn, *o);
    }
    return true;
}

// Takes both amounts or neither. With 50 coins and 3 tickets, a charge of 40 coins and 5 tickets
// returns kNoTickets, deducts nothing and reports 50 and 3. For an unknown role or a failed save
// the two outputs are not written, so a caller must not read them on the strength of kNoCoins
// alone.
int CSessions::chargeAccount(uint32_t roleid, int coins, int tickets, int* coinsNow,
                             int* ticketsNow) {
    OnlineRole* o = m_online.find(roleid);
    std::optional<RoleRecord> r =
        o ? std::optional<RoleRecord>(o->role) : m_ctx.store.roleById(roleid);
    if (!r) return err::kNoCoins;
    int refusal = err::kOk;
    if (r->coins < coins) {
        refusal = err::kNoCoins;
    } else if (r->tickets < tickets) {
        refusal = err::kNoTickets;
    } else {
        r->coins -= coins;
        r->tickets -= tickets;
        if (!m_ctx.store.saveRole(*r)) {
            CLog::line("gate: role %u: the store refresh charge was not saved", roleid);
            return err::kNoCoins;
        }
        if (o) {
            o->role = *r;
            if (o->conn) sendBaseData(o->conn, *o);
        }
    }
    *coinsNow = r->coins;
    *ticketsNow = r->tickets;
    return refusal;
}

void CSessions::settle(const std::vector<SeatSettlement>& results) {
    std::string today = m_ctx.today();
    // Taken before any result is applied, to tell at the end whether the first place has changed
    // hands. It also brings the ranking to today.
    std::optional<RoleRecord> before = richest();
    for (const SeatSettlement& s : results) {
        if (s.bot) continue;
        OnlineRole* o = m_online.find(s.roleid);
        std::optional<RoleRecord> rec =
            o ? std::optional<RoleRecord>(o->role) : m_ctx.store.roleById(s.roleid);
        if (!rec) continue;
        RoleRecord& r = *rec;
        r.exp += s.exp;
        r.coins += s.coins;
        r.wealth += s.wealth;
        // Lost points cannot take the rank below 0: rank 5 with a delta of -8 becomes 0.
        r.rank = std::max(0, r.rank + s.rankDelta);
        (s.win ? r.win : r.lose) += 1;
        if (s.escaped) r.escape += 1;
        // One game can give several levels, and the rest of the experience is kept. Level 1 with
        // exp 250 and levExp 100 becomes level 2 with exp 150 and levExp 200, where the loop ends.
        // A levExp of 0 gives no levels and would otherwise keep the loop from ending.
        while (r.levExp > 0 && r.exp >= r.levExp) {
            r.exp -= r.levExp;
            r.level += 1;
            r.levExp = 100 * r.level;
        }
        // The first result of a new day starts from 0; this must come before the new wealth is
        // added.
        if (r.dayDate != today) {
            r.dayDate = today;
            r.dayWealth = 0;
        }
        r.dayWealth += s.wealth;
        r.weekWealth += s.wealth;
        m_online.save(r);
        // Run before noteWealth for the same reason as in onNewRole: the day may have changed
        // since the ranking was last used.
        richest();
        noteWealth(r);
        if (o) {
            o->role = r;
            if (o->conn) sendBaseData(o->conn, *o);
        }
    }
    std::optional<RoleRecord> richestNow = richest();
    // The broadcast depends on who is richest, not on the amount: a leader who adds to the lead
    // causes none.
    if (richestNow && (!before || before->roleid != richestNow->roleid)) {
        for (const auto& o : m_online.all()) {
            if (o.second.conn) sendRichest(o.second.conn);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Leaving, dropping, forgetting

void CSessions::onClosed(const ConnectionPtr& conn, GateSession& cs) {
    cs.held.clear();
    cs.heldBytes = 0;
    OnlineRole* me = cs.role ? m_online.find(cs.role) : nullptr;
    // A role that a newer connection has taken over is left alone when the older one closes.
    if (me && me->conn == conn) dropRole(cs.role);
}

// An intended leave, so unlike dropRole it ends the search and tells the hooks at once, without a
// grace period. A role in a running game keeps its room.
void CSessions::logout(uint32_t roleid) {
    OnlineRole* me = m_online.find(roleid);
    if (!me) return;
    if (me->roomid) {
        Room* r = m_rooms.find(me->roomid);
        if (r && r->phase != Room::kPlaying) m_rooms.leaveRoom(roleid, false, nullptr);
    }
    if (me->searchType) m_matching.stopSearch(*me, true);
    // Read before the connection is cleared, so the `left` hooks do not run for a role that had no
    // connection.
    const bool wasOnline = me->conn != nullptr;
    me->conn = nullptr;
    me->offlineSince = std::chrono::steady_clock::now();
    scheduleForget();
    if (wasOnline)
        for (const SessionHooks& h : m_hooks)
            if (h.left) h.left(roleid);
}

void CSessions::dropRole(uint32_t roleid) {
    OnlineRole* me = m_online.find(roleid);
    if (!me) return;
    me->conn = nullptr;
    me->offlineSince = std::chrono::steady_clock::now();
    // Gives each drop its own number. If a drop sets 5, the next login 6 and a second drop 7, the
    // first timer still holds 5 and does nothing, so the second drop gets its full grace period.
    uint64_t generation = ++me->dropGeneration;
    if (me->roomid) {
        Room* r = m_rooms.find(me->roomid);
        // In a game the seat is held; in a room the client closes its room scene itself.
        if (r && r->phase != Room::kPlaying) m_rooms.leaveRoom(roleid, false, nullptr);
    }
    m_timers.after(m_ctx.config.offlineGraceS, [this, roleid, generation] {
        // Looked up again by id, because the entry may have been erased while the timer ran.
        OnlineRole* o = m_online.find(roleid);
        if (!o || o->conn || o->dropGeneration != generation) return;
        if (o->searchType) {
            m_matching.stopSearch(*o, true);
            // Kept for afterLogin, which tells a reconnecting client that its search has ended.
            o->searchDropped = true;
        }
        o->offlineSent = true;
        for (const SessionHooks& h : m_hooks)
            if (h.left) h.left(roleid);
    });
    scheduleForget();
}

// Offline roles are swept from memory once they have been gone for the configured time; their
// data is in the store. One still seated in a room or game, or whose dropped search its client
// must still hear about when it comes back, stays.
void CSessions::scheduleForget() {
    // One timer serves all offline roles, so a second request while it runs does nothing. A
    // negative offlineForgetS turns the sweep off and roles stay in memory.
    if (m_forgetArmed || m_ctx.config.offlineForgetS < 0) return;
    m_forgetArmed = true;
    // Sweeping at half the forget time bounds the delay: with 600 s a sweep comes every 300 s, so
    // a role goes after roughly 600 to 900 s offline, before time scaling.
    m_forgetTimer.expires_after(std::max<std::chrono::steady_clock::duration>(
        m_ctx.scaled(m_ctx.config.offlineForgetS / 2), kMinForgetSweep));
    m_forgetTimer.async_wait([this](asio::error_code ec) {
        // Cleared before the error check, so the timer can be armed again after a cancel, and
        // before forgetOffline, which may arm it itself.
        m_forgetArmed = false;
        if (ec) return;
        forgetOffline();
    });
}

void CSessions::forgetOffline() {
    auto now = std::chrono::steady_clock::now();
    auto after = m_ctx.scaled(m_ctx.config.offlineForgetS);
    bool offlineLeft = false;
    COnlineRoles::Map& roles = m_online.all();
    for (auto it = roles.begin(); it != roles.end();) {
        const OnlineRole& o = it->second;
        if (o.conn) {
            ++it;
            continue;
        }
        if (!o.roomid && !o.searchType && !o.searchDropped && now - o.offlineSince >= after) {
            // erase returns the next entry; the old iterator is no longer valid.
            it = roles.erase(it);
            continue;
        }
        offlineLeft = true;
        ++it;
    }
    // The timer rests once no offline role is left; the next logout or drop starts it again.
    if (offlineLeft) scheduleForget();
}

}  // namespace tolvsrv
