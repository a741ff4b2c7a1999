/*
 * Runs the lobby headless and checks what it shows and which dialogs it opens for given role data,
 * messages and touches. Messages take one of two paths: post() puts a finished UI message into the
 * lobby's queue, while fromGate() hands a serialized body to the control core, which updates the
 * role and informs the lobby. Either way frames have to pass before the header, tips or dialogs
 * are read. Touches go through the test driver, and the helpers look nodes up by name. The control
 * core is shared by the whole process, so the fixture refills the own role before a test.
 */
#include <string>
#include <vector>

#include "LobbyFixture.h"
#include "control/CModelLock.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/ListView.h"
#include "game/CHero.h"
#include "lobby/SignInPanel.h"
#include "net/cmsg.h"
#include "store/MyBagDlg.h"

using engine::Node;

namespace {

// The connection number that fromGate() both registers as the gate's and writes into the message,
// so that the two agree.
constexpr int kGate = 9;

// A button of the bottom bar's row, by name.
engine::ui::Widget* bottomItem(World* w, const std::string& name) {
    // Null if the bar, its list or the named button is absent. countNamed() dereferences its
    // parent, so a result passed straight on to it must exist.
    Node* bar = w->child(World::kBottomBar);
    auto* items =
        bar ? dynamic_cast<engine::ui::ListView*>(bar->child(World::kBottomItems)) : nullptr;
    if (!items) return nullptr;
    for (engine::ui::Widget* b : items->items())
        if (b->name() == name) return b;
    return nullptr;
}

// Looks at direct children only and counts them all, because a lookup by name would not reveal
// that a dialog or red point had been added twice.
int countNamed(const Node* parent, const std::string& name) {
    int n = 0;
    for (const Node* c : parent->children())
        n += c->name() == name;
    return n;
}

// Nothing on this path is checked for null, so it needs a lobby whose header has been built.
std::string headPicture(World* w) {
    Node* header = w->child(World::kBottomBar)->child(World::kHeader);
    return dynamic_cast<engine::Sprite*>(header->child("HEAD_CLIP")->child(World::kHead))
        ->frameName();
}

// Hands a body to the control core as if the gate had sent it.
void fromGate(uint16_t cmdId, const google::protobuf::MessageLite& body, uint16_t err = 0) {
    // The gate's connection is set before the dispatch, and the body is serialized as it would be
    // for the wire, so the core's own parsing is part of the test.
    CGameControl::instance()->setGateConn(kGate);
    CGameControl::instance()->dispatch(cmsg{cmdId, err, body.SerializeAsString(), kGate});
}

}  // namespace

// The role is changed before each lobby is opened, since the header is filled while the lobby is
// built. Sex 1 gives the boy's picture; 2 and the unset 0 both give the girl's, while the hero
// keeps the raw value, 0 included.
TEST_F(LobbyScene, HeaderShowsTheOwnRoleWithItsEquippedHero) {
    struct Case {
        int sex;
        const char* picture;
    } cases[] = {{1, "ui_main_boy.png"}, {2, "ui_main_girl.png"}, {0, "ui_main_girl.png"}};
    for (const Case& c : cases) {
        control()->role().setSex(c.sex);
        World* w = openLobby();
        ASSERT_NE(nullptr, w);
        EXPECT_EQ("Juniper", w->nicknameText()->string());
        EXPECT_EQ("1200", w->coinsText()->string());
        EXPECT_EQ("35", w->ticketsText()->string());
        EXPECT_EQ(c.picture, headPicture(w)) << c.sex;
        auto* hero = dynamic_cast<CHero*>(w->child(World::kAvatar));
        ASSERT_NE(nullptr, hero) << driver().dump();
        EXPECT_EQ(102, hero->heroId());
        EXPECT_EQ(c.sex, hero->sex());
        EXPECT_FLOAT_EQ(770, hero->position().x);
        EXPECT_FLOAT_EQ(110, hero->position().y);
    }
}

