/*
 * Owns the SQLite connection and keeps accounts, roles and orders in it. open() must succeed
 * before anything else is called. Roles travel as whole records: one column list fixes the order
 * in which they are read and bound, and lists inside a role are packed into text. Persons and bots
 * share the roles table but have separate id ranges. Placing and paying an order each run in a
 * transaction of their own, so an order is never left half named, nor marked paid when its credit
 * was refused.
 */
#include "store/CStore.h"

#include <ctime>
#include <sstream>

#include "core/CDigest.h"
#include "core/CLog.h"
#include "store/CSocialStore.h"
#include "store/CStmt.h"

namespace tolvsrv {

namespace {

// Packs {101, 102, 103} as 101,102,103 for a TEXT column; splitInts reads it back.
std::string joinInts(const std::vector<int>& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(v[i]);
    }
    return out;
}

std::vector<int> splitInts(const std::string& s) {
    std::vector<int> out;
    std::stringstream in(s);
    std::string part;
    // Empty text yields no parts, so an empty list survives the round trip.
    while (std::getline(in, part, ',')) {
        if (!part.empty()) out.push_back(std::atoi(part.c_str()));
    }
    return out;
}

std::string joinPairs(const std::vector<std::pair<int, int>>& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(v[i].first) + ':' + std::to_string(v[i].second);
    }
    return out;
}

// Reverses joinPairs: 201:1,301:2 becomes (201, 1) and (301, 2). A part without a colon is
// skipped.
std::vector<std::pair<int, int>> splitPairs(const std::string& s) {
    std::vector<std::pair<int, int>> out;
    std::stringstream in(s);
    std::string part;
    while (std::getline(in, part, ',')) {
        size_t colon = part.find(':');
        if (colon == std::string::npos) continue;
        out.emplace_back(std::atoi(part.substr(0, colon).c_str()),
                         std::atoi(part.substr(colon + 1).c_str()));
    }
    return out;
}

// This order is shared by readRole, bindRole and the SQL of createRole and saveRole. A new column
// has to be added to all of them at the same position, and to the table in open().
const char* kRoleColumns =
    "roleid, account, area, nickname, sex, avatar, level, exp, lev_exp, win, lose, escapes, "
    "rank, coins, tickets, wealth, on_hero, on_dice, on_domain, heros, bag, sign_stamp, "
    "sign_times, day_date, day_wealth, week_wealth, bot";

// Columns count from 0 in the order of kRoleColumns. The same fields sit one higher in bindRole:
// heros is column 19 here and parameter 20 there.
RoleRecord readRole(const Stmt& st) {
    RoleRecord r;
    r.roleid = static_cast<uint32_t>(st.i64(0));
    r.account = st.i64(1);
    r.area = st.i32(2);
    r.nickname = st.text(3);
    r.sex = st.i32(4);
    r.avatar = st.text(5);
    r.level = st.i32(6);
    r.exp = st.i32(7);
    r.levExp = st.i32(8);
    r.win = st.i32(9);
    r.lose = st.i32(10);
    r.escape = st.i32(11);
    r.rank = st.i32(12);
    r.coins = st.i32(13);
    r.tickets = st.i32(14);
    r.wealth = st.i32(15);
    r.onHero = st.i32(16);
    r.onDice = st.i32(17);
    r.onDomain = st.i32(18);
    r.heros = splitInts(st.text(19));
    r.bag = splitPairs(st.text(20));
    r.signStamp = st.i32(21);
    r.signTimes = st.i32(22);
    r.dayDate = st.text(23);
    r.dayWealth = st.i32(24);
    r.weekWealth = st.i32(25);
    r.bot = st.i32(26) != 0;
    return r;
}

