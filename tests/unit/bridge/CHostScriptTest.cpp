/*
 * Runs small text scripts against headless scenes and judges each command by what reaches the
 * scene. A script is parsed whole before anything runs; run then carries out its commands in order
 * and draws frames through the function it is given, until the script ends, a command fails or
 * that function returns false. The scenes answer through touch and key listeners that count and
 * record. The later fixtures put a real hand of cards and the autoplay in the place of the plain
 * nodes.
 */
#include "host/CHostScript.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "BridgeEnv.h"
#include "TouchButton.h"
#include "config/CGameCfg.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/KeyListener.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/TextInput.h"
#include "engine/TouchListener.h"
#include "engine/testing/TestDriver.h"
#include "game/PropCardPanel.h"
#include "support/AtlasFolder.h"
#include "support/HeadlessDirector.h"

namespace {

// A text field of the test scene: keeps what is typed and shows it in the dump.
class Field : public engine::Node, public engine::TextInput {
  public:
    void insertText(const std::string& utf8) override { m_text += utf8; }
    void deleteBackward() override {
        // One byte goes at a time, which is one character in the ASCII texts used here. On an
        // empty string pop_back would be undefined, hence the check.
        if (!m_text.empty()) m_text.pop_back();
    }
    void setInputText(const std::string& utf8) override { m_text = utf8; }
    std::string inputText() const override { return m_text; }
    // The form of this text matters: wait-text, wait-node, the dump and the patterns in braces are
    // all checked against it below, quotes included.
    std::string describe() const override { return "Field \"" + m_text + "\""; }