TEST_F(LobbyScene, StartButtonsAndBottomBarAreBuiltInOrder) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    // The order in the list matters as well as the presence: the accessors must name entries 0 to
    // 3 in turn.
    const auto& starts = w->startList()->items();
    ASSERT_EQ(4u, starts.size());
    EXPECT_EQ(w->button1v1(), starts[0]);
    EXPECT_EQ(w->button2v2(), starts[1]);
    EXPECT_EQ(w->buttonTeam(), starts[2]);
    EXPECT_EQ(w->buttonCustom(), starts[3]);
    EXPECT_EQ("1v1_auto_begin.png", w->button1v1()->normalPicture());
    EXPECT_EQ("custom_room_begin.png", w->buttonCustom()->normalPicture());
    EXPECT_EQ(230, w->startList()->opacity());

    for (const char* name : {"HERO", "BAG", "FRIEND", "MAIL", "MORE"}) {
        auto* b = dynamic_cast<engine::ui::Button*>(bottomItem(w, name));
        ASSERT_NE(nullptr, b) << name;
        // Cuts the four characters of ".png" and adds the suffix: a button with "a.png" must use
        // "a_s.png" while pressed.
        EXPECT_EQ(b->normalPicture().substr(0, b->normalPicture().size() - 4) + "_s.png",
                  b->pressedPicture());
    }
    for (const char* name :
         {World::kSignIn, World::kActivity, World::kRecharge, World::kRank, World::kChat})
        EXPECT_NE(nullptr, dynamic_cast<engine::ui::Button*>(w->child(name))) << name;
    // The mall button is a child of the bottom bar, unlike the five above, which hang directly on
    // the lobby.
    EXPECT_NE(nullptr, w->child(World::kBottomBar)->child(World::kMall));
    // The top row runs left to right from the top-left corner.
    EXPECT_FLOAT_EQ(0, w->child(World::kSignIn)->position().x);
    // Only the order of the positions is fixed here, so the spacing of the row may change freely.
    EXPECT_LT(w->child(World::kSignIn)->position().x, w->child(World::kActivity)->position().x);
    EXPECT_LT(w->child(World::kActivity)->position().x, w->child(World::kRecharge)->position().x);
}

TEST_F(LobbyScene, BaseDataRewritesTheHeaderAndTellsTheGains) {
    // The tip is made from the gains, not from the totals. A gain of zero or below is left out,
    // and with neither left there is no tip at all. Each part ends in two spaces, so 5 and 2 give
    // the single tip "Coins +5  Tickets +2  ".
    struct Case {
        int addCoins, addTickets;
        std::vector<std::string> tips;
    } cases[] = {
        {0, 0, {}},
        {5, 0, {"Coins +5  "}},
        {0, 2, {"Tickets +2  "}},
        {5, 2, {"Coins +5  Tickets +2  "}},
        {-3, -1, {}},
    };
    for (const Case& c : cases) {
        // A new lobby for each case keeps the floating tip of the previous one out of textTips().
        World* w = openLobby();
        ASSERT_NE(nullptr, w);
        post(cmd::kUpdateBaseData, err::kOk,
             "\"coins\":880,\"tickets\":12,\"add_coins\":" + std::to_string(c.addCoins) +
                 ",\"add_tickets\":" + std::to_string(c.addTickets));
        driver().step(2);
        // The message holds new totals: the header goes from 1200 to 880, and add_coins is not
        // added on top.
        EXPECT_EQ("880", w->coinsText()->string());
        EXPECT_EQ("12", w->ticketsText()->string());
        EXPECT_EQ(c.tips, textTips()) << c.addCoins << " " << c.addTickets;
    }
}

TEST_F(LobbyScene, BaseDataFromTheGateReachesTheHeader) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    // No gains are set in the body, so the header must change without a tip.
    Terminal::UpdateBaseData data;
    data.set_level(3);
    data.set_coins(999);
    data.set_tickets(77);
    fromGate(cmd::kUpdateBaseData, data);
    // The news passes through the core and the lobby's queue, so the test waits for the new text
    // instead of expecting it right after the dispatch.
    ASSERT_TRUE(driver().runUntil([&] { return w->coinsText()->string() == "999"; }, 10));
    EXPECT_EQ("77", w->ticketsText()->string());
    EXPECT_TRUE(textTips().empty());
}

