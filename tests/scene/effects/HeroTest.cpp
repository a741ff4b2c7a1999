/*
 * Checks CHero, the figure that walks the board, and the CNpc figures: pictures by direction,
 * state icons, attached effects and the end of a game. fightHero() creates a hero, loads its board
 * pictures and puts it in the scene; the static helpers then read back the running loop and the
 * round number on an icon. Walking and standing loops share one action tag, so starting one has to
 * replace the other. What a call adds or removes is found by child name, such as "SLEEP" or
 * "GAMEOVER". Calls also have to do nothing harmful when the marker, the state list or the NPC is
 * absent.
 */
#include <string>

#include "EffectsFixture.h"
#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "engine/Actions.h"
#include "engine/Log.h"
#include "engine/ui/Text.h"
#include "game/CHero.h"
#include "game/CNpc.h"
#include "game/CRoundsLabel.h"

using engine::Node;
using engine::RefPtr;

namespace {

class HeroTest : public EffectsScene {
  protected:
    static void SetUpTestSuite() {}
    void SetUp() override {
        EffectsScene::SetUp();
        loadEffects();
        // loadEffects() covers only the effect, tip, pic and ui folders, so the figures' own
        // atlases are added here.
        loadAtlases({"hero", "npc"});
        CGameCfg::instance()->init();
    }
    void TearDown() override {
        // The avatars are cleared while the director is still open; the base class closes it.
        CGameCfg::instance()->clearAvatars();
        EffectsScene::TearDown();
    }

    // Returns a plain pointer: the scene holds the hero, so it stays valid as long as the hero is
    // a child there.
    CHero* fightHero(int heroId = 101) {
        CHero* hero = CHero::create(heroId, 1);
        hero->loadFightAction(true);
        scene()->addChild(hero);
        return hero;
    }
    // The animation of the loop that runs on the hero (tag 6), or null.
    static engine::Animation* running(const CHero* hero) {
        // The loop is a RepeatForever around an Animate, so two casts unwrap it. Null means that
        // nothing runs under the tag or that the loop repeats something other than pictures.
        auto* loop = dynamic_cast<engine::RepeatForever*>(hero->actionByTag(CHero::kWalkTag));
        if (!loop) return nullptr;
        auto* animate = dynamic_cast<engine::Animate*>(loop->inner());
        return animate ? animate->animation() : nullptr;
    }
    // The first picture tells which loop is running, as its name holds the figure, the pose and
    // the view: rabbit_run_back.0.png. Without a loop the result is empty.
    static std::string runningFirst(const CHero* hero) {
        engine::Animation* a = running(hero);
        return a ? a->frameName(0) : "";
    }
    static int rounds(const Node* icon) {
        CRoundsLabel* label = CRoundsLabel::of(icon);
        // -1 marks an icon without a label and keeps it apart from a label that shows 0.
        return label ? label->value() : -1;
    }
};

}  // namespace

TEST_F(HeroTest, FacingTableByDirection) {
    struct Case {
        int dir;
        int standing;
        int walking;
        bool mirrored;
    };
    // Directions 3 and 4 reuse the pictures of 2 and 1, mirrored. Standing 1 and 2 are the front
    // and back view, and walking 3 and 4 are the same two views; the turn test below shows this
    // with the picture names.
    const Case cases[] = {{1, 2, 4, false}, {2, 1, 3, false}, {3, 1, 3, true}, {4, 2, 4, true}};
    for (const Case& c : cases) {
        CHero::Facing f = CHero::facing(c.dir);
        EXPECT_EQ(f.standing, c.standing) << c.dir;
        EXPECT_EQ(f.walking, c.walking) << c.dir;
        EXPECT_EQ(f.mirrored, c.mirrored) << c.dir;
    }
}