// Serves both the INSERT and the UPDATE, so the role id must stay parameter 1, which saveRole uses
// in its WHERE clause.
void bindRole(Stmt& st, const RoleRecord& r) {
    st.bind(1, static_cast<int64_t>(r.roleid));
    st.bind(2, r.account);
    st.bind(3, r.area);
    st.bind(4, r.nickname);
    st.bind(5, r.sex);
    st.bind(6, r.avatar);
    st.bind(7, r.level);
    st.bind(8, r.exp);
    st.bind(9, r.levExp);
    st.bind(10, r.win);
    st.bind(11, r.lose);
    st.bind(12, r.escape);
    st.bind(13, r.rank);
    st.bind(14, r.coins);
    st.bind(15, r.tickets);
    st.bind(16, r.wealth);
    st.bind(17, r.onHero);
    st.bind(18, r.onDice);
    st.bind(19, r.onDomain);
    st.bind(20, joinInts(r.heros));
    st.bind(21, joinPairs(r.bag));
    st.bind(22, r.signStamp);
    st.bind(23, r.signTimes);
    st.bind(24, r.dayDate);
    st.bind(25, r.dayWealth);
    st.bind(26, r.weekWealth);
    st.bind(27, r.bot ? 1 : 0);
}

}  // namespace

CStore::~CStore() {
    if (m_db) sqlite3_close(m_db);
}

bool CStore::exec(const char* sql) {
    return execSql(m_db, sql);
}

bool CStore::open(const std::string& path) {
    if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK) {
        CLog::line("store: cannot open %s: %s", path.c_str(), sqlite3_errmsg(m_db));
        // SQLite usually hands out a handle even when opening fails. It has to be closed, but only
        // after its error message was read.
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    // Waits up to two seconds for a lock held by another connection before a statement fails as
    // busy.
    sqlite3_busy_timeout(m_db, 2000);
    // The unique index on account and area covers only rows with bot = 0: a person has one role
    // per area, while the bots can all share account 0 and area 0. Nicknames are unique over
    // persons and bots together.
    bool ok = exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") &&
              exec(
                  "CREATE TABLE IF NOT EXISTS accounts ("
                  " id INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT UNIQUE NOT NULL,"
                  " salt TEXT NOT NULL, verifier TEXT NOT NULL, iterations INTEGER NOT NULL);"
                  "CREATE TABLE IF NOT EXISTS roles ("
                  " roleid INTEGER PRIMARY KEY, account INTEGER NOT NULL, area INTEGER NOT NULL,"
                  " nickname TEXT UNIQUE NOT NULL, sex INTEGER, avatar TEXT, level INTEGER,"
                  " exp INTEGER, lev_exp INTEGER, win INTEGER, lose INTEGER, escapes INTEGER,"
                  " rank INTEGER, coins INTEGER, tickets INTEGER, wealth INTEGER,"
                  " on_hero INTEGER, on_dice INTEGER, on_domain INTEGER, heros TEXT, bag TEXT,"
                  " sign_stamp INTEGER, sign_times INTEGER, day_date TEXT, day_wealth INTEGER,"
                  " week_wealth INTEGER, bot INTEGER NOT NULL DEFAULT 0);"
                  "CREATE UNIQUE INDEX IF NOT EXISTS roles_account_area ON roles(account, area)"
                  " WHERE bot = 0;"
                  // AUTOINCREMENT: a sequence number is never given twice, even after a delete.
                  "CREATE TABLE IF NOT EXISTS orders ("
                  " seq INTEGER PRIMARY KEY AUTOINCREMENT, orderid TEXT UNIQUE,"
                  " requestid TEXT UNIQUE NOT NULL, roleid INTEGER NOT NULL, cid INTEGER NOT NULL,"
                  " itemid INTEGER NOT NULL, tickets INTEGER NOT NULL, price INTEGER NOT NULL,"
                  " created INTEGER NOT NULL, paid INTEGER NOT NULL DEFAULT 0);") &&
              CSocialStore::createTables(m_db);
    // If any step of the chain failed, the handle is dropped, so m_db is set only when the whole
    // schema is in place.
    if (!ok) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
    return ok;
}

std::optional<AccountRecord> CStore::findAccount(const std::string& key) {
    Stmt st(m_db, "SELECT id, key, salt, verifier FROM accounts WHERE key = ?1");
    st.bind(1, key);
    if (st.step() != SQLITE_ROW) return std::nullopt;
    return AccountRecord{st.i64(0), st.text(1), st.text(2), st.text(3)};
}

