#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "core/CDigest.h"
#include "store/CFixture.h"
#include "store/CStore.h"

using namespace tolvsrv;

namespace {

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
    sqlite3_exec(
        db, "SELECT key, salt, verifier FROM accounts",
        [](void* p, int n, char** v, char**) {
            for (int i = 0; i < n; ++i)
                *static_cast<std::string*>(p) += std::string(v[i] ? v[i] : "") + "|";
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
    EXPECT_FALSE(store.checkPassword(*acc, ""));
}

TEST(Store, RolesGetIdsFromTenThousandAndOneAndRoundTrip) {
    std::string path = tempDb("roles");
    {
        CStore store;
        ASSERT_TRUE(store.open(path));
        auto acc = store.createAccount("dave", "x");
        store.ensureBots();
        RoleRecord r;
        r.account = acc->id;
        r.area = 1;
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
        RoleRecord dup;
        dup.account = acc->id;
        dup.area = 1;
        dup.nickname = "Third";
        EXPECT_FALSE(store.createRole(dup)) << "one role per account and area";
        r.coins = 99;
        r.signStamp = 1700000000;
        ASSERT_TRUE(store.saveRole(r));
    }
    CStore store;
    ASSERT_TRUE(store.open(path));
    auto acc = store.findAccount("dave");
    auto r = store.roleOf(acc->id, 1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->nickname, "Robert'); DROP TABLE roles;--");
    EXPECT_EQ(r->coins, 99);
    EXPECT_EQ(r->signStamp, 1700000000);
    EXPECT_EQ(r->heros, (std::vector<int>{101, 103}));
    ASSERT_EQ(r->bag.size(), 2u);
    EXPECT_EQ(r->bag[1], (std::pair<int, int>{901, 3}));
    EXPECT_TRUE(store.nicknameTaken("Second"));
    EXPECT_FALSE(store.nicknameTaken("second "));
    EXPECT_FALSE(store.roleOf(acc->id, 3));
    auto bot = store.roleById(CStore::kFirstBotId + 2);
    ASSERT_TRUE(bot);
    EXPECT_TRUE(bot->bot);
    EXPECT_EQ(bot->nickname, "Bot 3");
    EXPECT_EQ(store.allRoles().size(), 2u + CStore::kBotCount);
}

TEST(Store, FixtureMakesAccountsAndRolesOnce) {
    CStore store;
    ASSERT_TRUE(store.open(":memory:"));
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
    EXPECT_TRUE(store.checkPassword(*acc, CDigest::md5Hex("secret")));
    auto role = store.roleOf(acc->id, 1);
    ASSERT_TRUE(role);
    EXPECT_EQ(role->level, 3);
    EXPECT_EQ(role->levExp, 300);
    EXPECT_EQ(role->onHero, 102);
    EXPECT_EQ(role->bag.size(), 2u);
    EXPECT_TRUE(store.findAccount("noone"));
    EXPECT_FALSE(store.roleOf(store.findAccount("noone")->id, 1));
    EXPECT_FALSE(CFixture::load("{}", store, error));
    EXPECT_FALSE(CFixture::load(R"({"accounts":[{"pw":"x"}]})", store, error));
}