  private:
    std::string m_text;
};

TEST(HostScriptParse, ReadsEveryCommand) {
    CHostScript s;
    std::string error;
    ASSERT_TRUE(
        s.parse("# a comment\n"
                "\n"
                "tap LOGIN/OK\n"
                "type //USR  alice smith \n"
                "back\n"
                "wait //LOBBY\n"
                "wait 2.5 A/*/B\n"
                "wait-text Hello there\n"
                "wait-text 3 42 coins\n"
                "step 30\n"
                "screenshot out/login.png\n"
                "quit\n",
                error))
        << error;
    const auto& c = s.commands();
    ASSERT_EQ(10u, c.size());
    EXPECT_EQ("tap", c[0].verb);
    EXPECT_EQ("LOGIN/OK", c[0].path);
    EXPECT_EQ(3, c[0].line);
    EXPECT_EQ("//USR", c[1].path);
    // Blanks around the text are cut while the one inside stays.
    EXPECT_EQ("alice smith", c[1].text);
    EXPECT_EQ("back", c[2].verb);
    EXPECT_EQ(CHostScript::kDefaultWait, c[3].seconds);
    EXPECT_EQ("//LOBBY", c[3].path);
    EXPECT_EQ(2.5, c[4].seconds);
    EXPECT_EQ("A/*/B", c[4].path);
    // The text to wait for is kept in path, the field that holds the node path for a plain wait.
    EXPECT_EQ("Hello there", c[5].path);
    EXPECT_EQ(3, c[6].seconds);
    // Only the first number is taken as the time: "3 42 coins" waits up to 3 seconds for "42
    // coins".
    EXPECT_EQ("42 coins", c[6].path);
    EXPECT_EQ(30, c[7].frames);
    EXPECT_EQ("out/login.png", c[8].path);
    EXPECT_EQ("quit", c[9].verb);
}

TEST(HostScriptParse, ADragTakesTwoPaths) {
    CHostScript s;
    std::string error;
    ASSERT_TRUE(s.parse("drag  //HAND/*/*   ROOT/*/HERO2 \n", error)) << error;
    ASSERT_EQ(1u, s.commands().size());
    EXPECT_EQ("drag", s.commands()[0].verb);
    EXPECT_EQ("//HAND/*/*", s.commands()[0].path);
    // A drag keeps its target in text, the field that holds the typed words for type.
    EXPECT_EQ("ROOT/*/HERO2", s.commands()[0].text);
}

TEST(HostScriptParse, AutoplayTakesSecondsAndAnOptionalPath) {
    CHostScript s;
    std::string error;
    ASSERT_TRUE(
        s.parse("autoplay 240 //STATEMENT_CLOSE\nautoplay 2.5\n"
                "type //USR {not a pattern\n",
                error))
        << error;
    ASSERT_EQ(3u, s.commands().size());
    EXPECT_EQ(240, s.commands()[0].seconds);
    EXPECT_EQ("//STATEMENT_CLOSE", s.commands()[0].path);
    EXPECT_EQ(2.5, s.commands()[1].seconds);
    // An empty path means there is no node to wait for, and autoplay simply plays out its time.
    EXPECT_EQ("", s.commands()[1].path);
    EXPECT_EQ("{not a pattern", s.commands()[2].text) << "a typed text is no path";
}

// Patterns in braces are checked while parsing, so a broken one is reported before any command
// runs, and for a drag the second path is checked as well. Unlike wait, autoplay has no default
// time, so a path alone is refused.
TEST(HostScriptParse, NamesTheLineOfABadCommand) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"tap\n", "line 1: tap needs a node path"},
        {"step 1\njump A\n", "line 2: unknown command \"jump\""},
        {"step\n", "line 1: step needs a whole number of frames"},
        {"step 2.5\n", "line 1: step needs a whole number of frames"},
        {"step -3\n", "line 1: step needs a whole number of frames"},
        {"wait 0 A\n", "line 1: a wait needs a positive number of seconds"},
        {"wait 5\n", "line 1: wait needs a node path"},
        {"wait-text\n", "line 1: wait-text needs a text"},
        {"\n\nback now\n", "line 3: back takes nothing after it"},
        {"screenshot\n", "line 1: screenshot needs a file name"},
        {"type\n", "line 1: type needs a node path and a text"},
        {"wait-gone 2\n", "line 1: wait-gone needs a node path"},
        {"wait-file\n", "line 1: wait-file needs a file name"},
        {"mark\n", "line 1: mark needs a file name"},
        {"dump\n", "line 1: dump needs a file name"},
        {"wait-node 2 //A\n", "line 1: wait-node needs a node path and a text"},
        {"drag\n", "line 1: drag needs two node paths"},
        {"drag //CARD\n", "line 1: drag needs two node paths"},
        {"drag A B C\n", "line 1: drag needs two node paths"},
        {"autoplay\n", "line 1: autoplay needs a positive number of seconds"},
        {"autoplay //STATEMENT_CLOSE\n", "line 1: autoplay needs a positive number of seconds"},
        {"autoplay 0\n", "line 1: autoplay needs a positive number of seconds"},
        {"tap //A{(}\n", "line 1: a pattern in //A{(} is not a regular expression"},
        {"wait 2 //A{x/B\n", "line 1: a pattern in //A{x/B has no closing '}'"},
        {"drag //A //B{[}\n", "line 1: a pattern in //B{[} is not a regular expression"},
    };
    for (const auto& c : cases) {
        CHostScript s;
        std::string error;
        EXPECT_FALSE(s.parse(c.text, error)) << c.text;
        EXPECT_EQ(c.error, error) << c.text;
        EXPECT_TRUE(s.commands().empty());
    }
}

