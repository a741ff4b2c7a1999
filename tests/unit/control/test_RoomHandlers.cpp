// The room, matching and invitation handlers and asks of the control core: the models they
// write and the UI messages they post, fed through dispatch; the asks and the game link over
// real loopback peers; and one room against the real stand-in server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Await.h"
#include "ClientTestKit.h"
#include "ControlFixture.h"
#include "ErrCode.h"
#include "PeerListener.h"

#ifdef TOLV_WITH_SERVER
#include "support/ServerFixture.h"
#endif

using namespace std::chrono_literals;

namespace {

// The own id differs from those of the other players, and being even it gives sex 0 in the
// expected rosters.
constexpr uint32_t kOwnId = 42;

// Derives the fields from the id so that expected texts can be worked out by hand: role 11 gets
// sex 11 % 2 = 1 and avatar "av11". The own role is logged in with hero 103, which tells the
// client's record from a server copy carrying the default 101.
Common::RoleData roleOf(uint32_t roleid, const std::string& nickname, int hero = 101) {
    Common::RoleData d;
    d.set_roleid(roleid);
    d.set_nickname(nickname);
    d.set_sex(roleid % 2);
    d.set_avatar("av" + std::to_string(roleid));
    d.set_on_hero(hero);
    return d;
}

// Writes the seat as given, without a range check, since some tests need seats such as 4 in the
// answer.
void addSeat(Terminal::JoinRoomRes& res, int seat, const Common::RoleData& role, bool ready) {
    auto* e = res.add_roles();
    e->set_seat(seat);
    e->set_ready(ready);
    *e->mutable_role() = role;
}

// A join answer for room 7 (four players): `others` in the listed seats, the own role in `own`.
Terminal::JoinRoomRes joinAnswer(int own, std::vector<std::pair<int, uint32_t>> others,
                                 int hostseat) {
    // Only the host's entry is marked ready among the others. The room block filled in below is
    // what makes this a full join answer; a push for a later joiner is built without it.
    Terminal::JoinRoomRes res;
    for (auto [seat, id] : others)
        addSeat(res, seat, roleOf(id, "P" + std::to_string(id)), seat == hostseat);
    // The server's copy of the own role may lag; the roster shows the client's.
    addSeat(res, own, roleOf(kOwnId, "stale"), false);
    auto* room = res.mutable_room();
    room->set_roomid(7);
    room->set_playernum(4);
    room->set_gamemode(2);
    room->set_mapname("map3");
    room->set_automatch(0);
    res.set_hostseat(hostseat);
    return res;
}

// Feeds answers to the control through dispatch on the test's own thread with the client not
// started, so models and queues can be checked as soon as dispatch returns. The settings parameter
// lets RoomLinkTest reuse the fixture with a client that is started. The log and the reports are
// declared before the client and so are destroyed after it.
class RoomTest : public ::testing::Test {
  protected:
    explicit RoomTest(const CClient::Settings& s = CClient::Settings())
        : m_client(s), m_control(m_client) {
        // A login answer comes first because the handlers need the own role: it tells them which
        // seat is ours and supplies the name and hero shown in rosters. Its messages are drained
        // so that each test starts with empty queues.
        Terminal::LoginRes login;
        *login.mutable_role() = roleOf(kOwnId, "Ada", 103);
        m_control.dispatch(frameOf(cmd::kLogin, 0, body(login)));
        drainAll();
    }

    // Every queue drained, as "q:text" lines in queue order.
    std::vector<std::string> drainAll() {
        std::vector<std::string> out;
        // The prefix is the queue's number, so "5:" in an expected text means the room queue.
        // Queues that hold messages also become current as they are polled, and the last one
        // polled stays so.
        for (int q = 0; q < kQidCount; ++q)
            for (const CUIMsg& m : take(static_cast<SCENE_MSG_QID>(q)))
                out.push_back(std::to_string(q) + ":" + m.print());
        return out;
    }
    // Only this queue's messages; polling a queue that holds some makes it the current scene.
    std::vector<CUIMsg> take(SCENE_MSG_QID q) {
        std::vector<CUIMsg> out;
        // The count is checked before polling because a poll of an empty queue has effects of its
        // own: it changes the current scene, and it may hand over a message from the shared queue.
        while (m_control.queuedCount(q) > 0)
            out.push_back(m_control.checkSceneMsg(q));
        return out;
    }
    std::size_t totalQueued() const { return queuedTotal(m_control); }
    void dispatch(uint16_t c, const std::string& data, uint16_t err = 0) {
        m_control.dispatch(frameOf(c, err, data));
    }
    // The own role in seat 2 of room 7; 11 (host) in 0 and 12 in 1.
    void seatInRoom() {
        // A full join answer rebuilds the whole roster, so calling this again undoes what an
        // earlier case did. The model then reads "7 host 0 seats 11 12 42 - own 2".
        dispatch(cmd::kJoinRoom, body(joinAnswer(2, {{0, 11}, {1, 12}}, 0)));
        drainAll();
    }
    // What the room model holds, in one line.
    std::string roomText() {
        // One line makes a whole-model comparison possible, with "-" for an empty seat. The "own"
        // number comes from the role model and not from the room, so it can outlast the seat
        // itself.
        std::string s = std::to_string(m_control.room().roomid()) + " host " +
                        std::to_string(m_control.room().hostseat()) + " seats";
        for (int i = 0; i < CRoom::kSeats; ++i) {
            auto r = m_control.room().roleAt(i);
            s += " " + (r ? std::to_string(r->roleid()) : std::string("-"));
        }
        return s + " own " + std::to_string(m_control.role().seat());
    }

