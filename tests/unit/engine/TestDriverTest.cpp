/*
 * Exercises TestDriver against a small tree: a scene holding LAYER_UI, which holds a button with a
 * child and a text field. The driver finds nodes by path, then sends them touches, keys or text
 * the way a user would. Tests check both ends: the driver's return value and what the listener or
 * field received.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/Scene.h"
#include "engine/TextInput.h"
#include "engine/TouchListener.h"
#include "engine/testing/TestDriver.h"

using namespace engine;

namespace {

// A minimal field: enough to see the driver reach a text input.
class Field : public Node, public TextInput {
  public:
    void insertText(const std::string& t) override { m_text += t; }
    void deleteBackward() override {
        // pop_back on an empty string is undefined behaviour, so deleting from an empty field does
        // nothing.
        if (!m_text.empty()) m_text.pop_back();
    }
    void setInputText(const std::string& t) override { m_text = t; }
    std::string inputText() const override { return m_text; }

  private:
    std::string m_text;
};

class TestDriverTest : public EngineTest {
  protected:
    void SetUp() override {
        // Must come first: it purges the Director, which would take away a scene set up earlier.
        EngineTest::SetUp();
        Scene* s = Scene::create();
        director()->runScene(s);
        Node* ui = Node::create();
        s->addChild(ui, 0, std::string("LAYER_UI"));
        m_button = Node::create();
        m_button->setContentSize(100, 40);
        m_button->setAnchor(0.5f, 0.5f);
        // The anchor is the centre, so this is also the point that taps should hit.
        m_button->setPosition(300, 200);
        ui->addChild(m_button, 1, std::string("BTN"));
        Node* deep = Node::create();
        m_button->addChild(deep, 0, std::string("ICO"));
        ui->addChild(make<Field>(), 0, std::string("INPUT"));
    }
    Node* m_button = nullptr;
};

}  // namespace

TEST_F(TestDriverTest, FindsNodesByPath) {
    TestDriver d;
    EXPECT_EQ(d.find("LAYER_UI/BTN"), m_button);
    EXPECT_EQ(d.find("LAYER_UI/BTN/ICO"), m_button->child("ICO"));
    // "*" stands for one level of any name, while a leading "//" searches at any depth.
    EXPECT_EQ(d.find("*/BTN"), m_button);
    EXPECT_EQ(d.find("//ICO"), m_button->child("ICO"));
    EXPECT_EQ(d.find("//BTN/ICO"), m_button->child("ICO"));
    EXPECT_EQ(d.find("LAYER_UI/NOPE"), nullptr);
    EXPECT_EQ(d.find("//NOPE"), nullptr);
    EXPECT_EQ(d.findAll("ICO").size(), 1u);
}

TEST_F(TestDriverTest, TapsAndDragsReachListenersAtTheNodeCentre) {
    TestDriver d;
    std::vector<Vec2> seen;
    int ended = 0;
    TouchListener* l = TouchListener::create();
    l->onBegan = [&](Touch* t) {
        seen.push_back(t->location());
        return true;
    };
    l->onMoved = [&](Touch* t) { seen.push_back(t->location()); };
    l->onEnded = [&](Touch*) { ++ended; };
    director()->input().addTouchListener(l, m_button);
    EXPECT_TRUE(d.tap("LAYER_UI/BTN"));
    // One entry means that a tap sends no move between began and ended.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], Vec2(300, 200));
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(d.tap("LAYER_UI/MISSING"));
    seen.clear();
    EXPECT_TRUE(d.drag("LAYER_UI/BTN", {40, 0}, 4));
    // One began plus four moved steps; the last lands at 300 + 40 = 340.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen.back(), Vec2(340, 200));
    // One end from the tap and one from the drag; the tap on the missing node added none.
    EXPECT_EQ(ended, 2);
}

TEST_F(TestDriverTest, BackKeyAndTextAndDump) {
    TestDriver d;
    int released = 0;
    KeyListener* k = KeyListener::create();
    // The comparison adds 1 for Back and 0 for other keys.
    k->onReleased = [&](int code) { released += code == Key::Back; };
    director()->input().addKeyListener(k, d.scene());
    d.pressBack();
    EXPECT_EQ(released, 1);
    EXPECT_TRUE(d.type("LAYER_UI/INPUT", "abc"));
    EXPECT_EQ(d.textOf("LAYER_UI/INPUT"), "abc");
    // The button is a plain Node and not a TextInput, so typing into it is refused.
    EXPECT_FALSE(d.type("LAYER_UI/BTN", "x"));
    std::string dump = d.dump();
    EXPECT_NE(dump.find("\"LAYER_UI\""), std::string::npos);
    // Four spaces of indent require ICO to sit at least two levels deep.
    EXPECT_NE(dump.find("    Node \"ICO\""), std::string::npos) << dump;
}