// The scene holds something for each kind of command to act on: a button, a card to drag, a
// target, a hidden node, a text field and a listener for the back key. The listeners only record,
// and the tests compare the records.
class HostScriptRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Director* d = HeadlessDirector::open("host script");
        m_scene = engine::Scene::create();

        engine::Node* button = engine::Node::create();
        button->setName("BTN");
        button->setContentSize(engine::Size(100, 50));
        button->setPosition(200, 200);
        engine::TouchListener* touch = engine::TouchListener::create();
        touch->onBegan = [button](engine::Touch* t) {
            // The position becomes relative to the node's corner, and the far edges lie outside: a
            // press at (250, 225) turns into (50, 25) and counts, one at x = 300 turns into 100
            // and does not.
            const engine::Vec2 p = button->toNodeSpace(t->location());
            return p.x >= 0 && p.y >= 0 && p.x < 100 && p.y < 50;
        };
        touch->onEnded = [this](engine::Touch*) { ++m_taps; };
        d->input().addTouchListener(touch, button);

        // A card held from its press to its release, wherever the finger goes meanwhile.
        engine::Node* card = engine::Node::create();
        card->setName("CARD");
        card->setContentSize(engine::Size(60, 60));
        card->setPosition(400, 400);
        engine::TouchListener* held = engine::TouchListener::create();
        held->onBegan = [this, card](engine::Touch* t) {
            const engine::Vec2 p = card->toNodeSpace(t->location());
            if (p.x < 0 || p.y < 0 || p.x >= 60 || p.y >= 60) return false;
            // Recorded only after the box check, so an empty list proves that the card was never
            // pressed.
            m_dragBegan.push_back(t->location());
            return true;
        };
        // Each move is kept with the frame it came in, which tells moves spread over frames from
        // moves made all at once.
        held->onMoved = [this](engine::Touch* t) { m_moves.emplace_back(m_frames, t->location()); };
        held->onEnded = [this](engine::Touch* t) { m_dragEnded.push_back(t->location()); };
        d->input().addTouchListener(held, card);
        m_scene->addChild(card);
        engine::Node* target = engine::Node::create();
        target->setName("TARGET");
        target->setContentSize(engine::Size(80, 40));
        target->setPosition(900, 200);
        m_scene->addChild(target);
        engine::Node* hidden = engine::Node::create();
        hidden->setName("HIDDEN");
        hidden->setContentSize(engine::Size(80, 40));
        // The node exists but is not shown, and a drag to it must fail as if there were none.
        hidden->setVisible(false);
        m_scene->addChild(hidden);

        engine::Node* panel = engine::Node::create();
        panel->setName("PANEL");
        Field* field = engine::make<Field>();
        field->setName("USR");
        // The field starts with a text, so finding just "alice" after the type command shows that
        // typing replaces what was there.
        field->setInputText("prefilled");
        panel->addChild(field);
        m_scene->addChild(panel);
        m_scene->addChild(button);

        engine::KeyListener* keys = engine::KeyListener::create();
        keys->onReleased = [this](int code) {
            if (code == engine::Key::Back) ++m_backs;
        };
        d->input().addKeyListener(keys, m_scene);
        d->runScene(m_scene);
        // This frame is not counted: m_frames starts with the first frame that a script draws.
        d->frame();
    }
    void TearDown() override { HeadlessDirector::close(); }

    // One frame; a node "LATE" shows up on frame 20, as an answer from a server would.
    CHostScript::FrameFn frameFn() {
        return [this] {
            engine::Director* d = engine::Director::getInstance();
            d->frame();
            // The count is a member and runs on through several scripts in one test, so the exact
            // comparison creates LATE once only.
            if (++m_frames == 20) {
                engine::Node* late = engine::Node::create();
                late->setName("LATE");
                m_scene->child("PANEL")->addChild(late);
            }
            // The result tells the script whether to go on; it turns false once the director has
            // ended.
            return !d->ended();
        };
    }

    bool run(const std::string& text, CHostScript& s) {
        std::string error;
        // ASSERT_TRUE needs a void function, so a parse error is only recorded here, and the run
        // that follows has no commands to carry out.
        EXPECT_TRUE(s.parse(text, error)) << error;
        return s.run(frameFn());
    }

    engine::Scene* m_scene = nullptr;
    int m_taps = 0;
    int m_backs = 0;
    int m_frames = 0;
    std::vector<engine::Vec2> m_dragBegan;
    std::vector<std::pair<int, engine::Vec2>> m_moves;  // (frame, where)
    std::vector<engine::Vec2> m_dragEnded;
    BridgeEnv m_env;
};