// Sign-in adds its coins to the header; the open sign-in panel gets the success tip, also for
// a day outside the six cells.
TEST_F(LobbyScene, SignInUpdatesTheHeaderAndTellsTheReward) {
    // Days 1 to 6 have a cell; 0, 7 and -2 have none and must leave a line in the log. The coins
    // are added in all six cases, but with the panel closed there is neither a tip nor a log line.
    struct Case {
        int stimes;
        bool panelOpen;
        bool tip;
        bool noCell;
    } cases[] = {{3, true, true, false}, {6, true, true, false}, {0, true, true, true},
                 {7, true, true, true},  {-2, true, true, true}, {3, false, false, false}};
    for (const Case& c : cases) {
        // The answer adds 100 to the role's own coins, so they are put back to 1200 for each case;
        // otherwise the second would end at 1400.
        control()->role().setCoins(1200);
        World* w = openLobby();
        ASSERT_NE(nullptr, w);
        if (c.panelOpen) {
            ASSERT_TRUE(driver().tap("//" + std::string(World::kSignIn)));
        }
        auto* panel = dynamic_cast<SignInPanel*>(w->child(World::kSignInDlg));
        ASSERT_EQ(c.panelOpen, panel != nullptr);
        // Starts before the message is sent, so that it catches what the lobby logs while handling
        // it.
        engine::LogCapture log;
        Terminal::SignInRes res;
        res.set_stimes(c.stimes);
        res.set_add_coins(100);
        res.set_stamp(20261223);
        fromGate(cmd::kSignIn, res);
        ASSERT_TRUE(driver().runUntil([&] { return w->coinsText()->string() == "1300"; }, 10))
            << c.stimes;
        driver().step(2);
        EXPECT_EQ(
            c.tip ? std::vector<std::string>{"Signed in! Coins +100"} : std::vector<std::string>{},
            textTips())
            << c.stimes;
        EXPECT_EQ(c.noCell, log.contains("has no cell")) << c.stimes;
        EXPECT_EQ(c.stimes, control()->role().signTimes());
        if (panel) {
            // Days count from 1 and cells from 0: day 3 marks cell 2 and no other. Days 0, 7 and
            // -2 would be cells -1, 6 and -3, so nothing may be marked.
            for (int i = 0; i < SignInPanel::kDays; ++i)
                EXPECT_EQ(i == c.stimes - 1, panel->passed(i)) << c.stimes << " cell " << i;
        }
    }
}

TEST_F(LobbyScene, RedPointsMarkTheBottomButtonsOnce) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    // The mail notice is sent twice on purpose: the second must find the point already there and
    // add no other.
    post(cmd::kMailNotice);
    post(cmd::kMailNotice);
    post(cmd::kTipApplyFriend);
    driver().step(4);
    ASSERT_EQ(1, countNamed(bottomItem(w, "MAIL"), World::kPoint));
    ASSERT_EQ(1, countNamed(bottomItem(w, "FRIEND"), World::kPoint));
    Node* point = bottomItem(w, "MAIL")->child(World::kPoint);
    EXPECT_EQ("red_point.png", dynamic_cast<engine::Sprite*>(point)->frameName());
    EXPECT_FLOAT_EQ(66, point->position().x);
    EXPECT_FLOAT_EQ(54, point->position().y);
    for (const char* other : {"HERO", "BAG", "MORE"})
        EXPECT_EQ(0, countNamed(bottomItem(w, other), World::kPoint)) << other;

    w->showRedPoint("MAIL", false);
    EXPECT_EQ(0, countNamed(bottomItem(w, "MAIL"), World::kPoint));
    // Hiding a point that is already gone and naming a button that does not exist must both pass
    // without effect, and FRIEND keeps its point.
    w->showRedPoint("MAIL", false);
    w->showRedPoint("NO_SUCH_BUTTON", true);
    EXPECT_EQ(1, countNamed(bottomItem(w, "FRIEND"), World::kPoint));
}

