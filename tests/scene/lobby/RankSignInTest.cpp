// The lobby's rank board, today's richest, the sign-in panel and the activity page.
#include <ctime>
#include <string>
#include <vector>

#include "LobbyFixture.h"
#include "engine/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/ListView.h"
#include "lobby/ActivityDlg.h"
#include "lobby/RankDlg.h"
#include "lobby/SignInPanel.h"
#include "lobby/TodayRichestPanel.h"

using engine::Node;

namespace {

// Noon of a fixed local day, so that "yesterday" and "today" never straddle a midnight.
int64_t localNoon() {
    // A fresh tm is all zeros, so only the fields that differ need setting. Months count from 0,
    // which makes 11 December.
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 20;
    t.tm_hour = 12;
    // A negative value makes mktime work out daylight saving for that date itself; the 0 left by
    // the initialiser would insist on standard time.
    t.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&t));
}

// Seconds in 24 hours. Taken from noon, it lands around noon of the day before, so even a clock
// change of an hour cannot move it to another date.
constexpr int64_t kDay = 86400;

// Five rows with t 1 and one with t 2; the tests find them again in list(1) and list(2), while
// list(3) stays empty. The values fall by 100 from 5000 (W1) to 4600 (W5), so the rows already
// stand in the order of their places.
Terminal::ListRandBoard fiveWeekRows() {
    Terminal::ListRandBoard b;
    for (int i = 0; i < 5; ++i) {
        auto* item = b.add_items();
        item->set_roleid(200 + i);
        item->set_nickname("W" + std::to_string(i + 1));
        // Alternates the two pictures: W1, W3 and W5 get sex 2, W2 and W4 get sex 1.
        item->set_sex(i % 2 ? 1 : 2);
        item->set_t(1);
        item->set_v(5000 - i * 100);
    }
    auto* total = b.add_items();
    total->set_roleid(300);
    total->set_nickname("T1");
    total->set_t(2);
    total->set_v(77);
    return b;
}

std::string textOf(Node* n, const std::string& name) {
    auto* t = n ? dynamic_cast<engine::ui::Text*>(n->child(name)) : nullptr;
    return t ? t->string() : "<none>";
}

class LobbyRanks : public LobbyScene {
  protected:
    // Opens the board the way a player does, then waits until it reports itself ready, so the
    // caller can read its lists and tabs. It uses EXPECT because ASSERT cannot be used in a
    // function that returns a value; callers must check the result for null themselves.
    RankDlg* openBoard(World* w) {
        EXPECT_TRUE(driver().tap("//" + std::string(World::kRank)));
        auto* board = dynamic_cast<RankDlg*>(w->child(World::kRankBoard));
        EXPECT_NE(nullptr, board);
        if (!board) return nullptr;
        EXPECT_TRUE(driver().runUntil([&] { return board->ready(); }, 60));
        return board;
    }
};

}  // namespace

// The panel gets its clock as an argument, so the cases share one fixed noon. Marks last only if
// the previous sign-in fell on today or yesterday by date, not by elapsed hours: 13 hours before
// noon is 23:00 yesterday and keeps its 5 marks, two days before drops 3 to 0. A count of 6 from
// yesterday is a finished cycle and starts with none. Only a sign-in earlier today disables the
// button.
TEST_F(LobbyRanks, SignInCellsFollowTheStreak) {
    const int64_t now = localNoon();
    struct Case {
        const char* what;
        int count;
        int64_t last;
        int marked;
        bool enabled;
    } cases[] = {
        {"yesterday, 3 days", 3, now - kDay, 3, true},
        {"the day before yesterday, 3 days", 3, now - 2 * kDay, 0, true},
        {"yesterday, a full cycle", 6, now - kDay, 0, true},
        {"earlier today, 2 days", 2, now - 3600, 2, false},
        {"never", 0, 0, 0, true},
        {"yesterday late evening, 5 days", 5, now - 13 * 3600, 5, true},
    };
    openLobby();
    for (const Case& c : cases) {
        SignInPanel* p = SignInPanel::create(c.count, c.last, now);
        ASSERT_NE(nullptr, p);
        // The panel is never added to a scene, so this reference is what holds it until the end of
        // the loop body.
        engine::RefPtr<SignInPanel> keep(p);
        for (int i = 0; i < SignInPanel::kDays; ++i)
            EXPECT_EQ(i < c.marked, p->passed(i)) << c.what << " cell " << i;
        EXPECT_EQ(c.enabled, p->button()->enabled()) << c.what;
    }
}