TEST_F(HostScriptRunTest, DrivesTheSceneLikeAPlayer) {
    CHostScript s;
    s.setScreenshotDir(m_env.dir());
    ASSERT_TRUE(
        run("tap BTN\n"
            "tap //BTN\n"
            "type PANEL/USR alice\n"
            "back\n"
            "wait 5 //LATE\n"
            "wait-text 5 Field \"alice\"\n"
            "step 7\n"
            "screenshot shot.png\n"
            "dump tree.txt\n",
            s));
    // Both taps hit the same button, first by a path from the scene, then by //, which searches at
    // any depth.
    EXPECT_EQ(2, m_taps);
    EXPECT_EQ(1, m_backs);
    // LATE appears on frame 20 and step 7 adds seven more, which makes at least 27. The other
    // commands may draw frames of their own, so the exact number stays open.
    EXPECT_GE(m_frames, 27);
    ASSERT_EQ(1u, s.screenshots().size());
    // A relative file name is placed under the screenshot directory, and the dump read below lands
    // there as well.
    EXPECT_EQ(m_env.dir() + "/shot.png", s.screenshots()[0]);
    std::ifstream png(s.screenshots()[0], std::ios::binary);
    // Zeroed first, so a missing or short file cannot match the four bytes that open a PNG.
    char sig[4] = {0};
    png.read(sig, 4);
    EXPECT_EQ(std::string("\x89PNG", 4), std::string(sig, 4));
    EXPECT_FALSE(s.quitRequested());
    std::ifstream tree(m_env.dir() + "/tree.txt");
    std::stringstream text;
    text << tree.rdbuf();
    EXPECT_NE(std::string::npos, text.str().find("USR")) << text.str();
    EXPECT_NE(std::string::npos, text.str().find("Field \"alice\"")) << text.str();
}

TEST_F(HostScriptRunTest, AFailedCommandStopsTheRunWithItsLine) {
    const struct {
        const char* script;
        const char* logged;
    } cases[] = {
        {"tap NOPE\nback\n", "script line 1 (tap): no node NOPE"},
        {"step 1\ntype BTN x\nback\n", "script line 2 (type): no text field BTN"},
        {"wait 0.1 //NEVER\nback\n", "script line 1 (wait): no node //NEVER"},
        {"wait-text 0.1 nowhere\nback\n", "script line 1 (wait-text): no text \"nowhere\""},
        {"screenshot /no/such/dir/x.png\nback\n", "script line 1 (screenshot): cannot save"},
        {"wait-gone 0.1 BTN\nback\n", "script line 1 (wait-gone): node BTN still there"},
        {"wait-file 0.1 /no/such/file\nback\n", "script line 1 (wait-file): no file /no/such"},
        {"mark /no/such/dir/m\nback\n", "script line 1 (mark): cannot write /no/such/dir/m"},
        {"dump /no/such/dir/t\nback\n", "script line 1 (dump): cannot write /no/such/dir/t"},
        {"wait-node 0.1 PANEL/USR bob\nback\n",
         "script line 1 (wait-node): node PANEL/USR does not show \"bob\""},
        {"drag NOPE TARGET\nback\n", "script line 1 (drag): no node NOPE"},
        {"drag CARD HIDDEN\nback\n", "script line 1 (drag): no node HIDDEN"},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so that a line logged by an earlier case cannot satisfy the
        // search.
        engine::LogCapture log;
        m_backs = 0;
        CHostScript s;
        EXPECT_FALSE(run(c.script, s)) << c.script;
        EXPECT_NE(std::string::npos, log.text().find(c.logged)) << log.text();
        // Each script has a back after its failing command; a count of 0 shows that the run did
        // not reach it.
        EXPECT_EQ(0, m_backs) << c.script;
    }
    // CARD itself is shown in the last case, so both ends must be looked up before the finger goes
    // down.
    EXPECT_TRUE(m_dragBegan.empty()) << "a drag to a node not shown touches nothing";
}

// The finger goes down on the card, moves towards the target over several frames and comes up
// on the target's centre; the card's listener follows it all the way.
TEST_F(HostScriptRunTest, ADragPressesMovesOverFramesAndReleasesOnTheTarget) {
    CHostScript s;
    ASSERT_TRUE(run("drag CARD TARGET\ntap BTN\n", s));
    ASSERT_EQ(1u, m_dragBegan.size());
    // The press lands on the card's centre: its corner (400, 400) plus half of 60 by 60.
    EXPECT_EQ(engine::Vec2(430, 430), m_dragBegan[0]);
    ASSERT_EQ(static_cast<std::size_t>(CHostScript::kDragMoves), m_moves.size());
    for (std::size_t i = 1; i < m_moves.size(); ++i) {
        EXPECT_LT(m_moves[i - 1].first, m_moves[i].first) << "a frame between moves";
        // The way leads from (430, 430) to (940, 220), so x has to grow and y to shrink with every
        // single move.
        EXPECT_LT(m_moves[i - 1].second.x, m_moves[i].second.x);
        EXPECT_GT(m_moves[i - 1].second.y, m_moves[i].second.y);
    }
    // The target's corner (900, 200) plus half of 80 by 40. The last move already lies on this
    // point, before the release.
    const engine::Vec2 centre(940, 220);
    EXPECT_EQ(centre, m_moves.back().second);
    ASSERT_EQ(1u, m_dragEnded.size());
    EXPECT_EQ(centre, m_dragEnded[0]);
    EXPECT_EQ(1, m_taps) << "the drag's finger is up: the next tap is a tap";
}

