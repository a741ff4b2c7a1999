// Room, matching and invitation rules the client relies on, row by row.
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "config/CGameCfg.h"
#include "support/ServerFixture.h"

namespace {

// No computer players and no matching, so every answer below comes from the rule under test.
class RoomRules : public ServerFixture {
  protected:
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
    }
    void tune(tolvsrv::CServerConfig& c) override {
        // With bots off, a room with free seats cannot begin, which the kNotReady checks depend
        // on.
        c.bots = false;
        c.matchBotAfterS = 0;
        c.matchAutobeginMs = 60000;  // matched rooms wait, so their rules can be asked
    }
    // A fresh logged-in client; its role id in `id`.
    TestClient& person(const std::string& nick, uint32_t* id = nullptr) {
        // The clients are held by pointer, so the references given out earlier stay valid when the
        // vector grows; most tests keep several at once.
        m_people.push_back(std::make_unique<TestClient>());
        uint32_t got = enter(*m_people.back(), nick);
        // ASSERT cannot be used here because it returns without a value, so a failed login is
        // recorded and the test runs on.
        EXPECT_NE(got, 0u) << nick;
        if (id) *id = got;
        return *m_people.back();
    }
    // Returns the error code of the next frame with this command, or 0xffff when none came, so
    // that silence is never taken for the success code 0. An answer and a push to the other
    // members share a command, so a push of the same command has to be read first or it would be
    // taken for the answer.
    static uint16_t answer(TestClient& c, uint16_t id) {
        auto f = c.expect(id);
        EXPECT_TRUE(f) << id;
        return f ? f->err : 0xffff;
    }
    // Types 1 and 2 are searches by a single role, and type 3 is the search a team room's host
    // makes for the room.
    static void search(TestClient& c, int type) {
        Terminal::FastMatchAsk ask;
        ask.set_autotype(type);
        c.send(cmd::kFastMatch, ask);
    }
    // The result names the search that was cancelled in its autotype, with 0 when there was none.
    // A missing answer fails the checks here and yields an empty message, whose autotype is 0 as
    // well.
    static Terminal::FastMatchRes cancel(TestClient& c) {
        Terminal::FastMatchAsk ask;
        ask.set_docancel(true);
        c.send(cmd::kFastMatch, ask);
        auto f = c.expect(cmd::kFastMatch);
        EXPECT_TRUE(f);
        EXPECT_EQ(f ? f->err : 1, 0);
        return f ? TestClient::parse<Terminal::FastMatchRes>(*f) : Terminal::FastMatchRes();
    }

    // Keeps the clients alive until the fixture object goes, so people stay online after the
    // helper that made them returns.
    std::vector<std::unique_ptr<TestClient>> m_people;
};

// The has_ checks accept a zero as long as the field was sent; on_hero must also be different from
// zero.
void expectFullRole(const Common::RoleData& r, uint32_t id, const std::string& nick) {
    EXPECT_EQ(r.roleid(), id);
    EXPECT_EQ(r.nickname(), nick);
    // the room model later supplies the game's heroes, dice and domain markers from these
    EXPECT_TRUE(r.has_sex() && r.has_avatar() && r.has_on_hero() && r.has_on_dice() &&
                r.has_on_domain())
        << nick;
    EXPECT_NE(r.on_hero(), 0) << nick;
}

// True when nothing with `cmd` arrived while waiting for the last answer.
bool noneSkipped(TestClient& c, uint16_t cmd) {
    // This says something only after a later answer has been awaited on the same client, since a
    // frame has to be passed over before it is listed here. The tests therefore send an ask that
    // is sure to be answered first.
    for (const cmsg& f : c.skipped()) {
        if (f.cmd == cmd) return false;
    }
    return true;
}

}  // namespace

