/*
 * Exercises the SQLite store through its public calls and, for accounts, through a second raw
 * connection that looks at what reached the file. Tests about persistence close one CStore at the
 * end of an inner block and open another on the same path, so their final checks read the database
 * and not leftover state. The others use an in-memory database. The create and place calls write
 * the new id into the record passed in, and later steps depend on that id.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "core/CDigest.h"
#include "store/CFixture.h"
#include "store/CStore.h"

using namespace tolvsrv;

namespace {

// The -wal and -shm files go too, since SQLite keeps them beside the database and leftovers from
// an earlier run do not belong to the new file.
std::string tempDb(const char* name) {
    std::string path = ::testing::TempDir() + "tolv_store_" + name + ".db";
    std::remove(path.c_str());
    std::remove((path + "-wal").c_str());
    std::remove((path + "-shm").c_str());
    return path;
}

// Every text column of the file, to prove what is and is not stored.
std::string dumpAccounts(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    std::string out;
    // Runs on its own connection while the caller's store is still open, so it sees what was
    // committed and not what the store object remembers.
    sqlite3_exec(
        db, "SELECT key, salt, verifier FROM accounts",
        [](void* p, int n, char** v, char**) {
            // SQLite hands a NULL column over as a null pointer, which becomes an empty field
            // here.
            for (int i = 0; i < n; ++i)
                *static_cast<std::string*>(p) += std::string(v[i] ? v[i] : "") + "|";
            // Any other value would make sqlite3_exec stop after this row.
            return 0;
        },
        &out, nullptr);
    sqlite3_close(db);
    return out;
}

}  // namespace

TEST(Store, AccountKeepsOnlyASaltedVerifier) {
    std::string path = tempDb("account");
    CStore store;
    ASSERT_TRUE(store.open(path));
    // The store is given the MD5 hex of the password, not the password, both when creating and
    // when checking.
    std::string pw = CDigest::md5Hex("hunter2");
    auto acc = store.createAccount("alice", pw);
    ASSERT_TRUE(acc);
    auto found = store.findAccount("alice");
    ASSERT_TRUE(found);
    EXPECT_TRUE(store.checkPassword(*found, pw));
    EXPECT_FALSE(store.checkPassword(*found, CDigest::md5Hex("hunter3")));
    EXPECT_FALSE(store.findAccount("bob"));
    EXPECT_FALSE(store.createAccount("alice", pw)) << "keys are unique";

    std::string dump = dumpAccounts(path);
    // The digest must be absent as well as the plain text: checkPassword accepts it, so whoever
    // read it from the file could log in with it.
    EXPECT_EQ(dump.find(pw), std::string::npos);
    EXPECT_EQ(dump.find("hunter2"), std::string::npos);
    // the same password under another name gets another verifier
    auto other = store.createAccount("carol", pw);
    ASSERT_TRUE(other);
    EXPECT_NE(other->verifier, acc->verifier);
}

TEST(Store, PlatformAccountsNeverPassAPasswordCheck) {
    CStore store;
    ASSERT_TRUE(store.open(":memory:"));
    auto acc = store.createPlatformAccount("101:openid-x");
    ASSERT_TRUE(acc);
    // A platform account has no password of its own, and the empty one must not match that.
    EXPECT_FALSE(store.checkPassword(*acc, ""));
}

TEST(Store, RolesGetIdsFromTenThousandAndOneAndRoundTrip) {
    std::string path = tempDb("roles");
    {
        CStore store;
        ASSERT_TRUE(store.open(path));
        auto acc = store.createAccount("dave", "x");
        // Bots are made before any player role, yet the first player below still gets
        // kFirstRoleId: the two kinds take their ids from separate ranges.
        store.ensureBots();
        RoleRecord r;
        r.account = acc->id;
        r.area = 1;
        // The quote and the SQL after it must come back as plain text, which holds only if the
        // nickname is not pasted into the statement.
        r.nickname = "Robert'); DROP TABLE roles;--";
        r.heros = {101, 103};
        r.bag = {{201, 1}, {901, 3}};
        r.coins = 1234;
        ASSERT_TRUE(store.createRole(r));
        EXPECT_EQ(r.roleid, CStore::kFirstRoleId);
        RoleRecord second;
        second.account = acc->id;
        second.area = 2;
        second.nickname = "Second";
        ASSERT_TRUE(store.createRole(second));
        EXPECT_EQ(second.roleid, CStore::kFirstRoleId + 1);
        // Same account and area 1 as the first role, but a fresh nickname, so the refusal can only
        // come from the account and area pair.
        RoleRecord dup;
        dup.account = acc->id;
        dup.area = 1;
        dup.nickname = "Third";
        EXPECT_FALSE(store.createRole(dup)) << "one role per account and area";
        // r carries the roleid that createRole gave it, and that is how saveRole finds the row to
        // change.
        r.coins = 99;
        r.signStamp = 1700000000;
        ASSERT_TRUE(store.saveRole(r));
    }
    CStore store;
    ASSERT_TRUE(store.open(path));
    auto acc = store.findAccount("dave");
    // Area 1 belongs to the first role; the second role of this account sits in area 2, so the
    // area must take part in the lookup.
    auto r = store.roleOf(acc->id, 1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->nickname, "Robert'); DROP TABLE roles;--");
    EXPECT_EQ(r->coins, 99);
    EXPECT_EQ(r->signStamp, 1700000000);
    EXPECT_EQ(r->heros, (std::vector<int>{101, 103}));
    ASSERT_EQ(r->bag.size(), 2u);
    EXPECT_EQ(r->bag[1], (std::pair<int, int>{901, 3}));
    EXPECT_TRUE(store.nicknameTaken("Second"));
    // Differs from the taken name by its case and a trailing space, and counts as free.
    EXPECT_FALSE(store.nicknameTaken("second "));
    EXPECT_FALSE(store.roleOf(acc->id, 3));
    auto bot = store.roleById(CStore::kFirstBotId + 2);
    // Bot names count from 1 and ids from kFirstBotId, so the offset 2 is "Bot 3".
    ASSERT_TRUE(bot);
    EXPECT_TRUE(bot->bot);
    EXPECT_EQ(bot->nickname, "Bot 3");
    // Two players plus the bots: the refused third role left no row behind.
    EXPECT_EQ(store.allRoles().size(), 2u + CStore::kBotCount);
}

TEST(Store, FixtureMakesAccountsAndRolesOnce) {
    CStore store;
    ASSERT_TRUE(store.open(":memory:"));
    // The first account brings a role with it, the second has none and must end up as an account
    // alone.
    const char* fixture = R"({"accounts": [
        {"usr": "ann", "pw": "secret", "area": 1,
         "role": {"nickname": "Ann", "sex": 2, "level": 3, "coins": 5000,
                  "heros": [101, 102], "on_hero": 102, "bag": [[201, 1], [302, 1]], "on_domain": 302}},
        {"usr": "noone", "pw": "x"}]})";
    std::string error;
    ASSERT_TRUE(CFixture::load(fixture, store, error)) << error;
    ASSERT_TRUE(CFixture::load(fixture, store, error)) << "existing accounts are left alone";
    auto acc = store.findAccount("ann");
    ASSERT_TRUE(acc);
    // The fixture holds the plain password; the loader has to digest it first, because logins are
    // checked against the MD5 form.
    EXPECT_TRUE(store.checkPassword(*acc, CDigest::md5Hex("secret")));
    auto role = store.roleOf(acc->id, 1);
    ASSERT_TRUE(role);
    EXPECT_EQ(role->level, 3);
    // The JSON gives no such value: the loader fills it in, 300 for level 3.
    EXPECT_EQ(role->levExp, 300);
    EXPECT_EQ(role->onHero, 102);
    EXPECT_EQ(role->bag.size(), 2u);
    EXPECT_TRUE(store.findAccount("noone"));
    EXPECT_FALSE(store.roleOf(store.findAccount("noone")->id, 1));
    // A missing accounts list and an account without usr are both errors, not empty input.
    EXPECT_FALSE(CFixture::load("{}", store, error));
    EXPECT_FALSE(CFixture::load(R"({"accounts":[{"pw":"x"}]})", store, error));
}

namespace {

// Field by field, so a column that is swapped with another or dropped names itself.
void expectSameRole(const RoleRecord& got, const RoleRecord& want) {
    // EXPECT and not ASSERT, so one run lists all the fields that differ.
    EXPECT_EQ(got.roleid, want.roleid);
    EXPECT_EQ(got.account, want.account);
    EXPECT_EQ(got.area, want.area);
    EXPECT_EQ(got.nickname, want.nickname);
    EXPECT_EQ(got.sex, want.sex);
    EXPECT_EQ(got.avatar, want.avatar);
    EXPECT_EQ(got.level, want.level);
    EXPECT_EQ(got.exp, want.exp);
    EXPECT_EQ(got.levExp, want.levExp);
    EXPECT_EQ(got.win, want.win);
    EXPECT_EQ(got.lose, want.lose);
    EXPECT_EQ(got.escape, want.escape);
    EXPECT_EQ(got.rank, want.rank);
    EXPECT_EQ(got.coins, want.coins);
    EXPECT_EQ(got.tickets, want.tickets);
    EXPECT_EQ(got.wealth, want.wealth);
    EXPECT_EQ(got.onHero, want.onHero);
    EXPECT_EQ(got.onDice, want.onDice);
    EXPECT_EQ(got.onDomain, want.onDomain);
    EXPECT_EQ(got.heros, want.heros);
    EXPECT_EQ(got.bag, want.bag);
    EXPECT_EQ(got.signStamp, want.signStamp);
    EXPECT_EQ(got.signTimes, want.signTimes);
    EXPECT_EQ(got.dayDate, want.dayDate);
    EXPECT_EQ(got.dayWealth, want.dayWealth);
    EXPECT_EQ(got.weekWealth, want.weekWealth);
    EXPECT_EQ(got.bot, want.bot);
}

// Every field different from every other and from its default; `base` shifts the numbers.
RoleRecord distinctRole(int base, const std::string& nick) {
    // roleid and bot are left at their defaults for the caller or the store to set.
    RoleRecord r;
    r.account = base + 1;
    r.area = base + 2;
    r.nickname = nick;
    r.sex = 1;
    r.avatar = nick + ".png";
    r.level = base + 3;
    r.exp = base + 4;
    r.levExp = base + 5;
    r.win = base + 6;
    r.lose = base + 7;
    r.escape = base + 8;
    r.rank = base + 9;
    r.coins = base + 10;
    r.tickets = base + 11;
    r.wealth = base + 12;
    r.onHero = base + 13;
    r.onDice = base + 14;
    r.onDomain = base + 15;
    r.heros = {base + 16, base + 17};
    r.bag = {{base + 18, base + 19}, {base + 20, base + 21}};
    r.signStamp = base + 22;
    r.signTimes = base + 23;
    // The remainder keeps the day within 1 to 28: base 100 gives 100 % 28 + 1 = 17, base 200 gives
    // 5, written without a leading zero.
    r.dayDate = "2026-12-" + std::to_string(base % 28 + 1);
    r.dayWealth = base + 24;
    r.weekWealth = base + 25;
    return r;
}

}  // namespace

TEST(Store, ARoleRoundTripsWholeThroughCreateSaveAndReopen) {
    std::string path = tempDb("whole_role");
    RoleRecord made = distinctRole(100, "Whole");
    RoleRecord saved;
    {
        CStore store;
        ASSERT_TRUE(store.open(path));
        // Sets made.roleid, without which the lookup and the whole comparison below would fail.
        ASSERT_TRUE(store.createRole(made));
        auto back = store.roleById(made.roleid);
        ASSERT_TRUE(back);
        expectSameRole(*back, made);

        // A base of 200 moves the numbers clear of those from base 100, so a column that saveRole
        // skips would still show its old value.
        saved = distinctRole(200, "Changed");
        saved.roleid = made.roleid;
        saved.sex = 2;
        saved.bot = true;  // the last column is written too
        ASSERT_TRUE(store.saveRole(saved));
    }
    CStore store;
    ASSERT_TRUE(store.open(path));
    auto back = store.roleById(made.roleid);
    ASSERT_TRUE(back);
    expectSameRole(*back, saved);
    // Still one row: the save changed the role in place. No bots are counted because ensureBots
    // was not called here.
    ASSERT_EQ(store.allRoles().size(), 1u);
    expectSameRole(store.allRoles()[0], saved);
}

TEST(Store, SavingARoleThatDoesNotExistFailsAndMakesNothing) {
    CStore store;
    ASSERT_TRUE(store.open(":memory:"));
    // The bots give the table rows that a badly aimed update could hit or add to.
    store.ensureBots();
    RoleRecord ghost = distinctRole(300, "Ghost");
    ghost.roleid = 424242;
    EXPECT_FALSE(store.saveRole(ghost));
    EXPECT_FALSE(store.roleById(424242));
    EXPECT_FALSE(store.nicknameTaken("Ghost"));
    EXPECT_EQ(store.allRoles().size(), static_cast<size_t>(CStore::kBotCount));
}

TEST(Store, OrdersKeepTheirFieldsAndIdsAcrossAReopenAndArePaidOnce) {
    std::string path = tempDb("orders");
    // Leaves orderid unset; placeOrder chooses it and writes it into the record.
    auto makeOrder = [](const std::string& rid, uint32_t role) {
        OrderRecord o;
        o.requestid = rid;
        o.roleid = role;
        o.cid = 101;
        o.itemid = 2;
        o.tickets = 300;
        o.price = 3000;
        return o;
    };
    OrderRecord first = makeOrder("rid-first", 10001);
    {
        CStore store;
        ASSERT_TRUE(store.open(path));
        ASSERT_EQ(store.placeOrder(first), CStore::OrderPlaced::kPlaced);
        // Another role with the same request id is still a repeat: the request id alone must be
        // unique.
        OrderRecord again = makeOrder("rid-first", 10002);
        EXPECT_EQ(store.placeOrder(again), CStore::OrderPlaced::kRepeatedRequest);
        // a test reset empties the table; the sequence goes on
        OrderRecord gone = makeOrder("rid-gone", 10001);
        ASSERT_EQ(store.placeOrder(gone), CStore::OrderPlaced::kPlaced);
        ASSERT_TRUE(store.clearPeople());
        EXPECT_FALSE(store.orderById(gone.orderid));
        // The clear removed the earlier order, so its request id can be used again, but the order
        // ids handed out before it must not come back.
        OrderRecord back = makeOrder("rid-first", 10001);
        ASSERT_EQ(store.placeOrder(back), CStore::OrderPlaced::kPlaced);
        EXPECT_NE(back.orderid, first.orderid);
        EXPECT_NE(back.orderid, gone.orderid);
        // From here on `first` is the order that survives in the file; the one placed at the start
        // went with the clear.
        first = back;
    }
    CStore store;
    ASSERT_TRUE(store.open(path));
    auto kept = store.orderById(first.orderid);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->requestid, "rid-first");
    EXPECT_EQ(kept->roleid, 10001u);
    EXPECT_EQ(kept->cid, 101);
    EXPECT_EQ(kept->itemid, 2);
    EXPECT_EQ(kept->tickets, 300);
    EXPECT_EQ(kept->price, 3000);
    EXPECT_EQ(kept->created, first.created);
    EXPECT_FALSE(kept->paid);

    int credited = 0;
    auto credit = [&](const OrderRecord& o) {
        credited += o.tickets;
        return true;
    };
    // Each of these three calls gets one of role, request id and order id wrong, and the credit
    // must not run for it.
    EXPECT_FALSE(store.payOrder(first.orderid, "rid-first", 10002, credit));
    EXPECT_FALSE(store.payOrder(first.orderid, "rid-other", 10001, credit));
    EXPECT_FALSE(store.payOrder("T1", "rid-first", 10001, credit));
    // All three match this time, but the credit itself reports failure, so the order must stay
    // open for a later try.
    EXPECT_FALSE(store.payOrder(first.orderid, "rid-first", 10001,
                                [](const OrderRecord&) { return false; }));
    EXPECT_FALSE(store.orderById(first.orderid)->paid) << "a failed credit leaves it unpaid";
    EXPECT_EQ(credited, 0);
    auto paid = store.payOrder(first.orderid, "rid-first", 10001, credit);
    ASSERT_TRUE(paid);
    EXPECT_TRUE(paid->paid);
    // The order is already paid, so the credit does not run a second time and the sum stays at
    // 300.
    EXPECT_FALSE(store.payOrder(first.orderid, "rid-first", 10001, credit));
    EXPECT_EQ(credited, 300);
    EXPECT_TRUE(store.orderById(first.orderid)->paid);
}
