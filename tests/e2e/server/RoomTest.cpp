/*
 * Runs clients against a started server and checks what the room, invitation and fast-match
 * commands answer to the asker and push to the others. Each test brings its clients in with a
 * role, puts them in a room or a search, then reads the expected frames one at a time, since an
 * answer and the push that follows from it often share a command id. The fixtures differ just in
 * server settings: each derived tune calls its parent's first and then changes timeouts or
 * switches computer players off. Tests that need a connection to go away destroy the client object
 * while the server keeps running.
 */
#include <map>
#include <set>

#include "gate/CGate.h"
#include "json/Json.h"
#include "store/CStore.h"
#include "support/ServerFixture.h"
#include "support/Wait.h"

namespace {

// Base fixture for the whole file. Its timings suit tests where matching has to finish quickly but
// a client has plenty of time to join; the fixtures derived from it tighten one limit at a time.
class Rooms : public ServerFixture {
  protected:
    // The base set-up has to come first, then the server start. Both run after construction, so
    // the virtual tune resolves to the most derived fixture and its settings are the ones used.
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
    }
    // A lone search gets a computer player after 0.2 s and a matched room begins 10 ms after it is
    // able to, so those tests stay short. The 5 s join limit is deliberately wide by comparison: a
    // client that is merely slow to join must not lose its seat.
    void tune(tolvsrv::CServerConfig& c) override {
        c.matchBotAfterS = 0.2;
        c.matchAutobeginMs = 10;
        c.matchedJoinTimeoutS = 5;
    }
};

}  // namespace

// Bad parameters are tried while the role is in no room, and the busy refusals afterwards while it
// is in one. The order matters, because a role already seated would get kBusy and the parameter
// errors would not be seen.
TEST_F(Rooms, CreateRefusals) {
    TestClient c;
    ASSERT_NE(enter(c, "Maker"), 0u);
    struct Case {
        int playernum;
        int gamemode;
        const char* map;
        uint16_t err;
    };
    // Each row spoils one field and keeps the others valid: three players, game mode 3, an unknown
    // map, an empty map. A refusal can then be traced to that field.
    for (const Case& k :
         {Case{3, 1, "map1", err::kRoomParams}, Case{2, 3, "map1", err::kRoomParams},
          Case{4, 1, "map9", err::kRoomParams}, Case{2, 1, "", err::kRoomParams}}) {
        Terminal::CreateRoomAsk ask;
        ask.set_playernum(k.playernum);
        ask.set_gamemode(k.gamemode);
        ask.set_mapname(k.map);
        c.send(cmd::kCreateRoom, ask);
        auto f = c.expect(cmd::kCreateRoom);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->err, k.err) << k.playernum << " " << k.gamemode << " " << k.map;
    }
    // This success also shows that the four refusals left nothing behind: had one of them seated
    // the role, the answer here would be busy.
    ASSERT_NE(createRoom(c, 2, "map3"), 0u);
    // These parameters are good ones, so the only ground for refusal is the room the role already
    // sits in.
    Terminal::CreateRoomAsk ask;
    ask.set_playernum(2);
    ask.set_gamemode(1);
    ask.set_mapname("map1");
    c.send(cmd::kCreateRoom, ask);
    auto busy = c.expect(cmd::kCreateRoom);
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->err, err::kBusy) << "already in a room";
    EXPECT_FALSE(TestClient::parse<Terminal::CreateRoomRes>(*busy).automatch());
    // a refused team room says so, or its error would wait for the create-room dialog
    ask.set_playernum(3);
    ask.set_mapname("");
    ask.set_automatch(true);
    c.send(cmd::kCreateRoom, ask);
    auto team = c.expect(cmd::kCreateRoom);
    ASSERT_TRUE(team);
    EXPECT_EQ(team->err, err::kBusy);
    EXPECT_TRUE(TestClient::parse<Terminal::CreateRoomRes>(*team).automatch());
}

// A role that has entered but sits nowhere must still get an answer to each room command, under
// the command's own id. Joining a room id that does not exist gives the same error as having no
// room.
TEST_F(Rooms, AsksFromARoleInNoRoomGetThreeThousandOne) {
    TestClient c;
    ASSERT_NE(enter(c, "Roomless"), 0u);
    for (uint16_t id : {cmd::kQuitRoom, cmd::kChangeTeam, cmd::kRoomReady, cmd::kBeginGame}) {
        c.sendEmpty(id);
        auto f = c.expect(id);
        ASSERT_TRUE(f) << id;
        EXPECT_EQ(f->err, err::kNoRoom) << id;
    }
    Terminal::JoinRoomAsk gone;
    gone.set_roomid(999);
    c.send(cmd::kJoinRoom, gone);
    auto f = c.expect(cmd::kJoinRoom);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->err, err::kNoRoom);
}

