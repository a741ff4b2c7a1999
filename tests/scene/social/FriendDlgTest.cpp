// The friend dialog in the lobby: its tabs, the friend list and a conversation, sending and
// deleting, the search keypad, and the applications with their red point.
#include <gtest/gtest.h>

#include <string>

#include "SocialScene.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/DigitText.h"
#include "engine/ui/ListView.h"
#include "engine/ui/TextField.h"
#include "lobby/MyFriendDlg.h"

using engine::ui::CheckBox;
using engine::ui::Text;

namespace {

// Plays both ends of the lobby's friend dialog: taps and direct handler calls stand for the
// player, and frames fed through the control core stand for the server. The fixture lays down role
// data with two listed friends, and open() brings the dialog up over it. The checks then read back
// widgets, role data and the frames the lobby sent. sent() takes frames off the link in order, so
// an expected ask has to be read before nothingSent() can speak about a later step. After a close,
// a test fetches the dialog pointer again.
constexpr uint32_t kBo = 7001;  // online
constexpr uint32_t kCy = 7002;  // offline

class FriendDlg : public SocialScene {
  protected:
    // Extends the base role data. Bo has one stored line and Cy has none, so a test picks the
    // friend by whether it needs a conversation that already holds something.
    Common::RoleData role() const override {
        Common::RoleData r = LobbyScene::role();
        auto* bo = r.add_friends();
        bo->set_roleid(kBo);
        bo->set_sex(1);
        bo->set_nickname("Bo");
        bo->set_online(true);
        // The pair holds the time first and the words second. The conversation shows them as
        // "Bo(12-26 05:00)" and "are you there".
        auto* line = bo->add_msgs();
        line->set_first("12-26 05:00");
        line->set_second("are you there");
        auto* cy = r.add_friends();
        cy->set_roleid(kCy);
        cy->set_sex(2);
        cy->set_nickname("Cy");
        cy->set_online(false);
        // Offered by the server for room invitations only: never a row of the friend list.
        auto* offered = r.add_friends();
        offered->set_roleid(900001);
        offered->set_nickname("Computer");
        offered->set_online(true);
        offered->set_offered(true);
        return r;
    }