TEST_F(HeroTest, TurnsRunTheWalkingPictureMirroredAndCallBack) {
    CHero* hero = fightHero(102);
    int steps = 0;
    hero->setStepCallback([&steps] { ++steps; });
    struct Case {
        void (CHero::*turn)();
        int dir;
        const char* walk;
        const char* stand;
        bool mirrored;
    };
    const Case cases[] = {
        {&CHero::turnNorth, 1, "rabbit_run_back.0.png", "rabbit_idle_back.0.png", false},
        {&CHero::turnSouth, 2, "rabbit_run_front.0.png", "rabbit_idle_front.0.png", false},
        {&CHero::turnWest, 3, "rabbit_run_front.0.png", "rabbit_idle_front.0.png", true},
        {&CHero::turnEast, 4, "rabbit_run_back.0.png", "rabbit_idle_back.0.png", true},
    };
    int expectedSteps = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        (hero->*c.turn)();
        // Each turn fires the callback once, at once and without a step of the scene. showIdle()
        // and readyWalk() further down must not fire it, or the count would be off at the next
        // turn.
        ++expectedSteps;
        EXPECT_EQ(hero->dir(), c.dir);
        EXPECT_EQ(steps, expectedSteps);
        EXPECT_EQ(runningFirst(hero), c.walk);
        EXPECT_EQ(hero->flipX(), c.mirrored);
        EXPECT_EQ(running(hero)->frameCount(), 17u);
        hero->showIdle();
        EXPECT_EQ(runningFirst(hero), c.stand);
        EXPECT_EQ(running(hero)->frameCount(), 16u);
        EXPECT_EQ(hero->flipX(), c.mirrored);
        // Goes back to walking without a new turn, so view and mirroring come from the last
        // direction.
        hero->readyWalk();
        EXPECT_EQ(runningFirst(hero), c.walk);
        // One loop at a time: stopping tag 6 replaced the last one.
        driver().step();
        EXPECT_EQ(hero->runningActionCount(), 1u);
    }
    EXPECT_EQ(steps, 4);
}

TEST_F(HeroTest, CreationSetsFieldsAndLoadsNoPicture) {
    struct Case {
        int id;
        const char* prefix;
    };
    for (const Case& c : {Case{101, "cow"}, Case{102, "rabbit"}, Case{103, "pig"}}) {
        // This hero is not added to a scene, so the RefPtr is what holds it.
        RefPtr<CHero> hero(CHero::create(c.id, 2));
        EXPECT_EQ(hero->prefix(), c.prefix);
        EXPECT_EQ(hero->heroId(), c.id);
        EXPECT_EQ(hero->sex(), 2);
        EXPECT_EQ(hero->pos(), 0);
        EXPECT_EQ(hero->dir(), 1);
        EXPECT_EQ(hero->npc(), nullptr);
        EXPECT_EQ(hero->anchor(), engine::Vec2(0.5f, 0));
        // Creation sets the numbers only; a picture first appears with loadFightAction() or
        // loadAvatarAction().
        EXPECT_EQ(hero->frameName(), "");
    }
}

TEST_F(HeroTest, FightLoaderShowsTheFrontIdleFrameWithMarkerAndList) {
    CHero* hero = fightHero(103);
    EXPECT_EQ(hero->frameName(), "pig_idle_front.0.png");
    ASSERT_NE(hero->turnMarker(), nullptr);
    // The marker exists from loading on but is hidden. Showing and hiding switch its visibility
    // and leave the node in place.
    EXPECT_FALSE(hero->turnMarker()->visible());
    EXPECT_EQ(hero->turnMarker()->kind(), 20);
    ASSERT_NE(hero->stateList(), nullptr);
    EXPECT_EQ(hero->stateList()->anchor(), engine::Vec2(0.5f, 0));
    EXPECT_FLOAT_EQ(hero->stateList()->position().x, hero->contentSize().width / 2);
    EXPECT_GT(hero->stateList()->position().y, hero->contentSize().height);
    hero->showTipSeatTurn();
    // Twenty frames are 0.33 s, past the first 0.2 s picture of kind 20, so only the start of the
    // name is checked.
    driver().step(20);
    EXPECT_TRUE(hero->turnMarker()->visible());
    EXPECT_EQ(hero->turnMarker()->frameName().rfind("tip_turn_", 0), 0u);
    hero->hideTipSeatTurn();
    EXPECT_FALSE(hero->turnMarker()->visible());
}

