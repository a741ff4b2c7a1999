/*
 * Checks how a scroll view moves, limits and clips its inner container. The fixture puts a 2000 by
 * 1200 container in a 1280 by 720 view and centres it, which gives an inner position of (-360,
 * -240). A drag moves the container by the finger's travel and keeps it between view minus
 * content, (-720, -480), and (0, 0). Positions set in code skip that limit.
 */
#include "WidgetFixture.h"
#include "engine/Sprite.h"
#include "engine/ui/ScrollView.h"

using namespace engine;
using namespace engine::ui;

namespace {

class ScrollViewTest : public WidgetTest {
  protected:
    void SetUp() override {
        WidgetTest::SetUp();
        m_root = ScrollView::create(Size(1280, 720));
        m_root->setDirection(ScrollView::Direction::Both);
        m_root->setInnerSize(Size(2000, 1200));
        m_root->setInnerPosition(Vec2((1280 - 2000) / 2.0f, (720 - 1200) / 2.0f));
        scene()->addChild(m_root, 0, std::string("ROOT"));
    }
    ScrollView* m_root = nullptr;
};

}  // namespace

TEST_F(ScrollViewTest, ChildrenGoIntoTheInnerContainer) {
    Node* map = Node::create();
    m_root->addChild(map, 0, std::string("MAP"));
    EXPECT_EQ(map->parent(), m_root->inner());
    // The star in the path stands for the inner container, which sits between the root and the
    // child.
    EXPECT_EQ(m_driver.find("ROOT/*/MAP"), map);
}

TEST_F(ScrollViewTest, DragsBothWaysAndStopsAtTheEdges) {
    Vec2 start = m_root->innerPosition();
    EXPECT_EQ(start, Vec2(-360, -240));
    m_driver.drag(Vec2{640, 360}, {540, 400});
    EXPECT_EQ(m_root->innerPosition(), Vec2(-460, -200));
    m_driver.drag(Vec2{640, 360}, {1200, 700});
    // The travel of (560, 340) would lead to (100, 140), so both axes stop at 0.
    EXPECT_EQ(m_root->innerPosition(), Vec2(0, 0));
    m_driver.drag(Vec2{1000, 600}, {100, 10});
    // The travel of (-900, -590) goes past the far corner and stops at (-720, -480).
    EXPECT_EQ(m_root->innerPosition(), Vec2(-720, -480));
}

TEST_F(ScrollViewTest, ThePositionSetInCodeIsNotClampedAndReadsBackDuringADrag) {
    m_root->setInnerPosition(Vec2(500, -5000));
    EXPECT_EQ(m_root->innerPosition(), Vec2(500, -5000));
    // The drag below needs a start within the limits, or clamping would hide its travel of 40.
    m_root->setInnerPosition(Vec2(-360, -240));
    m_driver.touchDown({640, 360});
    m_driver.step();
    m_driver.touchMove({600, 360});
    m_driver.step();
    EXPECT_TRUE(m_root->dragging());
    // Read while the finger is still down, so the position must be current during the drag and not
    // only after it.
    EXPECT_EQ(m_root->innerPosition(), Vec2(-400, -240));
    m_driver.touchUp({600, 360});
}

TEST_F(ScrollViewTest, TouchTurnedOffMidDragStopsItForTheRestOfThatTouch) {
    m_driver.touchDown({640, 360});
    m_driver.step();
    m_driver.touchMove({620, 360});
    m_driver.step();
    EXPECT_EQ(m_root->innerPosition(), Vec2(-380, -240));
    m_root->setTouchEnabled(false);
    m_driver.touchMove({500, 360});
    m_driver.step();
    // Enabling touch again must not revive the old drag. If it did, the move from 620 to 400 would
    // take the container from -380 to -600.
    m_root->setTouchEnabled(true);
    m_driver.touchMove({400, 360});
    m_driver.step();
    m_driver.touchUp({400, 360});
    m_driver.step();
    EXPECT_EQ(m_root->innerPosition(), Vec2(-380, -240));
    // The next touch drags again.
    m_driver.drag(Vec2{640, 360}, {600, 360});
    EXPECT_EQ(m_root->innerPosition(), Vec2(-420, -240));
}

TEST_F(ScrollViewTest, ClipsWhatLiesOutsideTheView) {
    // The view now covers screen x 100 to 500. The second sprite is 64 wide and centred at 550, so
    // it lies wholly outside.
    m_root->setContentSize(Size(400, 300));
    m_root->setPosition(100, 100);
    // With the container at 0, the children's coordinates are those of the view.
    m_root->setInnerPosition(Vec2(0, 0));
    std::vector<uint8_t> px(64 * 64 * 4, 255);
    Texture* white = Texture::createFromRgba(px.data(), 64, 64, "white");
    Sprite* inside = Sprite::fromTexture(white);
    inside->setPosition(50, 50);
    Sprite* outside = Sprite::fromTexture(white);
    outside->setPosition(450, 50);
    m_root->addChild(inside);
    m_root->addChild(outside);
    Image img = capture();
    EXPECT_TRUE(close(img.at(150, 150), 0xffffffff));
    EXPECT_TRUE(close(img.at(550, 150), 0xff000000));
}