TEST_F(RoomRules, CreateAnswerEchoesTheAskAndASearcherIsBusy) {
    TestClient& a = person("Echo");
    Terminal::CreateRoomAsk ask;
    ask.set_playernum(4);
    ask.set_gamemode(2);
    ask.set_mapname("map4");
    ask.set_pw("secret");
    a.send(cmd::kCreateRoom, ask);
    auto made = a.expect(cmd::kCreateRoom);
    ASSERT_TRUE(made);
    ASSERT_EQ(made->err, 0) << "the password is ignored: rooms are open";
    auto res = TestClient::parse<Terminal::CreateRoomRes>(*made);
    EXPECT_NE(res.roomid(), 0u);
    EXPECT_EQ(res.playernum(), 4);
    EXPECT_EQ(res.gamemode(), 2);
    EXPECT_EQ(res.mapname(), "map4");
    EXPECT_FALSE(res.automatch());

    TestClient& t = person("TeamEcho");
    Terminal::CreateRoomAsk team;
    team.set_playernum(3);
    team.set_gamemode(1);
    team.set_automatch(true);
    t.send(cmd::kCreateRoom, team);
    auto teamMade = t.expect(cmd::kCreateRoom);
    ASSERT_TRUE(teamMade);
    ASSERT_EQ(teamMade->err, 0);
    auto tr = TestClient::parse<Terminal::CreateRoomRes>(*teamMade);
    EXPECT_EQ(tr.playernum(), 3);
    EXPECT_EQ(tr.mapname(), "");
    EXPECT_TRUE(tr.automatch());

    // a role that is searching may neither create nor join a room, nor search again
    TestClient& s = person("Seeker");
    search(s, 1);
    ASSERT_EQ(answer(s, cmd::kFastMatch), 0);
    // Reuses the ask that was accepted above, now for two players, from a role that is searching.
    ask.set_playernum(2);
    s.send(cmd::kCreateRoom, ask);
    EXPECT_EQ(answer(s, cmd::kCreateRoom), err::kBusy);
    auto join = joinRoom(s, res.roomid());
    ASSERT_TRUE(join);
    EXPECT_EQ(join->err, err::kBusy);
    search(s, 2);
    EXPECT_EQ(answer(s, cmd::kFastMatch), err::kBusy);
    // The two cancels differ on purpose: the first ends the search of type 1, the second finds
    // nothing and still gets an answer with error 0.
    EXPECT_EQ(cancel(s).autotype(), 1) << "the cancel names the cancelled search";
    EXPECT_EQ(cancel(s).autotype(), 0) << "and is answered when nothing is searched";
    // in a room: a search is busy too, and a team search needs a team-room host
    search(a, 1);
    EXPECT_EQ(answer(a, cmd::kFastMatch), err::kBusy);
    // This role does host a room, but not a team room, so type 3 is refused as not allowed while
    // type 1 just above is refused as busy.
    search(a, 3);
    EXPECT_EQ(answer(a, cmd::kFastMatch), err::kNotAllowed);
}

TEST_F(RoomRules, JoinerSeatsRostersAndPushes) {
    // One row describes a kind of room and the seats its joiners must get; the host has seat 0 in
    // each of them.
    struct Case {
        int playernum;
        bool team;
        std::vector<int> joinerSeats;  // in the order they join
    };
    // The rows share one server and their people stay online, so this number keeps the nicknames
    // apart.
    int n = 0;
    // Joiners go to the two sides in turn: in a room of four the host has 0, then come 2, 1 and 3,
    // which by half the seat number are sides 1, 0 and 1. A team room for 3 players takes just the
    // host and one mate, at seat 1.
    for (const Case& k : {Case{2, false, {2}}, Case{4, false, {2, 1, 3}}, Case{3, true, {1}}}) {
        SCOPED_TRACE(k.playernum);
        std::vector<TestClient*> members;
        std::vector<uint32_t> ids;
        std::vector<std::string> nicks;
        // Seats, ids and nicks run in parallel, so one index means one person. The host's seat is
        // filled in here, its id and nick by add.
        std::vector<int> seats{0};
        auto add = [&](const std::string& nick) -> TestClient& {
            uint32_t id = 0;
            TestClient& c = person(nick, &id);
            ids.push_back(id);
            nicks.push_back(nick);
            return c;
        };
        TestClient& host = add("Host" + std::to_string(++n));
        members.push_back(&host);
        uint32_t room = createRoom(host, k.playernum, k.team ? "" : "map2", k.team);
        ASSERT_NE(room, 0u);
        for (size_t j = 0; j < k.joinerSeats.size(); ++j) {
            TestClient& c = add("Guest" + std::to_string(n) + "_" + std::to_string(j));
            auto joined = joinRoom(c, room);
            ASSERT_TRUE(joined);
            ASSERT_EQ(joined->err, 0);
            // Added before the roster is checked, because the joiner's own answer lists the joiner
            // too.
            seats.push_back(k.joinerSeats[j]);
            auto res = TestClient::parse<Terminal::JoinRoomRes>(*joined);
            EXPECT_EQ(res.hostseat(), 0);
            EXPECT_EQ(res.room().roomid(), room);
            EXPECT_EQ(res.room().playernum(), k.playernum);
            EXPECT_EQ(res.room().automatch(), k.team ? 1 : 0);
            ASSERT_EQ(res.roles_size(), static_cast<int>(seats.size())) << "every seated role";
            for (const auto& rr : res.roles()) {
                // Finds the person by seat, as the rows do not fix the order of the roster.
                // Reaching the end means a seat that nobody here was given.
                size_t i = 0;
                while (i < seats.size() && seats[i] != rr.seat())
                    ++i;
                ASSERT_LT(i, seats.size()) << "unexpected seat " << rr.seat();
                expectFullRole(rr.role(), ids[i], nicks[i]);
                EXPECT_EQ(rr.ready(), i == 0) << "only the host is ready";
            }
            // The joiner is added to members after this loop, so it is not expected to get a push
            // about itself. Reading the push in each round also keeps it from being taken for the
            // next joiner's.
            for (TestClient* m : members) {
                auto push = m->expect(cmd::kJoinRoom);
                ASSERT_TRUE(push);
                auto p = TestClient::parse<Terminal::JoinRoomRes>(*push);
                ASSERT_EQ(p.roles_size(), 1) << "the newcomer only";
                EXPECT_EQ(p.roles(0).seat(), k.joinerSeats[j]);
                expectFullRole(p.roles(0).role(), ids.back(), nicks.back());
                // The room's details go to the joiner alone; those already seated have them, so
                // their push leaves that part out.
                EXPECT_FALSE(p.has_room());
                EXPECT_EQ(p.hostseat(), 0);
            }
            members.push_back(&c);
        }
        // By now the seats are taken in each kind of room, the third person in a team room for 3
        // included.
        TestClient& late = add("Late" + std::to_string(n));
        auto full = joinRoom(late, room);
        ASSERT_TRUE(full);
        EXPECT_EQ(full->err, err::kRoomFull);
    }
}