TEST_F(LobbyScene, MaintenanceNoticeShowsOnceInATipDialog) {
    // The launch info has to be in place before the lobby is opened, as the notice is taken from
    // it.
    control()->setLaunchInfo(
        CUIMsg::parse(R"({"host":"127.0.0.1","maintain":{"content":"Back at noon"}})"));
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    ASSERT_TRUE(driver().runUntil([&] { return tipDialogs().size() == 1; }, 10));
    EXPECT_EQ("Back at noon", tipDialogs()[0]->text());
    // Gives a repeated notice time to appear before the dialogs are counted again.
    driver().step(30);
    ASSERT_EQ(1u, tipDialogs().size());
    tipDialogs()[0]->onBtnOk(nullptr);
    driver().step(1);
    EXPECT_TRUE(tipDialogs().empty());

    // Coming back from a room does not show it again.
    engine::Director::getInstance()->pushScene(engine::Scene::create());
    driver().step(3);
    // The lobby kept below comes back as the same object, so it enters the screen a second time
    // without being built again; the notice must not follow that second entry.
    engine::Director::getInstance()->popScene();
    driver().step(30);
    EXPECT_EQ(w, lobby());
    EXPECT_TRUE(tipDialogs().empty());
}

TEST_F(LobbyScene, NoNoticeWithoutAMaintenanceText) {
    // Each text breaks one condition: no maintain entry, one that is not an object, one without
    // content, content that is a number, content that is blank, and an entry nested under another
    // key instead of at the top level.
    for (const char* info : {R"({})", R"({"maintain":1})", R"({"maintain":{}})",
                             R"({"maintain":{"content":5}})", R"({"maintain":{"content":""}})",
                             R"({"cinfo":{"maintain":{"content":"not this one"}}})"}) {
        control()->setLaunchInfo(CUIMsg::parse(info));
        ASSERT_NE(nullptr, openLobby());
        driver().step(10);
        EXPECT_TRUE(tipDialogs().empty()) << info;
        // The queue is checked too, so a notice that is merely still waiting would not go unseen.
        EXPECT_EQ(0u, control()->queuedCount(kQidWorld)) << info;
    }
}

TEST_F(LobbyScene, BackKeyOpensOneQuitDialog) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    driver().pressBack();
    ASSERT_EQ(1, countNamed(w, World::kQuitGame));
    EXPECT_EQ(World::kQuitZ, w->child(World::kQuitGame)->zOrder());
    // Further presses while the dialog is open must not stack a second one over it.
    driver().pressBack();
    driver().pressBack();
    EXPECT_EQ(1, countNamed(w, World::kQuitGame));
}

TEST_F(LobbyScene, AFailedAnswerShowsItsErrorTextAndNothingElse) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    // The fields hold values that would show if they were used: coins would become 1 and a tip
    // would tell of +9. With an error code set, only the dialog may appear.
    post(cmd::kUpdateBaseData, err::kNameShort, R"("coins":1,"tickets":1,"add_coins":9)");
    driver().step(2);
    ASSERT_EQ(1u, tipDialogs().size());
    EXPECT_EQ(CGameCfg::instance()->errValue(err::kNameShort), tipDialogs()[0]->text());
    // Without this, a code missing from the error texts could pass, with a blank dialog equal to a
    // blank lookup.
    EXPECT_FALSE(tipDialogs()[0]->text().empty());
    EXPECT_EQ("1200", w->coinsText()->string());
    EXPECT_TRUE(textTips().empty());
}

TEST_F(LobbyScene, MallPurchaseRewritesTheCurrencies) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    // The answer gives what is left after the purchase, so 150 and 4 replace 1200 and 35 and are
    // not subtracted from them.
    post(cmd::kBuyMallItem, err::kOk, R"("coins":150,"tickets":4)");
    driver().step(2);
    EXPECT_EQ("150", w->coinsText()->string());
    EXPECT_EQ("4", w->ticketsText()->string());
    EXPECT_EQ(std::vector<std::string>{"Purchase complete!"}, textTips());
}