    // Returns null when the lobby did not open or the tap brought no dialog. A gtest ASSERT cannot
    // stand in a function that returns a value, so each caller asserts on the result before using
    // it.
    MyFriendDlg* open() {
        World* w = openLobby();
        if (!w) return nullptr;
        driver().tap("//FRIEND");
        driver().step(1);
        return dynamic_cast<MyFriendDlg*>(w->child(World::kFriendDlg));
    }
    // Looks the row up by nickname on each call, so no row pointer is held across a rebuild of the
    // list. The role id is in the row's tag, not in its name.
    CheckBox* row(MyFriendDlg* d, const std::string& nickname) {
        return dynamic_cast<CheckBox*>(d->friendList()->item(nickname));
    }
    static std::string textOf(engine::Node* n, const char* child) {
        auto* t = n ? dynamic_cast<Text*>(n->child(child)) : nullptr;
        return t ? t->string() : "<none>";
    }
    // Feeds a tip with a single application. The fixed sex and time matter: the agree ask is later
    // checked for sex 1, and the row for this very time.
    void pushApplication(uint32_t roleid, const std::string& nickname) {
        Terminal::TipApplyFriend tip;
        auto* item = tip.add_items();
        item->set_roleid(roleid);
        item->set_sex(1);
        item->set_nickname(nickname);
        item->set_dtime("2026-12-26 05:10");
        feed(cmd::kTipApplyFriend, tip);
    }
    // A button that cannot be found counts as one without a point.
    bool redPoint(const char* button) {
        engine::Node* b = driver().find(std::string("//") + button);
        return b && b->child(World::kPoint);
    }
};

TEST_F(FriendDlg, OpensOnTheFriendTabWithTheListAndNoConversation) {
    MyFriendDlg* d = open();
    ASSERT_NE(nullptr, d);
    EXPECT_TRUE(d->tab(MyFriendDlg::kTabFriend)->selected());
    // The tab in front is selected and disabled at once, while the others stay enabled. The chosen
    // row of the friend list follows the same rule.
    EXPECT_FALSE(d->tab(MyFriendDlg::kTabFriend)->enabled());
    EXPECT_TRUE(d->tab(MyFriendDlg::kTabSearch)->enabled());
    EXPECT_TRUE(d->child(MyFriendDlg::kPageFriend)->visible());
    EXPECT_FALSE(d->child(MyFriendDlg::kPageSearch)->visible());
    EXPECT_FALSE(d->child(MyFriendDlg::kPageApplication)->visible());

    ASSERT_EQ(2u, d->friendList()->count()) << "the offered role is not listed";
    // Online first.
    EXPECT_EQ("Bo", d->friendList()->item(0)->name());
    EXPECT_EQ("ui_friend_item.png", row(d, "Bo")->showingBackground());
    EXPECT_EQ("ui_friend_item_off.png", row(d, "Cy")->showingBackground());
    // The tag is an int and the role id unsigned, so the cast keeps both sides of the comparison
    // signed.
    EXPECT_EQ(static_cast<int>(kBo), row(d, "Bo")->tag());
    EXPECT_EQ("Bo", textOf(row(d, "Bo"), "NICKNAME"));
    EXPECT_EQ(0u, d->chatList()->count());
    // With no friend chosen both buttons are off. The handlers are then called directly, which
    // checks that they hold back by themselves and do not lean on the buttons.
    EXPECT_FALSE(d->sendButton()->enabled());
    EXPECT_FALSE(d->deleteButton()->enabled());
    // Nothing selected: sending and deleting do nothing.
    d->onSendChat();
    d->onDeleteFriend();
    EXPECT_TRUE(tipDialogs().empty());
    EXPECT_TRUE(nothingSent());
}

TEST_F(FriendDlg, ChoosingAFriendShowsTheConversationAndLinesArriveInIt) {
    MyFriendDlg* d = open();
    ASSERT_NE(nullptr, d);
    driver().tapNode(row(d, "Bo"));
    driver().step(1);
    EXPECT_TRUE(row(d, "Bo")->selected());
    EXPECT_FALSE(row(d, "Bo")->enabled());
    EXPECT_EQ("ui_friend_item_on.png", row(d, "Bo")->showingCross());
    // The choice is also kept in the role data, which outlives the dialog. At the end of this test
    // the reopened dialog has Bo selected again.
    EXPECT_EQ(kBo, control()->role().chatFriend());
    EXPECT_TRUE(d->sendButton()->enabled());
    EXPECT_TRUE(d->deleteButton()->enabled());
    // One line and the blank row after it.
    ASSERT_EQ(2u, d->chatList()->count());
    auto* who = dynamic_cast<Text*>(d->chatList()->item(0)->child("WHO"));
    ASSERT_NE(nullptr, who);
    EXPECT_EQ("Bo(12-26 05:00)", who->string());
    EXPECT_EQ(engine::Rgb::orange(), who->color());
    EXPECT_EQ("are you there", textOf(d->chatList()->item(0), "MSG"));

    // The own line comes back from the server; then another friend's line waits for its row.
    Terminal::RecvFriendMsg line;
    // The friend id names the conversation and the role id the speaker. Here they differ, so the
    // line belongs to Bo's conversation but is shown as the player's own, under Juniper and in
    // green.
    line.set_friend_id(kBo);
    line.set_roleid(4711);
    line.set_msg("yes");
    line.set_dtime("12-26 05:01");
    feed(cmd::kRecvFriendMsg, line);
    // Two rows become three and the new line stands at index 1, so it goes in ahead of the blank
    // row, which stays last.
    ASSERT_EQ(3u, d->chatList()->count());
    auto* mine = dynamic_cast<Text*>(d->chatList()->item(1)->child("WHO"));
    ASSERT_NE(nullptr, mine);
    EXPECT_EQ("Juniper(12-26 05:01)", mine->string());
    EXPECT_EQ(engine::Rgb::green(), mine->color());
    // The message is reused with its old words and time; only the ids change. Cy's conversation is
    // not the open one, so the list keeps its three rows while the line is stored with Cy in the
    // role data.
    line.set_friend_id(kCy);
    line.set_roleid(kCy);
    feed(cmd::kRecvFriendMsg, line);
    EXPECT_EQ(3u, d->chatList()->count());
    EXPECT_EQ(1u, control()->role().getAFriend(kCy).msgs.size());

    // Reopened, the dialog shows the same conversation.
    d->onCloseDlg(nullptr);
    driver().tap("//FRIEND");
    driver().step(1);
    d = dynamic_cast<MyFriendDlg*>(lobby()->child(World::kFriendDlg));
    ASSERT_NE(nullptr, d);
    EXPECT_TRUE(row(d, "Bo")->selected());
    EXPECT_EQ(3u, d->chatList()->count());
}

TEST_F(FriendDlg, SendingGoesOnlyToTheServerAndDirtyWordsStayHere) {
    MyFriendDlg* d = open();
    ASSERT_NE(nullptr, d);
    // Cy has no stored lines, so the conversation is the blank row alone. The count of 1 at the
    // end of the test therefore means that the sent line was not added. Being offline does not
    // keep a friend from being written to.
    driver().tapNode(row(d, "Cy"));
    driver().step(1);
    d->onSendChat();  // empty field
    EXPECT_TRUE(nothingSent());

    // Makes sure the loaded word list covers this phrase. Without that, the refusal below would
    // have no ground.
    ASSERT_TRUE(CGameCfg::instance()->isContainSensitive("you shit"));
    d->messageField()->setString("you shit");
    d->onSendChat();
    EXPECT_TRUE(nothingSent());
    EXPECT_EQ(std::vector<std::string>{CGameCfg::instance()->tipText("dirty_word")}, textTips());
    // A refused text stays in the field so it can be edited, while a text that was sent clears it.
    EXPECT_EQ("you shit", d->messageField()->string());

    d->messageField()->setString("hello there");
    driver().tapNode(d->sendButton());
    cmsg f;
    ASSERT_TRUE(sent(f));
    EXPECT_EQ(cmd::kSendFriendMsg, f.cmd);
    Terminal::SendFriendMsg ask;
    ASSERT_TRUE(ask.ParseFromString(f.data));
    EXPECT_EQ(kCy, ask.roleid());
    EXPECT_EQ("hello there", ask.msg());
    EXPECT_EQ("", d->messageField()->string());
    // Not shown until the server hands it back.
    EXPECT_EQ(1u, d->chatList()->count());
}

TEST_F(FriendDlg, DeletingAsksFirstAndTheAnswerClosesTheConversation) {
    MyFriendDlg* d = open();
    ASSERT_NE(nullptr, d);
    driver().tapNode(row(d, "Bo"));
    driver().step(1);

    driver().tapNode(d->deleteButton());
    driver().step(1);
    auto tips = tipDialogs();
    ASSERT_EQ(1u, tips.size());
    EXPECT_EQ("Remove Bo from your friends?", tips[0]->text());
    // Closing the question counts as a no, so no ask goes out.
    tips[0]->onCloseDlg(nullptr);
    EXPECT_TRUE(nothingSent());

    d->onDeleteFriend();
    // The dialogs are collected again because the first one was closed. A count of 1 also shows
    // that it is gone and that the second question stands alone.
    tips = tipDialogs();
    ASSERT_EQ(1u, tips.size());
    tips[0]->onBtnOk(nullptr);
    cmsg f;
    ASSERT_TRUE(sent(f));
    EXPECT_EQ(cmd::kDeleteFriend, f.cmd);
    Terminal::DeleteFriendAsk ask;
    ASSERT_TRUE(ask.ParseFromString(f.data));
    EXPECT_EQ(kBo, ask.roleid());

    // The row goes when this answer arrives, and the answer names the friend by role id. The
    // conversation belonged to the same friend, so it empties and the selection returns to 0, the
    // value for no friend.
    Terminal::DeleteFriendRes res;
    res.set_roleid(kBo);
    feed(cmd::kDeleteFriend, res);
    ASSERT_EQ(1u, d->friendList()->count());
    EXPECT_EQ("Cy", d->friendList()->item(0)->name());
    EXPECT_EQ(0u, d->chatList()->count());
    EXPECT_FALSE(d->sendButton()->enabled());
    EXPECT_EQ(0u, d->selectedFriend());
}

TEST_F(FriendDlg, OnlineChangesShowWhenTheListIsNextBuilt) {
    MyFriendDlg* d = open();
    ASSERT_NE(nullptr, d);
    // One tip carries a list of role ids and a single flag that holds for them all.
    Terminal::TipOnlineFriend on;
    on.add_roleids(kCy);
    on.set_online(true);
    feed(cmd::kTipOnlineFriend, on);
    // The row keeps its offline picture although the tip has been handled; the new state shows
    // only after a rebuild.
    EXPECT_EQ("ui_friend_item_off.png", row(d, "Cy")->showingBackground());
    // A new friend makes the dialog build its list again, and Cy's row then takes the online
    // picture. Di's online flag was never set and reads as false, so Di gets the offline one.
    Terminal::AgreeApplyFriendRes added;
    added.mutable_node()->set_roleid(7003);
    added.mutable_node()->set_nickname("Di");
    feed(cmd::kAgreeApplyFriend, added);
    ASSERT_EQ(3u, d->friendList()->count());
    EXPECT_EQ("ui_friend_item.png", row(d, "Cy")->showingBackground());
    EXPECT_EQ("ui_friend_item_off.png", row(d, "Di")->showingBackground());
}

TEST_F(FriendDlg, ApplicationsShowTheirRedPointAndAreAgreedOrRefusedByRoleId) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    // Pushed before the dialog exists, so the point has to appear on the lobby's own button.
    pushApplication(8001, "Eve");
    EXPECT_TRUE(redPoint("FRIEND"));
    driver().tap("//FRIEND");
    driver().step(1);
    auto* d = dynamic_cast<MyFriendDlg*>(w->child(World::kFriendDlg));
    ASSERT_NE(nullptr, d);
    driver().tapNode(d->tab(MyFriendDlg::kTabApplication));
    driver().step(1);
    // Opening the tab reports the applications as read. That frame is taken here so the next
    // sent() returns the agree ask.
    cmsg f;
    ASSERT_TRUE(sent(f));
    EXPECT_EQ(cmd::kReadApplications, f.cmd);
    EXPECT_TRUE(d->child(MyFriendDlg::kPageApplication)->visible());
    EXPECT_FALSE(d->child(MyFriendDlg::kPageFriend)->visible());