// A missing turn-marker animation leaves the hero without a marker rather than holding an
// effect that has already removed itself.
TEST_F(HeroTest, WithoutTheMarkerAnimationTheHeroHasNoMarker) {
    // Takes away the table loaded in SetUp(), so kind 20 has no animation when the hero asks for
    // its marker.
    CMyAnimation::unloadAll();
    engine::LogCapture logs;
    CHero* hero = fightHero(102);
    driver().step(3);
    EXPECT_EQ(hero->turnMarker(), nullptr);
    EXPECT_EQ(hero->child(CHero::kTurnMarker), nullptr);
    EXPECT_TRUE(logs.contains("no turn marker"));
    // Both calls have to accept a hero whose marker is null.
    hero->showTipSeatTurn();
    hero->hideTipSeatTurn();
    // The state list is still there.
    ASSERT_NE(hero->stateList(), nullptr);
    hero->addState(1, 2, 0);
    EXPECT_NE(hero->stateList()->child("1"), nullptr);
}

TEST_F(HeroTest, IdlePoseOutsideTheBoard) {
    struct Case {
        int id;
        std::size_t frames;
        const char* first;
    };
    for (const Case& c :
         {Case{101, 257, "cow_room_idle.0.png"}, Case{102, 129, "rabbit_room_idle.0.png"},
          Case{103, 129, "pig_room_idle.0.png"}}) {
        CHero* hero = CHero::create(c.id, 1);
        scene()->addChild(hero);
        // Loading sets the first picture and showAvatar() runs the loop, so the still picture is
        // checked between the two.
        hero->loadAvatarAction();
        EXPECT_EQ(hero->frameName(), c.first);
        hero->showAvatar();
        ASSERT_NE(running(hero), nullptr);
        EXPECT_EQ(running(hero)->frameCount(), c.frames);
        EXPECT_FLOAT_EQ(running(hero)->delayPerFrame(), 0.042f);
        // Three frames are 0.05 s, just over the delay of 0.042 s, which is enough to leave the
        // first picture.
        driver().step(3);
        EXPECT_NE(hero->frameName(), c.first);
    }
}

TEST_F(HeroTest, AnUnknownHeroKeepsAnEmptyPictureAndLogs) {
    engine::LogCapture logs;
    CHero* hero = CHero::create(999, 1);
    scene()->addChild(hero);
    // With no pictures for this id, loading, turning and standing all have to pass without
    // starting a loop. The log names the hero.
    hero->loadFightAction(false);
    hero->turnEast();
    hero->showIdle();
    driver().step(5);
    EXPECT_EQ(hero->prefix(), "");
    EXPECT_EQ(hero->frameName(), "");
    EXPECT_EQ(running(hero), nullptr);
    EXPECT_TRUE(logs.contains("hero 999: no frames"));
}

TEST_F(HeroTest, StandsOnItsRoadPositionWithItsOffset) {
    Terminal::GameMap map;
    map.set_height(1000);
    auto* a = map.add_rgrids();
    a->set_x(0);
    a->set_y(0);
    auto* b = map.add_rgrids();
    b->set_x(2);
    b->set_y(1);
    // The two grids of the map are road positions 0 and 1.
    CGameControl::instance()->setGameMap(map);
    CHero* cow = fightHero(101);  // offset (0, -20)
    cow->setPos(0);
    // The hero's offset is added to the road point: (50, 975) with the cow's -20 gives 955. For
    // the rabbit on the second grid it is 900 - 15 = 885.
    EXPECT_EQ(cow->position(), engine::Vec2(50, 955));
    CHero* rabbit = fightHero(102);  // offset (0, -15)
    rabbit->setPos(1);
    EXPECT_EQ(rabbit->pos(), 1);
    EXPECT_EQ(rabbit->position(), engine::Vec2(0, 885));

    engine::LogCapture logs;
    // One index past each end of the range 0 to 1. A refused position leaves both the stored index
    // and the place on screen as they were.
    rabbit->setPos(2);
    rabbit->setPos(-1);
    EXPECT_EQ(rabbit->pos(), 1);
    EXPECT_EQ(rabbit->position(), engine::Vec2(0, 885));
    EXPECT_TRUE(logs.contains("road position 2 is not on the map"));
    // The control is a shared instance that outlives this test, so an empty map is put back for
    // the tests that follow.
    CGameControl::instance()->setGameMap(Terminal::GameMap());
}