    engine::LogCapture m_log;
    HostReports m_reports;
    CClient m_client;
    CGameControl m_control;
};

TEST_F(RoomTest, CreatedRoomSeatsTheCreatorAndPostsRoomAndRoster) {
    struct Case {
        bool automatch;
        // The answer goes to the scene that asked: the create dialog for an ordinary room, the
        // lobby for an automatch one. The room queue gets the full data in both cases.
        SCENE_MSG_QID answerQueue;
    } cases[] = {{false, kQidCreateRoom}, {true, kQidWorld}};
    for (const Case& c : cases) {
        Terminal::CreateRoomRes res;
        res.set_roomid(5);
        res.set_playernum(c.automatch ? 3 : 4);
        res.set_gamemode(1);
        res.set_mapname(c.automatch ? "" : "map2");
        res.set_automatch(c.automatch);
        dispatch(cmd::kCreateRoom, body(res));

        auto answer = take(c.answerQueue);
        ASSERT_EQ(1u, answer.size()) << c.automatch;
        EXPECT_EQ(R"({"cmd":1011,"err":0})", answer[0].print());
        auto room = take(kQidRoom);
        ASSERT_EQ(2u, room.size());
        EXPECT_EQ(std::string(R"({"cmd":1011,"err":0,"roomid":5,"automatch":)") +
                      (c.automatch ? "1" : "0") + R"(,"playernum":)" + (c.automatch ? "3" : "4") +
                      R"(,"gamemode":1,"mapname":")" + (c.automatch ? "" : "map2") +
                      R"(","hostseat":0})",
                  room[0].print());
        // The create answer lists no roles, so the control builds this roster from the role kept
        // at login. The creator takes seat 0, is the host and counts as ready.
        EXPECT_EQ(R"({"cmd":1014,"err":0,"items":[{"roleid":42,"seat":0,"sex":0,"on_hero":103,)"
                  R"("nickname":"Ada","avatar":"av42","ready":1}],"hostseat":0,"myseat":0,)"
                  R"("full_seat":0})",
                  room[1].print());
        EXPECT_EQ(0u, totalQueued());
        // The model has four seats whatever playernum says, so the three-player room reads the
        // same as the four-player one.
        EXPECT_EQ("5 host 0 seats 42 - - - own 0", roomText());
        EXPECT_TRUE(m_control.room().isOwnSeat(0));
        EXPECT_EQ(c.automatch, m_control.room().automatch());
    }
}

TEST_F(RoomTest, JoinAnswerBuildsTheRoomAndLaterPushesAddOnlyTheNewcomer) {
    // An answer with room data posts three messages: a bare one for the lobby, then the room and
    // the roster for the room scene, in that order.
    dispatch(cmd::kJoinRoom, body(joinAnswer(2, {{0, 11}}, 0)));
    auto lobby = take(kQidWorld);
    ASSERT_EQ(1u, lobby.size());
    EXPECT_EQ(R"({"cmd":1014,"err":0})", lobby[0].print());
    auto room = take(kQidRoom);
    ASSERT_EQ(2u, room.size());
    EXPECT_EQ(R"({"cmd":1011,"err":0,"roomid":7,"playernum":4,"gamemode":2,"mapname":"map3",)"
              R"("hostseat":0,"automatch":0})",
              room[0].print());
    EXPECT_EQ(
        R"({"cmd":1014,"err":0,"items":[)"
        R"({"roleid":11,"seat":0,"sex":1,"on_hero":101,"nickname":"P11","avatar":"av11","ready":1},)"
        R"({"roleid":42,"seat":2,"sex":0,"on_hero":103,"nickname":"Ada","avatar":"av42","ready":0}],)"
        R"("hostseat":0,"myseat":2})",
        room[1].print());
    EXPECT_EQ("7 host 0 seats 11 - 42 - own 2", roomText());
    EXPECT_TRUE(m_control.room().isOwnSeat(2));

    // The push for a second joiner lists only the newcomer and no room data.
    Terminal::JoinRoomRes push;
    addSeat(push, 1, roleOf(12, "P12"), false);
    push.set_hostseat(0);
    dispatch(cmd::kJoinRoom, body(push));
    // Without room data the lobby is not told and no room message is posted. The roster message
    // holds only the new entry, while its myseat of 2 comes from the model, as the push does not
    // name the own seat.
    EXPECT_EQ(0u, m_control.queuedCount(kQidWorld));
    room = take(kQidRoom);
    ASSERT_EQ(1u, room.size());
    EXPECT_EQ(
        R"({"cmd":1014,"err":0,"items":[)"
        R"({"roleid":12,"seat":1,"sex":0,"on_hero":101,"nickname":"P12","avatar":"av12","ready":0}],)"
        R"("hostseat":0,"myseat":2})",
        room[0].print());
    // The model merges the push instead of replacing the roster: 11 and 42 keep their seats and 12
    // fills the gap.
    EXPECT_EQ("7 host 0 seats 11 12 42 - own 2", roomText());
    EXPECT_EQ("P12", m_control.room().roleAt(1)->nickname());
}