// Follows one four-seat room through its life. Seats 0 and 1 are one team, 2 and 3 the other. Anna
// creates the room and holds seat 0, Bert joins at 2, moves to 1, and becomes host when Anna
// quits. The later seat numbers depend on these earlier steps, so inserting a join or a move in
// between changes them.
TEST_F(Rooms, TwoPeopleJoinChangeTeamReadyChatAndTheHostMoves) {
    TestClient a, b;
    uint32_t ida = enter(a, "Anna");
    uint32_t idb = enter(b, "Bert");
    ASSERT_TRUE(ida && idb);
    uint32_t room = createRoom(a, 4, "map1");
    ASSERT_NE(room, 0u);

    auto joined = joinRoom(b, room);
    ASSERT_TRUE(joined);
    ASSERT_EQ(joined->err, 0);
    auto res = TestClient::parse<Terminal::JoinRoomRes>(*joined);
    ASSERT_EQ(res.roles_size(), 2) << "the joiner gets everyone, itself included";
    EXPECT_EQ(res.room().roomid(), room);
    EXPECT_EQ(res.hostseat(), 0);
    int bseat = -1;
    // The seat is looked up by role id, so the test does not depend on the order of the roster.
    // Starting at -1 makes a missing joiner fail the seat check below.
    for (const auto& r : res.roles()) {
        if (r.role().roleid() == idb) bseat = r.seat();
        EXPECT_FALSE(r.role().nickname().empty());
        EXPECT_NE(r.role().on_hero(), 0);
    }
    EXPECT_EQ(bseat, 2) << "the lowest free seat of the smaller team";
    // The host's push has the same command id as the joiner's answer. The two are told apart by
    // content: the push carries one role and no room.
    auto push = a.expect(cmd::kJoinRoom);
    ASSERT_TRUE(push);
    auto pushed = TestClient::parse<Terminal::JoinRoomRes>(*push);
    ASSERT_EQ(pushed.roles_size(), 1) << "members get the newcomer only";
    EXPECT_EQ(pushed.roles(0).role().roleid(), idb);
    EXPECT_FALSE(pushed.has_room());

    // begin refused: not the host, then someone not ready
    b.sendEmpty(cmd::kBeginGame);
    auto notHost = b.expect(cmd::kBeginGame);
    ASSERT_TRUE(notHost);
    EXPECT_EQ(notHost->err, err::kNotAllowed);
    // Anna is host, so this refusal can only come from Bert, who has not sent ready yet.
    a.sendEmpty(cmd::kBeginGame);
    auto notReady = a.expect(cmd::kBeginGame);
    ASSERT_TRUE(notReady);
    EXPECT_EQ(notReady->err, err::kNotReady);

    // Bert leaves seat 2 for the other team, where Anna holds 0, so the lowest free seat is 1.
    // Both clients' frames are read, which keeps the later expects in step.
    b.sendEmpty(cmd::kChangeTeam);
    auto moved = b.expect(cmd::kChangeTeam);
    ASSERT_TRUE(moved);
    auto ct = TestClient::parse<Terminal::ChangeTeamRes>(*moved);
    EXPECT_EQ(ct.seat_from(), 2);
    EXPECT_EQ(ct.seat_to(), 1);
    ASSERT_TRUE(a.expect(cmd::kChangeTeam));

    b.sendEmpty(cmd::kRoomReady);
    auto ready = b.expect(cmd::kRoomReady);
    ASSERT_TRUE(ready);
    EXPECT_EQ(TestClient::parse<Terminal::RoomReadyRes>(*ready).seat(), 1);
    ASSERT_TRUE(a.expect(cmd::kRoomReady));

    Terminal::RoomChatAsk chat;
    chat.set_faceid(3);
    chat.set_msg("hello room");
    a.send(cmd::kRoomChat, chat);
    for (TestClient* c : {&a, &b}) {
        auto line = c->expect(cmd::kRoomChat);
        ASSERT_TRUE(line) << "the sender gets its own line too";
        auto rc = TestClient::parse<Terminal::RoomChatRes>(*line);
        EXPECT_EQ(rc.roleid(), ida);
        EXPECT_EQ(rc.msg(), "hello room");
        EXPECT_EQ(rc.dtime().size(), 8u);
    }

    // The quit reaches the one who leaves and the one who stays. The frame for Bert also names the
    // new host seat: seat 0 is empty now, the lowest occupied one is 1, and that is his own.
    a.sendEmpty(cmd::kQuitRoom);
    auto left = a.expect(cmd::kQuitRoom);
    ASSERT_TRUE(left);
    EXPECT_EQ(TestClient::parse<Terminal::QuitRoomRes>(*left).seat(), 0);
    auto seen = b.expect(cmd::kQuitRoom);
    ASSERT_TRUE(seen);
    auto q = TestClient::parse<Terminal::QuitRoomRes>(*seen);
    EXPECT_EQ(q.seat(), 0);
    EXPECT_EQ(q.hostseat(), 1) << "the lowest occupied seat becomes host";
    // the new host can begin; computer players fill the three empty seats
    b.sendEmpty(cmd::kBeginGame);
    auto begun = b.expect(cmd::kBeginGame);
    ASSERT_TRUE(begun);
    EXPECT_EQ(begun->err, 0);
}

