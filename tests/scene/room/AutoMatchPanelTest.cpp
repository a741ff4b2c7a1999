// The matching panel in the lobby: its label, its clock, and cancel, which asks on every press
// while the panel waits for the server's answer.
#include <climits>

#include "RoomEntryFixture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "room/AutoMatchPanel.h"

namespace {

class MatchPanelScene : public RoomEntryScene {
  protected:
    // The lobby with the panel the server's first answer opens.
    AutoMatchPanel* openSearching(int autotype) {
        World* w = openLobby();
        if (!w) return nullptr;
        // The cancel flag stays unset, which makes this an answer that opens the panel; the same
        // message with the flag set removes it.
        Terminal::FastMatchRes res;
        res.set_autotype(autotype);
        fromGate(cmd::kFastMatch, res);
        driver().step(1);
        return panel();
    }
    // Looks the panel up afresh on each call, so a test can ask after a removal without touching
    // an old pointer. Gives null when there is no lobby, no such child, or a child of another
    // type.
    AutoMatchPanel* panel() {
        World* w = find<World>();
        return w ? dynamic_cast<AutoMatchPanel*>(w->child(World::kAutoMatchPanel)) : nullptr;
    }
    std::string clock() {
        // The panel must be open here, since its pointer is used unchecked. A missing text gives
        // "?", which equals no clock reading.
        auto* secs = dynamic_cast<engine::ui::Text*>(panel()->child(AutoMatchPanel::kSecs));
        return secs ? secs->string() : "?";
    }
};

}  // namespace

TEST_F(MatchPanelScene, TheAnswerOpensThePanelWithItsLabelAtTheTopOfTheScreen) {
    // Type 7 stands for a value without a label of its own, which shares the team label with type
    // 3.
    struct Case {
        int autotype;
        const char* key;
    } cases[] = {{1, "auto_1x1"}, {2, "auto_2x2"}, {3, "auto_team"}, {7, "auto_team"}};
    for (const Case& c : cases) {
        AutoMatchPanel* p = openSearching(c.autotype);
        ASSERT_NE(nullptr, p) << c.autotype;
        EXPECT_EQ(AutoMatchPanel::kZOrder, p->zOrder());
        auto* label = dynamic_cast<engine::ui::Text*>(p->child(AutoMatchPanel::kLabel));
        ASSERT_NE(nullptr, label);
        EXPECT_EQ(CGameCfg::instance()->nameText(c.key), label->string()) << c.autotype;
        // If the name text were missing, the comparison above could pass with two empty strings.
        EXPECT_FALSE(label->string().empty());
        EXPECT_FLOAT_EQ(HeadlessDirector::kWidth / 2.0f, p->position().x);
        EXPECT_FLOAT_EQ(HeadlessDirector::kHeight - p->contentSize().height / 2, p->position().y);
        // With a height of 0 the position check would hold for a panel without any extent.
        EXPECT_GT(p->contentSize().height, 0);
    }
}

TEST_F(MatchPanelScene, TheClockCountsFramesIntoMinutesAndSeconds) {
    AutoMatchPanel* p = openSearching(1);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ("00:00", clock());
    // The counter starts at 1: the first second lasts until the 60th frame.
    driver().step(58);
    EXPECT_EQ("00:00", clock());
    // 1 + 58 = 59 frames is still second 0; this frame makes 60, and 60 / 60 is 1.
    driver().step(1);
    EXPECT_EQ("00:01", clock());
    struct Case {
        int before;  // the counter before one more frame
        const char* shown;
    } cases[] = {
        {60 * 60 - 2, "00:59"},
        {60 * 60 - 1, "01:00"},
        {60 * 60 * 100 - 1, "100:00"},
        // A search of a thousand minutes and more keeps every digit.
        {60 * 60 * 1000 - 1, "1000:00"},
        {60 * 60 * 1000 + 60 * 59, "1000:59"},
        {60 * 60 * 10000 - 1, "10000:00"},
        {INT_MAX - 1, "596523:14"},
        {INT_MAX, "596523:14"},
    };
    // One frame runs after the counter is set: 3598 becomes 3599, and 3599 / 60 is 59 seconds,
    // while 3599 becomes 3600 and shows a full minute. From INT_MAX the counter must not go on, as
    // signed overflow is undefined, so the last two cases read the same.
    for (const Case& c : cases) {
        p->setFrames(c.before);
        driver().step(1);
        EXPECT_EQ(c.shown, clock()) << c.before;
    }
}