TEST_F(RoomTest, QuitRoomClearsTheLeaversSeatAndMovesTheHost) {
    struct Case {
        // changeHostseat tells whether the answer's host differs from the model's: 0 against 0
        // gives 0, and 2 against 0 gives 1. When the seat is our own, the scene gets a bare
        // "quit":1 and every seat is cleared, while the room id and the own seat number stay.
        int seat, hostseat;
        std::string posted;
        std::string model;
    } cases[] = {
        // 12 leaves, the host stays.
        {1, 0,
         R"({"cmd":1015,"err":0,"changeHostseat":0,"seat":1,"hostseat":0,"myseat":2,"quit":0})",
         "7 host 0 seats 11 - 42 - own 2"},
        // The host leaves and hands over to us.
        {0, 2,
         R"({"cmd":1015,"err":0,"changeHostseat":1,"seat":0,"hostseat":2,"myseat":2,"quit":0})",
         "7 host 2 seats - 12 42 - own 2"},
        // We leave: the room goes with us.
        {2, 0, R"({"cmd":1015,"err":0,"quit":1})", "7 host 0 seats - - - - own 2"},
    };
    for (const Case& c : cases) {
        // Each leave changes the model, so every case starts from a freshly seated room.
        seatInRoom();
        Terminal::QuitRoomRes res;
        res.set_seat(c.seat);
        res.set_hostseat(c.hostseat);
        dispatch(cmd::kQuitRoom, body(res));
        auto room = take(kQidRoom);
        ASSERT_EQ(1u, room.size()) << c.seat;
        EXPECT_EQ(c.posted, room[0].print());
        EXPECT_EQ(0u, totalQueued());
        EXPECT_EQ(c.model, roomText());
    }
}

// A40: a leaver's record must not speak for its seat afterwards.
TEST_F(RoomTest, ChatFromAPlayerWhoLeftIsDropped) {
    seatInRoom();
    Terminal::RoomChatRes line;
    // The line names its speaker only by role id. The handler finds the seat and nickname in the
    // roster, here 12 in seat 1 as "P12", so a role that is not seated has nothing to show.
    line.set_roleid(12);
    line.set_msg("hi");
    line.set_dtime("10:00:00");
    dispatch(cmd::kRoomChat, body(line));
    auto room = take(kQidRoom);
    ASSERT_EQ(1u, room.size());
    EXPECT_EQ(
        R"({"cmd":1020,"err":0,"seat":1,"nickname":"P12","faceid":0,"msg":"hi","dtime":"10:00:00"})",
        room[0].print());

    // The host seat is left at its default of 0, which is the current host, so this leave changes
    // nothing but seat 1.
    Terminal::QuitRoomRes quit;
    quit.set_seat(1);
    dispatch(cmd::kQuitRoom, body(quit));
    drainAll();
    EXPECT_EQ(nullptr, m_control.room().roleAt(1));
    // An empty seat gives a null role, and a role that is not seated gives -1; both lookups must
    // forget the leaver, or the next line would still find him.
    EXPECT_EQ(-1, m_control.room().seatOf(12));
    m_log.clear();
    dispatch(cmd::kRoomChat, body(line));
    EXPECT_EQ(0u, totalQueued());
    EXPECT_TRUE(m_log.contains("role 12, who is not seated here, dropped")) << m_log.text();
}

TEST_F(RoomTest, TeamChangeReadyAndChatFollowTheModel) {
    seatInRoom();
    Terminal::ChangeTeamRes team;
    // Our own move has to update two models: the room's seats and the seat number kept with the
    // own role.
    team.set_seat_from(2);
    team.set_seat_to(3);
    dispatch(cmd::kChangeTeam, body(team));
    auto room = take(kQidRoom);
    ASSERT_EQ(1u, room.size());
    EXPECT_EQ(R"({"cmd":1016,"err":0,"seat_from":2,"seat_to":3})", room[0].print());
    EXPECT_EQ("7 host 0 seats 11 12 - 42 own 3", roomText());

    // The host changing team takes the host mark along.
    team.set_seat_from(0);
    team.set_seat_to(2);
    dispatch(cmd::kChangeTeam, body(team));
    drainAll();
    EXPECT_EQ("7 host 2 seats - 12 11 42 own 3", roomText());

    Terminal::RoomReadyRes ready;
    ready.set_seat(3);
    ready.set_ready(true);
    dispatch(cmd::kRoomReady, body(ready));
    room = take(kQidRoom);
    ASSERT_EQ(1u, room.size());
    // The ready answer names one seat; myseat is added from the model, and equals 3 only because
    // the earlier move was recorded.
    EXPECT_EQ(R"({"cmd":1017,"err":0,"seat":3,"myseat":3,"ready":1})", room[0].print());

    Terminal::RoomChatRes line;
    // The own role is found in the roster like any other, so after the move its line is shown from
    // seat 3.
    line.set_roleid(kOwnId);
    line.set_faceid(0);
    line.set_msg("ok");
    line.set_dtime("10:00:01");
    dispatch(cmd::kRoomChat, body(line));
    room = take(kQidRoom);
    ASSERT_EQ(1u, room.size());
    EXPECT_EQ(
        R"({"cmd":1020,"err":0,"seat":3,"nickname":"Ada","faceid":0,"msg":"ok","dtime":"10:00:01"})",
        room[0].print());
}