// While a room is only waiting, a lost connection counts as a quit: the others get the same push
// as for a quit command. The leaver is held by pointer so that reset can close its connection in
// the middle of the test.
TEST_F(Rooms, AGateDropInAWaitingRoomLeavesAtOnce) {
    TestClient a;
    ASSERT_NE(enter(a, "Stayer"), 0u);
    auto b = std::make_unique<TestClient>();
    ASSERT_NE(enter(*b, "Leaver"), 0u);
    uint32_t room = createRoom(a, 2, "map1");
    ASSERT_TRUE(joinRoom(*b, room));
    ASSERT_TRUE(a.expect(cmd::kJoinRoom));
    b.reset();
    auto quit = a.expect(cmd::kQuitRoom);
    ASSERT_TRUE(quit);
    // In a two-player room the second player sits at 2, not 1, because the numbering of the second
    // team starts at 2 whatever the room size.
    EXPECT_EQ(TestClient::parse<Terminal::QuitRoomRes>(*quit).seat(), 2);
}

// A second login of the same role takes it out of its waiting room, whether or not the login is
// marked as a reconnection. Seat 2 must be seen to go, and the role must be free to join again.
TEST_F(Rooms, ALoginFromAnotherConnectionLeavesTheWaitingRoom) {
    TestClient a;
    ASSERT_NE(enter(a, "Host"), 0u);
    auto seated = std::make_unique<TestClient>();
    ASSERT_NE(enter(*seated, "Roamer"), 0u);
    uint32_t room = createRoom(a, 2, "map1");
    ASSERT_TRUE(joinRoom(*seated, room));
    ASSERT_TRUE(a.expect(cmd::kJoinRoom));
    // Both passes need the role seated at the start. The first pass ends with the new client
    // joining the room again, and that client then serves as the old connection of the second
    // pass.
    for (bool reconn : {false, true}) {
        // the same role logs in on a new connection while the old one is still open
        auto next = std::make_unique<TestClient>();
        ASSERT_TRUE(next->connect(server->gatePort()));
        EXPECT_EQ(login(*next, "Roamer_usr", "pw", reconn).err, 0);
        auto quit = a.expect(cmd::kQuitRoom);
        ASSERT_TRUE(quit) << "the others see the seat go; reconn " << reconn;
        EXPECT_EQ(TestClient::parse<Terminal::QuitRoomRes>(*quit).seat(), 2);
        // A quit is used as a probe: the no-room error shows that the server dropped the role's
        // membership, and did not merely announce the empty seat to the host.
        next->sendEmpty(cmd::kQuitRoom);
        auto noRoom = next->expect(cmd::kQuitRoom);
        ASSERT_TRUE(noRoom);
        EXPECT_EQ(noRoom->err, err::kNoRoom) << "the role is in no room any more";
        auto again = joinRoom(*next, room);
        ASSERT_TRUE(again);
        ASSERT_EQ(again->err, 0) << "and may join again";
        ASSERT_TRUE(a.expect(cmd::kJoinRoom));
        // The move destroys the previous client, whose role has already been taken over, and keeps
        // the new one open for the next pass.
        seated = std::move(next);
    }
}

// A computer player has no client to accept an invitation, so the invite itself seats it. The host
// sees a join push and then a ready push, the same frames a person's arrival and ready would
// cause.
TEST_F(Rooms, InvitingAComputerPlayerSeatsItAndMakesItReady) {
    TestClient a;
    ASSERT_NE(enter(a, "Host"), 0u);
    ASSERT_NE(createRoom(a, 2, "map4"), 0u);
    Terminal::RoomInviteAsk ask;
    ask.set_roleid(900003);
    a.send(cmd::kRoomInvite, ask);
    auto joined = a.expect(cmd::kJoinRoom);
    ASSERT_TRUE(joined);
    auto push = TestClient::parse<Terminal::JoinRoomRes>(*joined);
    ASSERT_EQ(push.roles_size(), 1);
    EXPECT_EQ(push.roles(0).role().roleid(), 900003u);
    EXPECT_EQ(push.roles(0).seat(), 2);
    ASSERT_TRUE(a.expect(cmd::kRoomReady));
    // nobody offline or unknown can be invited
    ask.set_roleid(55555);
    a.send(cmd::kRoomInvite, ask);
    auto refused = a.expect(cmd::kRoomInvite);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->err, err::kInvitee);
}

// Repeats the seating check in a four-seat room, where there is a real choice. Seats 1, 2 and 3
// are free; the host's team has one member and the other none, so the invited player goes to 2 and
// not to 1, the lowest free seat overall.
TEST_F(Rooms, AnInvitedComputerPlayerSitsLikeAnyJoiner) {
    TestClient a;
    ASSERT_NE(enter(a, "Captain4"), 0u);
    ASSERT_NE(createRoom(a, 4, "map1"), 0u);
    Terminal::RoomInviteAsk ask;
    ask.set_roleid(900004);
    a.send(cmd::kRoomInvite, ask);
    auto joined = a.expect(cmd::kJoinRoom);
    ASSERT_TRUE(joined);
    auto push = TestClient::parse<Terminal::JoinRoomRes>(*joined);
    ASSERT_EQ(push.roles_size(), 1);
    EXPECT_EQ(push.roles(0).seat(), 2) << "the lowest free seat of the smaller team";
}