TEST_F(HeroTest, StateIconsByNameWithTheirRounds) {
    CHero* hero = fightHero();
    Node* list = hero->stateList();
    hero->addState(10, 2, 3);
    // The same state and seat again updates the icon's number from 2 to 1 and adds no second icon.
    // The arguments are state, rounds and seat, and state 10 with seat 3 is named "10-3".
    hero->addState(10, 1, 3);
    ASSERT_EQ(list->childCount(), 1u);
    Node* tied = list->child("10-3");
    ASSERT_NE(tied, nullptr);
    EXPECT_EQ(dynamic_cast<engine::Sprite*>(tied)->frameName(), "seat_state10_seat3.png");
    EXPECT_EQ(rounds(tied), 1);
    // The number sits on the middle of the icon's top edge.
    Node* num = tied->child("NUM");
    ASSERT_NE(num, nullptr);
    EXPECT_EQ(num->anchor(), engine::Vec2(0.5f, 0));
    EXPECT_EQ(num->position(), engine::Vec2(16, 32));

    hero->addState(3, 4, 0);
    // The same state with another seat gets an icon of its own.
    hero->addState(10, 5, 1);
    ASSERT_EQ(list->childCount(), 3u);
    EXPECT_EQ(dynamic_cast<engine::Sprite*>(list->child("3"))->frameName(), "seat_state3.png");
    // Icons are 32 wide with a gap of 8, so each slot takes 40 and the last gap is dropped: 40 x 3
    // - 8 = 112. The slots start at 0, 40 and 80.
    EXPECT_EQ(list->contentSize(), engine::Size(40 * 3 - 8, 32));
    EXPECT_EQ(list->child("10-3")->position().x, 0);
    EXPECT_EQ(list->child("3")->position().x, 40);
    EXPECT_EQ(list->child("10-1")->position().x, 80);

    // The second argument is the number of rounds left: 2 only changes the label, while 0 takes
    // the icon away.
    hero->delState(3, 2, 0);
    EXPECT_EQ(rounds(list->child("3")), 2);
    hero->delState(10, 0, 3);
    EXPECT_EQ(list->child("10-3"), nullptr);
    EXPECT_EQ(list->childCount(), 2u);
    EXPECT_EQ(list->contentSize(), engine::Size(40 * 2 - 8, 32));
    // The icons behind a removed one move up, so "3" goes from 40 to 0 and the list shrinks to 72.
    EXPECT_EQ(list->child("3")->position().x, 0);
    // Not shown: nothing happens.
    hero->delState(6, 0, 0);
    hero->delState(10, 0, 2);
    EXPECT_EQ(list->childCount(), 2u);
}

TEST_F(HeroTest, SleepStateShowsOneSleepEffectUntilItEnds) {
    CHero* hero = fightHero();
    // State 8 brings two things: its icon in the list and the looping sleep effect, kind 24, on
    // the hero itself.
    hero->addState(8, 2, 0);
    ASSERT_NE(hero->stateList()->child("8"), nullptr);
    auto* sleep = dynamic_cast<CMyAnimation*>(hero->child("SLEEP"));
    ASSERT_NE(sleep, nullptr);
    EXPECT_EQ(sleep->kind(), 24);
    EXPECT_EQ(sleep->position(),
              engine::Vec2(hero->contentSize().width / 2, hero->contentSize().height * 2 / 3));
    std::size_t before = hero->childCount();
    // Asking again while the effect is there must not add a second one. The child count is
    // compared because child("SLEEP") looks the same with one or two.
    hero->inSleep();
    EXPECT_EQ(hero->childCount(), before);
    driver().step(30);
    EXPECT_NE(hero->child("SLEEP"), nullptr);
    // The end of the state clears both the icon and the effect.
    hero->delState(8, 0, 0);
    EXPECT_EQ(hero->child("SLEEP"), nullptr);
    EXPECT_EQ(hero->stateList()->child("8"), nullptr);
}

