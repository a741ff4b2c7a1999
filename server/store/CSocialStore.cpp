/*
 * Keeps the social data of roles in SQLite tables, all keyed by role id, through the connection
 * owned by the CStore it was given. Each method prepares its own statement, binds, steps and lets
 * the destructor finalize it, so no statement or cached row outlives a call. Writes report whether
 * the statement ran, not whether it matched a row. Applications and mails move through states by
 * later calls, whereas held messages are read and deleted in one call.
 */
#include "store/CSocialStore.h"

#include "store/CStmt.h"
#include "store/CStore.h"

namespace tolvsrv {

namespace {

// Role and mail ids are unsigned 32-bit; widening them keeps ids above 2^31 positive in the
// database, and the reads cast back from 64 bits.
int64_t id64(uint32_t id) {
    return static_cast<int64_t>(id);
}

}  // namespace

// Run by CStore::open each time, which is why each statement says IF NOT EXISTS. The primary keys
// carry rules the methods below rely on: one application per target and source, and one mail id
// per role.
bool CSocialStore::createTables(sqlite3* db) {
    return execSql(db,
                   "CREATE TABLE IF NOT EXISTS friends ("
                   " a INTEGER NOT NULL, b INTEGER NOT NULL, PRIMARY KEY (a, b));"
                   "CREATE TABLE IF NOT EXISTS friend_applications ("
                   " target INTEGER NOT NULL, source INTEGER NOT NULL, dtime TEXT NOT NULL,"
                   " stamp INTEGER NOT NULL, seen INTEGER NOT NULL DEFAULT 0,"
                   " PRIMARY KEY (target, source));"
                   "CREATE TABLE IF NOT EXISTS friend_msgs ("
                   " seq INTEGER PRIMARY KEY AUTOINCREMENT, target INTEGER NOT NULL,"
                   " author INTEGER NOT NULL, msg TEXT NOT NULL, dtime TEXT NOT NULL);"
                   "CREATE TABLE IF NOT EXISTS mails ("
                   " roleid INTEGER NOT NULL, id INTEGER NOT NULL, name TEXT, title TEXT,"
                   " sender TEXT, content TEXT, state INTEGER NOT NULL, dtime TEXT,"
                   " PRIMARY KEY (roleid, id));"
                   "CREATE TABLE IF NOT EXISTS mail_items ("
                   " roleid INTEGER NOT NULL, mailid INTEGER NOT NULL, pos INTEGER NOT NULL,"
                   " item INTEGER NOT NULL, count INTEGER NOT NULL,"
                   " PRIMARY KEY (roleid, mailid, pos));");
}

bool CSocialStore::clearTables(sqlite3* db) {
    return execSql(db,
                   "DELETE FROM friends; DELETE FROM friend_applications; DELETE FROM friend_msgs;"
                   " DELETE FROM mails; DELETE FROM mail_items;");
}

// ---- friends ----

std::vector<uint32_t> CSocialStore::friendsOf(uint32_t role) {
    // Looking up column a alone is enough because addFriends stores the pair both ways.
    std::vector<uint32_t> out;
    Stmt st(m_store.db(), "SELECT b FROM friends WHERE a = ? ORDER BY b");
    st.bind(1, id64(role));
    while (st.step() == SQLITE_ROW)
        out.push_back(static_cast<uint32_t>(st.i64(0)));
    return out;
}

bool CSocialStore::areFriends(uint32_t a, uint32_t b) {
    Stmt st(m_store.db(), "SELECT 1 FROM friends WHERE a = ? AND b = ?");
    st.bind(1, id64(a));
    st.bind(2, id64(b));
    return st.step() == SQLITE_ROW;
}

// Stores (a, b) and (b, a). OR IGNORE makes a pair that exists already count as success, so a
// repeat is harmless and also fills in a missing direction.
bool CSocialStore::addFriends(uint32_t a, uint32_t b) {
    bool ok = true;
    for (auto [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
        Stmt st(m_store.db(), "INSERT OR IGNORE INTO friends (a, b) VALUES (?, ?)");
        st.bind(1, id64(x));
        st.bind(2, id64(y));
        // The step comes before ok in the condition, so the second row is still tried when the
        // first one fails.
        ok = st.step() == SQLITE_DONE && ok;
    }
    return ok;
}

bool CSocialStore::removeFriends(uint32_t a, uint32_t b) {
    // The numbered parameters are reused, so one statement takes out both directions and cannot
    // leave half a friendship behind. Removing a pair that does not exist still returns true.
    Stmt st(m_store.db(), "DELETE FROM friends WHERE (a = ?1 AND b = ?2) OR (a = ?2 AND b = ?1)");
    st.bind(1, id64(a));
    st.bind(2, id64(b));
    return st.step() == SQLITE_DONE;
}

// ---- applications ----

bool CSocialStore::putApplication(uint32_t target, const Application& app) {
    // The conflict clause works on the (target, source) primary key, and excluded is the row that
    // was to be inserted. The seen flag of app is ignored: a stored application starts as unseen.
    Stmt st(m_store.db(),
            "INSERT INTO friend_applications (target, source, dtime, stamp, seen)"
            " VALUES (?, ?, ?, ?, 0) ON CONFLICT (target, source)"
            " DO UPDATE SET dtime = excluded.dtime, stamp = excluded.stamp, seen = 0");
    st.bind(1, id64(target));
    st.bind(2, id64(app.from));
    st.bind(3, app.dtime);
    st.bind(4, app.stamp);
    return st.step() == SQLITE_DONE;
}

// Finds the application whether it was seen or not, unlike unseenApplications.
std::optional<CSocialStore::Application> CSocialStore::application(uint32_t target, uint32_t from) {
    Stmt st(m_store.db(),
            "SELECT source, dtime, stamp, seen FROM friend_applications"
            " WHERE target = ? AND source = ?");
    st.bind(1, id64(target));
    st.bind(2, id64(from));
    if (st.step() != SQLITE_ROW) return std::nullopt;
    return Application{static_cast<uint32_t>(st.i64(0)), st.text(1), st.i64(2), st.i32(3) != 0};
}

bool CSocialStore::removeApplication(uint32_t target, uint32_t from) {
    Stmt st(m_store.db(), "DELETE FROM friend_applications WHERE target = ? AND source = ?");
    st.bind(1, id64(target));
    st.bind(2, id64(from));
    return st.step() == SQLITE_DONE;
}

std::vector<CSocialStore::Application> CSocialStore::unseenApplications(uint32_t target) {
    std::vector<Application> out;
    // Reading does not change the flag; markApplicationsSeen has to be called for the rows to drop
    // out of the next answer. Equal stamps are ordered by the higher source id, which keeps the
    // result stable.
    Stmt st(m_store.db(),
            "SELECT source, dtime, stamp, seen FROM friend_applications"
            " WHERE target = ? AND seen = 0 ORDER BY stamp DESC, source DESC");
    st.bind(1, id64(target));
    while (st.step() == SQLITE_ROW)
        out.push_back({static_cast<uint32_t>(st.i64(0)), st.text(1), st.i64(2), st.i32(3) != 0});
    return out;
}

// Marks all applications at the target, which also makes them eligible for expireSeenApplications.
bool CSocialStore::markApplicationsSeen(uint32_t target) {
    Stmt st(m_store.db(), "UPDATE friend_applications SET seen = 1 WHERE target = ?");
    st.bind(1, id64(target));
    return st.step() == SQLITE_DONE;
}

bool CSocialStore::expireSeenApplications(int64_t stamp) {
    // An unseen application stays however old it is. The comparison is strict, so a seen one with
    // exactly this stamp is kept too.
    Stmt st(m_store.db(), "DELETE FROM friend_applications WHERE seen = 1 AND stamp < ?");
    st.bind(1, stamp);
    return st.step() == SQLITE_DONE;
}

// ---- held friend messages ----

bool CSocialStore::holdMessage(uint32_t target, const HeldMsg& m) {
    // The table assigns seq itself, and takeMessages sorts by it, so the order of delivery is the
    // order of insertion and does not depend on the dtime text.
    Stmt st(m_store.db(),
            "INSERT INTO friend_msgs (target, author, msg, dtime) VALUES (?, ?, ?, ?)");
    st.bind(1, id64(target));
    st.bind(2, id64(m.author));
    st.bind(3, m.msg);
    st.bind(4, m.dtime);
    return st.step() == SQLITE_DONE;
}

std::vector<CSocialStore::HeldMsg> CSocialStore::takeMessages(uint32_t target) {
    std::vector<HeldMsg> out;
    {
        // The block finalizes the SELECT before the DELETE is prepared.
        Stmt st(m_store.db(),
                "SELECT author, msg, dtime FROM friend_msgs WHERE target = ? ORDER BY seq");
        st.bind(1, id64(target));
        while (st.step() == SQLITE_ROW)
            out.push_back({static_cast<uint32_t>(st.i64(0)), st.text(1), st.text(2)});
    }
    if (!out.empty()) {
        Stmt del(m_store.db(), "DELETE FROM friend_msgs WHERE target = ?");
        del.bind(1, id64(target));
        // A failed delete is only logged; the messages already read are still returned.
        if (del.step() != SQLITE_DONE) CLog::line("store: held messages of %u not cleared", target);
    }
    return out;
}

// ---- mails ----

bool CSocialStore::addMail(uint32_t role, MailRecord& mail, size_t keep) {
    {
        // MAX without GROUP BY always gives one row, and COALESCE turns the NULL of a role without
        // mails into 0, so the first id is 1. Trimming removes the lowest ids, so with keep at 1
        // or more the highest one remains and ids keep rising.
        Stmt st(m_store.db(), "SELECT COALESCE(MAX(id), 0) FROM mails WHERE roleid = ?");
        st.bind(1, id64(role));
        if (st.step() != SQLITE_ROW) return false;
        mail.id = static_cast<uint32_t>(st.i64(0)) + 1;
    }
    Stmt st(m_store.db(),
            "INSERT INTO mails (roleid, id, name, title, sender, content, state, dtime)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    st.bind(1, id64(role));
    st.bind(2, id64(mail.id));
    st.bind(3, mail.name);
    st.bind(4, mail.title);
    st.bind(5, mail.sender);
    st.bind(6, mail.content);
    st.bind(7, mail.state);
    st.bind(8, mail.dtime);
    if (st.step() != SQLITE_DONE) return false;
    // pos records the order of the items, which mailItems sorts by. It is also part of the key, so
    // the same item may appear twice in one mail.
    int pos = 0;
    for (const auto& [item, count] : mail.items) {
        Stmt it(m_store.db(),
                "INSERT INTO mail_items (roleid, mailid, pos, item, count) VALUES (?, ?, ?, ?, ?)");
        it.bind(1, id64(role));
        it.bind(2, id64(mail.id));
        it.bind(3, pos++);
        it.bind(4, item);
        it.bind(5, count);
        if (it.step() != SQLITE_DONE) return false;
    }
    // The oldest go, so that the whole list always fits one answer.
    if (mail.id > keep) {
        // With keep 50 and new mail 51, below is 2: mail 1 goes and 2 to 51 remain. Up to id 50
        // nothing is removed. The cast to signed 64 bits comes before the subtraction.
        const int64_t below = id64(mail.id) - static_cast<int64_t>(keep) + 1;
        // Nothing in the schema ties items to their mail, so both tables are trimmed with the same
        // bound.
        for (const char* sql : {"DELETE FROM mails WHERE roleid = ? AND id < ?",
                                "DELETE FROM mail_items WHERE roleid = ? AND mailid < ?"}) {
            Stmt del(m_store.db(), sql);
            del.bind(1, id64(role));
            del.bind(2, below);
            if (del.step() != SQLITE_DONE) return false;
        }
    }
    return true;
}

std::vector<std::pair<int, int>> CSocialStore::mailItems(uint32_t role, uint32_t id) {
    std::vector<std::pair<int, int>> out;
    Stmt st(m_store.db(),
            "SELECT item, count FROM mail_items WHERE roleid = ? AND mailid = ? ORDER BY pos");
    st.bind(1, id64(role));
    st.bind(2, id64(id));
    while (st.step() == SQLITE_ROW)
        out.emplace_back(st.i32(0), st.i32(1));
    return out;
}

std::vector<CSocialStore::MailRecord> CSocialStore::mailsAfter(uint32_t role, uint32_t after) {
    std::vector<MailRecord> out;
    {
        // The mail rows are collected and this statement finalized before mailItems runs a query
        // for each mail.
        Stmt st(m_store.db(),
                "SELECT id, name, title, sender, content, state, dtime FROM mails"
                " WHERE roleid = ? AND id > ? ORDER BY id");
        st.bind(1, id64(role));
        st.bind(2, id64(after));
        while (st.step() == SQLITE_ROW) {
            MailRecord m;
            m.id = static_cast<uint32_t>(st.i64(0));
            m.name = st.text(1);
            m.title = st.text(2);
            m.sender = st.text(3);
            m.content = st.text(4);
            m.state = st.i32(5);
            m.dtime = st.text(6);
            out.push_back(std::move(m));
        }
    }
    for (MailRecord& m : out)
        m.items = mailItems(role, m.id);
    return out;
}

std::optional<CSocialStore::MailRecord> CSocialStore::mail(uint32_t role, uint32_t id) {
    // Id 0 is never given out, and id - 1 below would wrap to the largest uint32_t.
    if (id == 0) return std::nullopt;
    // For id 7 this asks for mails after 6, so mail 7 comes first if it exists. If it does not,
    // the first one may be mail 8, hence the check of the id. The query also loads the later mails
    // with their items.
    std::vector<MailRecord> found = mailsAfter(role, id - 1);
    if (found.empty() || found.front().id != id) return std::nullopt;
    return found.front();
}

// True means the update ran; an unknown id changes no row and still returns true.
bool CSocialStore::setMailState(uint32_t role, uint32_t id, int state) {
    Stmt st(m_store.db(), "UPDATE mails SET state = ? WHERE roleid = ? AND id = ?");
    st.bind(1, state);
    st.bind(2, id64(role));
    st.bind(3, id64(id));
    return st.step() == SQLITE_DONE;
}

int CSocialStore::unreadMails(uint32_t role) {
    Stmt st(m_store.db(), "SELECT COUNT(*) FROM mails WHERE roleid = ? AND state = 0");
    st.bind(1, id64(role));
    // A failed query counts as no unread mails.
    return st.step() == SQLITE_ROW ? st.i32(0) : 0;
}

}  // namespace tolvsrv