// A person, unlike a computer player, is only told of the invitation and not seated. It arrives
// under the command id of the ask and carries the room id, map and size, together with the
// inviter's id and name.
TEST_F(Rooms, InvitationReachesAnIdleRole) {
    TestClient a, b;
    uint32_t ida = enter(a, "Inviter");
    uint32_t idb = enter(b, "Invitee");
    uint32_t room = createRoom(a, 4, "map2");
    Terminal::RoomInviteAsk ask;
    ask.set_roleid(idb);
    a.send(cmd::kRoomInvite, ask);
    auto inv = b.expect(cmd::kRoomInvite);
    ASSERT_TRUE(inv);
    auto res = TestClient::parse<Terminal::RoomInviteRes>(*inv);
    EXPECT_EQ(res.roomid(), room);
    EXPECT_EQ(res.roleid(), ida);
    EXPECT_EQ(res.nickname(), "Inviter");
    EXPECT_EQ(res.mapname(), "map2");
    EXPECT_EQ(res.playernum(), 4);
}

// Walks the whole solo match: the search is acknowledged, a match is announced with a room id, the
// client joins that room, and the begin arrives without anyone asking for it. With nobody else
// searching, the second seat is filled after 0.2 s.
TEST_F(Rooms, FastMatchFindsAComputerPlayerWhenNobodyComes) {
    TestClient a;
    uint32_t me = enter(a, "Searcher");
    Terminal::FastMatchAsk ask;
    ask.set_autotype(1);
    a.send(cmd::kFastMatch, ask);
    auto opened = a.expect(cmd::kFastMatch);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->err, 0);
    EXPECT_FALSE(TestClient::parse<Terminal::FastMatchRes>(*opened).docancel());
    auto found = a.expect(cmd::kAutoMatchOK);
    ASSERT_TRUE(found);
    auto ok = TestClient::parse<Terminal::AutoMatchOK>(*found);
    EXPECT_FALSE(ok.team());
    auto joined = joinRoom(a, ok.roomid());
    ASSERT_TRUE(joined);
    ASSERT_EQ(joined->err, 0);
    auto roster = TestClient::parse<Terminal::JoinRoomRes>(*joined);
    // Both roles are listed in the answer to the first join, since a match assigns the seats
    // before anyone comes in.
    ASSERT_EQ(roster.roles_size(), 2) << "the pre-seated roster";
    std::set<uint32_t> ids;
    for (const auto& r : roster.roles())
        ids.insert(r.role().roleid());
    EXPECT_TRUE(ids.count(me));
    auto begun = a.expect(cmd::kBeginGame);
    ASSERT_TRUE(begun) << "matched rooms begin by themselves";
    EXPECT_EQ(begun->err, 0);
}

// Two people searching at the same time are put together in one room. Before that, a cancel with
// no search running must be answered too; reading that answer also clears it out of the way of the
// searches below.
TEST_F(Rooms, TwoSearchersMeetAndCancelIsAlwaysAnswered) {
    TestClient a, b;
    uint32_t ida = enter(a, "OneA");
    uint32_t idb = enter(b, "OneB");
    Terminal::FastMatchAsk cancel;
    cancel.set_docancel(true);
    a.send(cmd::kFastMatch, cancel);
    auto nothing = a.expect(cmd::kFastMatch);
    ASSERT_TRUE(nothing) << "answered even with no search";
    EXPECT_TRUE(TestClient::parse<Terminal::FastMatchRes>(*nothing).docancel());

    Terminal::FastMatchAsk ask;
    ask.set_autotype(1);
    // Both asks go out before either answer is read. A computer player would step in after 0.2 s,
    // so a wait between them could give the first searcher the wrong opponent.
    a.send(cmd::kFastMatch, ask);
    b.send(cmd::kFastMatch, ask);
    auto fa = a.expect(cmd::kAutoMatchOK);
    auto fb = b.expect(cmd::kAutoMatchOK);
    ASSERT_TRUE(fa && fb);
    uint32_t room = TestClient::parse<Terminal::AutoMatchOK>(*fa).roomid();
    EXPECT_EQ(room, TestClient::parse<Terminal::AutoMatchOK>(*fb).roomid());
    auto ja = joinRoom(a, room);
    auto jb = joinRoom(b, room);
    ASSERT_TRUE(ja && jb);
    std::set<uint32_t> ids;
    auto rosterB = TestClient::parse<Terminal::JoinRoomRes>(*jb);
    for (const auto& r : rosterB.roles())
        ids.insert(r.role().roleid());
    // Comparing the whole set, not just looking for one id, rules out a computer player in the
    // room.
    EXPECT_EQ(ids, (std::set<uint32_t>{ida, idb}));
    EXPECT_TRUE(a.expect(cmd::kBeginGame));
    EXPECT_TRUE(b.expect(cmd::kBeginGame));
}