TEST_F(RoomRules, JoinRefusals) {
    TestClient& a = person("Owner");
    TestClient& b = person("Other");
    TestClient& c = person("Third");
    uint32_t room = createRoom(a, 2, "map1");
    uint32_t own = createRoom(b, 4, "map3");
    ASSERT_TRUE(room && own);
    // The room has a free seat, so the refusal can only come from the room that this role already
    // hosts.
    auto busy = joinRoom(b, room);
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->err, err::kBusy) << "already in a room";
    // The host is alone in its room, so this leave empties it, and the join that follows finds no
    // room under that id.
    b.sendEmpty(cmd::kQuitRoom);
    ASSERT_EQ(answer(b, cmd::kQuitRoom), 0);
    auto gone = joinRoom(c, own);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->err, err::kNoRoom) << "an empty room is deleted";
    // a room that has begun is refused like a full one
    ASSERT_EQ(joinRoom(b, room)->err, 0);
    // The push for this join is read now; otherwise the wait for the next joiner further down
    // could be met by the old one.
    ASSERT_TRUE(a.expect(cmd::kJoinRoom));
    b.sendEmpty(cmd::kRoomReady);
    ASSERT_EQ(answer(b, cmd::kRoomReady), 0);
    ASSERT_TRUE(a.expect(cmd::kRoomReady));
    // A ready member leaves and another takes the seat, so the room has changed hands once before
    // it begins.
    b.sendEmpty(cmd::kQuitRoom);
    ASSERT_EQ(answer(b, cmd::kQuitRoom), 0);
    ASSERT_TRUE(a.expect(cmd::kQuitRoom));
    TestClient& d = person("Fourth");
    ASSERT_EQ(joinRoom(d, room)->err, 0);
    ASSERT_TRUE(a.expect(cmd::kJoinRoom));
    d.sendEmpty(cmd::kRoomReady);
    ASSERT_EQ(answer(d, cmd::kRoomReady), 0);
    a.sendEmpty(cmd::kBeginGame);
    // The host never reads the last ready push. That does no harm, because answer waits for
    // another command and passes over it.
    ASSERT_EQ(answer(a, cmd::kBeginGame), 0);
    auto playing = joinRoom(c, room);
    ASSERT_TRUE(playing);
    EXPECT_EQ(playing->err, err::kRoomFull);
}

