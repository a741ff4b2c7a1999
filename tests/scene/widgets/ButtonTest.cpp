/*
 * Checks how a button draws itself, takes touches and reports clicks. Touches go in through
 * m_driver, and the results are read from callbacks, from showing() and from pixels of the
 * captured picture. The three pictures have one plain colour each, so a single pixel tells which
 * of them is drawn. Where delivery matters, a listener on the scene records whether a touch got
 * past the widgets in front of it.
 */
#include <vector>

#include "WidgetFixture.h"
#include "engine/Layer.h"
#include "engine/TouchListener.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"

using namespace engine;
using namespace engine::ui;

namespace {

class ButtonTest : public WidgetTest {
  protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // Colours are written as alpha, red, green, blue. All three pictures are 100 x 40, so a
        // change of state does not change the size.
        solidFrame("btn.png", 100, 40, 0xff2040c0);
        solidFrame("btn_p.png", 100, 40, 0xffc04020);
        solidFrame("btn_d.png", 100, 40, 0xff808080);
    }
    // The position is the button's centre: at {300, 300} it covers 250 to 350 across and 280 to
    // 320 upwards. The name BTN lets the driver tap it without coordinates.
    Button* addButton(Node* parent, Vec2 at) {
        Button* b = Button::create("btn.png", "btn_p.png", "btn_d.png");
        b->setPosition(at);
        parent->addChild(b, 1, std::string("BTN"));
        return b;
    }
    // A listener behind everything that records whether a touch reached it.
    TouchListener* behind(bool& reached) {
        TouchListener* l = TouchListener::create();
        l->onBegan = [&reached](Touch*) {
            reached = true;
            return true;
        };
        // Tied to the scene itself, so widgets added to the scene are in front of it and get the
        // touch first.
        director()->input().addTouchListener(l, scene());
        return l;
    }
};

}  // namespace

TEST_F(ButtonTest, TakesTheNormalPictureSizeAndClicksWithItselfAsSender) {
    Button* b = addButton(scene(), {300, 300});
    b->setTag(7);
    EXPECT_EQ(b->contentSize(), Size(100, 40));
    Widget* sender = nullptr;
    int clicks = 0;
    b->onClick([&](Widget* w) {
        sender = w;
        ++clicks;
    });
    EXPECT_TRUE(m_driver.tap("BTN"));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(sender, b);
    EXPECT_EQ(sender->tag(), 7);
}

TEST_F(ButtonTest, ShowsThePressedPictureOnlyWhileTheFingerIsOnIt) {
    Button* b = addButton(scene(), {300, 300});
    int clicks = 0;
    b->onClick([&](Widget*) { ++clicks; });
    m_driver.touchDown({300, 300});
    m_driver.step();
    EXPECT_EQ(b->showing(), "pressed");
    EXPECT_TRUE(close(capture().at(300, 300), 0xffc04020));
    // The finger is still down but off the button, which is enough to bring the normal picture
    // back.
    m_driver.touchMove({600, 600});
    m_driver.step();
    EXPECT_EQ(b->showing(), "normal");
    m_driver.touchUp({600, 600});
    m_driver.step();
    EXPECT_EQ(clicks, 0) << "a touch that ends outside is no click";
}

TEST_F(ButtonTest, ReportsEachTouchPhaseAndThenTheClick) {
    Button* b = addButton(scene(), {300, 300});
    std::vector<std::string> seen;
    b->onTouch([&](Widget*, TouchPhase p) {
        // Indexed by the value of the phase, so the names must stay in the order of TouchPhase.
        const char* names[] = {"began", "moved", "ended", "cancelled"};
        seen.push_back(names[static_cast<int>(p)]);
    });
    b->onClick([&](Widget*) { seen.push_back("click"); });
    // Two steps give two moves. The end point {310, 305} is still on the button, so a click
    // follows the end; the click comes last.
    m_driver.drag(Vec2{300, 300}, Vec2{310, 305}, 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"began", "moved", "moved", "ended", "click"}));
}

TEST_F(ButtonTest, SwallowsUnlessToldOtherwise) {
    bool reached = false;
    behind(reached);
    Button* b = addButton(scene(), {300, 300});
    m_driver.tap(Vec2{300, 300});
    EXPECT_FALSE(reached);
    // The flag is still false from the first tap, so the second tap alone can set it.
    b->setSwallow(false);
    m_driver.tap(Vec2{300, 300});
    EXPECT_TRUE(reached);
}

TEST_F(ButtonTest, IgnoresTouchesWhenDisabledTouchOffHiddenOrUnderAHiddenParent) {
    struct Case {
        const char* what;
        void (*set)(Button*, Layout*);
    } cases[] = {
        {"disabled", [](Button* b, Layout*) { b->setEnabled(false); }},
        {"touch off", [](Button* b, Layout*) { b->setTouchEnabled(false); }},
        {"hidden", [](Button* b, Layout*) { b->setVisible(false); }},
        {"hidden parent", [](Button*, Layout* p) { p->setVisible(false); }},
    };
    for (const Case& c : cases) {
        // Every case starts with a new panel and button, so a state set by the case before cannot
        // make this one pass.
        scene()->removeAllChildren();
        // The panel covers the screen but does not take the touch itself, because touch is off on
        // a layout by default.
        Layout* panel = Layout::create(Size(1280, 720));
        scene()->addChild(panel);
        Button* b = addButton(panel, {300, 300});
        int clicks = 0;
        b->onClick([&](Widget*) { ++clicks; });
        bool reached = false;
        TouchListener* l = behind(reached);
        c.set(b, panel);
        m_driver.tap(Vec2{300, 300});
        EXPECT_EQ(clicks, 0) << c.what;
        EXPECT_TRUE(reached) << c.what << ": the touch goes on to what lies behind";
        // The listener refers to this round's flag and hangs on the scene, which outlives the
        // round, so it is removed before the flag goes out of scope.
        director()->input().removeListener(l);
    }
}