namespace {
// Shortens the time a begun game waits for its players' game connections to 0.3 s. The test
// clients here open none, so a begin under this fixture runs into the limit.
class RoomTimers : public Rooms {
  protected:
    void tune(tolvsrv::CServerConfig& c) override {
        Rooms::tune(c);
        c.startConnectTimeoutS = 0.3;
    }
};
}  // namespace

// The host begins alone, its second seat being filled by a computer player, and then never opens a
// game connection. The begin is called off, and the room must return to a state from which it can
// begin again.
TEST_F(RoomTimers, ASeatThatNeverConnectsCancelsTheBegin) {
    TestClient a;
    ASSERT_NE(enter(a, "Impatient"), 0u);
    ASSERT_NE(createRoom(a, 2, "map1"), 0u);
    a.sendEmpty(cmd::kBeginGame);
    ASSERT_TRUE(a.expect(cmd::kBeginGame));
    auto cancelled = a.expect(cmd::kCancelGame);
    ASSERT_TRUE(cancelled) << "no game connection came within the time";
    EXPECT_TRUE(cancelled->data.empty());
    // back to waiting: the host may begin again
    a.sendEmpty(cmd::kBeginGame);
    auto again = a.expect(cmd::kBeginGame);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->err, 0);
}

// After a cancelled begin the member's ready mark must still stand. Ready is sent once, by the
// member; the host begins without sending it, and the second begin has to succeed on that same
// mark.
TEST_F(RoomTimers, ACancelledBeginKeepsTheMembersReady) {
    TestClient a, b;
    ASSERT_NE(enter(a, "Keeper"), 0u);
    ASSERT_NE(enter(b, "Stayer"), 0u);
    uint32_t room = createRoom(a, 2, "map1");
    ASSERT_TRUE(joinRoom(b, room));
    b.sendEmpty(cmd::kRoomReady);
    ASSERT_TRUE(b.expect(cmd::kRoomReady));
    a.sendEmpty(cmd::kBeginGame);
    ASSERT_TRUE(a.expect(cmd::kBeginGame));
    ASSERT_TRUE(b.expect(cmd::kBeginGame));
    ASSERT_TRUE(a.expect(cmd::kCancelGame));
    ASSERT_TRUE(b.expect(cmd::kCancelGame));
    // the member's screen shows it ready and its ready button stays off: the host can begin
    a.sendEmpty(cmd::kBeginGame);
    auto again = a.expect(cmd::kBeginGame);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->err, 0);
    EXPECT_TRUE(b.expect(cmd::kBeginGame));
}

namespace {
// With matchBotAfterS at 0 a lone search gets no computer player and stays open until a person
// comes or it is ended. A matched role has just 0.3 s to join, so a client that does nothing soon
// loses its seat.
class MatchTimers : public Rooms {
  protected:
    void tune(tolvsrv::CServerConfig& c) override {
        Rooms::tune(c);
        c.matchBotAfterS = 0;
        c.matchedJoinTimeoutS = 0.3;
    }
};
}  // namespace

// The first searcher is matched as host but never joins the room. When its time runs out, one quit
// frame must tell the other both which seat went and who hosts now; after that a computer player
// takes part and the game begins.
TEST_F(MatchTimers, AHostWhoNeverJoinsHandsTheRoomOnInTheLeaveItself) {
    TestClient a, b;
    uint32_t ida = enter(a, "Absent");
    uint32_t idb = enter(b, "Present");
    ASSERT_TRUE(ida && idb);
    Terminal::FastMatchAsk ask;
    ask.set_autotype(1);
    a.send(cmd::kFastMatch, ask);
    // Waiting for this answer makes sure that the first search is open before the second is sent,
    // and the first searcher is the one who hosts.
    ASSERT_TRUE(a.expect(cmd::kFastMatch));
    b.send(cmd::kFastMatch, ask);
    auto found = b.expect(cmd::kAutoMatchOK);
    ASSERT_TRUE(found);
    auto joined = joinRoom(b, TestClient::parse<Terminal::AutoMatchOK>(*found).roomid());
    ASSERT_TRUE(joined);
    ASSERT_EQ(joined->err, 0);
    auto roster = TestClient::parse<Terminal::JoinRoomRes>(*joined);
    // Starting at -1 tells a role missing from the roster apart from one in seat 0.
    int aseat = -1, bseat = -1;
    for (const auto& r : roster.roles()) {
        if (r.role().roleid() == ida) aseat = r.seat();
        if (r.role().roleid() == idb) bseat = r.seat();
    }
    // This must hold before the timeout is examined. If the absent role were not host, its leaving
    // would not pass the host seat on and the checks below would prove nothing.
    ASSERT_EQ(aseat, roster.hostseat()) << "the first searcher hosts";
    ASSERT_GE(bseat, 0);
    auto quit = b.expect(cmd::kQuitRoom);
    ASSERT_TRUE(quit) << "the absent host's seat goes";
    auto res = TestClient::parse<Terminal::QuitRoomRes>(*quit);
    EXPECT_EQ(res.seat(), aseat);
    EXPECT_EQ(res.hostseat(), bseat) << "the one who stayed is host now";
    EXPECT_TRUE(b.expect(cmd::kJoinRoom)) << "a computer player sits in";
    EXPECT_TRUE(b.expect(cmd::kBeginGame));
}