// Two programs meet through marks: one leaves a file, the other waits for it; a node that
// goes away ends a wait-gone.
TEST_F(HostScriptRunTest, MarksWaitsForFilesAndForNodesToGo) {
    CHostScript s;
    s.setScreenshotDir(m_env.dir());
    const std::string other = m_env.dir() + "/other-ready";
    std::string error;
    ASSERT_TRUE(
        s.parse("mark mine\n"
                "wait-file 5 " +
                    other +
                    "\n"
                    "wait-gone 5 //LATE\n"
                    "wait-node 5 PANEL/USR Field \"carol\"\n"
                    "mark done\n",
                error))
        << error;
    // The frame function of the fixture, which would add LATE on frame 20, is not used here. The
    // node is there from the start, so wait-gone has something to wait for.
    engine::Node* late = engine::Node::create();
    late->setName("LATE");
    m_scene->addChild(late);
    int frames = 0;
    // The three waits are answered in script order, on frames 3, 6 and 9, so each wait is released
    // by its own event.
    ASSERT_TRUE(s.run([&] {
        engine::Director::getInstance()->frame();
        ++frames;
        // The other program answers the mark a few frames later; the node goes later still.
        if (frames == 3) {
            // The mark is on disk while the script already waits for the other file. Two programs
            // that each mark first and wait afterwards can therefore meet without blocking each
            // other.
            EXPECT_TRUE(std::filesystem::exists(m_env.dir() + "/mine"));
            // The temporary stream closes at the end of this statement, so the file is complete
            // before the script looks for it again.
            std::ofstream(other).put('\n');
        }
        if (frames == 6) late->removeFromParent();
        if (frames == 9) {
            auto* field = dynamic_cast<engine::TextInput*>(m_scene->child("PANEL")->child("USR"));
            field->setInputText("carol");
        }
        return true;
    }));
    // The text "carol" is not there before frame 9, so a smaller count would mean that a wait
    // ended too early.
    EXPECT_GE(frames, 9);
    EXPECT_TRUE(std::filesystem::exists(m_env.dir() + "/done"));
}

TEST_F(HostScriptRunTest, QuitEndsTheRunEarly) {
    CHostScript s;
    // A quit is no failure: run still returns true, and only quitRequested tells it from a script
    // that reached its end.
    ASSERT_TRUE(run("tap BTN\nquit\ntap BTN\n", s));
    EXPECT_TRUE(s.quitRequested());
    EXPECT_EQ(1, m_taps);
}

TEST_F(HostScriptRunTest, TheGameEndingEndsAWait) {
    CHostScript s;
    std::string error;
    ASSERT_TRUE(s.parse("wait 30 //NEVER\n", error));
    int frames = 0;
    // The player closes the window on the fifth frame.
    EXPECT_FALSE(s.run([&] {
        engine::Director::getInstance()->frame();
        // The fifth call returns false, since 5 < 5 does not hold. The wait then ends long before
        // its 30 seconds, run reports failure, and no sixth frame is asked for.
        return ++frames < 5;
    }));
    EXPECT_EQ(5, frames);
}