TEST_F(ButtonTest, DisabledShowsItsDisabledPictureAndNotBrightIsDimmed) {
    Button* b = addButton(scene(), {300, 300});
    b->setEnabled(false);
    EXPECT_EQ(b->showing(), "disabled");
    EXPECT_TRUE(close(capture().at(300, 300), 0xff808080));
    b->setEnabled(true);
    b->setBright(false);
    uint32_t dim = capture().at(300, 300);
    // Dimming halves the colours and keeps the alpha: 20, 40, c0 become 10, 20, 60 in hex. The 2
    // allows for rounding.
    EXPECT_TRUE(close(dim, 0xff102060, 2)) << std::hex << dim;
    // Without a disabled picture the normal one stays.
    Button* plain = Button::create("btn.png");
    plain->setPosition(600, 300);
    scene()->addChild(plain);
    plain->setEnabled(false);
    EXPECT_TRUE(close(capture().at(600, 300), 0xff2040c0));
}

TEST_F(ButtonTest, AnExplicitSizeStretchesThePicturesAndIsTheHitArea) {
    Button* b = addButton(scene(), {300, 300});
    // 326 wide around 300 reaches from 137 to 463. The point at 450 used below is outside the
    // picture's own width of 100, so it is hit just when the given size counts for both drawing
    // and touching.
    b->setContentSize(Size(326, 40));
    b->setPictures("btn.png", "btn_p.png");
    EXPECT_EQ(b->contentSize(), Size(326, 40)) << "new pictures keep the given size";
    EXPECT_TRUE(close(capture().at(300 + 150, 300), 0xff2040c0));
    int clicks = 0;
    b->onClick([&](Widget*) { ++clicks; });
    m_driver.tap(Vec2{300 + 150, 300});
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, TitleIsCentredAndCanBeMoved) {
    Button* b = addButton(scene(), {300, 300});
    b->setTitle("reg", 32, Rgb(209, 209, 230));
    EXPECT_EQ(b->titleString(), "reg");
    // Half of 100 x 40, measured from the button's own corner and not from the scene's.
    EXPECT_EQ(b->title()->position(), Vec2(50, 20));
    EXPECT_EQ(b->title()->fontSize(), 32);
    b->title()->setAnchor(0.5f, 0);
    b->title()->setPosition(50, 6);
    // Code that walks a button's children does not meet the title; it is reached through title().
    EXPECT_TRUE(b->children().empty()) << "the title is not a child node";
}

TEST_F(ButtonTest, AModalLayerBehindDoesNotStopItsOwnButtons) {
    // A swallowing listener on a dialog, with a button in front of it.
    Layout* dlg = Layout::create(Size(1280, 720));
    scene()->addChild(dlg, 100);
    TouchListener* modal = TouchListener::create();
    modal->setSwallow(true);
    modal->onBegan = [](Touch*) { return true; };
    director()->input().addTouchListener(modal, dlg);
    // A child of the dialog is in front of a listener tied to the dialog, so the button gets the
    // touch before the modal listener can stop it.
    Button* b = addButton(dlg, {300, 300});
    int clicks = 0;
    b->onClick([&](Widget*) { ++clicks; });
    bool reached = false;
    behind(reached);
    m_driver.tap(Vec2{300, 300});
    // This tap misses the button and is taken by the modal listener. The single click comes from
    // the first tap, and neither tap gets through to the scene.
    m_driver.tap(Vec2{900, 600});
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(reached);
}

TEST_F(ButtonTest, ALayoutWithAListenerOfItsOwnCanStillTakeTouchesAsAWidget) {
    Layout* dlg = Layout::create(Size(400, 300));
    dlg->setPosition(100, 100);
    scene()->addChild(dlg);
    TouchListener* game = TouchListener::create();
    int gameTouches = 0;
    game->onBegan = [&](Touch*) {
        ++gameTouches;
        return true;
    };
    // The listener hangs on the same node that later takes touches as a widget, so one touch has
    // two possible takers.
    director()->input().addTouchListener(game, dlg);
    int clicks = 0;
    dlg->onClick([&](Widget*) { ++clicks; });
    m_driver.tap(Vec2{200, 200});
    EXPECT_EQ(clicks, 0) << "touch is off on a layout until turned on";
    dlg->setTouchEnabled(true);
    // Without this the layout, once it takes touches, would keep the second tap from the listener.
    // With it both get that tap, which makes one click and two touches for the listener.
    dlg->setSwallow(false);
    m_driver.tap(Vec2{200, 200});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(gameTouches, 2);
}
