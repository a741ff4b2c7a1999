/*
 * Exercises CRoom through its calls: init reads a parsed room message, join seats the roles of a
 * server response, and changeTeam, clearSeat and clear alter seats 0 to 3 afterwards. The
 * fixture's own role, id 100, is held by the room by reference, so a move shows in own.seat() as
 * well as in the room. Other roles are separate records reached through shared handles. Where a
 * test needs both room data and seats, init comes before join, because init empties the seats.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "control/CRoom.h"
#include "engine/Log.h"

namespace {

// A parsed room message; `p` is the object CRoom::init reads.
struct Json {
    // Members initialise in declaration order, so doc must stay declared before p, which points
    // into it.
    explicit Json(const char* text) : doc(json::parse(text)), p(doc.get()) {}
    json::Ptr doc;
    cJSON* p;
};

Common::RoleData roleData(uint32_t id, const std::string& nick) {
    Common::RoleData d;
    d.set_roleid(id);
    d.set_nickname(nick);
    return d;
}

// The seat goes into the message unchecked, so tests can send values outside 0-3.
void addEntry(Terminal::JoinRoomRes& res, int seat, uint32_t id, const std::string& nick) {
    auto* e = res.add_roles();
    e->set_seat(seat);
    e->set_ready(true);
    *e->mutable_role() = roleData(id, nick);
}

class CRoomTest : public ::testing::Test {
  protected:
    void SetUp() override { own.initData(roleData(100, "me")); }
    // Room 1 hosted by our own role in seat 0, with bob (200) in seat 2.
    void hostInSeatZeroWithBobInSeatTwo() {
        Json msg(R"({"roomid":1,"hostseat":0})");
        room.init(msg.p);
        Terminal::JoinRoomRes res;
        addEntry(res, 0, 100, "me");
        addEntry(res, 2, 200, "bob");
        room.join(res);
    }

    // Must stay declared before room, which is built on a reference to it and has to be destroyed
    // first.
    CRole own;
    CRoom room{own};
};

TEST_F(CRoomTest, InitTakesTheRoomMessage) {
    Json msg(R"({"cmd":1011,"err":0,"roomid":77,"playernum":4,"gamemode":2,
                 "mapname":"map3","hostseat":2,"automatch":1})");
    room.init(msg.p);
    EXPECT_EQ(room.roomid(), 77u);
    EXPECT_EQ(room.playernum(), 4);
    EXPECT_EQ(room.gamemode(), 2);
    EXPECT_EQ(room.mapname(), "map3");
    EXPECT_EQ(room.hostseat(), 2);
    EXPECT_TRUE(room.automatch());

    // Fields missing from a message fall back to 0 and "" instead of keeping 77 and "map3" from
    // the previous one.
    Json bare(R"({"cmd":1011,"automatch":0})");
    room.init(bare.p);
    EXPECT_EQ(room.roomid(), 0u);
    EXPECT_EQ(room.mapname(), "");
    EXPECT_FALSE(room.automatch());

    // 4294967295 is the largest uint32_t and does not fit a signed int, so the id must not be
    // clamped to 2147483647 on the way in. The flag may be a JSON boolean as well as 0 or 1.
    Json flag(R"({"automatch":true,"roomid":4294967295})");
    room.init(flag.p);
    EXPECT_TRUE(room.automatch());
    EXPECT_EQ(room.roomid(), 4294967295u);
}

TEST_F(CRoomTest, InitEmptiesTheSeats) {
    Terminal::JoinRoomRes res;
    addEntry(res, 0, 100, "me");
    addEntry(res, 1, 200, "bob");
    room.join(res);
    auto held = room.roleAt(1);
    Json msg(R"({"roomid":1})");
    room.init(msg.p);
    for (int s = 0; s < CRoom::kSeats; ++s)
        EXPECT_EQ(room.roleAt(s), nullptr) << s;
    EXPECT_EQ(held->nickname(), "bob");  // a scene's handle outlives the seat
}

TEST_F(CRoomTest, InitIgnoresAMessageThatIsNotAnObject) {
    Json msg(R"({"roomid":5})");
    room.init(msg.p);
    // Had either bad message reset the fields first, roomid would read 0 afterwards instead of 5.
    engine::LogCapture log;
    room.init(nullptr);
    Json arr("[1,2]");
    room.init(arr.p);
    EXPECT_EQ(room.roomid(), 5u);
    EXPECT_TRUE(log.contains("CRoom::init"));
}

TEST_F(CRoomTest, JoinSeatsOwnRoleByReferenceAndOthersAsRecords) {
    Terminal::JoinRoomRes res;
    // The nickname differs from "me" on purpose: a join that copied the entry into the own role
    // would show up below.
    addEntry(res, 2, 100, "ignored");
    addEntry(res, 0, 200, "bob");
    room.join(res);

    EXPECT_TRUE(room.isOwnSeat(2));
    // Compares addresses, since a copied record would carry the same id and pass a check by value.
    EXPECT_EQ(room.roleAt(2).get(), &own);
    EXPECT_EQ(own.seat(), 2);
    EXPECT_EQ(own.nickname(), "me");  // the own role is not re-filled from the entry

    auto bob = room.roleAt(0);
    ASSERT_NE(bob, nullptr);
    EXPECT_FALSE(room.isOwnSeat(0));
    EXPECT_EQ(bob->roleid(), 200u);
    EXPECT_EQ(bob->nickname(), "bob");
    EXPECT_EQ(bob->seat(), 0);
    EXPECT_EQ(room.seatOf(200), 0);
    EXPECT_EQ(room.seatOf(100), 2);
    EXPECT_EQ(room.seatOf(999), -1);
    EXPECT_EQ(room.roleAt(1), nullptr);
    EXPECT_EQ(room.roleAt(3), nullptr);
}

TEST_F(CRoomTest, JoinSkipsSeatsOutsideTheRoom) {
    Terminal::JoinRoomRes res;
    // -1 and 4 lie just past either end of the range. The valid entry comes last, so it is seated
    // only if a bad one is skipped without ending the loop.
    addEntry(res, -1, 201, "neg");
    addEntry(res, 4, 202, "four");
    addEntry(res, 1000000, 203, "far");
    addEntry(res, 3, 204, "ok");
    engine::LogCapture log;
    room.join(res);
    EXPECT_TRUE(log.contains("seat -1 of role 201"));
    EXPECT_TRUE(log.contains("seat 4 of role 202"));
    EXPECT_TRUE(log.contains("seat 1000000 of role 203"));
    EXPECT_EQ(room.seatOf(201), -1);
    EXPECT_EQ(room.seatOf(202), -1);
    EXPECT_EQ(room.seatOf(203), -1);
    EXPECT_EQ(room.seatOf(204), 3);
    EXPECT_EQ(room.roleAt(-1), nullptr);
    EXPECT_EQ(room.roleAt(4), nullptr);
}

TEST_F(CRoomTest, JoinReplacesARecordInTheSameSeat) {
    Terminal::JoinRoomRes first;
    addEntry(first, 1, 200, "bob");
    room.join(first);
    // A weak handle, because a shared one held here would itself keep the replaced record alive.
    std::weak_ptr<const CRole> bob = room.roleAt(1);
    ASSERT_FALSE(bob.expired());

    Terminal::JoinRoomRes second;
    addEntry(second, 1, 300, "cat");
    room.join(second);
    EXPECT_EQ(room.roleAt(1)->nickname(), "cat");
    EXPECT_TRUE(bob.expired());  // the replaced record is released, not leaked
}

TEST_F(CRoomTest, ARoleSeenAgainLeavesItsOldSeat) {
    Terminal::JoinRoomRes first;
    addEntry(first, 0, 100, "me");
    addEntry(first, 1, 200, "bob");
    room.join(first);
    // This response names only seats 2 and 3, yet 0 and 1 must end up empty, or each role would
    // sit in two seats at once.
    Terminal::JoinRoomRes second;
    addEntry(second, 2, 100, "me");
    addEntry(second, 3, 200, "bob");
    room.join(second);
    EXPECT_EQ(room.roleAt(0), nullptr);
    EXPECT_EQ(room.roleAt(1), nullptr);
    EXPECT_TRUE(room.isOwnSeat(2));
    EXPECT_EQ(room.roleAt(3)->roleid(), 200u);
    EXPECT_EQ(own.seat(), 2);
}

TEST_F(CRoomTest, ChangeTeamMovesTheRoleAndTheHostMark) {
    hostInSeatZeroWithBobInSeatTwo();

    // The host mark follows because the seat being left, 0, equals hostseat.
    EXPECT_TRUE(room.changeTeam(0, 1));
    EXPECT_EQ(room.hostseat(), 1);
    EXPECT_EQ(room.roleAt(0), nullptr);
    EXPECT_TRUE(room.isOwnSeat(1));
    EXPECT_EQ(own.seat(), 1);

    // not the host: the mark stays
    EXPECT_TRUE(room.changeTeam(2, 3));
    EXPECT_EQ(room.hostseat(), 1);
    EXPECT_EQ(room.roleAt(3)->seat(), 3);
    EXPECT_EQ(room.roleAt(2), nullptr);
}

TEST_F(CRoomTest, ChangeTeamRefusesBadMoves) {
    hostInSeatZeroWithBobInSeatTwo();

    struct Case {
        int from, to;
        const char* logged;
    };
    for (const Case c : {Case{0, 2, "onto an occupied seat"}, Case{0, 0, "onto an occupied seat"},
                         Case{1, 3, "from an empty seat"}, Case{0, 4, "outside 0-3"},
                         Case{-1, 1, "outside 0-3"}, Case{0, -5, "outside 0-3"}}) {
        // A fresh capture for each case, so a line logged by an earlier case cannot satisfy this
        // one. A move from 0 to 0 counts as occupied, since the role itself sits there.
        engine::LogCapture log;
        EXPECT_FALSE(room.changeTeam(c.from, c.to)) << c.from << " -> " << c.to;
        EXPECT_TRUE(log.contains(c.logged)) << log.text();
    }
    // nothing moved, nothing lost
    EXPECT_TRUE(room.isOwnSeat(0));
    EXPECT_EQ(room.roleAt(2)->roleid(), 200u);
    EXPECT_EQ(room.hostseat(), 0);
    EXPECT_EQ(own.seat(), 0);
}

TEST_F(CRoomTest, ClearSeatAndClear) {
    Terminal::JoinRoomRes res;
    addEntry(res, 0, 100, "me");
    addEntry(res, 1, 200, "bob");
    addEntry(res, 3, 300, "cat");
    room.join(res);
    room.clearSeat(1);
    // A seat outside the room is ignored, and seat 3 below stays taken.
    room.clearSeat(7);
    EXPECT_EQ(room.roleAt(1), nullptr);
    EXPECT_NE(room.roleAt(3), nullptr);
    room.clear();
    const auto seats = room.seats();
    for (const auto& s : seats)
        EXPECT_EQ(s, nullptr);
    EXPECT_EQ(own.roleid(), 100u);  // the own role is never the room's to drop
}

}  // namespace