TEST_F(RoomRules, LeavingMovesTheHostAndEndsATeamSearch) {
    TestClient& a = person("First");
    TestClient& b = person("Second");
    TestClient& c = person("Third");
    uint32_t room = createRoom(a, 4, "map1");
    ASSERT_EQ(joinRoom(b, room)->err, 0);  // seat 2
    ASSERT_EQ(joinRoom(c, room)->err, 0);  // seat 1
    // The counts follow the order of joining: the host sees both joins, the second person sees the
    // third's, and the third sees none.
    ASSERT_TRUE(a.expect(cmd::kJoinRoom) && a.expect(cmd::kJoinRoom) && b.expect(cmd::kJoinRoom));
    a.sendEmpty(cmd::kQuitRoom);
    auto left = a.expect(cmd::kQuitRoom);
    ASSERT_TRUE(left);
    EXPECT_EQ(TestClient::parse<Terminal::QuitRoomRes>(*left).seat(), 0);
    for (TestClient* m : {&b, &c}) {
        auto seen = m->expect(cmd::kQuitRoom);
        ASSERT_TRUE(seen);
        auto q = TestClient::parse<Terminal::QuitRoomRes>(*seen);
        EXPECT_EQ(q.seat(), 0);
        // Seats 1 and 2 are still taken, so seat 1 becomes host although seat 2 joined earlier:
        // the seat number decides, not the time of joining.
        EXPECT_EQ(q.hostseat(), 1) << "the lowest occupied seat";
    }
    c.sendEmpty(cmd::kRoomReady);
    auto hostReady = c.expect(cmd::kRoomReady);
    ASSERT_TRUE(hostReady);
    auto hr = TestClient::parse<Terminal::RoomReadyRes>(*hostReady);
    EXPECT_EQ(hr.seat(), 1);
    EXPECT_TRUE(hr.ready());

    // a team room's search ends when a member leaves
    TestClient& h = person("TeamHost");
    TestClient& m = person("TeamMate");
    uint32_t team = createRoom(h, 3, "", true);
    auto joined = joinRoom(m, team);
    ASSERT_TRUE(joined);
    ASSERT_EQ(joined->err, 0);
    // The joiner is the second entry in the roster, after the host.
    EXPECT_EQ(TestClient::parse<Terminal::JoinRoomRes>(*joined).roles(1).seat(), 1);
    ASSERT_TRUE(h.expect(cmd::kJoinRoom));
    search(m, 3);
    EXPECT_EQ(answer(m, cmd::kFastMatch), err::kNotAllowed) << "only the host searches";
    search(h, 3);
    ASSERT_EQ(answer(h, cmd::kFastMatch), 0);
    // The mate is told of the search without asking for it; this is also read so that its later
    // cancel does not pick up the same command.
    auto both = m.expect(cmd::kFastMatch);
    ASSERT_TRUE(both);
    EXPECT_EQ(TestClient::parse<Terminal::FastMatchRes>(*both).autotype(), 3);
    m.sendEmpty(cmd::kQuitRoom);
    ASSERT_EQ(answer(m, cmd::kQuitRoom), 0);
    ASSERT_TRUE(h.expect(cmd::kQuitRoom));
    // Type 0 means there was nothing left to cancel. If the search had lived on, this would be 3,
    // as in ATeamSearchCancelReachesBothMembers.
    EXPECT_EQ(cancel(h).autotype(), 0) << "the leave ended the search";
    EXPECT_EQ(cancel(m).autotype(), 0);
}

TEST_F(RoomRules, ATeamSearchCancelReachesBothMembers) {
    TestClient& h = person("CancelHost");
    TestClient& m = person("CancelMate");
    uint32_t team = createRoom(h, 3, "", true);
    ASSERT_EQ(joinRoom(m, team)->err, 0);
    search(h, 3);
    ASSERT_EQ(answer(h, cmd::kFastMatch), 0);
    // Takes the push about the start of the search off the stream, so that the next one the mate
    // reads is the cancel.
    ASSERT_TRUE(m.expect(cmd::kFastMatch));
    search(h, 3);
    // A second team search is refused as not allowed, whereas a single role that searches twice is
    // told it is busy.
    EXPECT_EQ(answer(h, cmd::kFastMatch), err::kNotAllowed) << "already searching";
    Terminal::FastMatchRes mine = cancel(h);
    EXPECT_EQ(mine.autotype(), 3);
    EXPECT_TRUE(mine.docancel());
    auto pushed = m.expect(cmd::kFastMatch);
    ASSERT_TRUE(pushed) << "the mate's panel goes away too";
    auto p = TestClient::parse<Terminal::FastMatchRes>(*pushed);
    EXPECT_EQ(p.autotype(), 3);
    EXPECT_TRUE(p.docancel());
    // The first search must be wholly cleared by the cancel for this one to be accepted.
    search(h, 3);
    EXPECT_EQ(answer(h, cmd::kFastMatch), 0) << "the room may search again";
}