// A plain login ends a search left by the role's earlier client, both while that client is still
// connected and after it has closed. The proof is that a new search is accepted without an error.
TEST_F(MatchTimers, ANewClientDoesNotInheritAnOldSearch) {
    auto old = std::make_unique<TestClient>();
    ASSERT_NE(enter(*old, "Seeker"), 0u);
    Terminal::FastMatchAsk ask;
    ask.set_autotype(1);
    old->send(cmd::kFastMatch, ask);
    ASSERT_TRUE(old->expect(cmd::kFastMatch));
    for (bool closeFirst : {false, true}) {
        if (closeFirst) old.reset();
        // a new client process logs in while the search is still held for the old one
        auto fresh = std::make_unique<TestClient>();
        ASSERT_TRUE(fresh->connect(server->gatePort()));
        EXPECT_EQ(login(*fresh, "Seeker_usr").err, 0);
        fresh->send(cmd::kFastMatch, ask);
        auto opened = fresh->expect(cmd::kFastMatch);
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->err, 0) << "the old search ended, a new one starts; closed "
                                  << closeFirst;
        // After the first pass the new client, with its own open search, becomes the old one. The
        // second pass closes it first and so has a search left over from a closed connection.
        if (!closeFirst) old = std::move(fresh);
    }
}

// Once a begin is under way, losing a member both empties its seat and calls the begin off. The
// one who stays gets the quit first and the cancel after it, and the frames are read in that
// order. This runs without the 0.3 s connect limit of RoomTimers.
TEST_F(Rooms, AGateDropWhileStartingCancelsForTheOthers) {
    TestClient a;
    ASSERT_NE(enter(a, "Waiter"), 0u);
    auto b = std::make_unique<TestClient>();
    ASSERT_NE(enter(*b, "Vanisher"), 0u);
    uint32_t room = createRoom(a, 2, "map1");
    ASSERT_TRUE(joinRoom(*b, room));
    b->sendEmpty(cmd::kRoomReady);
    ASSERT_TRUE(b->expect(cmd::kRoomReady));
    a.sendEmpty(cmd::kBeginGame);
    ASSERT_TRUE(a.expect(cmd::kBeginGame));
    ASSERT_TRUE(b->expect(cmd::kBeginGame));
    b.reset();
    auto quit = a.expect(cmd::kQuitRoom);
    ASSERT_TRUE(quit);
    EXPECT_EQ(TestClient::parse<Terminal::QuitRoomRes>(*quit).seat(), 2);
    ASSERT_TRUE(a.expect(cmd::kCancelGame));
}

// A team room is made with automatch set, and then accepts three players and an empty map, values
// that a plain room refuses. It cannot be begun directly; its host starts a search instead and is
// sent on to a separate four-seat room.
TEST_F(Rooms, ATeamRoomSearchesAndIsMatchedWithComputerPlayers) {
    TestClient a;
    uint32_t me = enter(a, "Captain");
    Terminal::CreateRoomAsk create;
    create.set_playernum(3);
    create.set_gamemode(1);
    create.set_mapname("");
    create.set_automatch(true);
    a.send(cmd::kCreateRoom, create);
    auto made = a.expect(cmd::kCreateRoom);
    ASSERT_TRUE(made);
    ASSERT_EQ(made->err, 0);
    EXPECT_TRUE(TestClient::parse<Terminal::CreateRoomRes>(*made).automatch());
    a.sendEmpty(cmd::kBeginGame);
    auto refused = a.expect(cmd::kBeginGame);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->err, err::kNotAllowed) << "a team room's begin is a search";

    Terminal::FastMatchAsk ask;
    ask.set_autotype(3);
    a.send(cmd::kFastMatch, ask);
    auto opened = a.expect(cmd::kFastMatch);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->err, 0);
    EXPECT_EQ(TestClient::parse<Terminal::FastMatchRes>(*opened).autotype(), 3);
    auto found = a.expect(cmd::kAutoMatchOK);
    ASSERT_TRUE(found);
    auto ok = TestClient::parse<Terminal::AutoMatchOK>(*found);
    EXPECT_TRUE(ok.team());
    auto joined = joinRoom(a, ok.roomid());
    ASSERT_TRUE(joined);
    ASSERT_EQ(joined->err, 0);
    auto roster = TestClient::parse<Terminal::JoinRoomRes>(*joined);
    // One person came, so three of the four listed roles are computer players.
    EXPECT_EQ(roster.roles_size(), 4);
    EXPECT_EQ(roster.room().playernum(), 4);
    bool seated = false;
    for (const auto& r : roster.roles()) {
        // Seats 0 and 1 form one side, and the captain may be given either.
        if (r.role().roleid() == me) seated = r.seat() == 0 || r.seat() == 1;
    }
    EXPECT_TRUE(seated) << "the team keeps one side";
    ASSERT_TRUE(a.expect(cmd::kBeginGame));
}

namespace {
// Switches computer players off, so an empty seat can be filled by a person only.
class NoBots : public Rooms {
  protected:
    void tune(tolvsrv::CServerConfig& c) override {
        Rooms::tune(c);
        c.bots = false;
    }
};
}  // namespace