TEST_F(LobbyRanks, SignInCellsShowTheirDayAndReward) {
    openLobby();
    SignInPanel* p = SignInPanel::create(0, 0, localNoon());
    engine::RefPtr<SignInPanel> keep(p);
    const std::vector<int> rewards = CGameCfg::instance()->signins();
    for (int i = 0; i < SignInPanel::kDays; ++i) {
        Node* cell = p->cell(i);
        ASSERT_NE(nullptr, cell);
        EXPECT_EQ("Day " + std::to_string(i + 1), textOf(cell, "LABEL"));
        // A reward list shorter than the row of cells is allowed for: the cells beyond its end
        // must show a blank reward.
        const std::string reward =
            i < static_cast<int>(rewards.size()) ? std::to_string(rewards[i]) : "";
        EXPECT_EQ(reward, textOf(cell, "REWARD")) << i;
        EXPECT_EQ("signin_golds" + std::to_string(i + 1) + ".png",
                  dynamic_cast<engine::Sprite*>(cell->child("GOLDS"))->frameName());
    }
    // Marking is idempotent and ignores cells outside the six.
    p->showPassDay(2);
    // The repeated call and the two indexes just outside the range, -1 and 6, must all leave the
    // marks as they are.
    p->showPassDay(2);
    p->showPassDay(-1);
    p->showPassDay(6);
    int marks = 0;
    for (int i = 0; i < SignInPanel::kDays; ++i)
        marks += p->passed(i);
    EXPECT_EQ(1, marks);
    // passed() gives the same answer for one mark or two, so the children are counted as well:
    // four in all, less the three fixed ones, leaves one.
    EXPECT_EQ(1u, p->cell(2)->children().size() - 3);  // label, golds, reward, one mark
}

TEST_F(LobbyRanks, TheSignInButtonDisablesItselfAndTheLobbyRebuildsThePanel) {
    // Here the lobby builds the panel from the own role and the real clock. Two sign-ins with a
    // stamp of now must mark cells 0 and 1 and leave cell 2 open.
    control()->role().setSignTimes(2);
    control()->role().setSignStamp(static_cast<int>(std::time(nullptr)));
    World* w = openLobby();
    ASSERT_TRUE(driver().tap("//" + std::string(World::kSignIn)));
    auto* panel = dynamic_cast<SignInPanel*>(w->child(World::kSignInDlg));
    ASSERT_NE(nullptr, panel);
    EXPECT_FALSE(panel->button()->enabled()) << "signed in today already";
    EXPECT_TRUE(panel->passed(0) && panel->passed(1) && !panel->passed(2));

    driver().tapNode(panel->closeButton());
    driver().step(1);
    // Closing removes the panel instead of hiding it, so the next tap has to build a new one.
    EXPECT_EQ(nullptr, w->child(World::kSignInDlg));

    // The count is still 2, but a stamp three days old breaks the streak. The new panel showing
    // this proves that it reads the role when it opens.
    control()->role().setSignStamp(static_cast<int>(std::time(nullptr) - 3 * kDay));
    ASSERT_TRUE(driver().tap("//" + std::string(World::kSignIn)));
    panel = dynamic_cast<SignInPanel*>(w->child(World::kSignInDlg));
    ASSERT_NE(nullptr, panel);
    EXPECT_TRUE(panel->button()->enabled());
    EXPECT_FALSE(panel->passed(0)) << "a missed day starts the cycle again";
}