std::optional<AccountRecord> CStore::createAccount(const std::string& key,
                                                   const std::string& clientDigest) {
    // Each account gets its own salt, so equal passwords lead to different verifiers. Only the
    // salt and the verifier are stored, not the digest.
    std::string salt = CDigest::randomHex(16);
    return createAccount(key, salt, CDigest::passwordVerifier(clientDigest, salt));
}

std::optional<AccountRecord> CStore::createAccount(const std::string& key, const std::string& salt,
                                                   const std::string& verifier) {
    AccountRecord a;
    a.key = key;
    a.salt = salt;
    a.verifier = verifier;
    Stmt st(m_db, "INSERT INTO accounts (key, salt, verifier, iterations) VALUES (?1, ?2, ?3, ?4)");
    st.bind(1, a.key);
    st.bind(2, a.salt);
    st.bind(3, a.verifier);
    st.bind(4, CDigest::kIterations);
    // A key that exists already breaks the UNIQUE constraint and ends here, as does any other
    // failure.
    if (st.step() != SQLITE_DONE) return std::nullopt;
    // The row id belongs to the connection's latest insert, so it is read before anything else can
    // insert.
    a.id = sqlite3_last_insert_rowid(m_db);
    return a;
}

// Makes an account from a key alone, with no client digest and an iteration count of 0. A repeated
// key gives nullopt.
std::optional<AccountRecord> CStore::createPlatformAccount(const std::string& key) {
    Stmt st(m_db, "INSERT INTO accounts (key, salt, verifier, iterations) VALUES (?1, '', '', 0)");
    st.bind(1, key);
    if (st.step() != SQLITE_DONE) return std::nullopt;
    return AccountRecord{sqlite3_last_insert_rowid(m_db), key, "", ""};
}

bool CStore::checkPassword(const AccountRecord& account, const std::string& clientDigest) const {
    // An account without a verifier cannot be entered by password, whatever digest is sent.
    if (account.verifier.empty()) return false;
    // Derives the verifier again with the stored salt. The comparison takes constant time, so its
    // duration does not tell how much of the value matched.
    return CDigest::equalsConstantTime(CDigest::passwordVerifier(clientDigest, account.salt),
                                       account.verifier);
}

// The where text is pasted into the SQL, so it must be fixed text from the code; values go in
// through a and b. two says whether the clause has a second parameter to bind.
std::optional<RoleRecord> CStore::queryRole(const char* where, int64_t a, int64_t b, bool two) {
    std::string sql = std::string("SELECT ") + kRoleColumns + " FROM roles WHERE " + where;
    Stmt st(m_db, sql.c_str());
    st.bind(1, a);
    if (two) st.bind(2, b);
    if (st.step() != SQLITE_ROW) return std::nullopt;
    return readRole(st);
}

std::optional<RoleRecord> CStore::roleOf(int64_t account, int area) {
    // The bot test matches the partial index, so at most one row can fit.
    return queryRole("account = ?1 AND area = ?2 AND bot = 0", account, area, true);
}

std::optional<RoleRecord> CStore::roleById(uint32_t roleid) {
    // Finds bots as well, which ensureBots relies on.
    return queryRole("roleid = ?1", roleid, 0, false);
}

bool CStore::nicknameTaken(const std::string& nickname) {
    Stmt st(m_db, "SELECT 1 FROM roles WHERE nickname = ?1");
    st.bind(1, nickname);
    return st.step() == SQLITE_ROW;
}

// Stores a new role and, for a person, writes the chosen id back into role. It returns false if
// the nickname is taken or the person already has a role in that area.
bool CStore::createRole(RoleRecord& role) {
    // Looks only below the bot range, so bots do not push the ids of persons up. COALESCE gives
    // kFirstRoleId when there is no such role yet.
    Stmt next(m_db, "SELECT COALESCE(MAX(roleid) + 1, ?1) FROM roles WHERE roleid < ?2");
    next.bind(1, static_cast<int64_t>(kFirstRoleId));
    next.bind(2, static_cast<int64_t>(kFirstBotId));
    if (next.step() != SQLITE_ROW) return false;
    // A bot keeps the id its caller set.
    if (!role.bot) role.roleid = static_cast<uint32_t>(next.i64(0));
    std::string sql = std::string("INSERT INTO roles (") + kRoleColumns +
                      ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14,"
                      " ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27)";
    Stmt st(m_db, sql.c_str());
    bindRole(st, role);
    return st.step() == SQLITE_DONE;
}