TEST_F(RoomRules, ChangeTeamRules) {
    TestClient& a = person("Mover");
    TestClient& b = person("Sitter");
    uint32_t four = createRoom(a, 4, "map1");
    ASSERT_EQ(joinRoom(b, four)->err, 0);  // seat 2
    ASSERT_TRUE(a.expect(cmd::kJoinRoom));
    // The ask has no body: the server picks the seat, and the answer tells which.
    a.sendEmpty(cmd::kChangeTeam);
    auto moved = a.expect(cmd::kChangeTeam);
    ASSERT_TRUE(moved);
    ASSERT_EQ(moved->err, 0);
    auto ct = TestClient::parse<Terminal::ChangeTeamRes>(*moved);
    EXPECT_EQ(ct.seat_from(), 0);
    // The other side has seats 2 and 3, and the joiner sits in 2, so the mover lands in 3.
    EXPECT_EQ(ct.seat_to(), 3) << "the first free seat of the other team";
    auto seen = b.expect(cmd::kChangeTeam);
    ASSERT_TRUE(seen);
    EXPECT_EQ(TestClient::parse<Terminal::ChangeTeamRes>(*seen).seat_to(), 3);
    // Leaving straight after the move shows which seat the server really has for the host: the
    // leave must name 3, not the old 0.
    a.sendEmpty(cmd::kQuitRoom);
    auto q = b.expect(cmd::kQuitRoom);
    ASSERT_TRUE(q);
    EXPECT_EQ(TestClient::parse<Terminal::QuitRoomRes>(*q).seat(), 3) << "the host moved along";
    EXPECT_EQ(TestClient::parse<Terminal::QuitRoomRes>(*q).hostseat(), 2);
    // Both have to be out of the first room before the next part, since a role that is in a room
    // may not create another.
    ASSERT_TRUE(a.expect(cmd::kQuitRoom));
    b.sendEmpty(cmd::kQuitRoom);
    ASSERT_EQ(answer(b, cmd::kQuitRoom), 0);

    // a full room of two has no free seat on the other side
    uint32_t two = createRoom(a, 2, "map1");
    // The two sit in seats 0 and 2, one on each side, so whoever wants to change finds the one
    // seat opposite taken.
    ASSERT_EQ(joinRoom(b, two)->err, 0);
    ASSERT_TRUE(a.expect(cmd::kJoinRoom));
    b.sendEmpty(cmd::kChangeTeam);
    EXPECT_EQ(answer(b, cmd::kChangeTeam), err::kRoomFull);
    b.sendEmpty(cmd::kQuitRoom);
    ASSERT_EQ(answer(b, cmd::kQuitRoom), 0);
    ASSERT_TRUE(a.expect(cmd::kQuitRoom));
    a.sendEmpty(cmd::kQuitRoom);
    ASSERT_EQ(answer(a, cmd::kQuitRoom), 0);

    // a team room never changes sides
    uint32_t team = createRoom(a, 3, "", true);
    ASSERT_NE(team, 0u);
    // The host is alone here, so it is the kind of room that forbids the change and not a lack of
    // seats.
    a.sendEmpty(cmd::kChangeTeam);
    EXPECT_EQ(answer(a, cmd::kChangeTeam), err::kNotAllowed);
}

