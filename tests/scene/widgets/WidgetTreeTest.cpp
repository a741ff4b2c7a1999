/*
 * Builds small widget trees under the fixture's scene, then taps, drags, captures or dumps them to
 * check how nested widgets behave together. Input goes through the fixture's test driver, so
 * clicks and selections are reached by hit testing and not by calling the callbacks. The pictures
 * come from one white 100 x 50 frame that is registered before each test.
 */
#include <string>
#include <vector>

#include "WidgetFixture.h"
#include "engine/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/ListView.h"
#include "engine/ui/PageView.h"
#include "engine/ui/Text.h"

using namespace engine;
using namespace engine::ui;

namespace {
class WidgetTreeTest : public WidgetTest {
  protected:
    void SetUp() override {
        // The base set-up runs first because it opens the director whose frame cache receives the
        // picture.
        WidgetTest::SetUp();
        solidFrame("b.png", 100, 50, 0xffffffff);
    }
};
}  // namespace

TEST_F(WidgetTreeTest, HitTestsFollowParentsScaleAndAnchor) {
    Layout* bar = Layout::create(Size(520, 90));
    bar->setAnchor(0.5f, 0);
    bar->setScale(1.218f);
    bar->setPosition(640, 0);
    scene()->addChild(bar);
    Button* b = Button::create("b.png");
    b->setPosition(400, 45);
    bar->addChild(b);
    int clicks = 0;
    b->onClick([&](Widget*) { ++clicks; });
    Vec2 centre = b->toWorldSpace(Vec2(50, 25));
    // The bar's middle, local x 260, stands at 640. The button is 140 to the right of it, which
    // scales to 170.52, so its centre is at 810.52.
    EXPECT_NEAR(centre.x, 640 + (400 - 260) * 1.218f, 0.01f);
    m_driver.tap(centre);
    EXPECT_EQ(clicks, 1);
    // Past the unscaled half-width but inside the scaled one is a hit; beyond it is not.
    m_driver.tap(centre + Vec2(55, 0));
    EXPECT_EQ(clicks, 2);
    // The scaled half-width is 50 * 1.218 = 60.9, so the tap at 55 was inside and this one at 62.9
    // is outside.
    m_driver.tap(centre + Vec2(50 * 1.218f + 2, 0));
    EXPECT_EQ(clicks, 2);
}

TEST_F(WidgetTreeTest, OpacityReachesPicturesAndTextsInside) {
    Layout* panel = Layout::create(Size(400, 200));
    panel->setOpacity(128);
    scene()->addChild(panel);
    ImageView* pic = ImageView::create("b.png");
    pic->setPosition(100, 100);
    panel->addChild(pic);
    Text* t = Text::create("MMMM", 48);
    t->setAnchor(0, 0);
    t->setPosition(200, 50);
    panel->addChild(t);
    Image img = capture();
    // White at opacity 128 comes out as 128 in each channel, which is 0x80.
    EXPECT_TRUE(close(img.at(100, 100), 0xff808080, 2));
    // Letter edges are blended and darker, so the brightest pixel in the text's box stands for a
    // fully covered one. The lowest byte, blue, is enough for grey.
    uint32_t brightest = 0;
    for (float x = 200; x < 200 + t->contentSize().width; x += 1)
        for (float y = 50; y < 50 + t->contentSize().height; y += 1)
            brightest = std::max(brightest, img.at(x, y) & 0xff);
    EXPECT_NEAR(static_cast<int>(brightest), 128, 3) << "the text fades with its parent";
}

TEST_F(WidgetTreeTest, HoldersInAHorizontalListReportTheSelectedIndexOnRelease) {
    // Two holders of 240 and one margin of 72 add up to exactly 552.
    ListView* sex = ListView::create(Size(552, 270));
    sex->setDirection(ScrollView::Direction::Horizontal);
    sex->setMargin(72);
    sex->setAnchor(0.5f, 0.5f);
    sex->setPosition(640, 330);
    scene()->addChild(sex);
    for (int i = 0; i < 2; ++i) {
        Layout* holder = Layout::create(Size(240, 270));
        holder->setTouchEnabled(true);
        sex->pushBack(holder);
    }
    std::vector<int> ended;
    sex->onSelect([&](ListView* l, ListView::Select phase) {
        // The callback also receives other phases, so counting only End gives one entry per tap.
        if (phase == ListView::Select::End) ended.push_back(l->selectedIndex());
    });
    m_driver.tap(TestDriver::centreOf(sex->item(1)));
    m_driver.tap(TestDriver::centreOf(sex->item(0)));
    EXPECT_EQ(ended, (std::vector<int>{1, 0}));
    // The list is exactly as wide as its items: nothing to scroll.
    m_driver.drag(TestDriver::centreOf(sex->item(1)), TestDriver::centreOf(sex->item(0)));
    EXPECT_EQ(sex->innerPosition(), Vec2(0, 0));
}

TEST_F(WidgetTreeTest, AButtonOnAPageClicksOnATapAndNotOnASwipe) {
    // The button at (200, 150) on a page placed at (100, 100) is centred on the tapped point (300,
    // 250).
    PageView* pv = PageView::create(Size(400, 300));
    pv->setPosition(100, 100);
    scene()->addChild(pv);
    int clicks = 0;
    for (int i = 0; i < 2; ++i) {
        Layout* page = pv->addPage();
        Button* b = Button::create("b.png");
        b->setPosition(200, 150);
        b->onClick([&](Widget*) { ++clicks; });
        page->addChild(b);
    }
    m_driver.tap(Vec2{300, 250});
    EXPECT_EQ(clicks, 1);
    // The drag starts on the button, which spans x 250 to 350, so a press is under way when the
    // swipe begins.
    m_driver.drag(Vec2{320, 250}, Vec2{150, 250});
    // The extra steps give the page time to settle before its index is read.
    m_driver.step(30);
    EXPECT_EQ(pv->page(), 1u);
    EXPECT_EQ(clicks, 1) << "the swipe took the press over";
    m_driver.tap(Vec2{300, 250});
    EXPECT_EQ(clicks, 2) << "the second page's button";
}

TEST_F(WidgetTreeTest, TheTreeDumpNamesWhatWidgetsShow) {
    Button* b = Button::create("b.png");
    b->setTitle("OK");
    b->setEnabled(false);
    scene()->addChild(b, 0, std::string("BTN_OK"));
    scene()->addChild(Text::create("hello", 20), 0, std::string("NAME"));
    std::string dump = m_driver.dump();
    // Only a fragment is searched for, so other nodes in the dump do not matter. The last quoted
    // part is the name given to addChild.
    EXPECT_NE(dump.find("Button b.png [disabled] \"OK\" disabled \"BTN_OK\""), std::string::npos)
        << dump;
    EXPECT_NE(dump.find("Text \"hello\" \"NAME\""), std::string::npos) << dump;
}