// The game's own hand of cards: a drag from a card's slot onto the board aims it through the
// hand's touch path and uses it on the target under the finger; a drag back into the strip
// uses nothing.
class HostScriptHandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Director* d = HeadlessDirector::open("host script hand");
        auto* files = engine::FileUtils::getInstance();
        files->setResourceRoot(TOLV_RES_DIR);
        files->setSearchPaths({""});
        CGameCfg::instance()->init();
        ASSERT_TRUE(CGameCfg::instance()->loadJsonCfg());
        for (const char* folder : {"ui", "dice"})
            ASSERT_NO_FATAL_FAILURE(loadAtlasFolder(folder));
        engine::Scene* scene = engine::Scene::create();
        m_hand = PropCardPanel::create();
        ASSERT_NE(nullptr, m_hand);
        m_hand->addCard(5, 1);
        m_hand->addCard(1, 2);
        scene->addChild(m_hand);
        m_hero = engine::Node::create();
        m_hero->setName("HERO2");
        m_hero->setContentSize(engine::Size(100, 140));
        m_hero->setPosition(800, 400);
        scene->addChild(m_hero);
        PropCardPanel::Hooks hooks;
        // The hook names the target under the finger: 2 within the hero's box, -1 elsewhere. That
        // number comes back as the value in the use hook, so card 5 dropped on the hero is
        // recorded as (5, 2).
        hooks.aim = [this](int, engine::Vec2 world, const engine::Touch*) {
            return m_hero->contentRect().contains(m_hero->toNodeSpace(world)) ? 2 : -1;
        };
        hooks.use = [this](int id, int value) { m_used.emplace_back(id, value); };
        m_hand->setHooks(hooks);
        d->runScene(scene);
        d->frame();
    }
    void TearDown() override { HeadlessDirector::close(); }

    PropCardPanel* m_hand = nullptr;
    engine::Node* m_hero = nullptr;
    std::vector<std::pair<int, int>> m_used;
};

TEST_F(HostScriptHandTest, ADragUsesTheCardOnTheNodeItEndsOn) {
    CHostScript s;
    std::string error;
    ASSERT_TRUE(s.parse("drag //HAND/*/* HERO2\n", error)) << error;
    ASSERT_TRUE(s.run([] {
        engine::Director::getInstance()->frame();
        return true;
    }));
    const std::vector<std::pair<int, int>> once{{5, 2}};
    EXPECT_EQ(once, m_used);
    // The release has to end the drag completely, with the picture that followed the finger hidden
    // again.
    EXPECT_FALSE(m_hand->dragging());
    EXPECT_FALSE(m_hand->dragPicture()->visible());

    // Autoplay's call: no frame function, the director steps. A drop on the hand's strip (the
    // second card's slot) is no use.
    engine::TestDriver d;
    engine::Node* first = d.find("//HAND/*/*");
    ASSERT_NE(nullptr, first);
    // Both cards hang under one parent, so its last child is the second card; the check below
    // rules out that both names mean the same node.
    engine::Node* second = first->parent()->children().back();
    ASSERT_NE(first, second);
    // True means that the gesture was carried out, not that a card was used: the list still has
    // its single entry.
    EXPECT_TRUE(CHostScript::drag(first, second));
    EXPECT_EQ(once, m_used);
    EXPECT_TRUE(CHostScript::drag(first, m_hero));
    // Nothing here takes the card out of the hand after its use, so the same node can be dragged
    // again and adds a second (5, 2).
    const std::vector<std::pair<int, int>> twice{{5, 2}, {5, 2}};
    EXPECT_EQ(twice, m_used);
    m_hero->setVisible(false);
    // With the target hidden the drag returns false, and the card stays unused.
    EXPECT_FALSE(CHostScript::drag(first, m_hero));
    EXPECT_EQ(twice, m_used);
}

// Names with patterns: a shop's slots told apart by the picture they show.
TEST_F(HostScriptRunTest, APatternPicksANodeByItsDescription) {
    engine::Node* list = engine::Node::create();
    list->setName("LIST");
    m_scene->addChild(list);
    for (const char* text : {"card3.png", "card12.png", "card15.png"}) {
        // The rows are given no name, so the paths below step through them with *.
        engine::Node* row = engine::Node::create();
        Field* item = engine::make<Field>();
        item->setName("ITEM");
        item->setInputText(text);
        row->addChild(item);
        list->addChild(row);
    }
    auto textAt = [](const std::string& path) {
        auto* f = dynamic_cast<engine::TextInput*>(CHostScript::find(path));
        // A missing node and a node that is no text field both come out as "(none)".
        return f ? f->inputText() : std::string("(none)");
    };
    // The pattern may match any part of the description, here the middle of Field "card12.png". It
    // would fit card15.png too, and the first match wins.
    EXPECT_EQ("card12.png", textAt("//LIST/*/ITEM{card1[0-9]\\.png}"));
    EXPECT_EQ("card15.png", textAt("//ITEM{card1[5-9]}"));
    // The quote belongs to the description, so this pattern asks for a text that begins with
    // card3.
    EXPECT_EQ("card3.png", textAt("LIST/*/*{\"card3}"));
    EXPECT_EQ("card3.png", textAt("LIST/*/ITEM")) << "no pattern: the first by name";
    EXPECT_EQ("(none)", textAt("//ITEM{card2}"));
    // A script line with this pattern would already fail in parse; find has no such step and
    // returns null.
    EXPECT_EQ("(none)", textAt("//ITEM{(}")) << "a broken pattern finds nothing";
    EXPECT_EQ(m_scene->child("BTN"), CHostScript::find("//BTN{^Node}"));
    EXPECT_EQ(m_scene->child("BTN"), CHostScript::find("BTN"));

    CHostScript s;
    ASSERT_TRUE(run("type //ITEM{card15} card16.png\ntap //*{^Node$}\n", s));
    // Descriptions are read at each lookup: the item that was found by card15 is now found by 16.
    EXPECT_EQ("card16.png", textAt("//LIST/*/ITEM{16}"));
}

