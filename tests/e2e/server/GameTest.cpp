/*
 * Plays whole games against a test server and checks the frames it sends back. Each client has two
 * connections: createAndBegin makes and begins a room on the gate and brings back the room id,
 * session and port, and connectGame presents them on the game connection. From there play answers
 * turn and build events until the game is over, and the result shows up on the gate again. Reading
 * order matters throughout, since expect moves past other frames on its way and a turn start
 * passed over like that has to be answered by hand.
 */
#include <set>

#include "game/CGameHost.h"
#include "rules/GameTypes.h"
#include "support/ServerFixture.h"

namespace {

// Carries what the game connection needs from the gate's begin reply. The defaults stay when
// createAndBegin gives up early, so an empty session means that the game did not begin.
struct Begun {
    uint32_t roomid = 0;
    std::string session;
    uint32_t gport = 0;
};

// The outcome of one call of play. gameOver is filled in only when `over` is true; otherwise the
// frames stopped, the frame limit was reached or the wanted number of throws was made.
struct Played {
    bool over = false;
    int throws = 0;
    int builds = 0;
    Terminal::GameEvent gameOver;
    int frames = 0;
};

class Game : public ServerFixture {
  protected:
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
    }

    // A custom room filled by computer players when the host begins.
    Begun createAndBegin(TestClient& gate, int playernum, const std::string& map, int mode = 1) {
        Begun b;
        b.roomid = createRoom(gate, playernum, map, false, mode);
        EXPECT_NE(b.roomid, 0u);
        if (!b.roomid) return b;
        // Frames left from making the room would spoil the counts below, so the list starts empty
        // and then holds what arrived between the ask and its answer.
        gate.skipped().clear();
        gate.sendEmpty(cmd::kBeginGame);
        auto begun = gate.expect(cmd::kBeginGame);
        EXPECT_TRUE(begun && begun->err == 0);
        // The helper returns a value, so it cannot use ASSERT; it records the failure and returns
        // without a session, which the caller has to notice.
        if (!begun) return b;
        // each computer player was announced as a newcomer and got ready before the begin
        int joins = 0, readies = 0;
        for (const cmsg& f : gate.skipped()) {
            if (f.cmd == cmd::kJoinRoom) {
                auto push = TestClient::parse<Terminal::JoinRoomRes>(f);
                EXPECT_EQ(push.roles_size(), 1);
                EXPECT_FALSE(push.has_room());
                EXPECT_GE(push.roles(0).role().roleid(), 900001u);
                ++joins;
            }
            if (f.cmd == cmd::kRoomReady) ++readies;
        }
        // The host already sits in the room and needs no ready: four seats give three joins and
        // three readies.
        EXPECT_EQ(joins, playernum - 1);
        EXPECT_EQ(readies, playernum - 1);
        auto res = TestClient::parse<Terminal::BeginGameRes>(*begun);
        EXPECT_EQ(res.ghost(), "127.0.0.1");
        EXPECT_EQ(res.gport(), server->gamePort());
        EXPECT_EQ(res.session().size(), 32u);
        b.session = res.session();
        b.gport = res.gport();
        return b;
    }

    // True does not mean that the seat was granted. A wrong session also gets this far, and the
    // refusal comes as the err of the kPlayerConnect answer.
    bool connectGame(TestClient& game, const Begun& b) {
        return joinGame(game, static_cast<uint16_t>(b.gport), b.roomid, b.session);
    }