TEST_F(LobbyRanks, TheWeekBoardShowsPlacesAndTheEmptyScoreBoardNothing) {
    control()->setRankBoard(fiveWeekRows());
    World* w = openLobby();
    RankDlg* board = openBoard(w);
    ASSERT_NE(nullptr, board);
    EXPECT_FALSE(w->child(World::kRank)->visible()) << "the RANK button hides while open";
    EXPECT_TRUE(board->tab(1)->selected());
    // The tab on show is disabled, and is enabled again once another tab is chosen.
    EXPECT_FALSE(board->tab(1)->enabled());
    engine::ui::ListView* week = board->list(1);
    ASSERT_EQ(5u, week->items().size());
    for (int i = 0; i < 5; ++i) {
        Node* row = week->items()[i];
        auto* place = dynamic_cast<engine::Sprite*>(row->child("PLACE"));
        ASSERT_NE(nullptr, place);
        // The first three places have a picture each and no number. From the fourth on, all share
        // one picture with the number as its child: i = 3 gives rankx.png with "4".
        if (i < 3) {
            EXPECT_EQ("rank" + std::to_string(i + 1) + ".png", place->frameName());
            EXPECT_EQ(nullptr, place->child("PLACE_NUM"));
        } else {
            EXPECT_EQ("rankx.png", place->frameName());
            EXPECT_EQ(std::to_string(i + 1), textOf(place, "PLACE_NUM"));
        }
        EXPECT_EQ("W" + std::to_string(i + 1), textOf(row, "NICKNAME"));
        EXPECT_EQ(std::to_string(5000 - i * 100), textOf(row, "VALUE"));
        EXPECT_EQ("rank_cash_ico.png",
                  dynamic_cast<engine::Sprite*>(row->child("VALUE_ICON"))->frameName());
        EXPECT_EQ(i % 2 ? "ui_main_boy.png" : "ui_main_girl.png",
                  dynamic_cast<engine::Sprite*>(row->child("SEX"))->frameName());
    }
    EXPECT_TRUE(week->visible());
    EXPECT_FALSE(board->list(3)->visible());

    board->onClickTab(board->tab(3));
    EXPECT_TRUE(board->list(3)->visible());
    EXPECT_FALSE(week->visible());
    EXPECT_TRUE(board->list(3)->items().empty());
    EXPECT_TRUE(board->tab(1)->enabled());

    board->onClickTab(board->tab(2));
    ASSERT_EQ(1u, board->list(2)->items().size());
    EXPECT_EQ("T1", textOf(board->list(2)->items()[0], "NICKNAME"));
}

TEST_F(LobbyRanks, ReopeningShowsTheStoredBoardAndANewBoardRefillsIt) {
    control()->setRankBoard(fiveWeekRows());
    World* w = openLobby();
    RankDlg* board = openBoard(w);
    ASSERT_NE(nullptr, board);
    board->onCloseDlg();
    // Closing takes several frames, and only when the board has become invisible are the RANK
    // button and the final position checked.
    ASSERT_TRUE(driver().runUntil([&] { return !board->visible(); }, 60));
    EXPECT_TRUE(w->child(World::kRank)->visible());
    EXPECT_LT(board->position().x, 0) << "slid back off the left edge";

    ASSERT_EQ(board, openBoard(w)) << "the board is reused";
    EXPECT_EQ(5u, board->list(1)->items().size()) << "the stored rows at once";

    Terminal::ListRandBoard fresh;
    auto* one = fresh.add_items();
    one->set_roleid(9);
    one->set_nickname("Fresh");
    one->set_t(1);
    one->set_v(1);
    // The posted message carries no rows, so the stored board must be replaced before it is sent;
    // the open board then refills from the store.
    control()->setRankBoard(fresh);
    post(cmd::kListRankBoard);
    driver().step(2);
    // One row, not six: the new board replaces the old rows.
    ASSERT_EQ(1u, board->list(1)->items().size());
    EXPECT_EQ("Fresh", textOf(board->list(1)->items()[0], "NICKNAME"));
    EXPECT_TRUE(board->tab(1)->selected());
}

TEST_F(LobbyRanks, TodaysRichestShowsTheNickname) {
    World* w = openLobby();
    auto* richest = dynamic_cast<TodayRichestPanel*>(w->child(World::kRichest));
    ASSERT_NE(nullptr, richest);
    // Dashes fill the place of the name until an answer has arrived.
    EXPECT_EQ("---", richest->nickname()->string());
    post(cmd::kTodayRichest, err::kOk, R"("roleid":77,"nickname":"Sequoia","avatar":"")");
    driver().step(2);
    EXPECT_EQ("Sequoia", richest->nickname()->string());
    EXPECT_EQ("ui_main_head_place.png", richest->head()->frameName());
}

TEST_F(LobbyRanks, TheActivityPageLeadsToTheRankBoard) {
    control()->setRankBoard(fiveWeekRows());
    World* w = openLobby();
    ASSERT_TRUE(driver().tap("//" + std::string(World::kActivity)));
    auto* dlg = dynamic_cast<ActivityDlg*>(w->child(World::kActivityDlg));
    ASSERT_NE(nullptr, dlg);
    ASSERT_TRUE(driver().tap("//" + std::string(ActivityDlg::kGoRank)));
    // The same tap removes the page and opens the board, without the RANK button being touched.
    EXPECT_EQ(nullptr, w->child(World::kActivityDlg));
    auto* board = dynamic_cast<RankDlg*>(w->child(World::kRankBoard));
    ASSERT_NE(nullptr, board);
    EXPECT_TRUE(driver().runUntil([&] { return board->ready(); }, 60));
}