TEST_F(RoomTest, MatchingAndInvitationsGoToTheirQueues) {
    Terminal::FastMatchRes fast;
    fast.set_autotype(2);
    dispatch(cmd::kFastMatch, body(fast));  // the room scene is not current
    auto lobby = take(kQidWorld);
    ASSERT_EQ(1u, lobby.size());
    EXPECT_EQ(R"({"cmd":1010,"err":0,"autotype":2,"docancel":0})", lobby[0].print());

    // From here on the same kind of answer has to reach the room queue: the match answer follows
    // the current scene, either lobby or room.
    EXPECT_EQ(nullptr, m_control.checkSceneMsg(kQidRoom));  // the room scene is current
    fast.set_autotype(3);
    fast.set_docancel(true);
    dispatch(cmd::kFastMatch, body(fast));
    EXPECT_EQ(0u, m_control.queuedCount(kQidWorld));
    auto room = take(kQidRoom);
    ASSERT_EQ(1u, room.size());
    EXPECT_EQ(R"({"cmd":1010,"err":0,"autotype":3,"docancel":1})", room[0].print());

    // A found match always sends the room id to the lobby queue. With team set, the room queue
    // gets a bare notice as well, which is the one difference between the two dispatches below.
    Terminal::AutoMatchOK found;
    found.set_roomid(9);
    found.set_team(true);
    dispatch(cmd::kAutoMatchOK, body(found));
    EXPECT_EQ((std::vector<std::string>{R"(3:{"cmd":1013,"err":0,"roomid":9})",
                                        R"(5:{"cmd":1013,"err":0})"}),
              drainAll());
    found.set_team(false);
    dispatch(cmd::kAutoMatchOK, body(found));
    EXPECT_EQ((std::vector<std::string>{R"(3:{"cmd":1013,"err":0,"roomid":9})"}), drainAll());

    Terminal::RoomInviteRes invite;
    invite.set_roomid(7);
    // The inviter's role id is not passed on: the expected message shows him by nickname only.
    invite.set_roleid(11);
    invite.set_nickname("P11");
    invite.set_playernum(4);
    invite.set_gamemode(1);
    invite.set_mapname("mapx");
    dispatch(cmd::kRoomInvite, body(invite));
    ASSERT_EQ(1u, m_control.queuedCount(kQidShared));
    // Any menu scene with an empty queue of its own takes it.
    CUIMsg m = m_control.checkSceneMsg(kQidCreateRoom);
    EXPECT_EQ(
        R"({"cmd":1012,"err":0,"roomid":7,"nickname":"P11","playernum":4,"gamemode":1,"mapname":"mapx"})",
        m.print());
}

TEST_F(RoomTest, BeginKeepsTheSessionAndStartsTheGameLink) {
    seatInRoom();
    Terminal::BeginGameRes begin;
    begin.set_session("tok-1");
    begin.set_ghost("127.0.0.1");
    begin.set_gport(7100);
    dispatch(cmd::kBeginGame, body(begin));
    // The id is assigned during dispatch, even though this fixture's client is not started, so the
    // message posted to the scene can already name it.
    const int conn = m_control.gameConn();
    EXPECT_NE(0, conn);
    EXPECT_EQ("tok-1", m_control.gameSession());
    auto room = take(kQidRoom);
    // The scene first learns that the game begins, with playernum taken from the room model, and
    // then gets a separate message with the id of the game link to watch.
    ASSERT_EQ(2u, room.size());
    EXPECT_EQ(R"({"cmd":1018,"err":0,"playernum":4})", room[0].print());
    EXPECT_EQ(R"({"cmd":1,"err":0,"connid":)" + std::to_string(conn) + "}", room[1].print());

    dispatch(cmd::kCancelGame, "");
    room = take(kQidRoom);
    ASSERT_EQ(1u, room.size());
    EXPECT_EQ(R"({"cmd":1019,"err":0})", room[0].print());

    Terminal::PlayerConnectRes seats;
    seats.add_seats(0);
    seats.add_seats(2);
    dispatch(cmd::kPlayerConnect, body(seats));
    room = take(kQidRoom);
    ASSERT_EQ(1u, room.size());
    EXPECT_EQ(R"({"cmd":1401,"err":0,"items":[0,2]})", room[0].print());

    // No port: the session is kept but nothing is connected.
    begin.set_gport(70000);
    // Forgets the id from the first begin, so that a zero after the dispatch shows no new link was
    // made.
    m_control.setGameConn(0);
    m_log.clear();
    dispatch(cmd::kBeginGame, body(begin));
    EXPECT_EQ(0, m_control.gameConn());
    EXPECT_TRUE(m_log.contains("gport 70000 is not a port")) << m_log.text();
    // One message instead of two: the one that names a connection id is left out.
    EXPECT_EQ(1u, take(kQidRoom).size());
}

// Error answers reach the queue the scene reads, with nothing else in them, and leave the
// models alone; a refused join and a refused game link post nothing at all.
TEST_F(RoomTest, ErrorAnswersArePostedBareAndChangeNothing) {
    struct Case {
        uint16_t cmd;
        uint16_t err;
        std::string data;
        std::vector<std::string> posted;
    } cases[] = {
        {cmd::kCreateRoom,
         err::kRoomParams,
         body(Terminal::CreateRoomRes()),
         {R"(4:{"cmd":1011,"err":3003})"}},
        {cmd::kJoinRoom,
         err::kRoomFull,
         body(joinAnswer(3, {{0, 11}}, 0)),
         {R"(0:{"cmd":1014,"err":3002})"}},
        {cmd::kQuitRoom,
         err::kNoRoom,
         body(Terminal::QuitRoomRes()),
         {R"(5:{"cmd":1015,"err":3001})"}},
        {cmd::kChangeTeam,
         err::kRoomFull,
         [] {
             // The body is a valid move from 2 to 3 on purpose: a handler that ignored the error
             // code would change the model and be caught. The refused join and begin carry usable
             // data for the same reason.
             Terminal::ChangeTeamRes r;
             r.set_seat_from(2);
             r.set_seat_to(3);
             return body(r);
         }(),
         {R"(5:{"cmd":1016,"err":3002})"}},
        {cmd::kRoomReady,
         err::kNoRoom,
         body(Terminal::RoomReadyRes()),
         {R"(5:{"cmd":1017,"err":3001})"}},
        {cmd::kBeginGame,
         err::kNotReady,
         [] {
             // Were this session stored or this address dialled despite the error, the checks on
             // gameSession() and gameConn() below would fail.
             Terminal::BeginGameRes r;
             r.set_session("never");
             r.set_ghost("127.0.0.1");
             r.set_gport(7100);
             return body(r);
         }(),
         {R"(5:{"cmd":1018,"err":3006,"playernum":4})"}},
        // The room scene is current (it took the last roster).
        {cmd::kFastMatch,
         err::kBusy,
         body(Terminal::FastMatchRes()),
         {R"(5:{"cmd":1010,"err":3007,"autotype":0,"docancel":0})"}},
        {cmd::kRoomInvite,
         err::kInvitee,
         body(Terminal::RoomInviteRes()),
         {R"(0:{"cmd":1012,"err":3004})"}},
        {cmd::kPlayerConnect,
         err::kBadSession,
         [] {
             Terminal::PlayerConnectRes r;
             r.add_seats(0);
             return body(r);
         }(),
         {}},
    };
    seatInRoom();
    // Taken once for all rows: no row may alter the model, so the room is not seated again between
    // them.
    const std::string before = roomText();
    // The order of the rows matters. Draining makes the polled scene current, and the match row
    // relies on the row before it having left the room scene current; after the create row, for
    // instance, another scene would be.
    for (const Case& c : cases) {
        dispatch(c.cmd, c.data, c.err);
        EXPECT_EQ(c.posted, drainAll()) << c.cmd;
        EXPECT_EQ(before, roomText()) << c.cmd;
        EXPECT_EQ(0, m_control.gameConn()) << c.cmd;
        EXPECT_EQ("", m_control.gameSession()) << c.cmd;
    }
}

