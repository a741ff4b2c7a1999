// Round turns on the game scene, from the game server's frames through the control core's
// handlers: the turn start, the dice and its throw, the hero's walk along the road of the
// server's boards, the seats panel and the round status.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Cmd.h"
#include "GameFixture.h"
#include "engine/Log.h"
#include "engine/Touch.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "game/CDice.h"
#include "game/CHero.h"
#include "game/CRoundStatus.h"
#include "game/CSeatNode.h"
#include "game/CSeatsPanel.h"
#include "json/Json.h"
#include "scene/lobby/LobbyGate.h"

using engine::Vec2;

namespace {

// Packs a protobuf body as the control core's dispatch() takes it: the command id beside the
// serialized bytes. The tests feed their turns in this way instead of calling the scene directly,
// so the handlers and the message queues are exercised too.
cmsg frame(uint16_t cmdId, const google::protobuf::MessageLite& body) {
    cmsg m;
    m.cmd = cmdId;
    m.data = body.SerializeAsString();
    return m;
}

// Frames enough for a walk of `steps` moves and the events after it.
int walkFrames(int steps) {
    // An upper bound, not an exact length: four steps give 4 * 40 + 10 = 170 frames, one step
    // gives 50. Spare frames do no harm, since the tests look at where the hero stands after the
    // walk.
    return steps * 40 + 10;
}

class GameTurn : public GameSceneFixture {
  protected:
    void SetUp() override {
        GameSceneFixture::SetUp();
        CGameControl* c = CGameControl::instance();
        // The control core is a singleton shared by the tests of a process, so the role's values
        // are set anew for each test.
        c->role().setSeat(0);
        c->role().setOnHero(101);
        // Dice 0 for the own role and 202 for the bot below let a test tell from the face picture
        // whose dice is shown.
        c->role().setOnDice(0);
        // A room of two: the own role in seat 0, a computer player in seat 2.
        CUIMsg room = CGameControl::createUIMsg(cmd::kCreateRoom, 0);
        room.setInt("roomid", 78).setInt("playernum", 2).setInt("gamemode", 1);
        c->room().init(room.json());
        Terminal::JoinRoomRes join;
        auto* own = join.add_roles();
        own->set_seat(0);
        own->mutable_role()->set_roleid(c->role().roleid());
        own->mutable_role()->set_on_hero(101);
        own->mutable_role()->set_nickname("Ash");
        auto* bot = join.add_roles();
        bot->set_seat(2);
        bot->mutable_role()->set_roleid(900001);
        bot->mutable_role()->set_nickname("Bot 1");
        bot->mutable_role()->set_on_hero(103);
        bot->mutable_role()->set_on_dice(202);
        // Seats 1 and 3 stay empty on purpose: the tests use seat 1 for a missing panel item and
        // seat 3 for moves and cash events that have no owner.
        c->room().join(join);
        // Asks go to a loopback peer standing in for the game server.
        LobbyGate& gate = LobbyGate::get();
        // Both connections carry the loopback gate's id, so the asks land where throwAsks() looks.
        // The drain comes last, to let each test count its throws from a clean start.
        c->setGateConn(gate.id);
        c->setGameConn(gate.id);
        gate.drain();
    }
    void TearDown() override {
        // The connection and the room live in the singleton and would leak into the next test, so
        // they are reset before the base fixture takes its own part down.
        CGameControl::instance()->setGameConn(0);
        CGameControl::instance()->room().clear();
        GameSceneFixture::TearDown();
    }