    // Plays seat `me` until the game-over event (or `stopAfterThrows` throws).
    Played play(TestClient& game, int me, int stopAfterThrows = -1) {
        Played p;
        // Two bounds keep a stuck game from hanging the test: the number of frames, and the wait
        // for each one. Both leave `over` false, so callers check it.
        while (p.frames < 200000) {
            auto f = game.next(20000);
            if (!f) break;
            ++p.frames;
            std::vector<Terminal::GameEvent> events;
            if (f->cmd == cmd::kRoundTurn) {
                auto rt = TestClient::parse<Terminal::RoundTurn>(*f);
                // Dice results come inside a RoundTurn and other events in OccurGameEvent. Both
                // are gathered into one list so that the handling below exists once. A RoundTurn
                // without a dice motion adds nothing.
                if (rt.has_dicemotion()) {
                    const auto& dm = rt.dicemotion();
                    EXPECT_GE(dm.steps_size(), 1);
                    EXPECT_LE(dm.steps_size(), 7);
                    for (const auto& e : dm.events())
                        events.push_back(e);
                }
            } else if (f->cmd == cmd::kOccurGameEvent) {
                EXPECT_EQ(f->err, 0);
                auto oe = TestClient::parse<Terminal::OccurGameEvent>(*f);
                for (const auto& e : oe.events())
                    events.push_back(e);
            }
            for (const auto& e : events) {
                if (e.event() == rules::kEvState && e.sub_event() == rules::kGameOver) {
                    p.over = true;
                    p.gameOver = e;
                    return p;
                }
                if (e.event() == rules::kEvState && e.sub_event() == rules::kTurnStart &&
                    e.seat() == me) {
                    // The limit is checked before the throw. With a limit of 2, the first two turn
                    // starts are answered and the third returns with the dice not thrown, so the
                    // game is left waiting on this seat.
                    if (stopAfterThrows >= 0 && p.throws >= stopAfterThrows) return p;
                    game.send(cmd::kThrowDice, Terminal::ThrowDiceAsk());
                    ++p.throws;
                }
                // The offer is taken up each time, so a whole game also exercises building.
                if (e.event() == rules::kEvHouse && e.sub_event() == rules::kHouseMayBuild &&
                    e.seat() == me) {
                    Terminal::BuildHouseAsk build;
                    build.set_idx(1);
                    game.send(cmd::kBuildHouse, build);
                    ++p.builds;
                }
            }
        }
        return p;
    }
};

}  // namespace

TEST_F(Game, LoginRoomBeginPlayToTheStatement) {
    TestClient gate;
    uint32_t me = enter(gate, "Player");
    ASSERT_NE(me, 0u);
    Begun b = createAndBegin(gate, 2, "map1");
    ASSERT_FALSE(b.session.empty());

    TestClient game;
    ASSERT_TRUE(connectGame(game, b));
    auto connected = game.expect(cmd::kPlayerConnect);
    ASSERT_TRUE(connected);
    auto seats = TestClient::parse<Terminal::PlayerConnectRes>(*connected);
    // In a game of two the seats are 0 and 2, not 0 and 1; other tests here rely on the same
    // numbers.
    std::set<int> seen(seats.seats().begin(), seats.seats().end());
    EXPECT_EQ(seen, (std::set<int>{0, 2})) << "the computer player counts as connected";

    auto enter = game.expect(cmd::kEnterGame);
    ASSERT_TRUE(enter);
    auto map = TestClient::parse<Terminal::EnterGame>(*enter).gamemap();
    EXPECT_EQ(map.pic(), "map1.png");
    ASSERT_GT(map.rgrids_size(), 0);
    for (const auto& g : map.rgrids()) {
        // -1 must be on the wire: an absent neighbour reads as road position 0
        EXPECT_TRUE(g.has_north() && g.has_south() && g.has_east() && g.has_west() &&
                    g.has_house());
    }
    // The opening RoundTurn deals the hands and has no dice motion, hence no events. Taking it
    // here costs play nothing: the first turn start is still to come.
    auto first = game.expect(cmd::kRoundTurn);
    ASSERT_TRUE(first);
    auto rt = TestClient::parse<Terminal::RoundTurn>(*first);
    EXPECT_FALSE(rt.has_dicemotion());
    ASSERT_EQ(rt.init_seats_size(), 2);
    for (const auto& s : rt.init_seats()) {
        if (s.seat() == 0) {
            EXPECT_GT(s.cards_size(), 0) << "own hand";
            EXPECT_EQ(s.cards(0).first(), 10101) << "magics first";
        } else {
            EXPECT_EQ(s.cards_size(), 0) << "only the own seat's hand is sent";
        }
        EXPECT_GT(s.cash(), 0);
    }

    Played p = play(game, 0);
    ASSERT_TRUE(p.over) << "after " << p.frames << " frames";
    EXPECT_GT(p.throws, 0);
    ASSERT_EQ(p.gameOver.nodes_size(), 2);
    EXPECT_TRUE(p.gameOver.nodes(0).win()) << "winners first";
    EXPECT_FALSE(p.gameOver.nodes(1).win());

    // settlement reaches the gateway as absolute base data
    auto base = gate.expect(cmd::kUpdateBaseData);
    ASSERT_TRUE(base);
    auto bd = TestClient::parse<Terminal::UpdateBaseData>(*base);
    // The account is new and has finished one game, so the two counters add up to one whoever won.
    // The dice decide the winner, and the checks must hold for both results.
    EXPECT_EQ(bd.win() + bd.lose(), 1);
    EXPECT_GT(bd.coins(), 1000);
    EXPECT_EQ(bd.escape(), 0);

    // the room is waiting again, and can begin again
    gate.skipped().clear();
    gate.sendEmpty(cmd::kBeginGame);
    // A room still marked as playing would answer with an error here, so this shows that the end
    // of the game released it.
    auto again = gate.expect(cmd::kBeginGame);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->err, 0);
}

