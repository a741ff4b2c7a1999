// The message thread writes the models while the main thread reads them. Run under the tsan
// preset as well: a reader must never see a role half old and half new.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "config/CGameCfg.h"
#include "control/CRoom.h"

namespace {

Common::RoleData record(int variant) {
    Common::RoleData d;
    d.set_roleid(500);
    d.set_nickname(variant ? "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb" : "a");
    d.set_coins(variant ? 2000 : 1000);
    d.set_level(variant ? 20 : 10);
    auto* item = d.add_bag_items();
    item->set_first(901);
    item->set_second(variant ? 2 : 1);
    for (int i = 0; i < (variant ? 6 : 2); ++i) {
        auto* f = d.add_friends();
        f->set_roleid(static_cast<uint32_t>(i + 1));
        f->set_online(i % 2 == 0);
    }
    return d;
}

// Which record a copy came from, or -1 when it mixes both.
int variantOf(const CRole& r) {
    const bool b = r.nickname().size() > 1;
    const int v = b ? 1 : 0;
    const auto bag = r.bag();
    if (r.coins() != (b ? 2000 : 1000) || r.level() != (b ? 20 : 10)) return -1;
    if (bag.size() != 1 || bag[0].second != (b ? 2 : 1)) return -1;
    if (r.friends().size() != (b ? 6u : 2u)) return -1;
    return v;
}

TEST(ModelThreads, ReadersSeeWholeRecords) {
    CRole own;
    own.initData(record(0));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 3000; ++i)
            own.initData(record(i % 2));
        done = true;
    });
    int seen[2] = {0, 0};
    int torn = 0;
    do {  // at least one read, even when the writer is done before the reader starts
        const CRole copy(own);  // one consistent snapshot
        const int v = variantOf(copy);
        if (v < 0)
            ++torn;
        else
            ++seen[v];
    } while (!done);
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(seen[0] + seen[1], 0);
}

// A handler's several-field step (update) is seen whole by a scene's snapshot: coins and tickets
// always move together here, so a snapshot with them apart saw half a step.
TEST(ModelThreads, SnapshotsSeeUpdatesWhole) {
    CRole own;
    own.update([](RoleRecord& r) {
        r.coins = 0;
        r.tickets = 0;
    });
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 1; i <= 20000; ++i)
            own.update([i](RoleRecord& r) {
                r.coins = i;
                r.nickname = std::string(static_cast<std::size_t>(i % 40), 'n');
                r.tickets = i;
            });
        done = true;
    });
    int torn = 0;
    int last = 0;
    bool backwards = false;
    do {
        const RoleRecord r = own.snapshot();
        if (r.coins != r.tickets || r.nickname.size() != static_cast<std::size_t>(r.coins % 40))
            ++torn;
        if (r.coins < last) backwards = true;
        last = r.coins;
    } while (!done);
    writer.join();
    EXPECT_EQ(0, torn);
    EXPECT_FALSE(backwards);
    EXPECT_EQ(20000, own.snapshot().coins);
    EXPECT_EQ(20000, own.coins());
}

TEST(ModelThreads, HandlersAndScenesShareRoleRoomAndTables) {
    CGameCfg::instance()->reset();
    CRole own;
    own.initData(record(0));
    CRoom room(own);
    std::atomic<bool> done{false};

    std::thread messages([&] {
        for (int i = 0; i < 1500; ++i) {
            Terminal::UpdateBaseData u;
            u.set_level(i);
            u.mutable_day_wealth()->set_first(CRole::todayText());
            u.mutable_day_wealth()->set_second(i);
            own.updateBase(u, [&] { (void)own.nickname(); });
            own.addBagItem(901 + i % 3, 1);
            own.eraseBagItem(901, 1);
            own.addFriendMsg(1, {1, "t", "m"});
            own.addApplication({static_cast<uint32_t>(i % 5), 1, "n", "t"});
            own.setOnDice(201 + i % 2);

            Terminal::JoinRoomRes res;
            auto* e = res.add_roles();
            e->set_seat(i % 4);
            *e->mutable_role() = record(i % 2);
            e->mutable_role()->set_roleid(static_cast<uint32_t>(600 + i % 3));
            room.join(res);
            room.changeTeam(i % 4, (i + 1) % 4);
            if (i % 100 == 0) {
                Terminal::LoadItemConfig cfg;
                auto* it = cfg.add_items();
                it->set_id(201);
                it->set_luckv(i);
                CGameCfg::instance()->loadItemCfg(cfg);
            }
        }
        done = true;
    });

    long sink = 0;
    while (!done) {
        sink += own.level() + own.luckv() + own.cashpct() + own.day_wealth();
        sink +=
            static_cast<long>(own.bag().size() + own.friends().size() + own.applications().size());
        sink += own.hasBagItem(902);
        for (const auto& seat : room.seats())
            if (seat) sink += static_cast<long>(seat->nickname().size()) + seat->seat();
        sink += room.hostseat() + room.seatOf(600);
    }
    messages.join();
    EXPECT_GE(sink, 0);
    EXPECT_EQ(own.level(), 1499);
    CGameCfg::instance()->reset();
}

}  // namespace
