/*
 * Drives list and page views with synthetic touches and stepped frames, then reads back item
 * positions, selection and event order. Items sit in an inner container that moves when the view
 * scrolls, so the checks add innerPosition() to an item's bounds to get its place in the view. The
 * y axis points up: the top of a view is its height, and a vertical list scrolled to its bottom
 * has an inner y of 0. Layout results can be read straight after a change, while animated
 * scrolling and page turns need frames stepped first.
 */
#include <string>
#include <vector>

#include "WidgetFixture.h"
#include "engine/Log.h"
#include "engine/TouchListener.h"
#include "engine/ui/Button.h"
#include "engine/ui/ListView.h"
#include "engine/ui/PageView.h"

using namespace engine;
using namespace engine::ui;

namespace {

class ListViewTest : public WidgetTest {
  protected:
    // The frame has to exist before rowWithButton() creates a button from it by name.
    void SetUp() override {
        WidgetTest::SetUp();
        solidFrame("item_btn.png", 80, 30, 0xff3060a0);
    }
    // The list's lower left corner lands on (100, 100), so a point inside the list becomes a
    // screen point by adding 100 to both coordinates. The tests' tap and drag positions depend on
    // this.
    ListView* addList(ListView::Direction dir, Size size, float margin) {
        ListView* l = ListView::create(size);
        l->setDirection(dir);
        l->setMargin(margin);
        l->setPosition(100, 100);
        scene()->addChild(l, 0, std::string("LIST"));
        return l;
    }
    // A plain row is not touch-enabled, so it can take part in layout without taking part in
    // selection.
    static Layout* row(Size s, const std::string& name = "") {
        Layout* r = Layout::create(s);
        r->setName(name);
        return r;
    }
    // A touch-enabled row holding a button; both record into the shared log.
    Layout* rowWithButton(int tag, std::vector<std::string>& log) {
        // The 80 by 30 button is centred in the 300 by 40 row and covers x 110 to 190, which
        // leaves free row on both sides for touches beside the button.
        Layout* r = row(Size(300, 40));
        r->setTouchEnabled(true);
        // A row that swallowed would keep the touch from the list's own listener, even when its
        // button lets the touch through.
        r->setSwallow(false);
        Button* b = Button::create("item_btn.png");
        b->setPosition(150, 20);
        b->setTag(tag);
        // The lambda holds a reference to the caller's log, so the log must live as long as clicks
        // can arrive.
        b->onClick([&log](Widget* w) { log.push_back("click " + std::to_string(w->tag())); });
        r->addChild(b, 0, std::string("BTN"));
        return r;
    }
};

}  // namespace

TEST_F(ListViewTest, AVerticalListFillsFromTheTopWithMargins) {
    ListView* l = addList(ListView::Direction::Vertical, Size(536, 150), 8);
    for (float h : {40.0f, 30.0f, 50.0f})
        l->pushBack(row(Size(540, h)));
    // Item tops: 150, 150 - 40 - 8, 150 - 40 - 8 - 30 - 8.
    EXPECT_EQ(l->item(0)->bounds().maxY() + l->innerPosition().y, 150);
    EXPECT_EQ(l->item(1)->bounds().maxY() + l->innerPosition().y, 102);
    EXPECT_EQ(l->item(2)->bounds().maxY() + l->innerPosition().y, 64);
    // The three rows and two margins take 40 + 30 + 50 + 2 * 8 = 136, which is less than 150.
    EXPECT_EQ(l->innerSize().height, 150) << "shorter than the view: the container is the view";
    l->pushBack(row(Size(540, 60)));
    // The total is now 204. To keep the first row's top at 150 the container has to sit at 150 -
    // 204 = -54.
    EXPECT_EQ(l->innerSize().height, 40 + 30 + 50 + 60 + 3 * 8);
    EXPECT_EQ(l->item(0)->bounds().maxY() + l->innerPosition().y, 150) << "the top stays in view";
}

TEST_F(ListViewTest, AHorizontalListFillsFromTheLeftWhateverTheItemsAnchor) {
    ListView* l = addList(ListView::Direction::Horizontal, Size(470, 150), 10);
    for (int i = 0; i < 4; ++i) {
        Layout* seat = row(Size(110, 150));
        // A centred anchor puts this seat's position at its middle, so the list has to allow for
        // the anchor to bring the left edge to 120.
        if (i == 1) seat->setAnchor(0.5f, 0.5f);
        l->pushBack(seat);
    }
    // The step is 110 + 10 = 120, giving left edges 0, 120, 240 and 360. The last seat ends at
    // 470, exactly the view's width, so nothing is scrolled.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(l->item(static_cast<std::size_t>(i))->bounds().minX(),
                  static_cast<float>(i * 120))
            << i;
}

