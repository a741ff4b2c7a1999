#include "host/CHostScript.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "BridgeEnv.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/KeyListener.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/TextInput.h"
#include "engine/TouchListener.h"
#include "support/HeadlessDirector.h"

namespace {

// A text field of the test scene: keeps what is typed and shows it in the dump.
class Field : public engine::Node, public engine::TextInput {
  public:
    void insertText(const std::string& utf8) override { m_text += utf8; }
    void deleteBackward() override {
        if (!m_text.empty()) m_text.pop_back();
    }
    void setInputText(const std::string& utf8) override { m_text = utf8; }
    std::string inputText() const override { return m_text; }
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
    EXPECT_EQ("alice smith", c[1].text);
    EXPECT_EQ("back", c[2].verb);
    EXPECT_EQ(CHostScript::kDefaultWait, c[3].seconds);
    EXPECT_EQ("//LOBBY", c[3].path);
    EXPECT_EQ(2.5, c[4].seconds);
    EXPECT_EQ("A/*/B", c[4].path);
    EXPECT_EQ("Hello there", c[5].path);
    EXPECT_EQ(3, c[6].seconds);
    EXPECT_EQ("42 coins", c[6].path);
    EXPECT_EQ(30, c[7].frames);
    EXPECT_EQ("out/login.png", c[8].path);
    EXPECT_EQ("quit", c[9].verb);
}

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
        {"wait-node 2 //A\n", "line 1: wait-node needs a node path and a text"},
    };
    for (const auto& c : cases) {
        CHostScript s;
        std::string error;
        EXPECT_FALSE(s.parse(c.text, error)) << c.text;
        EXPECT_EQ(c.error, error) << c.text;
        EXPECT_TRUE(s.commands().empty());
    }
}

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
            const engine::Vec2 p = button->toNodeSpace(t->location());
            return p.x >= 0 && p.y >= 0 && p.x < 100 && p.y < 50;
        };
        touch->onEnded = [this](engine::Touch*) { ++m_taps; };
        d->input().addTouchListener(touch, button);

        engine::Node* panel = engine::Node::create();
        panel->setName("PANEL");
        Field* field = engine::make<Field>();
        field->setName("USR");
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
        d->frame();
    }
    void TearDown() override { HeadlessDirector::close(); }

    // One frame; a node "LATE" shows up on frame 20, as an answer from a server would.
    CHostScript::FrameFn frameFn() {
        return [this] {
            engine::Director* d = engine::Director::getInstance();
            d->frame();
            if (++m_frames == 20) {
                engine::Node* late = engine::Node::create();
                late->setName("LATE");
                m_scene->child("PANEL")->addChild(late);
            }
            return !d->ended();
        };
    }

    bool run(const std::string& text, CHostScript& s) {
        std::string error;
        EXPECT_TRUE(s.parse(text, error)) << error;
        return s.run(frameFn());
    }

    engine::Scene* m_scene = nullptr;
    int m_taps = 0;
    int m_backs = 0;
    int m_frames = 0;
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
            "screenshot shot.png\n",
            s));
    EXPECT_EQ(2, m_taps);
    EXPECT_EQ(1, m_backs);
    EXPECT_GE(m_frames, 27);
    ASSERT_EQ(1u, s.screenshots().size());
    EXPECT_EQ(m_env.dir() + "/shot.png", s.screenshots()[0]);
    std::ifstream png(s.screenshots()[0], std::ios::binary);
    char sig[4] = {0};
    png.read(sig, 4);
    EXPECT_EQ(std::string("\x89PNG", 4), std::string(sig, 4));
    EXPECT_FALSE(s.quitRequested());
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
        {"wait-node 0.1 PANEL/USR bob\nback\n",
         "script line 1 (wait-node): node PANEL/USR does not show \"bob\""},
    };
    for (const auto& c : cases) {
        engine::LogCapture log;
        m_backs = 0;
        CHostScript s;
        EXPECT_FALSE(run(c.script, s)) << c.script;
        EXPECT_NE(std::string::npos, log.text().find(c.logged)) << log.text();
        EXPECT_EQ(0, m_backs) << c.script;
    }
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
    engine::Node* late = engine::Node::create();
    late->setName("LATE");
    m_scene->addChild(late);
    int frames = 0;
    ASSERT_TRUE(s.run([&] {
        engine::Director::getInstance()->frame();
        ++frames;
        // The other program answers the mark a few frames later; the node goes later still.
        if (frames == 3) {
            EXPECT_TRUE(std::filesystem::exists(m_env.dir() + "/mine"));
            std::ofstream(other).put('\n');
        }
        if (frames == 6) late->removeFromParent();
        if (frames == 9) {
            auto* field = dynamic_cast<engine::TextInput*>(m_scene->child("PANEL")->child("USR"));
            field->setInputText("carol");
        }
        return true;
    }));
    EXPECT_GE(frames, 9);
    EXPECT_TRUE(std::filesystem::exists(m_env.dir() + "/done"));
}

TEST_F(HostScriptRunTest, QuitEndsTheRunEarly) {
    CHostScript s;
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
        return ++frames < 5;
    }));
    EXPECT_EQ(5, frames);
}

TEST(HostScriptLoad, AMissingFileIsAnError) {
    CHostScript s;
    std::string error;
    EXPECT_FALSE(s.load("/no/such/script.txt", error));
    EXPECT_EQ("cannot read /no/such/script.txt", error);
}

}  // namespace