// The script hands the seat to autoplay until the node it waits for shows, then takes over
// before autoplay presses it.
class HostScriptAutoplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HeadlessDirector::open("host script autoplay");
        m_scene = engine::Scene::create();
        engine::Director::getInstance()->runScene(m_scene);
        // With these two nodes shown autoplay keeps pressing the custom-room button. Nothing
        // changes after a press, so it rests after a while and then starts again.
        button("HEAD_FRAME", 10, 600);
        button("CUSTOM_ROOM", 300, 100);
    }
    void TearDown() override { HeadlessDirector::close(); }

    engine::Node* button(const std::string& name, float x, float y) {
        return touchButton(m_scene, name, x, y, [this, name] { ++m_touched[name]; });
    }

    engine::Scene* m_scene = nullptr;
    std::map<std::string, int> m_touched;
};

TEST_F(HostScriptAutoplayTest, PlaysUntilTheNodeShowsAndLeavesItToTheScript) {
    CHostScript s;
    std::string error;
    auto frameFn = [this](int showAt) {
        // Each call makes a function with its own frame count from 0, which mutable lets it
        // change. The count is 1 at the first comparison, so a showAt of -1 never adds the button.
        return [this, showAt, frames = 0]() mutable {
            engine::Director::getInstance()->frame();
            if (++frames == showAt) button("STATEMENT_CLOSE", 500, 400);
            return true;
        };
    };
    ASSERT_TRUE(s.parse("autoplay 0.3\n", error)) << error;
    ASSERT_TRUE(s.run(frameFn(-1)));
    EXPECT_GE(m_touched["CUSTOM_ROOM"], 1) << "autoplay plays for the time given";

    // The statement shows later than a rest of autoplay's lasts (600 frames).
    const int before = m_touched["CUSTOM_ROOM"];
    ASSERT_TRUE(s.parse(
        "autoplay 10 //STATEMENT_CLOSE\nscreenshot /dev/null\ntap //STATEMENT_CLOSE\n", error))
        << error;
    ASSERT_TRUE(s.run(frameFn(700)));
    EXPECT_GT(m_touched["CUSTOM_ROOM"], before) << "autoplay played until then";
    // Autoplay presses this button by itself when it sees it, so a count of 1 means that it
    // stopped as soon as the node showed.
    EXPECT_EQ(1, m_touched["STATEMENT_CLOSE"]) << "the script's tap only";

    engine::LogCapture log;
    // With a path, running out of time is a failure that stops the script; without one, as in the
    // first run above, it is the normal end.
    ASSERT_TRUE(s.parse("autoplay 0.1 //NEVER\nback\n", error));
    EXPECT_FALSE(s.run([] {
        engine::Director::getInstance()->frame();
        return true;
    }));
    EXPECT_NE(std::string::npos, log.text().find("script line 1 (autoplay): no node //NEVER"))
        << log.text();
}

TEST(HostScriptLoad, AMissingFileIsAnError) {
    CHostScript s;
    std::string error;
    // An unreadable file is reported through the same error string as a bad command, but without a
    // line number.
    EXPECT_FALSE(s.load("/no/such/script.txt", error));
    EXPECT_EQ("cannot read /no/such/script.txt", error);
}

}  // namespace