TEST_F(RoomRules, BeginRefusalsAndEverySeatGetsItsOwnSession) {
    TestClient& t = person("TeamLead");
    ASSERT_NE(createRoom(t, 3, "", true), 0u);
    t.sendEmpty(cmd::kBeginGame);
    EXPECT_EQ(answer(t, cmd::kBeginGame), err::kNotAllowed) << "a team room matches instead";

    uint32_t ida = 0, idb = 0;
    TestClient& a = person("Starter", &ida);
    TestClient& b = person("Joiner", &idb);
    TestClient& c = person("Slow");
    uint32_t room = createRoom(a, 4, "map1");
    ASSERT_EQ(joinRoom(b, room)->err, 0);
    ASSERT_TRUE(a.expect(cmd::kJoinRoom));
    b.sendEmpty(cmd::kRoomReady);
    ASSERT_EQ(answer(b, cmd::kRoomReady), 0);
    ASSERT_TRUE(a.expect(cmd::kRoomReady));
    a.sendEmpty(cmd::kBeginGame);
    // Two of the four seats are taken and the joiner is ready, so the free seats are what stops
    // the begin.
    EXPECT_EQ(answer(a, cmd::kBeginGame), err::kNotReady) << "seats not full";
    ASSERT_EQ(joinRoom(c, room)->err, 0);
    a.sendEmpty(cmd::kBeginGame);
    EXPECT_EQ(answer(a, cmd::kBeginGame), err::kNotReady) << "a member not ready";

    // createRoom gives 0 when it is refused, and this same role succeeds below once it has left
    // the team room.
    uint32_t two = createRoom(t, 2, "map1");
    EXPECT_EQ(two, 0u) << "still in the team room";
    t.sendEmpty(cmd::kQuitRoom);
    ASSERT_EQ(answer(t, cmd::kQuitRoom), 0);
    TestClient& d = person("Partner");
    two = createRoom(t, 2, "map2");
    ASSERT_NE(two, 0u);
    ASSERT_EQ(joinRoom(d, two)->err, 0);
    ASSERT_TRUE(t.expect(cmd::kJoinRoom));
    d.sendEmpty(cmd::kRoomReady);
    ASSERT_EQ(answer(d, cmd::kRoomReady), 0);
    // The room is full and its joiner ready, so being the wrong member is the one reason left for
    // the refusal.
    d.sendEmpty(cmd::kBeginGame);
    EXPECT_EQ(answer(d, cmd::kBeginGame), err::kNotAllowed) << "not the host";
    t.sendEmpty(cmd::kBeginGame);
    auto mine = t.expect(cmd::kBeginGame);
    // One begin ask produces a frame for both members: the host and port are the same in the two,
    // the session is not.
    auto theirs = d.expect(cmd::kBeginGame);
    ASSERT_TRUE(mine && theirs);
    ASSERT_EQ(mine->err, 0);
    ASSERT_EQ(theirs->err, 0);
    auto m = TestClient::parse<Terminal::BeginGameRes>(*mine);
    auto o = TestClient::parse<Terminal::BeginGameRes>(*theirs);
    EXPECT_FALSE(m.session().empty());
    EXPECT_FALSE(o.session().empty());
    EXPECT_NE(m.session(), o.session()) << "a session per role";
    EXPECT_FALSE(m.ghost().empty());
    EXPECT_NE(m.gport(), 0);
    EXPECT_EQ(m.ghost(), o.ghost());
    EXPECT_EQ(m.gport(), o.gport());

    // no chat while starting: the line is dropped, the next ask is answered as usual
    Terminal::RoomChatAsk chat;
    chat.set_faceid(1);
    chat.set_msg("too late");
    t.send(cmd::kRoomChat, chat);
    // The ready ask serves as a marker. It is sent after the chat line on the same connection, so
    // once its answer is here a chat frame would already have been passed over and listed.
    t.sendEmpty(cmd::kRoomReady);
    ASSERT_TRUE(t.expect(cmd::kRoomReady));
    EXPECT_TRUE(noneSkipped(t, cmd::kRoomChat));
    ASSERT_TRUE(d.expect(cmd::kRoomReady));
    EXPECT_TRUE(noneSkipped(d, cmd::kRoomChat)) << "no chat line reached the other member";
}