TEST_F(ListViewTest, PushInsertAndRemoveRedoTheLayout) {
    ListView* l = addList(ListView::Direction::Vertical, Size(536, 150), 8);
    l->pushBack(row(Size(540, 40), "line1"));
    l->pushBack(row(Size(540, 10), "spacer"));
    // A new line goes in before the trailing spacer.
    l->insert(row(Size(540, 40), "line2"), l->count() - 1);
    std::vector<std::string> names;
    for (Widget* w : l->items())
        names.push_back(w->name());
    EXPECT_EQ(names, (std::vector<std::string>{"line1", "line2", "spacer"}));
    EXPECT_EQ(l->item("line2"), l->item(1));
    EXPECT_EQ(l->item("none"), nullptr);
    // The insertion moved the spacer down by one line and one margin, from 102 to 54.
    EXPECT_EQ(l->item(2)->bounds().maxY() + l->innerPosition().y, 150 - 40 - 8 - 40 - 8);
    l->insert(row(Size(540, 40), "first"), 0);
    // The order is now first, line1, line2, spacer, so line1 has moved from index 0 to 1.
    EXPECT_EQ(l->indexOf(l->item(1)), 1);
    EXPECT_EQ(l->item(1)->name(), "line1");
    // Taking one item from each end leaves line1 and line2, and line2 closes up to the second
    // place at 102.
    l->removeItem(0);
    l->removeLast();
    EXPECT_EQ(l->count(), 2u);
    EXPECT_EQ(l->item(1)->name(), "line2");
    EXPECT_EQ(l->item(1)->bounds().maxY() + l->innerPosition().y, 150 - 40 - 8);
    l->removeAll();
    EXPECT_EQ(l->count(), 0u);
    // An index past the end gives null, even on an empty list.
    EXPECT_EQ(l->item(0), nullptr);
}

TEST_F(ListViewTest, SelectionComesBeforeTheTouchedButtonsClickAndTheListsOwnListener) {
    ListView* l = addList(ListView::Direction::Vertical, Size(300, 200), 6);
    std::vector<std::string> log;
    for (int i = 0; i < 3; ++i)
        l->pushBack(rowWithButton(i, log));
    // The index is read inside the callback, so it must already be set when the Start phase is
    // reported.
    l->onSelect([&log](ListView* sender, ListView::Select phase) {
        log.push_back(std::string(phase == ListView::Select::Start ? "start " : "end ") +
                      std::to_string(sender->selectedIndex()));
    });
    TouchListener* own = TouchListener::create();
    own->onBegan = [&log](Touch*) {
        log.push_back("list listener began");
        return true;
    };
    own->onEnded = [&log](Touch*) { log.push_back("list listener ended"); };
    director()->input().addTouchListener(own, l);

    // The third row's button: row tops at 200, 154, 108 -> button centre y = 108 - 20.
    Vec2 p = TestDriver::centreOf(l->item(2)->child("BTN"));
    EXPECT_EQ(p, Vec2(100 + 150, 100 + 88));
    m_driver.tap(p);
    // The press gives "start"; the release gives "end" and then "click". A click handler can
    // therefore rely on the selection being final.
    EXPECT_EQ(log, (std::vector<std::string>{"start 2", "end 2", "click 2"}))
        << "the button swallows, so the list's own listener hears nothing";

    log.clear();
    // child() is cast to Widget to reach setSwallow(). With swallowing off, the same touch goes on
    // to the list's listener after the button.
    static_cast<Widget*>(l->item(1)->child("BTN"))->setSwallow(false);
    m_driver.tap(TestDriver::centreOf(l->item(1)->child("BTN")));
    EXPECT_EQ(log, (std::vector<std::string>{"start 1", "list listener began", "end 1", "click 1",
                                             "list listener ended"}));
    EXPECT_EQ(l->selectedIndex(), 1);
}

TEST_F(ListViewTest, ATouchOnAPlainItemSelectsNothing) {
    ListView* l = addList(ListView::Direction::Vertical, Size(300, 200), 0);
    l->pushBack(row(Size(300, 40)));
    int events = 0;
    l->onSelect([&](ListView*, ListView::Select) { ++events; });
    // The row covers y 260 to 300 on screen, so this tap hits its middle. The index stays at -1,
    // the value for no selection.
    m_driver.tap(Vec2{250, 280});
    EXPECT_EQ(events, 0);
    EXPECT_EQ(l->selectedIndex(), -1);
}

