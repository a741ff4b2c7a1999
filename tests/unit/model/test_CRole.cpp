/*
 * Tests CRole, the model of the player: loading it from a server record, applying later updates,
 * and keeping its bag, friends, applications and mails. Many tests start from fullRole(), one
 * filled record, and read the result back through the getters. Others build small lists by hand to
 * pin down ordering and edge cases. The luck and cash sums also depend on the CGameCfg singleton,
 * so they have a fixture that fills and resets it. The last tests cover CModelLock, under which
 * model calls may nest but the friend lists may not be requested.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/CGameCfg.h"
#include "control/CModelLock.h"
#include "control/CRole.h"

namespace {

using Bag = std::vector<CRole::ItemCount>;

// Gives the scalar fields distinct values where it can, so a getter reading the wrong field shows
// up. The lists are arranged on purpose: item 901 appears twice with 101 between, and the offline
// friend comes before the online one, so merging and sorting have a visible effect.
Common::RoleData fullRole() {
    Common::RoleData d;
    d.set_roleid(1234);
    d.set_nickname("Ann");
    d.set_sex(2);
    d.set_level(7);
    d.set_exp(30);
    d.set_lev_exp(100);
    d.set_db_exp(9);
    d.set_win(4);
    d.set_lose(3);
    d.set_escape(1);
    d.set_rank(55);
    d.set_coins(1000);
    d.set_tickets(20);
    d.set_wealth(5000);
    d.set_on_hero(101);
    d.set_on_dice(201);
    d.set_on_domain(301);
    d.set_avatar("http://127.0.0.1/a.png");
    d.mutable_sign_in()->set_first(1700);
    d.mutable_sign_in()->set_second(3);
    d.mutable_day_wealth()->set_first("2026-12-01");
    d.mutable_day_wealth()->set_second(77);
    d.add_heros(101);
    d.add_heros(103);
    auto* item = d.add_bag_items();
    item->set_first(901);
    item->set_second(2);
    item = d.add_bag_items();
    item->set_first(101);
    item->set_second(1);
    item = d.add_bag_items();
    item->set_first(901);
    item->set_second(3);
    auto* f = d.add_friends();
    f->set_roleid(10);
    f->set_sex(1);
    f->set_nickname("Bo");
    f->set_online(false);
    f = d.add_friends();
    f->set_roleid(11);
    f->set_nickname("Cy");
    f->set_online(true);
    auto* line = f->add_msgs();
    line->set_first("12:00");
    line->set_second("hi");
    return d;
}

TEST(CRole, ConstructedEmptyInAreaOne) {
    CRole r;
    EXPECT_EQ(r.area(), 1);
    EXPECT_EQ(r.roleid(), 0u);
    EXPECT_TRUE(r.bag().empty());
    EXPECT_FALSE(r.mailCheck());
}

TEST(CRole, InitDataCopiesTheRecord) {
    CRole r;
    // Seat, chat friend and mail are set beforehand to show that loading a record clears them.
    r.setSeat(2);
    r.setChatFriend(10);
    Mail old;
    old.id = 3;
    r.addMail(old);
    r.initData(fullRole());

    EXPECT_EQ(r.roleid(), 1234u);
    EXPECT_EQ(r.nickname(), "Ann");
    EXPECT_EQ(r.avatar(), "http://127.0.0.1/a.png");
    EXPECT_EQ(r.sex(), 2);
    EXPECT_EQ(r.level(), 7);
    EXPECT_EQ(r.exp(), 30);
    EXPECT_EQ(r.lev_exp(), 100);
    EXPECT_EQ(r.win(), 4);
    EXPECT_EQ(r.lose(), 3);
    EXPECT_EQ(r.escape(), 1);
    EXPECT_EQ(r.coins(), 1000);
    EXPECT_EQ(r.tickets(), 20);
    EXPECT_EQ(r.wealth(), 5000);
    EXPECT_EQ(r.on_hero(), 101);
    EXPECT_EQ(r.on_dice(), 201);
    EXPECT_EQ(r.on_domain(), 301);
    EXPECT_EQ(r.rank(), 55);
    EXPECT_EQ(r.signStamp(), 1700);
    EXPECT_EQ(r.signTimes(), 3);
    EXPECT_EQ(r.seat(), 0);
    EXPECT_EQ(r.chatFriend(), 0u);
    EXPECT_TRUE(r.mails().empty());
    // False on a new role; loading a record sets it.
    EXPECT_TRUE(r.mailCheck());
    EXPECT_EQ(r.heros(), (std::vector<int>{101, 103}));
    // 901 stacks; 101 does not
    EXPECT_EQ(r.bag(), (Bag{{901, 5}, {101, 1}}));
    EXPECT_EQ(r.dayWealth().at("2026-12-01"), 77);

    const auto friends = r.friends();
    ASSERT_EQ(friends.size(), 2u);
    EXPECT_EQ(friends[0].roleid, 11u);  // online first
    // The record has no such flag here; friend 11 comes with a message and is marked, friend 10
    // has none and is not.
    EXPECT_TRUE(friends[0].hasNewMsg);
    ASSERT_EQ(friends[0].msgs.size(), 1u);
    // The record's line holds just a time and a text, so the role id is filled in from the friend
    // it belongs to.
    EXPECT_EQ(friends[0].msgs[0].roleid, 11u);
    EXPECT_EQ(friends[0].msgs[0].dtime, "12:00");
    EXPECT_EQ(friends[0].msgs[0].msg, "hi");
    EXPECT_EQ(friends[1].roleid, 10u);
    EXPECT_EQ(friends[1].sex, 1);
    EXPECT_EQ(friends[1].nickname, "Bo");
    EXPECT_FALSE(friends[1].hasNewMsg);
}

TEST(CRole, InitDataReplacesListsAndKeepsOtherDates) {
    CRole r;
    r.initData(fullRole());
    // Bag, friends and sign_in are left unset, so the second load must empty or zero them instead
    // of keeping the first load's values.
    Common::RoleData next;
    next.set_roleid(1234);
    next.add_heros(102);
    next.mutable_day_wealth()->set_first("2026-12-02");
    next.mutable_day_wealth()->set_second(5);
    r.initData(next);
    EXPECT_EQ(r.heros(), std::vector<int>{102});
    EXPECT_TRUE(r.bag().empty());
    EXPECT_TRUE(r.friends().empty());
    EXPECT_EQ(r.signStamp(), 0);  // no sign_in: both 0
    EXPECT_EQ(r.signTimes(), 0);
    // Day wealth is the exception to replacement: it is a map by date, and a load writes its own
    // date and leaves the others.
    const auto days = r.dayWealth();
    EXPECT_EQ(days.at("2026-12-01"), 77);
    EXPECT_EQ(days.at("2026-12-02"), 5);
}

TEST(CRole, ReconnectionLoginKeepsSeatAndConversation) {
    CRole r;
    r.initData(fullRole());
    r.setSeat(2);
    r.setChatFriend(11);
    // With true as second argument the load counts as a reconnection and keeps the seat and the
    // open conversation. With false both return to 0, as they do when the argument is left out.
    r.initData(fullRole(), true);
    EXPECT_EQ(r.seat(), 2);
    EXPECT_EQ(r.chatFriend(), 11u);
    r.initData(fullRole(), false);
    EXPECT_EQ(r.seat(), 0);
    EXPECT_EQ(r.chatFriend(), 0u);
}

TEST(CRole, UpdateBaseReportsALevelRiseBeforeCopying) {
    struct Case {
        int stored, next;
        bool reported;
    };
    // Only the step from 7 to 8 is a rise. An equal or lower level is not reported, yet it is
    // still copied, so 7 becomes 3 in the last case.
    for (const Case c : {Case{7, 8, true}, Case{7, 7, false}, Case{7, 3, false}}) {
        CRole r;
        r.setLevel(c.stored);
        r.setCoins(10);
        Terminal::UpdateBaseData u;
        u.set_level(c.next);
        u.set_coins(99);
        u.set_tickets(4);
        u.set_exp(1);
        u.set_lev_exp(2);
        u.set_win(3);
        u.set_lose(5);
        u.set_escape(6);
        u.set_rank(8);
        u.set_wealth(9);
        int calls = 0;
        // Starts at -1, which no case stores, so a value left by the hook can be told from none.
        int levelSeen = -1, coinsSeen = -1;
        // The hook runs once, before any field is copied: in the first case it sees level 7 and 10
        // coins, while after the call the role holds 8 and 99. Code that compares old and new
        // values relies on this order.
        const bool rose = r.updateBase(u, [&] {
            ++calls;
            levelSeen = r.level();  // the hook may read the role: no lock is held
            coinsSeen = r.coins();
        });
        EXPECT_EQ(rose, c.reported) << c.stored << " -> " << c.next;
        EXPECT_EQ(calls, c.reported ? 1 : 0);
        if (c.reported) {
            EXPECT_EQ(levelSeen, c.stored);
            EXPECT_EQ(coinsSeen, 10);
        }
        EXPECT_EQ(r.level(), c.next);
        EXPECT_EQ(r.coins(), 99);
        EXPECT_EQ(r.tickets(), 4);
        EXPECT_EQ(r.exp(), 1);
        EXPECT_EQ(r.lev_exp(), 2);
        EXPECT_EQ(r.win(), 3);
        EXPECT_EQ(r.lose(), 5);
        EXPECT_EQ(r.escape(), 6);
        EXPECT_EQ(r.rank(), 8);
        EXPECT_EQ(r.wealth(), 9);
    }
}

TEST(CRole, UpdateBaseAlwaysWritesTheDayWealth) {
    CRole r;
    Terminal::UpdateBaseData u;
    u.mutable_day_wealth()->set_first("2026-12-03");
    u.mutable_day_wealth()->set_second(40);
    r.updateBase(u);
    EXPECT_EQ(r.dayWealth().at("2026-12-03"), 40);
    // A message without day_wealth yields protobuf's defaults, a blank date and 0, and these are
    // entered like any other pair. The date written before stays.
    r.updateBase(Terminal::UpdateBaseData());
    const auto days = r.dayWealth();
    ASSERT_EQ(days.count(""), 1u);
    EXPECT_EQ(days.at(""), 0);
    EXPECT_EQ(days.at("2026-12-03"), 40);
}

TEST(CRole, DayWealthReadsTodayAndEntersItWhenAbsent) {
    CRole r;
    // Reading has a side effect: a missing entry for today is created with 0, as the count below
    // shows.
    EXPECT_EQ(r.day_wealth(), 0);
    const std::string today = CRole::todayText();
    EXPECT_EQ(r.dayWealth().count(today), 1u);
    // "%d-%02d-%02d"
    ASSERT_GE(today.size(), 10u);
    // Counted from the end, so the check does not depend on the length of the year. For a text of
    // 10 characters the dashes are at positions 7 and 4.
    EXPECT_EQ(today[today.size() - 3], '-');
    EXPECT_EQ(today[today.size() - 6], '-');

    Terminal::UpdateBaseData u;
    u.mutable_day_wealth()->set_first(today);
    u.mutable_day_wealth()->set_second(321);
    r.updateBase(u);
    const int got = r.day_wealth();
    if (CRole::todayText() == today) {  // unless midnight passed meanwhile
        EXPECT_EQ(got, 321);
    }
}

// CGameCfg is shared by the whole process, so it is reset before and after each test. It then
// holds two items, 201 and 301, and one hero, 101, each with its own luck and cash figures.
class CRoleCfg : public ::testing::Test {
  protected:
    void SetUp() override {
        CGameCfg::instance()->reset();
        Terminal::LoadItemConfig cfg;
        auto* dice = cfg.add_items();
        dice->set_id(201);
        dice->set_luckv(3);
        dice->set_cashpct(5);
        auto* domain = cfg.add_items();
        domain->set_id(301);
        domain->set_luckv(2);
        domain->set_cashpct(1);
        auto* hero = cfg.add_heros();
        hero->set_id(101);
        hero->set_luckv(10);
        hero->set_cashpct(20);
        CGameCfg::instance()->loadItemCfg(cfg);
    }
    void TearDown() override { CGameCfg::instance()->reset(); }
};

TEST_F(CRoleCfg, LuckAndCashSumTheEquippedItems) {
    CRole r;
    r.setOnDice(201);
    r.setOnDomain(301);
    r.setOnHero(101);
    // Dice, domain and hero add up: 3 + 2 + 10 for luck, and 5 + 1 + 20 for cash.
    EXPECT_EQ(r.luckv(), 15);
    EXPECT_EQ(r.cashpct(), 26);
}

TEST_F(CRoleCfg, MissingIdsCountZeroAndAreNotEntered) {
    CRole r;
    // Neither 299 nor 199 is configured, so the domain alone contributes its 2 and 1.
    r.setOnDice(299);
    r.setOnDomain(301);
    r.setOnHero(199);
    EXPECT_EQ(r.luckv(), 2);
    EXPECT_EQ(r.cashpct(), 1);
    // The lookup must not insert what it fails to find, as operator[] on a map would; the sizes
    // stay as loaded.
    EXPECT_EQ(CGameCfg::instance()->items().size(), 2u);
    EXPECT_EQ(CGameCfg::instance()->heros().size(), 1u);
    // nothing equipped at all
    EXPECT_EQ(CRole().luckv(), 0);
}

TEST(CRole, HeroesAndBagLookups) {
    CRole r;
    r.initData(fullRole());
    EXPECT_TRUE(r.hasHero(103));
    EXPECT_FALSE(r.hasHero(102));
    r.addHero(102);
    EXPECT_TRUE(r.hasHero(102));
    EXPECT_TRUE(r.hasBagItem(901));
    EXPECT_FALSE(r.hasBagItem(902));
}

TEST(CRole, BagStacksOnlyTheNineHundreds) {
    struct Case {
        int id;
        Bag expected;
    };
    // Adding 2 twice gives one entry of 4 for ids 900 to 999, both ends included. The neighbours
    // 899 and 1000 get two separate entries of 2.
    const std::vector<Case> cases = {
        {901, {{901, 4}}},           {900, {{900, 4}}},           {999, {{999, 4}}},
        {101, {{101, 2}, {101, 2}}}, {899, {{899, 2}, {899, 2}}}, {1000, {{1000, 2}, {1000, 2}}},
    };
    for (const auto& c : cases) {
        CRole r;
        r.addBagItem(c.id, 2);
        r.addBagItem(c.id, 2);
        EXPECT_EQ(r.bag(), c.expected) << c.id;
    }
}

TEST(CRole, EraseBagItemWalksMatchingEntriesUntilOneIsUsedUp) {
    struct Case {
        const char* what;
        Bag start;
        int id, count;
        Bag expected;
    };
    // The count is taken from each matching entry in turn, not shared among them, until one is
    // used up. In "none used up" both entries of 5 drop to 4. A stack of 4 asked for 5 is removed
    // and leaves no negative remainder.
    const std::vector<Case> cases = {
        {"a stack used up", {{901, 4}}, 901, 5, {}},
        {"exactly used up", {{901, 4}, {101, 1}}, 901, 4, {{101, 1}}},
        // the first entry only drops; the second reaches 0 and is removed, then the walk stops
        {"two entries", {{101, 3}, {101, 1}}, 101, 1, {{101, 2}}},
        {"stops at the first used up", {{101, 1}, {101, 1}}, 101, 1, {{101, 1}}},
        {"none used up", {{101, 5}, {202, 1}, {101, 5}}, 101, 1, {{101, 4}, {202, 1}, {101, 4}}},
        {"order of the rest kept", {{202, 1}, {101, 1}, {303, 1}}, 101, 1, {{202, 1}, {303, 1}}},
        {"absent id", {{202, 1}}, 101, 1, {{202, 1}}},
        {"empty bag", {}, 101, 1, {}},
    };
    for (const auto& c : cases) {
        CRole r;
        for (const auto& e : c.start)
            r.addBagItem(e.first, e.second);
        // The start is built through addBagItem, which merges ids in the 900s, so this confirms
        // the bag really has the listed shape before anything is erased.
        ASSERT_EQ(r.bag(), c.start) << c.what;
        r.eraseBagItem(c.id, c.count);
        EXPECT_EQ(r.bag(), c.expected) << c.what;
    }
}

Friend makeFriend(uint32_t id, bool online, bool hasNew) {
    Friend f;
    f.roleid = id;
    f.online = online;
    f.hasNewMsg = hasNew;
    f.nickname = "f" + std::to_string(id);
    return f;
}

// Returns the ids in the order friends() delivers them, which makes sorting easy to compare.
std::vector<uint32_t> friendIds(const CRole& r) {
    std::vector<uint32_t> ids;
    for (const auto& f : r.friends())
        ids.push_back(f.roleid);
    return ids;
}

TEST(CRole, FriendOrderOnlineThenNewMessagesThenLargerId) {
    CRole r;
    r.addFriend(makeFriend(1, true, false));  // A
    r.addFriend(makeFriend(2, false, true));  // B
    r.addFriend(makeFriend(3, true, true));   // C
    r.updateFriendList();
    // 3 is online with a new message, 1 is online without one, and 2 is offline. Being online
    // outweighs a new message, so 1 stays ahead of 2.
    EXPECT_EQ(friendIds(r), (std::vector<uint32_t>{3, 1, 2}));

    CRole s;
    for (uint32_t id : {5u, 9u, 7u})
        s.addFriend(makeFriend(id, false, false));
    s.addFriend(makeFriend(4, false, true));
    s.updateFriendList();
    // With everyone offline, the new message lifts 4 to the front despite its small id; the rest
    // follow by falling id.
    EXPECT_EQ(friendIds(s), (std::vector<uint32_t>{4, 9, 7, 5}));
}

TEST(CRole, FriendOperations) {
    CRole r;
    r.addFriend(makeFriend(1, false, false));
    r.addFriend(makeFriend(2, false, false));
    r.addFriend(makeFriend(3, false, false));

    EXPECT_EQ(r.getAFriend(2).nickname, "f2");
    // An unknown id gives a default Friend, recognisable by role id 0.
    EXPECT_EQ(r.getAFriend(99).roleid, 0u);

    r.onlineFriend(2, true);
    EXPECT_TRUE(r.getAFriend(2).online);
    EXPECT_EQ(friendIds(r), (std::vector<uint32_t>{1, 2, 3}));  // no re-sort

    r.addFriendMsg(3, {3, "09:00", "one"});
    // The first argument picks the conversation and the id inside the message is kept as given, so
    // a line from 42 is stored under friend 3.
    r.addFriendMsg(3, {42, "09:01", "two"});
    const Friend f = r.getAFriend(3);
    EXPECT_TRUE(f.hasNewMsg);
    ASSERT_EQ(f.msgs.size(), 2u);
    EXPECT_EQ(f.msgs[0].msg, "one");
    EXPECT_EQ(f.msgs[1].roleid, 42u);

    const auto before = r.friends();
    // Calls for an unknown id must neither fail nor create an entry; the comparison below checks
    // ids, online flags and message counts.
    r.onlineFriend(99, true);
    r.addFriendMsg(99, {99, "t", "lost"});
    r.delFriend(99);
    const auto after = r.friends();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].roleid, before[i].roleid);
        EXPECT_EQ(after[i].online, before[i].online);
        EXPECT_EQ(after[i].msgs.size(), before[i].msgs.size());
    }

    r.delFriend(2);
    EXPECT_EQ(friendIds(r), (std::vector<uint32_t>{1, 3}));
}

TEST(CRole, ApplicationsNewestFirstAndUpdatedInPlace) {
    CRole r;
    r.addApplication({1, 1, "one", "t1"});
    r.addApplication({2, 2, "two", "t2"});
    r.addApplication({3, 1, "three", "t3"});
    // Role 2 has already applied, so its entry is updated where it stands and the order remains 3,
    // 2, 1.
    r.addApplication({2, 1, "TWO", "t4"});
    const auto apps = r.applications();
    ASSERT_EQ(apps.size(), 3u);
    EXPECT_EQ(apps[0].roleid, 3u);
    EXPECT_EQ(apps[1].roleid, 2u);
    EXPECT_EQ(apps[1].nickname, "TWO");
    EXPECT_EQ(apps[1].dtime, "t4");
    EXPECT_EQ(apps[1].sex, 2);  // only nickname and time are replaced
    EXPECT_EQ(apps[2].roleid, 1u);

    FriendApplication removed;
    // The argument is a position in the list, not a role id: position 1 holds role 2. The removed
    // entry is copied out through the optional pointer.
    EXPECT_TRUE(r.delApplication(1, &removed));
    EXPECT_EQ(removed.roleid, 2u);
    // Position 5 is past the end of the two entries left, so nothing is removed.
    EXPECT_FALSE(r.delApplication(5));
    // refused, then applying again puts it first
    r.addApplication({2, 2, "two", "t5"});
    EXPECT_EQ(r.applications().front().roleid, 2u);
}

Mail makeMail(uint32_t id, int state) {
    Mail m;
    m.id = id;
    m.state = state;
    m.title = "m" + std::to_string(id);
    return m;
}

TEST(CRole, MailOrderAndLookups) {
    CRole r;
    // Without mails there is no largest id, and 0 is returned.
    EXPECT_EQ(r.getMailMaxId(), 0u);
    r.addMail(makeMail(5, Mail::kRead));
    r.addMail(makeMail(7, Mail::kUnread));
    r.addMail(makeMail(6, Mail::kUnread));
    r.addMail(makeMail(4, Mail::kFinished));
    r.updateMailList();
    std::vector<uint32_t> ids;
    for (const auto& m : r.mails())
        ids.push_back(m.id);
    // The unread mails 7 and 6 come first, larger id ahead, then the read one and the finished
    // one.
    EXPECT_EQ(ids, (std::vector<uint32_t>{7, 6, 5, 4}));

    EXPECT_EQ(r.getMailMaxId(), 7u);
    EXPECT_EQ(r.unreadMailCount(), 2);
    EXPECT_EQ(r.getAMail(5).title, "m5");
    // As with friends, an unknown id gives an empty Mail with id 0.
    const Mail none = r.getAMail(99);
    EXPECT_EQ(none.id, 0u);
    EXPECT_TRUE(none.title.empty());
    EXPECT_TRUE(none.items.empty());

    r.setMailState(7, Mail::kRead);
    EXPECT_EQ(r.unreadMailCount(), 1);
    // No mail has this id, so the call changes nothing.
    r.setMailState(99, Mail::kRead);
    EXPECT_EQ(r.unreadMailCount(), 1);
}

TEST(CRole, CopiesAreIndependent) {
    CRole a;
    a.initData(fullRole());
    a.addApplication({8, 1, "x", "t"});
    CRole b(a);
    EXPECT_EQ(b.nickname(), "Ann");
    EXPECT_EQ(b.bag(), a.bag());
    EXPECT_EQ(b.friends().size(), 2u);
    EXPECT_EQ(b.applications().size(), 1u);
    // Changes to the copy, both to a plain field and to a list, must not reach the original.
    b.setNickname("Bea");
    b.delFriend(10);
    EXPECT_EQ(a.nickname(), "Ann");
    EXPECT_EQ(a.friends().size(), 2u);

    CRole c;
    // Assignment takes the copy's current state, so one friend is left after the deletion instead
    // of the original two.
    c = b;
    EXPECT_EQ(c.nickname(), "Bea");
    EXPECT_EQ(c.friends().size(), 1u);
}

TEST(CModelLock, HeldOnlyInItsScopeAndReentrant) {
    EXPECT_FALSE(CModelLock::heldHere());
    {
        CModelLock outer;
        EXPECT_TRUE(CModelLock::heldHere());
        CRole r;
        r.setCoins(3);  // model calls nest under a held lock
        EXPECT_EQ(r.coins(), 3);
    }
    EXPECT_FALSE(CModelLock::heldHere());
}

}  // namespace

namespace {

// The model lock is a leaf: asking for the friend lists while holding it is a programming error
// that debug builds stop at once.
TEST(CModelLockDeathTest, FriendListsUnderTheModelLockAreRefused) {
    // This style runs the test binary again for the child process instead of relying on a bare
    // fork, which is unreliable when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CRole r;
    // In debug builds the statement must end the child process, and its error output must match
    // "heldHere", so the text of the assertion matters. With NDEBUG defined the statement simply
    // runs in this process and no death is expected.
    EXPECT_DEBUG_DEATH(
        {
            CModelLock lock;
            (void)r.friends();
        },
        "heldHere");
}

}  // namespace