    // A push while the page is open puts the new one first.
    pushApplication(8002, "Fay");
    ASSERT_EQ(2u, d->applicationList()->count());
    engine::Node* first = d->applicationList()->item(0);
    EXPECT_EQ("Fay wants to be your friend", textOf(first, "TITLE"));
    EXPECT_EQ("2026-12-26 05:10", textOf(first, "DTIME"));
    engine::Node* eveRow = d->applicationList()->item(1);
    auto* agree = dynamic_cast<engine::ui::Button*>(eveRow->child(MyFriendDlg::kAgree));
    ASSERT_NE(nullptr, agree);
    EXPECT_EQ(8001, agree->tag());

    driver().tapNode(agree);
    ASSERT_TRUE(sent(f));
    EXPECT_EQ(cmd::kAgreeApplyFriend, f.cmd);
    Terminal::AgreeApplyFriendAsk ask;
    ASSERT_TRUE(ask.ParseFromString(f.data));
    // The button's tag holds only the role id, yet the ask also carries the nickname and sex that
    // came with the push.
    EXPECT_EQ(8001u, ask.roleid());
    EXPECT_EQ("Eve", ask.nickname());
    EXPECT_EQ(1, ask.sex());
    // Eve's row goes with the tap itself, since no answer has been fed. Fay's is the one left.
    ASSERT_EQ(1u, d->applicationList()->count());