bool CStore::saveRole(const RoleRecord& role) {
    Stmt st(m_db,
            "UPDATE roles SET account = ?2, area = ?3, nickname = ?4, sex = ?5, avatar = ?6,"
            " level = ?7, exp = ?8, lev_exp = ?9, win = ?10, lose = ?11, escapes = ?12,"
            " rank = ?13, coins = ?14, tickets = ?15, wealth = ?16, on_hero = ?17,"
            " on_dice = ?18, on_domain = ?19, heros = ?20, bag = ?21, sign_stamp = ?22,"
            " sign_times = ?23, day_date = ?24, day_wealth = ?25, week_wealth = ?26, bot = ?27"
            " WHERE roleid = ?1");
    bindRole(st, role);
    // An UPDATE that matches no row also ends in SQLITE_DONE, so the count of changed rows is what
    // tells a saved role from an unknown id.
    return st.step() == SQLITE_DONE && sqlite3_changes(m_db) == 1;
}

std::vector<RoleRecord> CStore::allRoles() {
    std::string sql = std::string("SELECT ") + kRoleColumns + " FROM roles ORDER BY roleid";
    Stmt st(m_db, sql.c_str());
    std::vector<RoleRecord> out;
    while (st.step() == SQLITE_ROW)
        out.push_back(readRole(st));
    return out;
}