TEST_F(ListViewTest, ADragOnARowScrollsTheListAndCancelsTheButtonsClick) {
    ListView* l = addList(ListView::Direction::Vertical, Size(300, 100), 0);
    std::vector<std::string> log;
    for (int i = 0; i < 6; ++i)
        l->pushBack(rowWithButton(i, log));
    float top = l->innerPosition().y;
    // Six rows of 40 make 240 in a view of 100, so the list starts at -140 with its first row at
    // the top.
    EXPECT_EQ(top, 100 - 240);
    Vec2 start = TestDriver::centreOf(l->item(1)->child("BTN"));
    m_driver.drag(start, start + Vec2(0, 60));
    // The container follows the finger one to one, from -140 to -80, with nothing lost to the
    // distance that tells a drag from a press.
    EXPECT_EQ(l->innerPosition().y, top + 60);
    EXPECT_EQ(std::count(log.begin(), log.end(), "click 1"), 0);
    // Dragging on a row beside its button scrolls too, and stops at the end.
    m_driver.drag(Vec2{120, 150}, {120, 400});
    // The finger travels 250, but only 80 are left between -80 and the end at 0.
    EXPECT_EQ(l->innerPosition().y, 0);
}

TEST_F(ListViewTest, ScrollToBottomEndsThereAndSlowsOnTheWay) {
    ListView* l = addList(ListView::Direction::Vertical, Size(536, 150), 8);
    for (int i = 0; i < 10; ++i)
        l->pushBack(row(Size(540, 40)));
    // Ten rows and nine margins make 472, so the list starts at 150 - 472 = -322.
    float from = l->innerPosition().y;
    ASSERT_LT(from, 0);
    l->scrollToBottom(0.2f, true);
    m_driver.step(1);  // starts counting on the next frame
    m_driver.step(6);  // half of the 12 frames
    float half = l->innerPosition().y;
    // Slowing towards the end means a fast start: after half the time the list must have covered
    // more than 0.6 * 322, about 193.
    EXPECT_GT(half - from, (0 - from) * 0.6f) << "more than half the way in half the time";
    EXPECT_LT(half, 0);
    m_driver.step(6);
    EXPECT_EQ(l->innerPosition().y, 0);
    EXPECT_FALSE(l->scrolling());
    // Without slowing the same point is half way.
    l->jumpToTop();
    l->scrollToBottom(0.2f, false);
    m_driver.step(6);
    // At constant speed half way is -161. One frame moves about 27, so the tolerance of 0.5 still
    // catches a scroll that is a single frame off.
    EXPECT_NEAR(l->innerPosition().y, from / 2, 0.5f);
}

TEST_F(ListViewTest, PagesTurnBySwipeAndCanBeSetInCode) {
    PageView* pv = PageView::create(Size(400, 300));
    pv->setAnchor(0.5f, 0.5f);
    pv->setPosition(640, 360);
    scene()->addChild(pv);
    for (int i = 0; i < 4; ++i)
        pv->addPage()->setName("map" + std::to_string(i + 1));
    std::vector<std::size_t> turns;
    pv->onTurn([&](PageView* sender) { turns.push_back(sender->page()); });
    EXPECT_EQ(pv->page(), 0u);
    // The view covers x 440 to 840, and this swipe moves 140 to the left, over a third of the page
    // width.
    m_driver.drag(Vec2{700, 360}, {560, 360});
    // After the release the page glides into place, so frames must pass before the position and
    // the turn event are checked.
    m_driver.step(30);
    EXPECT_EQ(pv->page(), 1u);
    EXPECT_EQ(pv->innerPosition().x, -400);
    EXPECT_EQ(turns, (std::vector<std::size_t>{1}));
    // A short drag settles back without a turn.
    m_driver.drag(Vec2{640, 360}, {620, 360});
    m_driver.step(30);
    EXPECT_EQ(pv->page(), 1u);
    EXPECT_EQ(pv->innerPosition().x, -400);
    pv->setPage(3);
    EXPECT_EQ(pv->page(), 3u);
    // Page numbers start at 0 and the names at 1, so page 3 is "map4".
    EXPECT_EQ(pv->item(pv->page())->name(), "map4");
    EXPECT_EQ(turns.size(), 1u) << "set in code: no turn event";
    pv->scrollToPage(2);
    m_driver.step(30);
    // Unlike setPage(), scrollToPage() reports its turn once the frames have run.
    EXPECT_EQ(turns, (std::vector<std::size_t>{1, 2}));
}

TEST_F(ListViewTest, APressInAListThatFitsItsViewStaysAPress) {
    ListView* l = addList(ListView::Direction::Vertical, Size(300, 200), 0);
    std::vector<std::string> log;
    l->pushBack(rowWithButton(0, log));
    Vec2 p = TestDriver::centreOf(l->item(0)->child("BTN"));
    // One row of 40 in a view of 200 leaves nothing to scroll. The finger moves 12 from the centre
    // of a button 30 high, so it is still on the button at release and the click counts.
    m_driver.drag(p, p + Vec2(0, 12));
    EXPECT_EQ(std::count(log.begin(), log.end(), "click 0"), 1);
    EXPECT_FALSE(l->dragging());
}