// A39: seat numbers from the server index four seat pictures; anything outside 0-3 is logged
// and never reaches the model or a scene.
TEST_F(RoomTest, SeatsOutsideTheRoomAreLoggedAndIgnored) {
    struct Case {
        const char* what;
        uint16_t cmd;
        std::string data;
        std::vector<std::string> posted;
        std::string model;
        const char* logged;
    } cases[] = {
        {"join seat",
         cmd::kJoinRoom,
         [] {
             // The bad entry is skipped on its own: 13 in seat 4 is logged, and 14 in seat 3 is
             // still seated and announced.
             Terminal::JoinRoomRes r;
             addSeat(r, 4, roleOf(13, "P13"), false);
             addSeat(r, 3, roleOf(14, "P14"), false);
             r.set_hostseat(0);
             return body(r);
         }(),
         {R"(5:{"cmd":1014,"err":0,"items":[{"roleid":14,"seat":3,"sex":0,"on_hero":101,)"
          R"("nickname":"P14","avatar":"av14","ready":0}],"hostseat":0,"myseat":2})"},
         "7 host 0 seats 11 12 42 14 own 2",
         "\"seat\" 4 is outside 0-3"},
        {"join hostseat",
         cmd::kJoinRoom,
         [] {
             Terminal::JoinRoomRes r;
             // The roster entry is good and is used; only the host seat is refused, so the model
             // and the message both keep host 0.
             addSeat(r, 3, roleOf(14, "P14"), false);
             r.set_hostseat(9);
             return body(r);
         }(),
         {R"(5:{"cmd":1014,"err":0,"items":[{"roleid":14,"seat":3,"sex":0,"on_hero":101,)"
          R"("nickname":"P14","avatar":"av14","ready":0}],"hostseat":0,"myseat":2})"},
         "7 host 0 seats 11 12 42 14 own 2",
         "\"hostseat\" 9 is outside 0-3"},
        {"quit seat",
         cmd::kQuitRoom,
         [] {
             // Without a valid leaver the whole answer is dropped, including its host seat of 1,
             // which would have been in range.
             Terminal::QuitRoomRes r;
             r.set_seat(5);
             r.set_hostseat(1);
             return body(r);
         }(),
         {},
         "7 host 0 seats 11 12 42 - own 2",
         "\"seat\" 5 is outside 0-3"},
        {"quit hostseat",
         cmd::kQuitRoom,
         [] {
             // The opposite case: the leaver is valid, so seat 1 is cleared and announced, while
             // the host stays 0 and changeHostseat is 0.
             Terminal::QuitRoomRes r;
             r.set_seat(1);
             r.set_hostseat(-1);
             return body(r);
         }(),
         {R"(5:{"cmd":1015,"err":0,"changeHostseat":0,"seat":1,"hostseat":0,"myseat":2,"quit":0})"},
         "7 host 0 seats 11 - 42 - own 2",
         "\"hostseat\" -1 is outside 0-3"},
        {"team from",
         cmd::kChangeTeam,
         [] {
             // Both ends of a move are checked before anyone is moved. Here the source is bad, and
             // in the next row the target; either one leaves the roster as it was and posts
             // nothing.
             Terminal::ChangeTeamRes r;
             r.set_seat_from(4);
             r.set_seat_to(3);
             return body(r);
         }(),
         {},
         "7 host 0 seats 11 12 42 - own 2",
         "\"seat_from\" 4 is outside 0-3"},
        {"team to",
         cmd::kChangeTeam,
         [] {
             // A valid source is not enough: our own role must stay in seat 2 instead of being
             // lifted out with nowhere to go.
             Terminal::ChangeTeamRes r;
             r.set_seat_from(2);
             r.set_seat_to(-3);
             return body(r);
         }(),
         {},
         "7 host 0 seats 11 12 42 - own 2",
         "\"seat_to\" -3 is outside 0-3"},
        {"ready",
         cmd::kRoomReady,
         [] {
             Terminal::RoomReadyRes r;
             r.set_seat(1000);
             r.set_ready(true);
             return body(r);
         }(),
         {},
         "7 host 0 seats 11 12 42 - own 2",
         "\"seat\" 1000 is outside 0-3"},
        {"connected seats",
         cmd::kPlayerConnect,
         [] {
             // The list is filtered entry by entry, so 7 and -1 fall out and the scene gets 0 and
             // 2 in their original order.
             Terminal::PlayerConnectRes r;
             for (int s : {0, 7, 2, -1})
                 r.add_seats(s);
             return body(r);
         }(),
         {R"(5:{"cmd":1401,"err":0,"items":[0,2]})"},
         "7 host 0 seats 11 12 42 - own 2",
         "\"seats\" 7 is outside 0-3"},
    };
    for (const Case& c : cases) {
        // Seating again drops role 14, whom the join rows put in seat 3. The log is cleared only
        // after that, so the expected line has to come from this row's own message.
        seatInRoom();
        m_log.clear();
        dispatch(c.cmd, c.data);
        EXPECT_EQ(c.posted, drainAll()) << c.what;
        EXPECT_EQ(c.model, roomText()) << c.what;
        EXPECT_TRUE(m_log.contains(c.logged)) << c.what << "\n" << m_log.text();
    }
}