// Inserts the order, then names it after its sequence number, both in one transaction. Fills in
// created, paid and orderid; the order id is valid only when the result is kPlaced.
CStore::OrderPlaced CStore::placeOrder(OrderRecord& order) {
    // IMMEDIATE takes the write lock now, so a busy database shows up here, before anything has
    // been written.
    if (!exec("BEGIN IMMEDIATE")) return OrderPlaced::kFailed;
    order.created = static_cast<int64_t>(std::time(nullptr));
    order.paid = false;
    // orderid stays NULL until the sequence number is known. Its UNIQUE constraint allows that,
    // since SQLite treats NULLs as distinct.
    Stmt add(m_db,
             "INSERT INTO orders (requestid, roleid, cid, itemid, tickets, price, created)"
             " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    add.bind(1, order.requestid);
    add.bind(2, static_cast<int64_t>(order.roleid));
    add.bind(3, order.cid);
    add.bind(4, order.itemid);
    add.bind(5, order.tickets);
    add.bind(6, order.price);
    add.bind(7, order.created);
    int rc = add.step();
    if (rc != SQLITE_DONE) {
        exec("ROLLBACK");
        // the one unique column given here is the request id
        return rc == SQLITE_CONSTRAINT ? OrderPlaced::kRepeatedRequest : OrderPlaced::kFailed;
    }
    // The sequence makes it unique in this data; the random part keeps a fresh data folder's
    // ids from meeting an old callback's.
    int64_t seq = sqlite3_last_insert_rowid(m_db);
    // Sequence number 42 gives T42- followed by random hex digits.
    order.orderid = "T" + std::to_string(seq) + "-" + CDigest::randomHex(4);
    Stmt name(m_db, "UPDATE orders SET orderid = ?2 WHERE seq = ?1");
    name.bind(1, seq);
    name.bind(2, order.orderid);
    // The ROLLBACK is needed after a failed COMMIT too: a transaction left open would make the
    // next BEGIN fail.
    if (name.step() != SQLITE_DONE || !exec("COMMIT")) {
        exec("ROLLBACK");
        return OrderPlaced::kFailed;
    }
    return OrderPlaced::kPlaced;
}

// As in queryRole, where is fixed text from the code and only the value is bound.
std::optional<OrderRecord> CStore::queryOrder(const char* where, const std::string& a) {
    std::string sql =
        std::string(
            "SELECT orderid, requestid, roleid, cid, itemid, tickets, price, created, paid"
            " FROM orders WHERE ") +
        where;
    Stmt st(m_db, sql.c_str());
    st.bind(1, a);
    if (st.step() != SQLITE_ROW) return std::nullopt;
    OrderRecord o;
    o.orderid = st.text(0);
    o.requestid = st.text(1);
    o.roleid = static_cast<uint32_t>(st.i64(2));
    o.cid = st.i32(3);
    o.itemid = st.i32(4);
    o.tickets = st.i32(5);
    o.price = st.i32(6);
    o.created = st.i64(7);
    o.paid = st.i32(8) != 0;
    return o;
}

std::optional<OrderRecord> CStore::orderById(const std::string& orderid) {
    return queryOrder("orderid = ?1", orderid);
}

size_t CStore::orderCount() {
    Stmt st(m_db, "SELECT COUNT(*) FROM orders");
    return st.step() == SQLITE_ROW ? static_cast<size_t>(st.i64(0)) : 0;
}

// Marks an order paid and applies its credit as one unit. The credit callback runs inside the open
// transaction, so what it writes through this connection is rolled back with the mark. It must not
// start a transaction itself, as SQLite does not nest BEGIN. The result is empty unless the
// payment was committed.
std::optional<OrderRecord> CStore::payOrder(const std::string& orderid,
                                            const std::string& requestid, uint32_t roleid,
                                            const OrderStep& credit, const OrderStep& uncredit) {
    if (orderid.empty() || requestid.empty() || !exec("BEGIN IMMEDIATE")) return std::nullopt;
    // All three identifiers have to match, and paid = 0 lets an order through only once: a
    // repeated payment changes no row and never reaches credit.
    Stmt mark(m_db,
              "UPDATE orders SET paid = 1"
              " WHERE orderid = ?1 AND requestid = ?2 AND roleid = ?3 AND paid = 0");
    mark.bind(1, orderid);
    mark.bind(2, requestid);
    mark.bind(3, static_cast<int64_t>(roleid));
    std::optional<OrderRecord> order;
    // Read after the update on the same connection, so the record given to credit and returned
    // already has paid set.
    if (mark.step() == SQLITE_DONE && sqlite3_changes(m_db) == 1) order = orderById(orderid);
    // When credit returns false, uncredit is not called, so credit must leave nothing outside the
    // database changed in that case.
    if (!order || !credit(*order)) {
        exec("ROLLBACK");
        return std::nullopt;
    }
    if (!exec("COMMIT")) {
        exec("ROLLBACK");
        CLog::line("store: order %s could not be marked paid; its credit is taken back",
                   orderid.c_str());
        // The rollback undoes only database writes. uncredit is there to reverse what credit
        // changed elsewhere, such as in memory, and may be left empty.
        if (uncredit) uncredit(*order);
        return std::nullopt;
    }
    return order;
}

// Bots stay. The social tables have to go as well: role ids start again at kFirstRoleId once the
// persons are deleted, and a new role would otherwise inherit the friends and mails of an old one.
bool CStore::clearPeople() {
    return exec("DELETE FROM roles WHERE bot = 0; DELETE FROM accounts; DELETE FROM orders;") &&
           CSocialStore::clearTables(m_db);
}

// Creates the missing bots and leaves existing ones untouched, so it can run at every start.
void CStore::ensureBots() {
    for (int i = 0; i < kBotCount; ++i) {
        uint32_t id = kFirstBotId + static_cast<uint32_t>(i);
        if (roleById(id)) continue;
        RoleRecord r;
        r.roleid = id;
        r.bot = true;
        r.account = 0;
        r.area = 0;
        // For i = 4 this gives Bot 5 with sex 1, hero 102, dice 202 and domain 302. The id and
        // name depend only on i, so each bot is the same in any database.
        r.nickname = "Bot " + std::to_string(i + 1);
        r.sex = (i % 2) ? 2 : 1;
        r.level = 5;
        r.levExp = 500;
        r.onHero = 101 + i % 3;
        r.heros = {101, 102, 103};
        r.onDice = 201 + i % 3;
        r.onDomain = 301 + i % 3;
        // The bag holds the dice and the domain the bot has on, one of each.
        r.bag = {{r.onDice, 1}, {r.onDomain, 1}};
        createRole(r);
    }
}

}  // namespace tolvsrv
