/*
 * Checks that a check box toggles on a tap, reports the new state afterwards and chooses its
 * pictures from being selected and enabled together. SetUp places one box and writes each change
 * it reports into m_events, so a test compares the state of the box with the list of reports.
 * Changes made in code, taps on a disabled box and touches that leave it must keep that list
 * empty.
 */
#include <string>
#include <vector>

#include "WidgetFixture.h"
#include "engine/ui/CheckBox.h"

using namespace engine;
using namespace engine::ui;

namespace {

class CheckBoxTest : public WidgetTest {
  protected:
    void SetUp() override {
        WidgetTest::SetUp();
        solidFrame("off.png", 60, 60, 0xff202020);
        solidFrame("on.png", 60, 60, 0xffe0e0e0);
        solidFrame("cross.png", 60, 60, 0xff00c000);
        solidFrame("off_d.png", 60, 60, 0xff505050);
        solidFrame("cross_d.png", 60, 60, 0xff006000);
        // The order is background, selected background, cross, disabled background, disabled
        // cross. Each has its own colour, so the pixel at the centre names the picture on top.
        m_box = CheckBox::create("off.png", "on.png", "cross.png", "off_d.png", "cross_d.png");
        m_box->setPosition(200, 200);
        scene()->addChild(m_box, 0, std::string("BOX"));
        // A report that comes before the change gets an extra text, so the plain comparison of
        // m_events also fails on a wrong order.
        m_box->onChange([this](CheckBox* sender, bool on) {
            // The state has already changed when the callback runs.
            m_events.push_back(std::string(on ? "selected" : "unselected") +
                               (sender->selected() == on ? "" : " (stale state)"));
        });
    }
    CheckBox* m_box = nullptr;
    std::vector<std::string> m_events;
};

}  // namespace

TEST_F(CheckBoxTest, ATapTogglesAndThenReportsTheNewState) {
    m_driver.tap("BOX");
    EXPECT_TRUE(m_box->selected());
    m_driver.tap("BOX");
    EXPECT_FALSE(m_box->selected());
    EXPECT_EQ(m_events, (std::vector<std::string>{"selected", "unselected"}));
}

TEST_F(CheckBoxTest, SettingTheStateInCodeReportsNothing) {
    m_box->setSelected(true);
    m_box->setSelected(false);
    m_box->setSelected(true);
    // Two frames are run so that a report sent late would be seen as well.
    m_driver.step(2);
    EXPECT_TRUE(m_box->selected());
    EXPECT_TRUE(m_events.empty());
}

TEST_F(CheckBoxTest, ADisabledBoxIgnoresTapsSoTheChosenOneCannotBeUnchosen) {
    m_box->setSelected(true);
    // Disabling the selected box is how a group keeps one chosen: the mall test expects its picked
    // tab to be selected and disabled in the same way.
    m_box->setEnabled(false);
    m_driver.tap("BOX");
    EXPECT_TRUE(m_box->selected());
    EXPECT_TRUE(m_events.empty());
}

TEST_F(CheckBoxTest, PicturesFollowTheState) {
    struct Case {
        bool selected, enabled;
        const char* background;
        const char* cross;
        // The colour of the topmost picture: with a cross it is the cross's colour, as the cross
        // covers the background at the centre. A disabled box uses one background whether selected
        // or not, and the cross alone tells the two apart.
        uint32_t pixel;
    } cases[] = {
        {false, true, "off.png", "", 0xff202020},
        {true, true, "on.png", "cross.png", 0xff00c000},
        {false, false, "off_d.png", "", 0xff505050},
        {true, false, "off_d.png", "cross_d.png", 0xff006000},
    };
    for (const Case& c : cases) {
        // Both properties are set in every round, so no case depends on the one before it.
        m_box->setSelected(c.selected);
        m_box->setEnabled(c.enabled);
        EXPECT_EQ(m_box->showingBackground(), c.background);
        EXPECT_EQ(m_box->showingCross(), c.cross);
        EXPECT_TRUE(close(capture().at(200, 200), c.pixel)) << c.background << " " << c.cross;
    }
}

TEST_F(CheckBoxTest, ATouchThatLeavesTheBoxChangesNothing) {
    // Starts on the box and ends far outside its 60 x 60 area, so the touch began there but makes
    // no click.
    m_driver.drag(Vec2{200, 200}, {500, 500});
    EXPECT_FALSE(m_box->selected());
    EXPECT_TRUE(m_events.empty());
}