TEST_F(Game, FourSeatsTwoAgainstTwoOnEveryMap) {
    for (const char* map : {"map2", "map3", "map4"}) {
        TestClient gate;
        // Each map gets its own account and connections, for example "Four_map2", so no room or
        // login carries over from the map before.
        ASSERT_NE(enter(gate, std::string("Four_") + map), 0u);
        Begun b = createAndBegin(gate, 4, map, 2);
        TestClient game;
        ASSERT_TRUE(connectGame(game, b));
        auto first = game.expect(cmd::kRoundTurn);
        ASSERT_TRUE(first) << map;
        EXPECT_EQ(TestClient::parse<Terminal::RoundTurn>(*first).init_seats_size(), 4);
        Played p = play(game, 0);
        ASSERT_TRUE(p.over) << map;
        EXPECT_EQ(p.gameOver.nodes_size(), 4);
        EXPECT_TRUE(p.gameOver.nodes(0).win());
        EXPECT_TRUE(p.gameOver.nodes(1).win()) << "two winners in a game of four";
    }
}

TEST_F(Game, ADroppedGameConnectionGetsTheGameBack) {
    TestClient gate;
    ASSERT_NE(enter(gate, "Dropper"), 0u);
    Begun b = createAndBegin(gate, 2, "map1");
    auto game = std::make_unique<TestClient>();
    ASSERT_TRUE(connectGame(*game, b));
    ASSERT_TRUE(game->expect(cmd::kEnterGame));
    // Stops at the third turn start of seat 0 without throwing, so the connection drops while the
    // server waits for this very seat.
    Played before = play(*game, 0, 2);
    ASSERT_FALSE(before.over);
    game.reset();  // the connection drops mid-game

    TestClient back;
    // The same room id and session are used a second time: a session stays valid after its
    // connection is lost.
    ASSERT_TRUE(connectGame(back, b));
    ASSERT_TRUE(back.expect(cmd::kPlayerConnect));
    // The returning player gets the whole state in one frame in place of the opening sequence.
    // Waiting for it also fills skipped(), which the loop below searches for a second enter-game.
    auto restore = back.expect(cmd::kRestoreFighting);
    ASSERT_TRUE(restore);
    for (const cmsg& f : back.skipped())
        EXPECT_NE(f.cmd, cmd::kEnterGame) << "no second enter-game";
    auto rf = TestClient::parse<Terminal::RestoreFighting>(*restore);
    ASSERT_TRUE(rf.has_gamemap());
    EXPECT_EQ(rf.houses_size(), rf.gamemap().hgrids_size()) << "one house per lot";
    for (const auto& h : rf.houses())
        EXPECT_TRUE(h.has_seat()) << "unowned is -1, written out";
    EXPECT_GE(rf.rounds(), 1);
    EXPECT_TRUE(rf.turnseat() == 0 || rf.turnseat() == 2);
    ASSERT_EQ(rf.seats_size(), 2);
    for (const auto& s : rf.seats()) {
        if (s.seat() != 0) {
            EXPECT_EQ(s.cards_size(), 0);
        }
    }
    // the game goes on with the new connection, to its end
    if (rf.turnseat() == 0) back.send(cmd::kThrowDice, Terminal::ThrowDiceAsk());
    // play reacts to turn starts it sees itself, and the one for the current turn went to the old
    // connection. The throw above answers it; without that the game would wait on seat 0.
    Played after = play(back, 0);
    EXPECT_TRUE(after.over);
}