TEST_F(LobbyScene, ItemResultsChangeTheHeroAndTheRenamedNickname) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    post(cmd::kUseItem, err::kOk, R"("itemid":103)");
    driver().step(2);
    auto* hero = dynamic_cast<CHero*>(w->child(World::kAvatar));
    ASSERT_NE(nullptr, hero);
    EXPECT_EQ(103, hero->heroId());
    // The new hero takes the place of the old one under the same name; both standing there would
    // count as 2.
    EXPECT_EQ(1, countNamed(w, World::kAvatar));

    // The rename card changes the header only through the bag.
    post(cmd::kUseItem, err::kOk, R"("itemid":902,"nickname":"Rowan")");
    driver().step(2);
    EXPECT_EQ("Juniper", w->nicknameText()->string());
    // The bag is added directly under the name the lobby looks for, and the same message as before
    // now changes the nickname.
    w->addChild(MyBagDlg::create(), World::kDialogZ, World::kBagDlg);
    post(cmd::kUseItem, err::kOk, R"("itemid":902,"nickname":"Rowan")");
    driver().step(2);
    EXPECT_EQ("Rowan", w->nicknameText()->string());
    // The bag is still open and a nickname is present, but the item is not the rename card, so the
    // header must stay at "Rowan".
    post(cmd::kUseItem, err::kOk, R"("itemid":201,"last_itemid":202,"nickname":"Other")");
    driver().step(2);
    EXPECT_EQ("Rowan", w->nicknameText()->string());
}

TEST_F(LobbyScene, LeaveLobbyMessageReturnsToTheSceneBelow) {
    engine::Scene* below = engine::Scene::create();
    engine::Director::getInstance()->runScene(below);
    driver().step(1);
    // Pushed, not run, so that there is a scene below for the lobby to return to.
    engine::Director::getInstance()->pushScene(World::createScene());
    driver().step(2);
    ASSERT_NE(nullptr, lobby());
    post(uicmd::kLeaveLobby);
    driver().step(3);
    EXPECT_EQ(below, engine::Director::getInstance()->runningScene());
}

TEST_F(LobbyScene, MorePopupOpensAndClosesOnAnyOtherTap) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    engine::ui::Widget* more = bottomItem(w, "MORE");
    driver().tapNode(more);
    ASSERT_EQ(1, countNamed(w, World::kMore));
    driver().step(30);
    // The same button closes it again.
    driver().tapNode(more);
    EXPECT_EQ(0, countNamed(w, World::kMore));

    driver().tapNode(more);
    driver().step(30);
    ASSERT_EQ(1, countNamed(w, World::kMore));
    // A plain point of the lobby, given in view coordinates, closes the pop-up without hitting its
    // button.
    driver().tap(engine::Vec2(520, 430));
    EXPECT_EQ(0, countNamed(w, World::kMore));

    for (const char* item : {"SETTING", "FEEDBACK"}) {
        driver().tapNode(more);
        driver().step(30);
        ASSERT_EQ(1, countNamed(w, World::kMore));
        engine::LogCapture log;
        Node* button = driver().find(std::string("//") + item);
        ASSERT_NE(nullptr, button) << item;
        driver().tapNode(button);
        // Choosing an entry closes the pop-up in the same tap that opens the dialog.
        EXPECT_EQ(0, countNamed(w, World::kMore)) << item;
        // The dialog opens under the button's name.
        Node* dlg = w->child(item);
        ASSERT_NE(nullptr, dlg) << item;
        // Removed so that the dialog does not lie over the MORE button when the next entry is
        // tried.
        dlg->removeFromParent();
    }
}