    // The first round turn of a game of two (seats 0 and 2), through the control core.
    GameScene* start(const std::string& map, int pos0, int dir0, int gamemode = 1) {
        // Returns null when the scene does not open, so callers assert on the result before using
        // it. The first round turn carries init_seats, which place the heroes and fill the panel;
        // later turns carry a dice motion instead. Game mode 1 has an unlimited game clock, mode 2
        // a limited one.
        GameScene* game = openOn(serverBoard(map), gamemode);
        if (!game) return nullptr;
        Terminal::RoundTurn first;
        for (int seat : {0, 2}) {
            auto* s = first.add_init_seats();
            s->set_seat(seat);
            // Only seat 0 follows the arguments. Seat 2 starts at position 1 facing west (3) with
            // 18000 cash and 3 gems, so a move of {2, 3} for it is a walk of two neighbouring
            // steps.
            s->set_pos(seat == 0 ? pos0 : 1);
            s->set_dir(seat == 0 ? dir0 : 3);
            s->set_cash(seat == 0 ? 20000 : 18000);
            s->set_gems(seat == 0 ? 7 : 3);
        }
        CGameControl::instance()->dispatch(frame(cmd::kRoundTurn, first));
        settle();
        return game;
    }

    // A move of `seat` as the game server sends it, with a bank event (3) after the walk.
    void move(int seat, const std::vector<int>& steps, bool withEvent = true) {
        // The steps are the positions passed, not a count: from 1, {2, 3} is a walk of two that
        // ends on 3. The dice face comes from how many there are. An empty list is allowed and
        // leaves the hero where it is.
        Terminal::RoundTurn rt;
        auto* dm = rt.mutable_dicemotion();
        dm->set_seat(seat);
        for (int p : steps)
            dm->add_steps(p);
        if (withEvent) {
            auto* ev = dm->add_events();
            // The sub event is left unset and reads as 0, which is what the handlers registered
            // with addEvent(3, 0, ...) match.
            ev->set_event(3);
            ev->set_seat(seat);
        }
        CGameControl::instance()->dispatch(frame(cmd::kRoundTurn, rt));
        // Waits only until the message is taken, not until the walk is over, so a test can still
        // look at the hero while it runs.
        settle();
    }

    // Event 10 with sub event 1 starts a seat's turn. `secs` is the game time at that moment, from
    // which the game clock counts on: 100 shows as 02:03 after 23 seconds.
    void turnStart(int seat, int rounds, int secs) {
        Terminal::OccurGameEvent oe;
        auto* ev = oe.add_events();
        ev->set_event(10);
        ev->set_sub_event(1);
        ev->set_seat(seat);
        ev->set_rounds(rounds);
        ev->set_secs(secs);
        CGameControl::instance()->dispatch(frame(cmd::kOccurGameEvent, oe));
        settle();
    }

    // Steps until the scene has taken every queued message (one a frame).
    void settle() {
        CGameControl* c = CGameControl::instance();
        // A frame is stepped before the queues are checked, so at least one always passes. After
        // ten frames it gives up without failing, and the expectations of the calling test have to
        // show what is missing.
        for (int i = 0; i < 10; ++i) {
            m_driver.step(1);
            if (c->queuedCount(kQidGame) == 0 && c->queuedCount(kQidShared) == 0) return;
        }
    }

    int throwAsks() {
        int n = 0;
        for (const cmsg& m : LobbyGate::get().asksSoFar())
            if (m.cmd == cmd::kThrowDice) ++n;
        return n;
    }

    // Records the bank events the scene plays.
    void countEvents(GameScene* game) {
        // Needs an open scene, so it is called after start() and before the move whose events are
        // to be counted.
        game->dispatch().addEvent(3, 0, "bank", [this](GameScene&, const cJSON*) { ++m_events; });
    }

    int m_events = 0;
};

// Directions are 1 north, 2 south, 3 west and 4 east. `dirs` can be longer than `steps`, because a
// turn on the spot calls back as well: the corner case walks 9 and 10 facing 3, turns to 2, then
// walks 11 and 12, which makes five entries for four steps.
struct WalkCase {
    const char* name;
    const char* map;
    int pos;
    int dir;
    std::vector<int> steps;
    // The hero's direction at each step callback (after each turn and each step).
    std::vector<int> dirs;
    // Compared only as none or some; the test does not count single jumps.
    int jumps;
};

class GameWalk : public GameTurn, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(GameWalk, HeroWalksTheServersStepsAndTheEventsPlayAtTheEnd) {
    const WalkCase& c = GetParam();
    GameScene* game = start(c.map, c.pos, c.dir);
    ASSERT_NE(nullptr, game);
    countEvents(game);
    CHero* hero = game->hero(0);
    ASSERT_NE(nullptr, hero);
    std::vector<int> dirs;
    // Set before the move is sent, so that the first step is recorded too.
    hero->setStepCallback([&] { dirs.push_back(hero->dir()); });
    // Starts below any stand point, so the first step's height replaces it. The heights are taken
    // before the walk as the level a jump must clear.
    float highest = -1e9f;
    for (int p : c.steps)
        highest = std::max(highest, hero->standPoint(p)->y);
    float top = -1e9f;
    move(0, c.steps);