TEST_F(RoomTest, MalformedBodiesAreLoggedAndLeaveTheRoomAlone) {
    seatInRoom();
    const std::string before = roomText();
    const uint16_t cmds[] = {cmd::kCreateRoom,  cmd::kRoomInvite,   cmd::kFastMatch,
                             cmd::kAutoMatchOK, cmd::kJoinRoom,     cmd::kQuitRoom,
                             cmd::kRoomReady,   cmd::kChangeTeam,   cmd::kRoomChat,
                             cmd::kBeginGame,   cmd::kPlayerConnect};
    for (uint16_t c : cmds) {
        m_log.clear();
        // The second byte announces nine bytes of content but only the five of "short" follow, so
        // parsing runs off the end whatever the message type. The explicit length of 7 covers the
        // two leading bytes and the word.
        dispatch(c, std::string("\x0a\x09short", 7));
        // The expected log text is built from the command table's answer name, so the line must
        // name the message type that failed and not merely report a failure.
        EXPECT_TRUE(m_log.contains(std::string(cmd::find(c)->answer) + " parse fail")) << c;
        EXPECT_EQ(0u, totalQueued()) << c;
        EXPECT_EQ(before, roomText()) << c;
    }
    EXPECT_EQ(0, m_control.gameConn());
}

// The message thread seats, moves and clears roles while the room scene reads the model and its
// messages; clean under tsan.
TEST_F(RoomTest, HandlersAndTheRoomSceneRunOnTwoThreads) {
    std::atomic<bool> done{false};
    std::thread messages([&] {
        for (int i = 0; i < 300; ++i) {
            // Each round seats everyone again, then 12 moves from seat 1 to 3, speaks from there
            // and leaves from there, so the handlers keep writing the seats that the other thread
            // reads.
            dispatch(cmd::kJoinRoom, body(joinAnswer(2, {{0, 11}, {1, 12}}, 0)));
            Terminal::ChangeTeamRes team;
            team.set_seat_from(1);
            team.set_seat_to(3);
            dispatch(cmd::kChangeTeam, body(team));
            Terminal::RoomChatRes line;
            line.set_roleid(12);
            line.set_msg("x");
            dispatch(cmd::kRoomChat, body(line));
            Terminal::QuitRoomRes quit;
            quit.set_seat(3);
            // Alternates between keeping the host and handing over to seat 2, so the host seat is
            // written to as well.
            quit.set_hostseat(i % 2 == 0 ? 0 : 2);
            dispatch(cmd::kQuitRoom, body(quit));
        }
        done = true;
    });
    std::size_t taken = 0;
    // The flag is set after the last dispatch, so once it reads true, an empty queue really means
    // that no more messages will come.
    while (!done || m_control.queuedCount(kQidRoom) > 0) {
        if (CUIMsg m = m_control.checkSceneMsg(kQidRoom)) ++taken;
        // The values read are thrown away; the reads exist to overlap with the handlers' writes.
        for (const auto& r : m_control.room().seats())
            if (r) (void)r->nickname();
        (void)m_control.room().hostseat();
        (void)m_control.role().seat();
    }
    messages.join();
    // Room, roster, team change, chat line and leave, every round.
    EXPECT_EQ(300u * 5, taken);
    // The lobby's copy of each join answer is never polled here, so one per round remains.
    EXPECT_EQ(300u, m_control.queuedCount(kQidWorld));
}

// ---- asks and the game link, over a started client and loopback peers ----

class RoomLinkTest : public RoomTest {
  protected:
    // The base constructor has already fed in the login answer, while no link exists. The client
    // must be started before connect(), and the gate id set before a test sends its first ask.
    RoomLinkTest() : RoomTest(quickClientSettings()) {
        m_control.init();
        m_client.start();
        m_control.setGateConn(connect(m_gate, m_gateLink));
    }

    int connect(PeerListener& peer, PeerLink& link) { return connectToPeer(m_client, peer, link); }

    // A failed read is recorded as a test failure and gives an empty frame, so the caller's own
    // checks fail as well instead of stopping the run.
    cmsg nextFrame() {
        cmsg f;
        EXPECT_TRUE(m_gateLink.readFrame(f));
        return f;
    }

    PeerListener m_gate;
    PeerLink m_gateLink;
};