// Buttons and lists claim a touch before the lobby behind them: the pop-up must close anyway,
// and the touch still does what it does there.
TEST_F(LobbyScene, MorePopupClosesOnATapThatAButtonOrAListTakes) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    engine::ui::Widget* more = bottomItem(w, "MORE");
    // Turns a position given as fractions of a node's size into world coordinates: (0.5, 0) is the
    // middle of the bottom edge, (1, 0.5) the middle of the right edge.
    const auto at = [](Node* n, float fx, float fy) {
        return n->toWorldSpace(
            engine::Vec2(n->contentSize().width * fx, n->contentSize().height * fy));
    };
    // Between the first two start buttons: inside the list, on no button.
    const engine::Vec2 gap = (at(w->button1v1(), 0.5f, 0) + at(w->button2v2(), 0.5f, 1)) * 0.5f;
    Node* items = w->child(World::kBottomBar)->child(World::kBottomItems);
    // The midpoint between HERO's right edge and BAG's left edge: with the edges at 100 and 120 it
    // lies at 110, on neither button.
    const engine::Vec2 betweenItems =
        (at(bottomItem(w, "HERO"), 1, 0.5f) + at(bottomItem(w, "BAG"), 0, 0.5f)) * 0.5f;
    struct Case {
        const char* what;
        engine::Vec2 point;
        const char* line;   // what the tap still does there ("" for nothing)
        const char* opens;  // or the dialog it still opens
    } cases[] = {
        // placeholder: the log line stands for the matching panel until it lands
        {"a start button", engine::TestDriver::centreOf(w->button1v1()),
         "lobby: 1v1 matching pressed", nullptr},
        {"a bottom button", engine::TestDriver::centreOf(bottomItem(w, "HERO")), "",
         World::kHeroDlg},
        {"the gap inside the start list", gap, "", nullptr},
        {"the gap inside the bottom list", betweenItems, "", nullptr},
    };
    // Both points must really lie inside their lists. Outside them the tap would reach the lobby
    // directly, and the two gap cases would prove nothing.
    ASSERT_TRUE(w->startList()->contentRect().contains(w->startList()->toNodeSpace(gap)));
    ASSERT_TRUE(items->contentRect().contains(items->toNodeSpace(betweenItems)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        driver().tapNode(more);
        driver().step(30);
        ASSERT_EQ(1, countNamed(w, World::kMore));
        // A new capture for each case, begun after the pop-up is open, so that a line found in it
        // belongs to this tap.
        engine::LogCapture log;
        driver().tap(c.point);
        EXPECT_EQ(0, countNamed(w, World::kMore));
        if (*c.line) {
            EXPECT_TRUE(log.contains(c.line)) << log.text();
        }
        if (c.opens) {
            EXPECT_NE(nullptr, w->child(c.opens));
            // A dialog left open would cover the MORE button for the next case.
            w->removeChild(c.opens);
        }
        driver().step(1);
    }

    // The blank cell of the pop-up's own list closes it too.
    driver().tapNode(more);
    driver().step(30);
    Node* blank = driver().find(std::string("//") + World::kMore + "/LIST");
    ASSERT_NE(nullptr, blank);
    // Close to the left edge at half height, which is inside the list but on none of its entries.
    driver().tap(at(blank, 0.05f, 0.5f));
    EXPECT_EQ(0, countNamed(w, World::kMore));
    // And the button opens it again on the next tap.
    driver().step(1);
    // One tap must be enough: had the pop-up closed without the button learning of it, this tap
    // would be spent on closing again.
    driver().tapNode(more);
    EXPECT_EQ(1, countNamed(w, World::kMore));
}

TEST_F(LobbyScene, EveryButtonIsRoutedByItsName) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    // CHAT: ChatPanelTest.
    // FRIEND and MAIL open their dialogs: tests/scene/social.
    // The start buttons are tested with what they ask for (tests/scene/room).
    // The head opens the account card: TheAccountCardOpensOnlyForATouchEndingOnTheHead.
    // The store's buttons open their dialogs once each (tests/scene/store tests them).
    struct Opens {
        Node* button;
        const char* dialog;
    } opens[] = {{w->child(World::kRecharge), World::kRechargeDlg},
                 {w->child(World::kBottomBar)->child(World::kMall), World::kMall},
                 {bottomItem(w, "HERO"), World::kHeroDlg},
                 {bottomItem(w, "BAG"), World::kBagDlg}};
    for (const Opens& o : opens) {
        ASSERT_NE(nullptr, o.button) << o.dialog;
        driver().tapNode(o.button);
        driver().step(1);
        EXPECT_EQ(1, countNamed(w, o.dialog)) << o.dialog;
        // Calls the handler directly, because the open dialog may cover the button and swallow a
        // second tap. The handler has to notice the dialog by itself and not add another.
        w->onClickBottomItems(dynamic_cast<engine::ui::Widget*>(o.button));
        EXPECT_EQ(1, countNamed(w, o.dialog)) << o.dialog << " a second time";
        w->removeChild(o.dialog);
    }
}

TEST_F(LobbyScene, RankAndChatButtonsComeBackWhenTheirPanelsLeave) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    w->child(World::kRank)->setVisible(false);
    w->child(World::kChat)->setVisible(false);
    w->showRankBoardBtn();
    EXPECT_TRUE(w->child(World::kRank)->visible());
    // Each call brings back its own button only, so the chat button must still be hidden at this
    // point.
    EXPECT_FALSE(w->child(World::kChat)->visible());
    w->showChatBoardBtn();
    EXPECT_TRUE(w->child(World::kChat)->visible());
}