TEST_F(RoomRules, ALeaveWhileStartingCancelsTheBeginForTheRest) {
    TestClient& a = person("Begins");
    TestClient& b = person("Walks");
    TestClient& c = person("Waits");
    uint32_t room = createRoom(a, 4, "map1");
    // The guests join and ready up one at a time; with the last one below, the four seats are full
    // and the begin can be accepted.
    for (TestClient* m : {&b, &c}) {
        ASSERT_EQ(joinRoom(*m, room)->err, 0);
        m->sendEmpty(cmd::kRoomReady);
        ASSERT_EQ(answer(*m, cmd::kRoomReady), 0);
    }
    TestClient& d = person("Fills");
    ASSERT_EQ(joinRoom(d, room)->err, 0);
    d.sendEmpty(cmd::kRoomReady);
    ASSERT_EQ(answer(d, cmd::kRoomReady), 0);
    a.sendEmpty(cmd::kBeginGame);
    ASSERT_EQ(answer(a, cmd::kBeginGame), 0);
    // The begin has to reach the guests before one of them leaves, so that the leave falls into
    // the starting phase.
    for (TestClient* m : {&b, &c, &d})
        ASSERT_TRUE(m->expect(cmd::kBeginGame));
    b.sendEmpty(cmd::kQuitRoom);
    ASSERT_EQ(answer(b, cmd::kQuitRoom), 0);
    // Those who stay get two frames, first that a member left and then that the begin is
    // cancelled.
    for (TestClient* m : {&a, &c, &d}) {
        ASSERT_TRUE(m->expect(cmd::kQuitRoom));
        auto cancelled = m->expect(cmd::kCancelGame);
        ASSERT_TRUE(cancelled) << "the others are told the begin is off";
        EXPECT_EQ(cancelled->err, 0);
    }
    EXPECT_TRUE(noneSkipped(b, cmd::kCancelGame)) << "the leaver is out of the room already";
    // back to waiting: the room takes a joiner again
    TestClient& e = person("Returns");
    auto again = joinRoom(e, room);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->err, 0);
}

TEST_F(RoomRules, AMatchedRoomKeepsItsSeats) {
    TestClient& a = person("MatchA");
    TestClient& b = person("MatchB");
    TestClient& c = person("Watcher");
    // Two roles with the same search type are enough for a match here, and both are told without
    // asking again.
    search(a, 1);
    search(b, 1);
    auto fa = a.expect(cmd::kAutoMatchOK);
    auto fb = b.expect(cmd::kAutoMatchOK);
    ASSERT_TRUE(fa && fb);
    // The match frame just names the room; both roles still have to join it like any other. The
    // long autobegin delay set in tune keeps it waiting meanwhile.
    uint32_t room = TestClient::parse<Terminal::AutoMatchOK>(*fa).roomid();
    ASSERT_EQ(joinRoom(a, room)->err, 0);
    auto jb = joinRoom(b, room);
    ASSERT_TRUE(jb);
    ASSERT_EQ(jb->err, 0);
    // A matched room is not marked as automatch, the flag that team rooms carry.
    EXPECT_EQ(TestClient::parse<Terminal::JoinRoomRes>(*jb).room().automatch(), 0);
    a.sendEmpty(cmd::kChangeTeam);
    EXPECT_EQ(answer(a, cmd::kChangeTeam), err::kNotAllowed);
    auto outsider = joinRoom(c, room);
    ASSERT_TRUE(outsider);
    EXPECT_EQ(outsider->err, err::kRoomFull);
    int host = TestClient::parse<Terminal::JoinRoomRes>(*jb).hostseat();
    // The host has to be the one who asks. Another member would be refused for not being host, and
    // the check would say nothing about matched rooms.
    TestClient& h = host == 0 ? a : b;
    h.sendEmpty(cmd::kBeginGame);
    EXPECT_EQ(answer(h, cmd::kBeginGame), err::kNotAllowed) << "a matched room begins by itself";
}

TEST_F(RoomRules, ChatGoesToEveryMemberAndARoomlessLineIsDropped) {
    uint32_t ida = 0;
    TestClient& a = person("Talker", &ida);
    TestClient& b = person("Hearer");
    TestClient& x = person("Outsider");
    uint32_t room = createRoom(a, 2, "map1");
    ASSERT_EQ(joinRoom(b, room)->err, 0);
    ASSERT_TRUE(a.expect(cmd::kJoinRoom));
    Terminal::RoomChatAsk chat;
    chat.set_faceid(7);
    chat.set_msg("good luck");
    a.send(cmd::kRoomChat, chat);
    // The clock's value cannot be known in advance, so only the shape of the time is checked.
    const std::regex hms("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]");
    // The sender gets its own line back as well, with the same role id and text as the other
    // member.
    for (TestClient* c : {&a, &b}) {
        auto line = c->expect(cmd::kRoomChat);
        ASSERT_TRUE(line);
        auto rc = TestClient::parse<Terminal::RoomChatRes>(*line);
        EXPECT_EQ(rc.roleid(), ida);
        EXPECT_EQ(rc.faceid(), 7);
        EXPECT_EQ(rc.msg(), "good luck");
        EXPECT_TRUE(std::regex_match(rc.dtime(), hms)) << rc.dtime();
    }
    // The chat line gets no answer, so a ready ask follows as a marker; its kNoRoom answer shows
    // that the server has moved past the line.
    x.send(cmd::kRoomChat, chat);
    x.sendEmpty(cmd::kRoomReady);
    auto next = x.expect(cmd::kRoomReady);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->err, err::kNoRoom);
    EXPECT_TRUE(noneSkipped(x, cmd::kRoomChat)) << "the roomless line has no answer";
}