// The host's begin is refused while the second seat is empty, with the same error as for a member
// who is not ready. It succeeds once a person has joined and sent ready.
TEST_F(NoBots, WithoutComputerPlayersARoomMustBeFullToBegin) {
    TestClient a, b;
    ASSERT_NE(enter(a, "Alone"), 0u);
    ASSERT_NE(enter(b, "Company"), 0u);
    uint32_t room = createRoom(a, 2, "map1");
    a.sendEmpty(cmd::kBeginGame);
    auto refused = a.expect(cmd::kBeginGame);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->err, err::kNotReady);
    ASSERT_TRUE(joinRoom(b, room));
    b.sendEmpty(cmd::kRoomReady);
    ASSERT_TRUE(b.expect(cmd::kRoomReady));
    a.sendEmpty(cmd::kBeginGame);
    auto begun = a.expect(cmd::kBeginGame);
    ASSERT_TRUE(begun);
    EXPECT_EQ(begun->err, 0);
    ASSERT_TRUE(b.expect(cmd::kBeginGame)) << "every member gets its own session";
}

namespace {
// Turns on the offer that fills a role's friend list with others it could invite. The tests read
// that list from the login and new-role answers.
class InviteOffer : public Rooms {
  protected:
    void tune(tolvsrv::CServerConfig& c) override {
        Rooms::tune(c);
        c.inviteOffer = true;
    }
    // Indexes the friend list by role id for lookups that don't depend on order. A duplicate is
    // reported here, because the map would otherwise swallow it and the size checks would miss it.
    static std::map<uint32_t, Common::FriendNode> byId(const Common::RoleData& role) {
        std::map<uint32_t, Common::FriendNode> out;
        for (const auto& f : role.friends())
            EXPECT_TRUE(out.emplace(f.roleid(), f).second) << "listed twice: " << f.roleid();
        return out;
    }
};

class InviteOfferNoBots : public InviteOffer {
  protected:
    void tune(tolvsrv::CServerConfig& c) override {
        InviteOffer::tune(c);
        c.bots = false;
    }
};
}  // namespace

// A role without friends still has someone to invite: who is online and the computer players.
TEST_F(InviteOffer, LoginAndNewRoleAnswersListOnlineRolesAndComputerPlayers) {
    // This client stays connected to the end of the test, as the offer covers roles that are
    // online.
    TestClient early;
    const uint32_t earlyId = enter(early, "Early");
    ASSERT_NE(earlyId, 0u);

    // A new role's answer already lists them.
    TestClient fresh;
    ASSERT_TRUE(fresh.connect(server->gatePort()));
    login(fresh, "Fresh_usr");
    Terminal::NewRoleAsk made;
    made.set_nickname("Fresh");
    made.set_sex(2);
    fresh.send(cmd::kNewRole, made);
    auto answer = fresh.expect(cmd::kNewRole);
    ASSERT_TRUE(answer);
    const auto role = TestClient::parse<Terminal::NewRoleRes>(*answer).role();
    const auto offered = byId(role);
    // Three computer players fill any room; the invite list stays short enough to see whole.
    ASSERT_EQ(offered.size(), 1u + 3u);
    ASSERT_TRUE(offered.count(earlyId));
    EXPECT_EQ(offered.at(earlyId).nickname(), "Early");
    EXPECT_TRUE(offered.at(earlyId).online());
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(offered.count(tolvsrv::CStore::kFirstBotId + i)) << i;
    EXPECT_FALSE(offered.count(role.roleid())) << "never the role itself";

    // The offer is taken at login: the early role sees the fresh one after logging in again.
    TestClient again;
    ASSERT_TRUE(again.connect(server->gatePort()));
    const auto relog = TestClient::parse<Terminal::LoginRes>(login(again, "Early_usr")).role();
    const auto seen = byId(relog);
    EXPECT_TRUE(seen.count(role.roleid()));
    EXPECT_FALSE(seen.count(earlyId));

    // Inviting an offered computer player seats it.
    ASSERT_NE(createRoom(again, 2, "map1"), 0u);
    Terminal::RoomInviteAsk ask;
    ask.set_roleid(tolvsrv::CStore::kFirstBotId);
    again.send(cmd::kRoomInvite, ask);
    auto joined = again.expect(cmd::kJoinRoom);
    ASSERT_TRUE(joined);
    EXPECT_EQ(TestClient::parse<Terminal::JoinRoomRes>(*joined).roles(0).role().roleid(),
              tolvsrv::CStore::kFirstBotId);
}