    // Closing with one left keeps the point.
    d->onCloseDlg(nullptr);
    EXPECT_TRUE(redPoint("FRIEND"));
    driver().tap("//FRIEND");
    driver().step(1);
    d = dynamic_cast<MyFriendDlg*>(w->child(World::kFriendDlg));
    ASSERT_NE(nullptr, d);
    d->onClickTab(d->tab(MyFriendDlg::kTabApplication));
    // Opening the tab sends its read ask again. Taking it off the link lets the nothingSent()
    // below speak of the refusal alone.
    ASSERT_TRUE(sent(f));
    ASSERT_EQ(1u, d->applicationList()->count());
    driver().tapNode(d->applicationList()->item(0)->child(MyFriendDlg::kRefuse));
    // Refusing is settled on this side: the row goes and the server is told nothing.
    EXPECT_TRUE(nothingSent());
    EXPECT_EQ(0u, d->applicationList()->count());
    d->onCloseDlg(nullptr);
    EXPECT_FALSE(redPoint("FRIEND"));

    // Refused, Fay may apply again and stands first.
    pushApplication(8003, "Gil");
    pushApplication(8002, "Fay");
    const auto apps = control()->role().applications();
    // Two entries, Fay and Gil, show that neither the agreed Eve nor the earlier entry for Fay is
    // still held.
    ASSERT_EQ(2u, apps.size());
    EXPECT_EQ(8002u, apps[0].roleid);
}