    EXPECT_EQ(0, m_events) << "the events wait for the walk";
    const int running = hero->runningKey();
    // Which of the two running pictures plays depends on the direction, and the cases set off in
    // different ones, so either will do.
    EXPECT_TRUE(running == CHero::KEY_RUN_FRONT || running == CHero::KEY_RUN_BACK) << running;
    for (int f = 0; f < walkFrames(static_cast<int>(c.steps.size())); ++f) {
        m_driver.step(1);
        top = std::max(top, hero->position().y);
    }
    // A jump lifts the hero far above every stand point of the walk; a move never does.
    const int jumps = top > highest + 100 ? 1 : 0;
    EXPECT_EQ(c.dirs, dirs);
    EXPECT_EQ(c.steps.back(), hero->pos());
    // An exact comparison: the walk must end on the stand point itself, without a rest left over
    // from moving frame by frame.
    EXPECT_EQ(*hero->standPoint(c.steps.back()), hero->position());
    EXPECT_EQ(1, m_events);
    // The running animation must give way to the standing one for the final direction, or the hero
    // would run on the spot.
    EXPECT_EQ(CHero::facing(hero->dir()).standing, hero->runningKey());
    EXPECT_EQ(c.jumps > 0, jumps > 0);
}

// map1: 1..10 run west from the start (0) to a corner at 10, then south; 35 runs north into 0.
// map4: 9 is a fork (west to 10, south to 64).
INSTANTIATE_TEST_SUITE_P(
    Roads, GameWalk,
    ::testing::Values(WalkCase{"straight", "map1", 1, 3, {2, 3, 4, 5}, {3, 3, 3, 3}, 0},
                      WalkCase{"corner", "map1", 8, 3, {9, 10, 11, 12}, {3, 3, 2, 2, 2}, 0},
                      WalkCase{"fork", "map4", 7, 3, {8, 9, 64}, {3, 3, 2, 2}, 0},
                      WalkCase{"start", "map1", 34, 1, {35, 0, 1, 2}, {1, 1, 3, 3, 3}, 0},
                      // A vortex pair: a step that is no neighbour jumps; 20 leads east and west,
                      // so a hero facing west turns east first.
                      WalkCase{"jump", "map1", 3, 3, {4, 20}, {3, 4, 4}, 1}),
    [](const ::testing::TestParamInfo<WalkCase>& i) { return std::string(i.param.name); });

TEST_F(GameTurn, OwnMoveShowsItsFaceOnTheOwnDiceThenItRests) {
    GameScene* game = start("map1", 1, 3);
    ASSERT_NE(nullptr, game);
    CDice* dice = game->dice();
    ASSERT_NE(nullptr, dice);
    move(0, {2, 3, 4, 5, 6, 7, 8, 9, 10}, false);  // nine steps: the six face
    EXPECT_TRUE(dice->face()->visible());
    // Nine steps are more than a dice has dots, and the highest face stands for them. The 0 is the
    // own role's dice from SetUp.
    EXPECT_EQ(CDice::faceFrame(0, 6), dice->face()->frameName());
    m_driver.step(60);
    EXPECT_FALSE(dice->face()->visible()) << "back at rest";
    const engine::Size vis = game->contentSize();
    // Rest is the lower right corner: half the dice's size in from the right edge and half its
    // size up from the bottom.
    EXPECT_EQ(Vec2(vis.width - dice->contentSize().width / 2, dice->contentSize().height / 2),
              dice->position());
}

TEST_F(GameTurn, OthersMoveShowsATemporaryDiceOfItsOwnThatGoes) {
    GameScene* game = start("map1", 1, 3);
    ASSERT_NE(nullptr, game);
    move(2, {2, 3}, false);
    // The cast gives null both for a missing child and for one of another type, so the one
    // assertion below covers both.
    auto* other = dynamic_cast<CDice*>(game->uiLayer()->child("DICE_OTHER"));
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(CDice::faceFrame(202, 2), other->face()->frameName()) << "the bot's own dice";
    m_driver.step(60);
    // Looked up again by name, because `other` must not be used once the temporary dice has been
    // removed.
    EXPECT_EQ(nullptr, game->uiLayer()->child("DICE_OTHER"));
    EXPECT_EQ(3, game->hero(2)->pos());
}

TEST_F(GameTurn, MoveOfASeatWithoutHeroPlaysItsEventsAtOnce) {
    GameScene* game = start("map1", 1, 3);
    ASSERT_NE(nullptr, game);
    countEvents(game);
    engine::LogCapture log;
    // Seat 3 has no hero and so no walk whose end could release the events. They have to play by
    // the time the message is taken, or they would wait for ever.
    move(3, {2, 3});
    EXPECT_EQ(1, m_events);
    EXPECT_TRUE(log.contains("no walk")) << log.text();
}

TEST_F(GameTurn, OwnTurnStartShakesTheDiceAndATouchTwiceSendsOneThrow) {
    GameScene* game = start("map1", 1, 3);
    ASSERT_NE(nullptr, game);
    CDice* dice = game->dice();
    EXPECT_FALSE(dice->enabled());
    // The tap before the turn start must neither throw nor leave anything behind that counts once
    // the turn comes.
    m_driver.tapNode(dice);
    EXPECT_EQ(0, throwAsks()) << "not the own turn yet";

    turnStart(0, 1, 0);
    EXPECT_TRUE(dice->enabled());
    EXPECT_TRUE(game->seatsPanel()->seatItem(0)->tipping());
    EXPECT_FALSE(game->seatsPanel()->seatItem(2)->tipping());
    // A hero may have no turn marker at all; if it has one, it must be showing.
    EXPECT_TRUE(game->hero(0)->turnMarker() == nullptr || game->hero(0)->turnMarker()->visible());
    const Vec2 rest = dice->position();
    m_driver.tapNode(dice);
    // Two frames later the dice is still on its way, so the second tap falls into the throw. It
    // must not send another ask, or the server would get two throws for one turn.
    m_driver.step(2);
    m_driver.tapNode(dice);
    m_driver.step(40);
    EXPECT_FALSE(dice->enabled());
    const engine::Size vis = game->contentSize();
    EXPECT_EQ(Vec2(vis.width / 2, vis.height / 2), dice->position()) << "flew to the centre";
    EXPECT_NE(rest, dice->position());
    EXPECT_EQ(1, throwAsks());
}

TEST_F(GameTurn, OthersTurnStartBlinksItsSeatAndLeavesTheDice) {
    GameScene* game = start("map1", 1, 3);
    ASSERT_NE(nullptr, game);
    turnStart(0, 1, 0);
    // The own turn is started first so that the dice is already waiting when seat 2's turn comes.
    // Only the blinking moves on to the other seat; the round stays 1, as both starts carry it.
    turnStart(2, 1, 4);
    EXPECT_TRUE(game->dice()->enabled()) << "the own dice still waits for its touch";
    EXPECT_FALSE(game->seatsPanel()->seatItem(0)->tipping());
    EXPECT_TRUE(game->seatsPanel()->seatItem(2)->tipping());
    EXPECT_EQ(1, game->round());
}

TEST_F(GameTurn, SleepingOwnHeroThrowsByItself) {
    GameScene* game = start("map1", 1, 3);
    ASSERT_NE(nullptr, game);
    // Must come before the turn start, since that is when the scene chooses between waiting for a
    // touch and throwing by itself. No tap follows, so the one ask comes from the scene.
    game->hero(0)->inSleep();
    turnStart(0, 2, 30);
    m_driver.step(40);
    EXPECT_FALSE(game->dice()->enabled());
    EXPECT_EQ(1, throwAsks());
    bool yourTurn = false;
    for (engine::Node* n : game->uiLayer()->children()) {
        auto* fx = dynamic_cast<CMyAnimation*>(n);
        if (fx && fx->kind() == CMyAnimation::kYourTurn) yourTurn = true;
    }
    EXPECT_FALSE(yourTurn) << "no your-turn effect for a sleeping hero";
}

TEST_F(GameTurn, TurnClockRunsOutAndTheServersThrowStillShows) {
    GameScene* game = start("map1", 1, 3);
    ASSERT_NE(nullptr, game);
    CRoundStatus* status = game->roundStatus();
    ASSERT_NE(nullptr, status);
    turnStart(0, 3, 100);
    m_driver.step(1);
    EXPECT_EQ("3", status->roundText()->string());
    // The turn clock shows seconds and frames, not minutes and seconds: a turn of 24 seconds at 60
    // frames each, less one frame, is 23:59.
    EXPECT_EQ("23:59", status->turnClock()->string()) << "one frame into the turn";
    // With the frame above this makes kTurnFrames - 1 frames, which leaves one: 00:01. The game
    // clock counts whole seconds only, so 100 + 23 = 123 seconds reads 02:03.
    m_driver.step(GameScene::kTurnFrames - 2);
    EXPECT_EQ("00:01", status->turnClock()->string()) << "the last frame of the turn";
    EXPECT_EQ("02:03", status->gameClock()->string()) << "23 whole seconds of turn";
    m_driver.step(120);
    EXPECT_EQ("00:01", status->turnClock()->string()) << "a spent turn clock stays";
    EXPECT_EQ("02:03", status->gameClock()->string());
    EXPECT_TRUE(game->dice()->enabled()) << "nobody touched it";
    // The server throws for the seat whose clock ran out.
    move(0, {2, 3}, false);
    // The server's move takes the dice out of its waiting state just as a touch would. No ask may
    // go out, as the throw was not made on this side.
    EXPECT_FALSE(game->dice()->enabled());
    EXPECT_TRUE(game->dice()->face()->visible());
    EXPECT_EQ(0, throwAsks());
}

TEST_F(GameTurn, TimeLimitedGameClockStopsAtTenMinutesAndTurnsRed) {
    GameScene* game = start("map1", 1, 3, 2);
    ASSERT_NE(nullptr, game);
    CRoundStatus* status = game->roundStatus();
    turnStart(0, 20, 570);
    m_driver.step(60);
    // 570 seconds plus 60 frames is 571, or 09:31. Nine more seconds make 580, or 09:40, by which
    // time the text must be red.
    EXPECT_EQ("09:31", status->gameClock()->string());
    EXPECT_NE(engine::Rgb::red(), status->gameClock()->color());
    m_driver.step(9 * 60);
    EXPECT_EQ("09:40", status->gameClock()->string());
    EXPECT_EQ(engine::Rgb::red(), status->gameClock()->color());
    // The new turn start sets the game clock to the server's 597 seconds. A full turn would carry
    // it past 600, so this shows the stop at 10:00 and not just a clock that ran out of turn.
    turnStart(2, 21, 597);
    m_driver.step(GameScene::kTurnFrames);
    EXPECT_EQ("10:00", status->gameClock()->string());
    EXPECT_EQ(600, status->gameSecs());
}

TEST_F(GameTurn, UnlimitedGameClockGoesPastTenMinutes) {
    GameScene* game = start("map1", 1, 3, 1);
    ASSERT_NE(nullptr, game);
    CRoundStatus* status = game->roundStatus();
    // 599 seconds plus 120 frames is 601, or 10:01: past the point where the limited mode stops,
    // and without its red.
    turnStart(0, 40, 599);
    m_driver.step(120);
    EXPECT_EQ("10:01", status->gameClock()->string());
    EXPECT_NE(engine::Rgb::red(), status->gameClock()->color());
}

TEST_F(GameTurn, SeatsPanelFollowsCashEventsAndOwnGems) {
    GameScene* game = start("map1", 1, 3);
    ASSERT_NE(nullptr, game);
    CSeatsPanel* panel = game->seatsPanel();
    ASSERT_NE(nullptr, panel);
    // Two seats give 230 and the four of FourSeatPanel give 470, which fits 120 a seat less 10.
    EXPECT_EQ(230, panel->seatList()->contentSize().width);
    EXPECT_EQ(nullptr, panel->seatItem(1));
    EXPECT_EQ("20000", panel->seatItem(0)->coinsText()->string());
    EXPECT_EQ("18000", panel->seatItem(2)->coinsText()->string());
    EXPECT_EQ("20000", panel->ownPanel()->coinsText()->string());
    EXPECT_EQ(7, panel->getSeatGems());

    Terminal::OccurGameEvent oe;
    auto* rent = oe.add_events();  // seat 2 pays 500
    rent->set_event(10);
    rent->set_sub_event(5);
    rent->set_seat(2);
    rent->set_add_cash(-500);
    rent->set_cur_cash(17500);
    auto* gain = oe.add_events();  // seat 0 gets it
    gain->set_event(10);
    gain->set_sub_event(5);
    gain->set_seat(0);
    gain->set_add_cash(500);
    gain->set_cur_cash(20500);
    // The stray event comes last in the same message. It must be logged and passed over without
    // touching the amounts of the seats that exist.
    auto* stray = oe.add_events();  // a seat the game does not have
    stray->set_event(10);
    stray->set_sub_event(5);
    stray->set_seat(3);
    stray->set_cur_cash(1);
    engine::LogCapture log;
    CGameControl::instance()->dispatch(frame(cmd::kOccurGameEvent, oe));
    // One frame is enough, because the three events travel in a single message and the scene takes
    // one message a frame.
    m_driver.step(1);

    EXPECT_EQ("17500", panel->seatItem(2)->coinsText()->string());
    EXPECT_EQ("20500", panel->seatItem(0)->coinsText()->string());
    EXPECT_EQ("20500", panel->ownPanel()->coinsText()->string());
    // Gems show on the own panel only (the gem events of the board come with their tips).
    panel->setSeatGems(2, 40);
    EXPECT_EQ(7, panel->getSeatGems());
    panel->setSeatGems(0, 9);
    EXPECT_EQ(9, panel->getSeatGems());
    EXPECT_EQ("9", panel->ownPanel()->gemsText()->string());
    EXPECT_TRUE(log.contains("no seat 3")) << log.text();
    // Only the hero's direct children are searched. Seat 0 had one cash event, so a second effect
    // would mean that another seat's event was played on it.
    int cashFx = 0;
    for (engine::Node* n : game->hero(0)->children()) {
        auto* fx = dynamic_cast<CMyAnimation*>(n);
        if (fx && fx->kind() == CMyAnimation::kCash) ++cashFx;
    }
    EXPECT_EQ(1, cashFx);
}

TEST_F(GameTurn, FourSeatPanel) {
    // Opens the board itself because start() seats only 0 and 2. The panel must take its seats
    // from init_seats, as the room from SetUp still holds just two roles.
    GameScene* game = openOn(serverBoard("map2"));
    ASSERT_NE(nullptr, game);
    Terminal::RoundTurn first;
    for (int seat = 0; seat < 4; ++seat) {
        auto* s = first.add_init_seats();
        s->set_seat(seat);
        s->set_pos(seat);
        // Each seat gets a different amount, 1000 to 4000, so cash shown on the wrong item is
        // noticed.
        s->set_cash(1000 * (seat + 1));
    }
    CGameControl::instance()->dispatch(frame(cmd::kRoundTurn, first));
    m_driver.step(1);
    CSeatsPanel* panel = game->seatsPanel();
    ASSERT_NE(nullptr, panel);
    EXPECT_EQ(470, panel->seatList()->contentSize().width);
    for (int seat = 0; seat < 4; ++seat) {
        ASSERT_NE(nullptr, panel->seatItem(seat)) << seat;
        EXPECT_EQ(std::to_string(1000 * (seat + 1)), panel->seatItem(seat)->coinsText()->string());
    }
}

TEST_F(GameTurn, PointingOutASeatSelectsItsItemOnce) {
    GameScene* game = start("map1", 1, 3);
    ASSERT_NE(nullptr, game);
    CSeatsPanel* panel = game->seatsPanel();
    CSeatNode* item = panel->seatItem(2);
    ASSERT_NE(nullptr, item);
    // The touch counts 40 to the left and 40 above where it lands.
    engine::Touch hit(1, item->toWorldSpace(Vec2(95, -20)));
    EXPECT_EQ(2, panel->pointOutSeat(&hit));
    EXPECT_TRUE(item->selected());
    EXPECT_NE(nullptr, item->child(CSeatNode::kColorBar));
    EXPECT_NE(nullptr, item->child(CSeatNode::kFrame));
    // The colour bar and the frame are added as children, so an unchanged count shows that a
    // repeated touch did not add a second pair.
    const std::size_t children = item->children().size();
    EXPECT_EQ(2, panel->pointOutSeat(&hit));
    EXPECT_EQ(children, item->children().size()) << "selected once";
    engine::Touch miss(2, item->toWorldSpace(Vec2(20, 20)));
    // The result for a miss is left open; it just may not be seat 2.
    EXPECT_NE(2, panel->pointOutSeat(&miss));
    panel->hideSelectedSeat();
    EXPECT_FALSE(item->selected());
    EXPECT_EQ(nullptr, item->child(CSeatNode::kColorBar));
    EXPECT_EQ(nullptr, item->child(CSeatNode::kFrame));
}

TEST_F(GameTurn, DiceWithNoStepsKeepsItsPicture) {
    GameScene* game = start("map1", 1, 3);
    ASSERT_NE(nullptr, game);
    engine::LogCapture log;
    // No steps means a face of 0, for which there is no picture. The lookup is logged, the face
    // keeps an empty frame name, and the dice must still go back to rest.
    move(0, {}, false);
    EXPECT_EQ(1, game->hero(0)->pos());
    EXPECT_TRUE(log.contains("dice0_dot0.png")) << log.text();
    EXPECT_EQ("", game->dice()->face()->frameName()) << "no picture of its own";
    m_driver.step(60);
    EXPECT_EQ(1, game->hero(0)->pos());
    EXPECT_FALSE(game->dice()->face()->visible()) << "back at rest";
}

}  // namespace