TEST_F(RoomRules, InvitationFieldsAndRefusals) {
    uint32_t ida = 0, idIdle = 0, idBusy = 0, idSeek = 0, idGone = 0;
    TestClient& a = person("TeamInviter", &ida);
    TestClient& idle = person("Idle", &idIdle);
    TestClient& busy = person("Roomed", &idBusy);
    TestClient& seek = person("Seeking", &idSeek);
    {
        // The client goes away at the end of this block, which leaves the id of a role that exists
        // but is no longer online.
        TestClient gone;
        idGone = enter(gone, "Gone");
        ASSERT_NE(idGone, 0u);
    }
    uint32_t team = createRoom(a, 3, "", true);
    ASSERT_NE(team, 0u);
    Terminal::RoomInviteAsk ask;
    ask.set_roleid(idIdle);
    a.send(cmd::kRoomInvite, ask);
    auto inv = idle.expect(cmd::kRoomInvite);
    ASSERT_TRUE(inv);
    auto res = TestClient::parse<Terminal::RoomInviteRes>(*inv);
    EXPECT_EQ(res.roomid(), team);
    EXPECT_EQ(res.roleid(), ida);
    EXPECT_EQ(res.nickname(), "TeamInviter");
    EXPECT_EQ(res.playernum(), 3);
    EXPECT_EQ(res.gamemode(), 1);
    // The invitation carries this placeholder, while the create answer for a team room gives an
    // empty map name.
    EXPECT_EQ(res.mapname(), "mapx") << "a team room has no map";

    // Puts two of the targets into states that rule out an invitation, one hosting a room and one
    // searching.
    ASSERT_NE(createRoom(busy, 2, "map1"), 0u);
    search(seek, 1);
    ASSERT_EQ(answer(seek, cmd::kFastMatch), 0);
    // Someone in a room, someone searching, someone offline, the inviter itself and an id that
    // nobody has: the five are refused with one and the same code and no body, so the inviter is
    // not told which case it was.
    for (uint32_t target : {idBusy, idSeek, idGone, ida, 424242u}) {
        ask.set_roleid(target);
        a.send(cmd::kRoomInvite, ask);
        auto refused = a.expect(cmd::kRoomInvite);
        ASSERT_TRUE(refused) << target;
        EXPECT_EQ(refused->err, err::kInvitee) << target;
        EXPECT_TRUE(refused->data.empty());
    }
    // an inviter in no room is refused the same way
    ask.set_roleid(idIdle);
    idle.send(cmd::kRoomInvite, ask);
    EXPECT_EQ(answer(idle, cmd::kRoomInvite), err::kInvitee);
}

// Needs no server: it holds the error codes against the text file in the source tree.
TEST(ErrorTexts, EveryCodeTheServerSendsHasAText) {
    // The hand-written texts, as committed: a sanitizer build copies no resources.
    std::ifstream in(std::string(TOLV_SOURCE_DIR) + "/res/err.json");
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    // Uses the game's own configuration parser, so the file is also checked for being readable by
    // that code.
    json::Ptr doc = CGameCfg::parseJsonCfg(text.str());
    ASSERT_TRUE(doc);
    // This list is kept by hand, so a new error code is covered only once it is added here.
    for (uint16_t code :
         {err::kBadLogin,   err::kLoginText,   err::kNameTaken,       err::kNameShort,
          err::kNameLong,   err::kNoAccount,   err::kSensitive,       err::kNoRoom,
          err::kRoomFull,   err::kRoomParams,  err::kInvitee,         err::kNotAllowed,
          err::kNotReady,   err::kBusy,        err::kNotForSale,      err::kNoCoins,
          err::kNoTickets,  err::kOwned,       err::kNotYourTurn,     err::kCardNotNow,
          err::kNoGems,     err::kRefreshUsed, err::kItemUnusable,    err::kCardSold,
          err::kBadSession, err::kSignedToday, err::kNothingToCollect}) {
        // Texts are stored under the decimal code as a string key, and an empty text counts as a
        // missing one.
        EXPECT_FALSE(CGameCfg::strValue(doc.get(), std::to_string(code)).empty()) << code;
    }
}