TEST_F(HeroTest, EndingStatesTakeTheirEffectsAway) {
    CHero* hero = fightHero();
    // Called directly, before the hero has state 7; ending that state later still has to find the
    // effect by its name.
    hero->inSWoon();
    auto* swoon = dynamic_cast<CMyAnimation*>(hero->child("SWOON"));
    ASSERT_NE(swoon, nullptr);
    EXPECT_EQ(swoon->kind(), 23);
    EXPECT_FLOAT_EQ(swoon->scale(), 1.5f);
    CMyAnimation* prison = CMyAnimation::create(31, 0, nullptr);
    // Kind 31 stays on its last picture and does not leave by itself, so it is the end of state 1
    // that has to remove it. The name "PRISON" is what links the two.
    hero->addChild(prison, 0, "PRISON");
    prison->start();
    hero->addState(7, 1, 0);
    hero->addState(1, 2, 0);
    // Each ending takes only its own effect: 7 the swoon, 1 the prison.
    hero->delState(7, 0, 0);
    EXPECT_EQ(hero->child("SWOON"), nullptr);
    EXPECT_NE(hero->child("PRISON"), nullptr);
    hero->delState(1, 0, 0);
    EXPECT_EQ(hero->child("PRISON"), nullptr);
}

TEST_F(HeroTest, SelectionMarkIsAddedOnce) {
    CHero* hero = fightHero();
    hero->showSelected();
    hero->showSelected();
    // Children are counted by name, since a lookup by name cannot tell one mark from two.
    int marks = 0;
    for (Node* c : hero->children())
        marks += c->name() == "SELECTED";
    EXPECT_EQ(marks, 1);
    EXPECT_EQ(hero->child("SELECTED")->zOrder(), 100);
    EXPECT_TRUE(hero->selected());
    hero->hideSelected();
    EXPECT_EQ(hero->child("SELECTED"), nullptr);
    EXPECT_FALSE(hero->selected());
}

TEST_F(HeroTest, NpcFollowsBehindTheHero) {
    CHero* hero = fightHero();
    engine::Sprite* npc = engine::Sprite::fromFrame("equan.0001.png");
    // The label starts at 9, so the 3 read below can only have come from attachNpc().
    CRoundsLabel::attach(npc, 9);
    std::vector<int> dirs;
    // The callback is told the hero's direction so that the figure can be turned with it. It runs
    // once on attaching, with the starting direction 1, and then on each turn, which is why three
    // turns give four entries.
    hero->attachNpc(npc, 11, 3, [&dirs](int d) { dirs.push_back(d); });
    ASSERT_EQ(hero->npc(), npc);
    EXPECT_EQ(rounds(npc), 3);
    // NPC 11 puts the hero to sleep for its rounds.
    ASSERT_NE(hero->stateList()->child("8"), nullptr);
    EXPECT_EQ(rounds(hero->stateList()->child("8")), 3);
    const float w = hero->contentSize().width;
    // The offset is 50 across and 25 up or down, with signs opposite to the walking direction:
    // north is +50, -25 and south the reverse, -50, +25.
    EXPECT_EQ(npc->position(), engine::Vec2(w / 2 + 50, -25));
    hero->turnSouth();
    EXPECT_EQ(npc->position(), engine::Vec2(w / 2 - 50, 25));
    hero->turnWest();
    EXPECT_EQ(npc->position(), engine::Vec2(w / 2 + 50, 25));
    hero->turnEast();
    EXPECT_EQ(npc->position(), engine::Vec2(w / 2 - 50, -25));
    EXPECT_EQ(dirs, (std::vector<int>{1, 2, 3, 4}));
    // A number above zero only updates the rounds left; zero takes the NPC off the hero.
    hero->eraseNpc(2);
    EXPECT_EQ(rounds(npc), 2);
    hero->eraseNpc(0);
    EXPECT_EQ(hero->npc(), nullptr);
    EXPECT_EQ(npc->parent(), nullptr);
    // With no NPC attached both calls must do nothing.
    hero->eraseNpc(0);
    hero->updateNpcPos();
}