// A move that comes while another seat still walks (a late frame, a fast server) must not play
// its results before that walk's: the running walk ends at once and its events go first.
TEST_F(GameTurn, AMoveDuringAnotherSeatsWalkKeepsTheServersOrderOfResults) {
    GameScene* game = start("map1", 8, 3);
    ASSERT_NE(nullptr, game);
    std::vector<int> order;
    game->dispatch().addEvent(3, 0, "bank", [&](GameScene&, const cJSON* ev) {
        // The fallback of -1 keeps an event without a seat from passing as one of seat 0.
        order.push_back(json::i32Or(ev, "seat", -1));
    });
    move(0, {9, 10, 11, 12});
    ASSERT_TRUE(order.empty()) << "seat 0 is still walking";
    move(2, {2});
    // Seat 2's own event is not in the list yet, as its walk of one step has only begun.
    ASSERT_EQ(std::vector<int>{0}, order) << "seat 0's walk ended when seat 2's move came";
    EXPECT_EQ(12, game->hero(0)->pos());
    // The road bends south at 10, so a walk cut short must still take over the turn to 2 and not
    // keep the west it started with.
    EXPECT_EQ(2, game->hero(0)->dir()) << "facing where the walk would have ended";
    EXPECT_EQ(*game->hero(0)->standPoint(12), game->hero(0)->position());
    for (int f = 0; f < walkFrames(1); ++f)
        m_driver.step(1);
    // The extra parentheses keep the comma inside the braces from being read as a separator of
    // macro arguments.
    EXPECT_EQ((std::vector<int>{0, 2}), order);
}