TEST_F(LobbyScene, MatchMessagesCloseTheMatchingPanel) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    // The two ways a search ends: it is cancelled, or a room has been found. Either message must
    // take the panel off the lobby.
    struct Case {
        uint16_t id;
        const char* fields;
    } cases[] = {{cmd::kFastMatch, R"("docancel":1)"}, {cmd::kAutoMatchOK, R"("roomid":77)"}};
    for (const Case& c : cases) {
        // placeholder: an empty node stands for the matching panel until matching lands
        w->addChild(Node::create(), World::kQuitZ, World::kAutoMatchPanel);
        post(c.id, err::kOk, c.fields);
        driver().step(2);
        EXPECT_EQ(nullptr, w->child(World::kAutoMatchPanel)) << c.id;
    }
}

TEST_F(LobbyScene, AQueriedRoleOpensItsCardOrTellsItDoesNotExist) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    Terminal::QueryRoleRes res;
    res.mutable_role()->set_roleid(55);
    res.mutable_role()->set_nickname("Ash");
    // A role that was found comes through the core, which has to hand on enough of it for the card
    // to be filled.
    fromGate(cmd::kQueryRole, res);
    ASSERT_TRUE(driver().runUntil([&] { return w->child(World::kAccountDlg) != nullptr; }, 10));
    EXPECT_EQ("ID: 55", dynamic_cast<engine::ui::Text*>(
                            driver().find("//" + std::string("ID_BAR"))->child("ID"))
                            ->string());
    EXPECT_TRUE(textTips().empty());
    w->removeChild(World::kAccountDlg);

    // This message names an id but brings no other role data, which the lobby must take as "not
    // found": it shows a tip and no card.
    post(cmd::kQueryRole, err::kOk, R"("roleid":999)");
    driver().step(2);
    EXPECT_EQ(std::vector<std::string>{"There is no player with this ID."}, textTips());
}

// Role ids are unsigned 32-bit on the wire: the upper half must not be read as a clamped int.
TEST_F(LobbyScene, QueriedRolesWithIdsFromTwoToTheThirtyFirstUpOpenTheirCard) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    // The first id is 2^31, one more than a signed 32-bit int can hold, and the second is the
    // largest unsigned one. Clamped to int, both would show as 2147483647.
    for (uint32_t id : {2147483648u, 4294967295u}) {
        SCOPED_TRACE(id);
        // The card of the previous id has to go first, or the wait below would end at once on the
        // old one. In the first round there is none to remove.
        w->removeChild(World::kAccountDlg);
        Terminal::QueryRoleRes res;
        res.mutable_role()->set_roleid(id);
        res.mutable_role()->set_nickname("Far");
        fromGate(cmd::kQueryRole, res);
        ASSERT_TRUE(driver().runUntil([&] { return w->child(World::kAccountDlg) != nullptr; }, 10));
        Node* idText = w->child(World::kAccountDlg)->child("ID_BAR")->child("ID");
        EXPECT_EQ("ID: " + std::to_string(id), dynamic_cast<engine::ui::Text*>(idText)->string());
        EXPECT_TRUE(textTips().empty());
    }
}

TEST_F(LobbyScene, TheAccountCardOpensOnlyForATouchEndingOnTheHead) {
    World* w = openLobby();
    ASSERT_NE(nullptr, w);
    Node* head = w->child(World::kBottomBar)
                     ->child(World::kHeader)
                     ->child(World::kHeadClip)
                     ->child(World::kHead);
    ASSERT_NE(nullptr, head);
    const engine::Vec2 centre = engine::TestDriver::centreOf(head);
    driver().touchDown(centre);
    driver().step(1);
    // The touch begins on the head but is lifted elsewhere, which must count as a change of mind
    // and open nothing.
    driver().touchUp(engine::Vec2(640, 400));
    driver().step(1);
    EXPECT_EQ(nullptr, w->child(World::kAccountDlg));
    // The same starting point with the release on the head opens the card, so it was the place of
    // the release that made the difference above.
    driver().tap(centre);
    EXPECT_NE(nullptr, w->child(World::kAccountDlg));
}