TEST_F(Game, AFreshLoginDuringTheGameRestoresTheRoom) {
    // Held by pointer so that both connections can be closed in the middle of the test.
    auto gate = std::make_unique<TestClient>();
    uint32_t me = enter(*gate, "Returner");
    ASSERT_NE(me, 0u);
    Begun b = createAndBegin(*gate, 2, "map2");
    auto game = std::make_unique<TestClient>();
    ASSERT_TRUE(connectGame(*game, b));
    ASSERT_TRUE(game->expect(cmd::kEnterGame));
    game.reset();
    gate.reset();  // the whole client went away

    TestClient gate2;
    ASSERT_TRUE(gate2.connect(server->gatePort()));
    // The role exists already, so this is a plain login with the account name that enter made from
    // the nick, and the room push should follow unasked.
    login(gate2, "Returner_usr");
    auto restore = gate2.expect(cmd::kRestoreRoom);
    ASSERT_TRUE(restore);
    auto rr = TestClient::parse<Terminal::RestoreGameRoom>(*restore);
    EXPECT_EQ(rr.room().roomid(), b.roomid);
    EXPECT_EQ(rr.room().pknum(), 2);
    EXPECT_EQ(rr.room().mapname(), "map2");
    EXPECT_EQ(rr.room().ghost(), "127.0.0.1");
    EXPECT_EQ(rr.room().gport(), server->gamePort());
    ASSERT_EQ(rr.seats_size(), 2);
    EXPECT_EQ(rr.room().session(), b.session);

    TestClient game2;
    // Joins with the session taken from the push rather than the remembered one, as a restarted
    // client would have to.
    Begun again = b;
    again.session = rr.room().session();
    ASSERT_TRUE(connectGame(game2, again));
    ASSERT_TRUE(game2.expect(cmd::kRestoreFighting));

    // a reconnect's login never carries the restore push
    TestClient gate3;
    ASSERT_TRUE(gate3.connect(server->gatePort()));
    login(gate3, "Returner_usr", "pw", true);
    // A missing frame cannot be waited for. This ask serves as a fence: once its answer is in, a
    // restore push sent at login would already be among the skipped frames.
    gate3.sendEmpty(cmd::kUpdateBaseData);
    ASSERT_TRUE(gate3.expect(cmd::kUpdateBaseData));
    for (const cmsg& f : gate3.skipped())
        EXPECT_NE(f.cmd, cmd::kRestoreRoom);
}