TEST_F(HeroTest, AMirroredNpcKeepsItsNameReadable) {
    // Facing north or south mirrors the figure; a name drawn into the picture came out
    // backwards, so the name is a child that is never mirrored.
    for (int id = CNpc::kFirstId; id <= CNpc::kLastId; ++id) {
        CNpc* npc = CNpc::create(id);
        ASSERT_NE(npc, nullptr);
        scene()->addChild(npc);
        auto* name = dynamic_cast<engine::ui::Text*>(npc->child("NAME"));
        ASSERT_NE(name, nullptr) << id;
        EXPECT_EQ(name->string(), CNpc::kind(id)->name);
        for (int dir = 1; dir <= 4; ++dir) {
            npc->setDir(dir);
            // NPC figures are mirrored for directions 1 and 2, while the hero is mirrored for 3
            // and 4.
            EXPECT_EQ(npc->flipX(), dir == 1 || dir == 2) << id << " " << dir;
            EXPECT_FALSE(name->flipX()) << id << " " << dir;
            EXPECT_FLOAT_EQ(name->position().x, npc->contentSize().width / 2);
        }
    }
}

TEST_F(HeroTest, GameOverKeepsOnlyTheNamePlateAndLaterCallsAreSafe) {
    CHero* hero = fightHero();
    std::string avatar;
    // Sets up each kind of child the end of the game has to deal with: name plate, icons, sleep
    // effect, selection mark and NPC.
    hero->setNickname(5, "Ann", avatar, 168);
    hero->addState(3, 2, 0);
    hero->addState(8, 2, 0);
    hero->showSelected();
    engine::Sprite* npc = engine::Sprite::fromFrame("equan.0001.png");
    hero->attachNpc(npc, 2, 3);
    hero->gameover(true);
    EXPECT_TRUE(hero->won());
    EXPECT_EQ(hero->stateList(), nullptr);
    EXPECT_EQ(hero->turnMarker(), nullptr);
    EXPECT_EQ(hero->npc(), nullptr);
    EXPECT_FALSE(hero->selected());
    // The name plate and the end effect are all that remains. The list and marker pointers read
    // null above, so later calls cannot reach nodes that were taken off.
    ASSERT_EQ(hero->childCount(), 2u);
    EXPECT_NE(hero->child(CHero::kNamePlate), nullptr);
    auto* end = dynamic_cast<CMyAnimation*>(hero->child("GAMEOVER"));
    ASSERT_NE(end, nullptr);
    // Kind 25 is the winner's effect and 26, further down, the loser's.
    EXPECT_EQ(end->kind(), 25);
    EXPECT_FLOAT_EQ(end->position().x, hero->contentSize().width / 2);

    // Events that still arrive for this hero.
    hero->addState(3, 1, 0);
    hero->delState(8, 0, 0);
    hero->hideTipSeatTurn();
    hero->showTipSeatTurn();
    hero->eraseNpc(1);
    hero->updateNpcPos();
    hero->turnNorth();
    // One second is more than a cycle of kind 25, 8 x 0.1 = 0.8 s, so this also shows that the end
    // effect loops and stays.
    driver().step(60);
    EXPECT_EQ(hero->childCount(), 2u);
    EXPECT_NE(hero->child("GAMEOVER"), nullptr);

    CHero* loser = fightHero(102);
    loser->gameover(false);
    EXPECT_FALSE(loser->won());
    EXPECT_EQ(dynamic_cast<CMyAnimation*>(loser->child("GAMEOVER"))->kind(), 26);
    // This hero was given no nickname, so the end effect is its only child.
    EXPECT_EQ(loser->childCount(), 1u);
}