TEST_F(RoomLinkTest, AsksGoOutOnTheGateWithTheirBodies) {
    auto fast = [] {
        Terminal::FastMatchAsk a;
        a.set_autotype(0);
        a.set_docancel(true);
        return body(a);
    }();
    auto join = [] {
        Terminal::JoinRoomAsk a;
        a.set_roomid(1234);
        return body(a);
    }();
    auto invite = [] {
        Terminal::RoomInviteAsk a;
        a.set_roleid(77);
        return body(a);
    }();
    auto chat = [] {
        Terminal::RoomChatAsk a;
        a.set_faceid(0);
        a.set_msg("gg");
        return body(a);
    }();
    // The expected bodies are serialised separately above and compared byte for byte, so an ask
    // with a missing or additional field does not match. An empty string stands for an ask that
    // sends its command alone.
    struct Case {
        std::function<void()> ask;
        uint16_t cmd;
        std::string data;
    } cases[] = {
        {[&] { m_control.sendFastMatchAsk(0, true); }, cmd::kFastMatch, fast},
        {[&] { m_control.sendJoinRoomAsk(1234); }, cmd::kJoinRoom, join},
        {[&] { m_control.sendQuitRoomAsk(); }, cmd::kQuitRoom, ""},
        {[&] { m_control.sendChangeTeamAsk(); }, cmd::kChangeTeam, ""},
        {[&] { m_control.sendRoomReadyAsk(); }, cmd::kRoomReady, ""},
        {[&] { m_control.sendBeginGameAsk(); }, cmd::kBeginGame, ""},
        {[&] { m_control.sendRoomInviteAsk(77); }, cmd::kRoomInvite, invite},
        {[&] { m_control.sendRoomChatAsk(0, "gg"); }, cmd::kRoomChat, chat},
    };
    for (const Case& c : cases) {
        // Each ask is read back before the next is made, so a mismatch points at the call that
        // caused it and an additional frame would upset the following case.
        c.ask();
        cmsg f = nextFrame();
        EXPECT_EQ(c.cmd, f.cmd);
        EXPECT_EQ(c.data, f.data) << c.cmd;
    }
}

// C15: the typed password is sent, and never written to the log.
TEST_F(RoomLinkTest, RoomPasswordIsSentAndNeverLogged) {
    m_log.clear();
    m_control.sendCreateRoomAsk(4, 2, "map4", "hunter2-secret", false);
    cmsg f = nextFrame();
    EXPECT_EQ(cmd::kCreateRoom, f.cmd);
    Terminal::CreateRoomAsk ask;
    ASSERT_TRUE(ask.ParseFromString(f.data));
    EXPECT_EQ(4, ask.playernum());
    EXPECT_EQ(2, ask.gamemode());
    EXPECT_EQ("map4", ask.mapname());
    EXPECT_EQ("hunter2-secret", ask.pw());
    EXPECT_FALSE(ask.automatch());
    // The map name must be in the log: it shows that the ask was logged at all, without which the
    // missing password would prove nothing.
    EXPECT_TRUE(m_log.contains("map4")) << m_log.text();
    EXPECT_FALSE(m_log.contains("hunter2")) << m_log.text();

    // The lobby's team room: no map, no password.
    m_control.sendCreateRoomAsk(3, 1, "", "", true);
    // ParseFromString clears the message first, so nothing from the first ask, its password
    // included, can linger in these checks.
    ASSERT_TRUE(ask.ParseFromString(nextFrame().data));
    EXPECT_TRUE(ask.automatch());
    EXPECT_EQ(3, ask.playernum());
    EXPECT_EQ("", ask.pw());
}

// Makes a begin answer that leads to a loopback listener. The session differs from call to call,
// which shows whose begin the control kept.
Terminal::BeginGameRes beginAt(unsigned short port, const std::string& session) {
    Terminal::BeginGameRes b;
    b.set_session(session);
    b.set_ghost("127.0.0.1");
    b.set_gport(port);
    return b;
}

// A8: a second begin (or a begin after a restored game) closes the earlier game link for good,
// whether it is connected or waiting to reconnect, before it connects the new one.
TEST_F(RoomLinkTest, BeginClosesTheEarlierGameLinkConnected) {
    seatInRoom();
    PeerListener first, second;
    dispatch(cmd::kBeginGame, body(beginAt(first.port(), "s1")));
    PeerLink oldLink = first.accept();
    ASSERT_TRUE(oldLink.valid());
    const int old = m_control.gameConn();
    // Accepting on the peer's side is not enough; the client itself must see the link as up, or
    // this would test closing a link that is still connecting.
    ASSERT_TRUE(awaitTrue([&] { return m_client.connectionState(old) == CClient::kConnected; }));

    dispatch(cmd::kBeginGame, body(beginAt(second.port(), "s2")));
    EXPECT_TRUE(oldLink.waitClosed());
    // The old id is unknown, not dropped, so the client holds no entry that it could retry later.
    EXPECT_EQ(CClient::kUnknown, m_client.connectionState(old));
    PeerLink newLink = second.accept();
    EXPECT_TRUE(newLink.valid());
    const int now = m_control.gameConn();
    EXPECT_NE(old, now);
    EXPECT_TRUE(awaitTrue([&] { return m_client.connectionState(now) == CClient::kConnected; }));
    EXPECT_EQ("s2", m_control.gameSession());
}