TEST_F(Game, BadSessionsAndOutOfTurnAsksAreIgnored) {
    TestClient gate;
    ASSERT_NE(enter(gate, "Cheater"), 0u);
    Begun b = createAndBegin(gate, 2, "map1");

    TestClient intruder;
    Begun wrong = b;
    wrong.session = std::string(32, '0');
    ASSERT_TRUE(connectGame(intruder, wrong));
    auto refused = intruder.expect(cmd::kPlayerConnect);
    ASSERT_TRUE(refused);
    // The refusal leaves the connection open, which the next step needs in order to send a throw
    // from a connection without a seat.
    EXPECT_EQ(refused->err, err::kBadSession);
    intruder.send(cmd::kThrowDice, Terminal::ThrowDiceAsk());  // from a connection that is no seat
    EXPECT_FALSE(intruder.closedWithin(200)) << "ignored, not closed";

    TestClient game;
    ASSERT_TRUE(connectGame(game, b));
    ASSERT_TRUE(game.expect(cmd::kEnterGame));
    // a build outside the build phase and a card are refused without moving the game
    Terminal::BuildHouseAsk build;
    game.send(cmd::kBuildHouse, build);
    Terminal::UsePropCardAsk card;
    card.set_cardid(rules::kCardMirror);  // passive: never played from the hand
    game.send(cmd::kUsePropCard, card);
    auto cardAnswer = game.expect(cmd::kOccurGameEvent);
    ASSERT_TRUE(cardAnswer);
    // Ordinary game events use the same command with err 0, so they are read past until an answer
    // with an error turns up, or until nothing more comes.
    while (cardAnswer && cardAnswer->err == 0)
        cardAnswer = game.expect(cmd::kOccurGameEvent);
    ASSERT_TRUE(cardAnswer);
    // Which error comes depends on whose turn it is when the ask arrives, so both are accepted.
    EXPECT_TRUE(cardAnswer->err == err::kNotYourTurn || cardAnswer->err == err::kCardNotNow);
    EXPECT_EQ(TestClient::parse<Terminal::OccurGameEvent>(*cardAnswer).events_size(), 0);
    // seat 0 opens the game; its turn start went by while the refusals were awaited
    game.send(cmd::kThrowDice, Terminal::ThrowDiceAsk());
    Played p = play(game, 0);
    EXPECT_TRUE(p.over);
}

TEST_F(Game, TheTimeLimitEndsAGameAtTheNextTurnStart) {
    TestClient gate;
    ASSERT_NE(enter(gate, "Timed"), 0u);
    Begun b = createAndBegin(gate, 2, "map3", 2);
    TestClient game;
    ASSERT_TRUE(connectGame(game, b));
    ASSERT_TRUE(game.expect(cmd::kEnterGame));
    // Moves this room's clock on by 600 seconds, so the limit is reached without waiting for it.
    server->runSync([&] { server->games().shiftClock(b.roomid, 600); });
    game.send(cmd::kThrowDice, Terminal::ThrowDiceAsk());
    Played p = play(game, 0);
    ASSERT_TRUE(p.over);
    // The throw sent by hand is not in p.throws. The one allowed here covers a turn start that was
    // already on its way when the clock moved.
    EXPECT_LE(p.throws, 1) << "ten minutes have passed: the next turn start ends it";
}

namespace {
class ShortGame : public Game {
  protected:
    // Caps the game at three rounds. A seat throws once for each of its turn starts, which is why
    // the test accepts at most three throws.
    void tune(tolvsrv::CServerConfig& c) override { c.rules["round_cap"] = 3; }
};
}  // namespace

TEST_F(ShortGame, RuleConstantsComeFromTheConfig) {
    TestClient gate;
    ASSERT_NE(enter(gate, "Brief"), 0u);
    Begun b = createAndBegin(gate, 2, "map1");
    TestClient game;
    ASSERT_TRUE(connectGame(game, b));
    Played p = play(game, 0);
    ASSERT_TRUE(p.over);
    EXPECT_LE(p.throws, 3);
}