TEST_F(FriendDlg, TitlesFromLongNicknamesAreCutAtACharacterBoundary) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    std::string wide;
    for (int i = 0; i < 30; ++i)
        wide += "\xe5\x90\x8d";  // a three-byte character
    pushApplication(8004, wide);
    w->onClickBottomItems(dynamic_cast<engine::ui::Widget*>(driver().find("//FRIEND")));
    auto* d = dynamic_cast<MyFriendDlg*>(w->child(World::kFriendDlg));
    ASSERT_NE(nullptr, d);
    d->onClickTab(d->tab(MyFriendDlg::kTabApplication));
    const std::string title = textOf(d->applicationList()->item(0), "TITLE");
    // The name takes 30 * 3 = 90 bytes and the title keeps 63 of them, which is 21 whole
    // characters. The words that follow a short name find no room. A length that did not divide by
    // 3 would mean a character cut in two.
    EXPECT_EQ(63u, title.size());
    EXPECT_EQ(0u, title.size() % 3);
    EXPECT_EQ(wide.substr(0, 63), title);
}

TEST_F(FriendDlg, SearchTypesAtMostTenDigitsAndAsksOnceForTheSameDigits) {
    MyFriendDlg* d = open();
    ASSERT_NE(nullptr, d);
    driver().tapNode(d->tab(MyFriendDlg::kTabSearch));
    driver().step(1);
    EXPECT_TRUE(d->child(MyFriendDlg::kPageSearch)->visible());
    // The keys build 1, 10, 100 and 1007; the delete key drops the 7, and the 2 then makes 1002.
    for (const char* key : {"//NUM_1", "//NUM_0", "//NUM_0", "//NUM_7", "//NUM_DEL", "//NUM_2"})
        ASSERT_TRUE(driver().tap(key)) << key;
    EXPECT_EQ("1002", d->searchDigits());
    EXPECT_EQ("1002", d->digitDisplay()->string());

    driver().tapNode(d->searchButton());
    cmsg f;
    ASSERT_TRUE(sent(f));
    EXPECT_EQ(cmd::kQueryRole, f.cmd);
    Terminal::QueryRoleAsk ask;
    ASSERT_TRUE(ask.ParseFromString(f.data));
    EXPECT_EQ(1002u, ask.roleid());
    // The digits have not changed since the last ask, so the second tap sends nothing.
    driver().tapNode(d->searchButton());
    EXPECT_TRUE(nothingSent());

    // Digits past ten are not taken; a value past 32 bits is no role.
    for (int i = 0; i < 4; ++i)
        driver().tap("//NUM_DEL");
    // Eleven digits are typed and the last 1 is dropped, which leaves 4294967296. That is one more
    // than 4294967295, the largest 32-bit role id, so the search ends in a tip and no ask is sent.
    for (char c : std::string("42949672961"))
        driver().tap(std::string("//NUM_") + c);
    EXPECT_EQ("4294967296", d->searchDigits());
    d->onSearch();
    EXPECT_TRUE(nothingSent());
    EXPECT_EQ(std::vector<std::string>{CGameCfg::instance()->tipText("not_exist_roleid")},
              textTips());
}

}  // namespace