TEST_F(MatchPanelScene, ClockTextOfWholeSeconds) {
    // Minutes are not wrapped into hours and take as many digits as they need: INT_MAX is 35791394
    // * 60 + 7. Negative seconds read as zero.
    struct Case {
        int secs;
        const char* text;
    } cases[] = {{0, "00:00"},
                 {59, "00:59"},
                 {60, "01:00"},
                 {5999, "99:59"},
                 {60000, "1000:00"},
                 {600000, "10000:00"},
                 {INT_MAX, "35791394:07"},
                 {-5, "00:00"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.text, AutoMatchPanel::clockText(c.secs)) << c.secs;
}

TEST_F(MatchPanelScene, EveryCancelPressAsksAndOnlyTheAnswerRemovesThePanel) {
    AutoMatchPanel* p = openSearching(2);
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(asksSoFar().empty());  // opening asks nothing
    driver().tapNode(p->closeButton());
    // A frame passes between the presses, so the second one meets a panel that has already asked
    // and is still waiting.
    driver().step(1);
    driver().tapNode(p->closeButton());
    driver().step(1);
    const std::vector<cmsg> asks = asksSoFar();
    ASSERT_EQ(2u, asks.size());
    for (const cmsg& m : asks) {
        EXPECT_EQ(cmd::kFastMatch, m.cmd);
        const auto ask = parsed<Terminal::FastMatchAsk>(m);
        // The cancel ask carries type 0 although the search was of type 2; the flag alone marks it
        // as a cancel.
        EXPECT_EQ(0, ask.autotype());
        EXPECT_TRUE(ask.docancel());
    }
    EXPECT_EQ(p, panel());

    Terminal::FastMatchRes res;
    res.set_autotype(2);
    res.set_docancel(true);
    fromGate(cmd::kFastMatch, res);
    driver().step(1);
    EXPECT_EQ(nullptr, panel());
    // The second answer finds nothing to remove.
    fromGate(cmd::kFastMatch, res);
    // With no panel left, a cancel answer must neither open a new one nor raise a dialog.
    driver().step(1);
    EXPECT_EQ(nullptr, panel());
    EXPECT_TRUE(tipDialogs().empty());
}

TEST_F(MatchPanelScene, AMatchFoundRemovesThePanelAndJoinsTheRoom) {
    ASSERT_NE(nullptr, openSearching(1));
    Terminal::AutoMatchOK found;
    // This room number is above 2147483647, so it would not survive a trip through a signed 32-bit
    // integer.
    found.set_roomid(3000000001u);
    fromGate(cmd::kAutoMatchOK, found);
    driver().step(1);
    EXPECT_EQ(nullptr, panel());
    const std::vector<cmsg> asks = asksSoFar();
    // Exactly one ask also shows that removing the panel this way sends no cancel.
    ASSERT_EQ(1u, asks.size());
    EXPECT_EQ(cmd::kJoinRoom, asks[0].cmd);
    EXPECT_EQ(3000000001u, parsed<Terminal::JoinRoomAsk>(asks[0]).roomid());
}

TEST_F(MatchPanelScene, ARefusedSearchShowsItsTextAndNoPanel) {
    ASSERT_NE(nullptr, openLobby());
    Terminal::FastMatchRes res;
    res.set_autotype(1);
    // The answer names a valid type, yet the error code decides and no panel opens.
    fromGate(cmd::kFastMatch, res, err::kBusy);
    driver().step(1);
    EXPECT_EQ(nullptr, panel());
    ASSERT_EQ(1u, tipDialogs().size());
    EXPECT_EQ(CGameCfg::instance()->errValue(err::kBusy), tipDialogs()[0]->text());
}

TEST_F(MatchPanelScene, ASecondAnswerKeepsTheOnePanelAndItsClock) {
    AutoMatchPanel* p = openSearching(1);
    ASSERT_NE(nullptr, p);
    // From the starting 1 this gives 121 frames, and the frame after the second answer makes 122,
    // so 2 seconds. A clock started again would read 00:00.
    driver().step(120);
    Terminal::FastMatchRes res;
    res.set_autotype(1);
    fromGate(cmd::kFastMatch, res);
    driver().step(1);
    EXPECT_EQ(p, panel());
    EXPECT_EQ("00:02", clock());
    // Looking a child up by name yields a single node and would hide a duplicate, so the children
    // are counted.
    int panels = 0;
    for (engine::Node* c : find<World>()->children())
        panels += c->name() == World::kAutoMatchPanel;
    EXPECT_EQ(1, panels);
}