TEST_F(RoomLinkTest, BeginClosesTheEarlierGameLinkWaitingToReconnect) {
    seatInRoom();
    // Held by pointer so that the listener can be destroyed in mid-test, as if its server had gone
    // down. Its port is noted first, because it is needed again at the end.
    auto first = std::make_unique<PeerListener>();
    const unsigned short firstPort = first->port();
    dispatch(cmd::kBeginGame, body(beginAt(firstPort, "s1")));
    PeerLink oldLink = first->accept();
    ASSERT_TRUE(oldLink.valid());
    const int old = m_control.gameConn();
    ASSERT_TRUE(awaitTrue([&] { return m_client.connectionState(old) == CClient::kConnected; }));
    // The old game server goes away: the link is dropped and retried.
    first.reset();
    oldLink.close();
    ASSERT_TRUE(awaitTrue([&] { return m_client.connectionState(old) == CClient::kDropped; }));

    PeerListener second;
    dispatch(cmd::kBeginGame, body(beginAt(second.port(), "s2")));
    EXPECT_EQ(CClient::kUnknown, m_client.connectionState(old));
    EXPECT_TRUE(second.accept().valid());
    // The old server comes back on its port: nothing reconnects to it.
    PeerListener back(firstPort);
    // Without this check a failed bind would also end in no connection, and the test would pass
    // for the wrong reason.
    ASSERT_TRUE(back.listening());
    // Absence can only be waited for, so accept gets a limit of 300 ms and has to come back with
    // no link.
    EXPECT_FALSE(back.accept(300ms).valid());
    EXPECT_EQ(CClient::kUnknown, m_client.connectionState(old));
}

}  // namespace

#ifdef TOLV_WITH_SERVER
namespace {

// The control core in a real room of the stand-in server, with a raw second client.
class RoomServerTest : public ServerFixture {};

TEST_F(RoomServerTest, CreatedRoomSeesAJoinerAndItsLeave) {
    startServer();
    engine::LogCapture log;
    HostReports reports;
    CClient client(quickClientSettings());
    CGameControl control(client);
    control.init();
    client.start();
    const int gate = client.connectTo("127.0.0.1", server->gatePort());
    ASSERT_TRUE(awaitTrue([&] { return client.connectionState(gate) == CClient::kConnected; }));
    control.setGateConn(gate);

    // Polls one queue until a message with this command turns up and throws away what comes before
    // it, so the calls below must follow the order in which messages are posted. On a timeout it
    // records a failure and returns an empty message.
    auto await = [&](SCENE_MSG_QID q, int c) {
        CUIMsg got;
        EXPECT_TRUE(awaitTrue([&] {
            while (CUIMsg m = control.checkSceneMsg(q)) {
                if (m.cmd() == c) {
                    got = std::move(m);
                    return true;
                }
            }
            return false;
        })) << "no "
            << c << " on queue " << q;
        return got;
    };

    control.sendLoginAsk(loginText("ann_usr", "pw"), false);
    CUIMsg login = await(kQidLaunch, cmd::kLogin);
    // A missing err field reads as -1 and so counts as a failure, not as success.
    ASSERT_EQ(0, login.err().value_or(-1));
    // Role id 0 means that the account has no role yet. One is created then, since the room steps
    // need a role; otherwise the existing one is used.
    if (login.getU32("roleid") == 0) {
        control.sendNewRoleAsk(1, "Annelie");
        ASSERT_EQ(0, await(kQidCreateRole, cmd::kNewRole).err().value_or(-1));
    }
    const uint32_t annId = control.role().roleid();
    ASSERT_NE(0u, annId);

    control.sendCreateRoomAsk(4, 1, "map1", "", false);
    ASSERT_EQ(0, await(kQidCreateRoom, cmd::kCreateRoom).err().value_or(-1));
    // The create answer is posted twice: the bare one just taken by the create dialog, and this
    // one for the room scene, which carries the room id.
    CUIMsg room = await(kQidRoom, cmd::kCreateRoom);
    const uint32_t roomid = room.getU32("roomid");
    ASSERT_NE(0u, roomid);
    EXPECT_EQ(roomid, control.room().roomid());
    // The creator's own roster uses the same command as a joiner's push, so it has to be taken out
    // here, or the wait for Bobbie's arrival would be met by this message.
    await(kQidRoom, cmd::kJoinRoom);  // the creator's own roster
    EXPECT_TRUE(control.room().isOwnSeat(0));

    TestClient bob;
    const uint32_t bobId = enter(bob, "Bobbie");
    ASSERT_NE(0u, bobId);
    auto joined = joinRoom(bob, roomid);
    ASSERT_TRUE(joined);
    ASSERT_EQ(0, joined->err);

    CUIMsg push = await(kQidRoom, cmd::kJoinRoom);
    const cJSON* items = json::array(push.json(), "items");
    ASSERT_EQ(1, json::size(items)) << push.print();
    // The server picks the seat. The creator holds 0, so the joiner can be in any of 1 to 3, and
    // the later checks use whichever it was.
    const int bobSeat = control.room().seatOf(bobId);
    ASSERT_GE(bobSeat, 1);
    ASSERT_LE(bobSeat, 3);
    EXPECT_EQ("Bobbie", control.room().roleAt(bobSeat)->nickname());
    EXPECT_EQ(0, push.getInt("hostseat", -1));
    EXPECT_EQ(0, push.getInt("myseat", -1));

    ASSERT_TRUE(bob.sendEmpty(cmd::kQuitRoom));
    CUIMsg quit = await(kQidRoom, cmd::kQuitRoom);
    EXPECT_EQ(bobSeat, quit.getInt("seat", -1));
    // Zero because somebody else left; the room itself goes on, and only the joiner's seat is
    // emptied.
    EXPECT_EQ(0, quit.getInt("quit", -1));
    EXPECT_EQ(nullptr, control.room().roleAt(bobSeat));
    EXPECT_EQ(-1, control.room().seatOf(bobId));
    // The control is declared after the client and so is destroyed first; stopping here ends the
    // client's work while the control still exists.
    client.stop();
}

}  // namespace
#endif