TEST_F(Game, TwoPeoplePlayEachOtherToTheEnd) {
    TestClient ga, gb;
    uint32_t ida = enter(ga, "Left");
    uint32_t idb = enter(gb, "Right");
    ASSERT_TRUE(ida && idb);
    uint32_t room = createRoom(ga, 2, "map2");
    ASSERT_NE(room, 0u);
    ASSERT_TRUE(joinRoom(gb, room));
    gb.sendEmpty(cmd::kRoomReady);
    // The two people use separate connections, so nothing orders their asks. Waiting for the ready
    // to be confirmed keeps the host's begin from overtaking it.
    ASSERT_TRUE(gb.expect(cmd::kRoomReady));
    ga.sendEmpty(cmd::kBeginGame);
    auto ba = ga.expect(cmd::kBeginGame);
    auto bb = gb.expect(cmd::kBeginGame);
    ASSERT_TRUE(ba && bb);
    std::string sa = sessionOf(*ba);
    std::string sb = sessionOf(*bb);
    EXPECT_NE(sa, sb) << "one session per seat";

    TestClient pa, pb;
    TestClient* players[2] = {&pa, &pb};
    const std::string* sessions[2] = {&sa, &sb};
    // The host has seat 0 and the one who joined has seat 2; the index into these arrays picks the
    // person.
    const int seats[2] = {0, 2};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(joinGame(*players[i], server->gamePort(), room, *sessions[i]));
    }
    // the game enters only once both have connected
    auto seen = pa.expect(cmd::kPlayerConnect);
    ASSERT_TRUE(seen);
    ASSERT_TRUE(pa.expect(cmd::kEnterGame));
    ASSERT_TRUE(pb.expect(cmd::kEnterGame));
    bool over[2] = {false, false};
    int throws[2] = {0, 0};
    // play would block on one connection while the other person's turn waits, so this loop takes
    // turns between both with very short waits. A pass without a frame still counts towards the
    // limit, which ends the loop if the game stalls.
    for (int spins = 0; spins < 100000 && !(over[0] && over[1]); ++spins) {
        for (int i = 0; i < 2; ++i) {
            if (over[i]) continue;
            auto f = players[i]->next(2);
            if (!f) continue;
            std::vector<Terminal::GameEvent> events;
            if (f->cmd == cmd::kRoundTurn) {
                auto rt = TestClient::parse<Terminal::RoundTurn>(*f);
                // No has_dicemotion check is needed: protobuf returns an empty default message for
                // an absent field, and the loop then runs zero times.
                for (const auto& e : rt.dicemotion().events())
                    events.push_back(e);
            } else if (f->cmd == cmd::kOccurGameEvent) {
                auto oe = TestClient::parse<Terminal::OccurGameEvent>(*f);
                for (const auto& e : oe.events())
                    events.push_back(e);
            }
            for (const auto& e : events) {
                if (e.event() == rules::kEvState && e.sub_event() == rules::kGameOver)
                    over[i] = true;
                // Both connections are told of both seats' turns; comparing the seat keeps each
                // person from answering for the other.
                if (e.event() == rules::kEvState && e.sub_event() == rules::kTurnStart &&
                    e.seat() == seats[i]) {
                    players[i]->send(cmd::kThrowDice, Terminal::ThrowDiceAsk());
                    ++throws[i];
                }
                if (e.event() == rules::kEvHouse && e.sub_event() == rules::kHouseMayBuild &&
                    e.seat() == seats[i]) {
                    players[i]->send(cmd::kBuildHouse, Terminal::BuildHouseAsk());
                }
            }
        }
    }
    EXPECT_TRUE(over[0] && over[1]);
    EXPECT_GT(throws[0], 0);
    EXPECT_GT(throws[1], 0);
    // The result arrives on the gate connections, not on the game ones, and each person gets their
    // own totals. With two new accounts the wins add up to exactly one.
    auto a = ga.expect(cmd::kUpdateBaseData);
    auto b = gb.expect(cmd::kUpdateBaseData);
    ASSERT_TRUE(a && b);
    int wins = TestClient::parse<Terminal::UpdateBaseData>(*a).win() +
               TestClient::parse<Terminal::UpdateBaseData>(*b).win();
    EXPECT_EQ(wins, 1) << "one of them won";
}