// Each account logs in a second time to obtain a fresh list. Solo sees nobody, as the only one
// online is itself; Duet then sees Solo alone, and neither its own second link nor a computer
// player adds an entry.
TEST_F(InviteOfferNoBots, WithoutComputerPlayersOnlyPeopleAreOffered) {
    TestClient a, b;
    const uint32_t ida = enter(a, "Solo");
    ASSERT_NE(ida, 0u);
    ASSERT_TRUE(b.connect(server->gatePort()));
    const auto role = TestClient::parse<Terminal::LoginRes>(login(b, "Solo_usr")).role();
    // The same account from a second link: the role itself is never offered.
    EXPECT_EQ(role.friends_size(), 0);
    TestClient c;
    ASSERT_NE(enter(c, "Duet"), 0u);
    TestClient d;
    ASSERT_TRUE(d.connect(server->gatePort()));
    const auto duo = TestClient::parse<Terminal::LoginRes>(login(d, "Duet_usr")).role();
    const auto offered = byId(duo);
    EXPECT_EQ(offered.size(), 1u);
    EXPECT_TRUE(offered.count(ida));
}

namespace {
// Keeps a dropped role's state for 0.3 s and lets a lone search wait for a person. A search that
// ends here was therefore ended by the grace running out, not by a computer player being matched.
class DropGrace : public Rooms {
  protected:
    void tune(tolvsrv::CServerConfig& c) override {
        Rooms::tune(c);
        c.matchBotAfterS = 0;  // a lone search waits for a person
        c.offlineGraceS = 0.3;
    }
    // Opens a solo search and waits for its answer, so the search is known to be running before
    // the caller drops the connection. A failed assert returns from this helper only; the calling
    // test goes on.
    void search(TestClient& c) {
        Terminal::FastMatchAsk ask;
        ask.set_autotype(1);
        c.send(cmd::kFastMatch, ask);
        auto opened = c.expect(cmd::kFastMatch);
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->err, 0);
    }
    // The gateway's record of the role: {"connected", "search", ...}.
    json::Ptr record(uint32_t roleid) {
        std::string state;
        server->runSync([&] { state = server->gate().stateJson(); });
        json::Ptr all = json::parse(state);
        for (const cJSON* r : json::items(json::array(all.get(), "online")))
            if (json::u32Or(r, "roleid", 0) == roleid) return json::clone(r);
        return json::newObject();
    }
    // Waits until the gateway has noticed the closed connection. The fallback is true, so a role
    // without a record does not count as dropped.
    bool dropped(uint32_t roleid) {
        return waitUntil([&] { return !json::boolOr(record(roleid).get(), "connected", true); });
    }
    // Looks only at frames already passed over while waiting for another one, so it says something
    // useful only after an expect on the same client.
    static bool noneOf(TestClient& c, uint16_t id) {
        for (const cmsg& f : c.skipped())
            if (f.cmd == id) return false;
        return true;
    }
};
}  // namespace

// A role searching in the lobby keeps its search through a drop shorter than the grace; after a
// longer one the search is gone, and the reconnection's login hears so (1010 with docancel).
// A reconnection never gets the room restore (1410): its game link comes back by itself.
TEST_F(DropGrace, ASearchOutlivesAShortDropAndAReconnectionHearsOfALongOne) {
    uint32_t seeker = 0;
    {
        TestClient a;
        seeker = enter(a, "Seeker");
        ASSERT_NE(seeker, 0u);
        search(a);
    }
    // The login must come after the gateway has seen the drop, or it would test a takeover of a
    // live connection, and before the 0.3 s have passed, or the search would be gone.
    ASSERT_TRUE(dropped(seeker));
    TestClient back;
    ASSERT_TRUE(back.connect(server->gatePort()));
    EXPECT_EQ(login(back, "Seeker_usr", "pw", true).err, 0);
    // The fallback of 0 makes a missing record fail instead of passing as a running search.
    EXPECT_EQ(1, json::i32Or(record(seeker).get(), "search", 0)) << "still searching";
    TestClient finder;
    ASSERT_NE(enter(finder, "Finder"), 0u);
    // No computer player steps in under this fixture, so only this second person can complete the
    // kept search.
    search(finder);
    ASSERT_TRUE(back.expect(cmd::kAutoMatchOK)) << "the kept search is matched";
    EXPECT_TRUE(noneOf(back, cmd::kFastMatch)) << "nothing was cancelled";

    uint32_t waiter = 0;
    {
        TestClient w;
        waiter = enter(w, "Waiter");
        ASSERT_NE(waiter, 0u);
        search(w);
    }
    ASSERT_TRUE(dropped(waiter));
    // Here the fallback is 1, so a record that is missing cannot be mistaken for a search that has
    // ended. The login below must wait for this, or it would still find the search running.
    ASSERT_TRUE(waitUntil([&] { return json::i32Or(record(waiter).get(), "search", 1) == 0; }))
        << "the grace ends the search";
    TestClient again;
    ASSERT_TRUE(again.connect(server->gatePort()));
    EXPECT_EQ(login(again, "Waiter_usr", "pw", true).err, 0);
    // Nothing was asked on this connection except the login, so this frame is the server's own
    // notice. It names the type of the search that ended, 1, as sent by the helper.
    auto told = again.expect(cmd::kFastMatch);
    ASSERT_TRUE(told);
    const auto res = TestClient::parse<Terminal::FastMatchRes>(*told);
    EXPECT_TRUE(res.docancel());
    EXPECT_EQ(1, res.autotype());
    EXPECT_TRUE(noneOf(again, cmd::kRestoreRoom));
}
