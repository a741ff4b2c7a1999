// The account card, the rename panel, the settings dialog and log-out, the feedback panel and the
// guide book, on the headless lobby with the client linked to a loopback gate peer: what they
// send is read off that peer.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LobbyFixture.h"
#include "LobbyGate.h"
#include "engine/platform/KvStore.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/TextField.h"
#include "lobby/FeedbackPanel.h"
#include "lobby/GuideDlg.h"
#include "lobby/MyAccountDlg.h"
#include "lobby/NameMdfPanel.h"
#include "lobby/SettingDlg.h"
#include "terminal.pb.h"

using engine::Node;

namespace {

std::string valueOf(Node* card, const std::string& key) {
    Node* row = card->child("ROW_" + key);
    auto* v = row ? dynamic_cast<engine::ui::Text*>(row->child("VALUE")) : nullptr;
    return v ? v->string() : "<none>";
}

// Fixture that points the lobby's control at the loopback gate, so whatever a dialog sends can be
// read back as a list of asks and counted.
class LobbyProfile : public LobbyScene {
  protected:
    // The base builds first, then the link is checked. A failed assertion here makes gtest skip
    // the test body, so no test runs against a dead link.
    void SetUp() override {
        LobbyScene::SetUp();
        LobbyGate& gate = LobbyGate::get();
        ASSERT_TRUE(gate.link.valid());
        // The gate is shared through get(), so frames left by an earlier test are thrown away
        // before this one counts its own.
        gate.drain();
        control()->setGateConn(gate.id);
        // The store outlives a single dialog, so the three switches start from a known "on"
        // whatever an earlier test stored.
        for (const char* k : {"MUSIC", "SOUND", "SHAKE"})
            engine::KvStore::getInstance()->setBool(k, true);
    }
    // The connection id goes back to 0 before the base tears the lobby down, so the id set in
    // SetUp does not stay on the control.
    void TearDown() override {
        control()->setGateConn(0);
        LobbyScene::TearDown();
    }

    // The asks sent since the last read, up to a marker ask sent now (not included).
    static std::vector<cmsg> asksSoFar() { return LobbyGate::get().asksSoFar(); }

    // Builds a role in which only the five arguments vary. The id 777 and the wealth 4200 are
    // relied on by the tests: the first is matched by the friend entry, the second by the card's
    // wealth row.
    static CRole roleWith(int win, int lose, int rank, int exp, int levExp) {
        Common::RoleData d;
        d.set_roleid(777);
        d.set_nickname("Larch");
        d.set_sex(2);
        d.set_win(win);
        d.set_lose(lose);
        d.set_rank(rank);
        d.set_exp(exp);
        d.set_lev_exp(levExp);
        d.set_wealth(4200);
        CRole r;
        r.initData(d);
        return r;
    }
};

}  // namespace

TEST_F(LobbyProfile, TheCardShowsGamesWinRateTitleAndExperience) {
    openLobby();
    // The rate is whole percent of games won: 3 wins of 4 give 75, 1 of 3 gives 33, and no games
    // give 0 rather than a division by zero. Title 1 holds up to rank 199 and for negative ranks,
    // and 200 starts title 2. The bar is exp over levExp held within 0 to 100: 300 of 100 shows
    // 100, while -5 of 100 and a levExp of 0 or -3 show 0.
    struct Case {
        int win, lose, rank, exp, levExp;
        const char* games;
        const char* rate;
        int title;
        float percent;
    } cases[] = {
        {0, 0, 0, 0, 100, " 0", " 0%", 1, 0},    {3, 1, 199, 50, 100, " 4", " 75%", 1, 50},
        {1, 2, 200, 10, 0, " 3", " 33%", 2, 0},  {5, 0, 2500, 300, 100, " 5", " 100%", 6, 100},
        {0, 4, -30, -5, 100, " 4", " 0%", 1, 0}, {2, 2, 1999, 7, -3, " 4", " 50%", 4, 0},
    };
    for (const Case& c : cases) {
        CRole r = roleWith(c.win, c.lose, c.rank, c.exp, c.levExp);
        MyAccountDlg* card = MyAccountDlg::create(r, true);
        ASSERT_NE(nullptr, card);
        // The card is given no parent here, so this reference holds it while its rows are read.
        engine::RefPtr<MyAccountDlg> keep(card);
        EXPECT_EQ(c.games, valueOf(card, "games")) << c.win << "/" << c.lose;
        EXPECT_EQ(c.rate, valueOf(card, "winrate")) << c.win << "/" << c.lose;
        EXPECT_EQ(" 4200", valueOf(card, "wealth"));
        auto* title = dynamic_cast<engine::Sprite*>(card->child("TITLE_FRAME")->child("TITLE"));
        EXPECT_EQ("title_lev" + std::to_string(c.title) + ".png", title->frameName()) << c.rank;
        EXPECT_FLOAT_EQ(c.percent, card->expBar()->percent()) << c.exp << "/" << c.levExp;
    }
}

TEST_F(LobbyProfile, TheApplyButtonShowsOnlyForOthersAndIsOffForFriends) {
    World* w = openLobby();
    // The own card from the header never offers it.
    driver().tapNode(w->child(World::kBottomBar)
                         ->child(World::kHeader)
                         ->child(World::kHeadClip)
                         ->child(World::kHead));
    auto* own = dynamic_cast<MyAccountDlg*>(w->child(World::kAccountDlg));
    ASSERT_NE(nullptr, own);
    // The own card has no apply button at all, unlike a friend's card below, which has one that is
    // turned off.
    EXPECT_EQ(nullptr, own->applyButton());
    EXPECT_EQ(World::kDialogZ, own->zOrder());
    own->onCloseDlg(own);

    CRole stranger = roleWith(1, 1, 0, 0, 100);
    MyAccountDlg* card = MyAccountDlg::create(stranger, true);
    engine::RefPtr<MyAccountDlg> keep(card);
    w->addChild(card, World::kPopupZ);
    ASSERT_NE(nullptr, card->applyButton());
    EXPECT_TRUE(card->applyButton()->enabled());
    // Reads and drops whatever was sent so far, so the next read holds only what the tap caused.
    asksSoFar();
    driver().tapNode(card->applyButton());
    // One tap turns the button off, so the same card does not offer a second application.
    EXPECT_FALSE(card->applyButton()->enabled());
    const std::vector<cmsg> sent = asksSoFar();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(cmd::kApplyFriend, sent[0].cmd);

    Friend f;
    f.roleid = 777;
    f.nickname = "Larch";
    control()->role().addFriend(f);
    // The friend list is changed before this card is created, since the check is on the state a
    // new card starts with; the same role now gets a disabled button.
    MyAccountDlg* friendCard = MyAccountDlg::create(stranger, true);
    engine::RefPtr<MyAccountDlg> keep2(friendCard);
    ASSERT_NE(nullptr, friendCard->applyButton());
    EXPECT_FALSE(friendCard->applyButton()->enabled());
    // Takes the entry out again, so the control's role is not left with 777 as a friend.
    control()->role().delFriend(777);
}

TEST_F(LobbyProfile, AQueriedRoleOpensItsCardAboveTheLobby) {
    World* w = openLobby();
    Terminal::QueryRoleRes res;
    // This id is above 2147483647, so it fits an unsigned 32-bit field but not a signed one.
    res.mutable_role()->set_roleid(3000000001u);
    res.mutable_role()->set_nickname("Hazel");
    control()->dispatch(cmsg{cmd::kQueryRole, 0, res.SerializeAsString(), LobbyGate::get().id});
    // The card is waited for over a bounded run instead of being expected as soon as dispatch
    // returns.
    ASSERT_TRUE(driver().runUntil([&] { return w->child(World::kAccountDlg) != nullptr; }, 20));
    Node* card = w->child(World::kAccountDlg);
    // A queried card sits at the popup level, whereas the own card opened from the header sits at
    // the dialog level.
    EXPECT_EQ(World::kPopupZ, card->zOrder());
}

TEST_F(LobbyProfile, RenameChecksTheWidthAndSendsTheCard) {
    World* w = openLobby();
    const std::string han = "\xE6\xB1\x89";  // one three-byte character, two units
    // Width is counted in units, not bytes: a Han character is three bytes and two units, an
    // accented Latin letter two bytes and one unit. So "ab" plus one Han character is 2 + 2 = 4
    // and passes. 3 units are refused with 2005 and 12 with 2006, while 4 and 10 are accepted.
    struct Case {
        std::string name;
        int units;
        bool sent;
        int err;  // the tip dialog's code when refused
    } cases[] = {
        {"abc", 3, false, 2005},
        {"abcd", 4, true, 0},
        {han + han + han + han + han, 10, true, 0},
        {han + han + han + han + han + han, 12, false, 2006},
        {"ab" + han, 4, true, 0},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 4, true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.units, NameMdfPanel::nameUnits(c.name)) << c.name;
        NameMdfPanel* panel = NameMdfPanel::create();
        w->addChild(panel, World::kPopupZ);
        // An accepted rename takes the panel off the lobby, and its parent is read after that, so
        // the test needs its own reference.
        engine::RefPtr<NameMdfPanel> keep(panel);
        asksSoFar();
        panel->input()->setString(c.name);
        panel->onModify();
        driver().step(1);
        const std::vector<cmsg> sent = asksSoFar();
        if (c.sent) {
            ASSERT_EQ(1u, sent.size()) << c.name;
            EXPECT_EQ(cmd::kUseItem, sent[0].cmd);
            Terminal::UseItemAsk ask;
            ASSERT_TRUE(ask.ParseFromString(sent[0].data));
            // A rename travels as the use of item 902, with the new name as the item's parameter.
            EXPECT_EQ(902, ask.itemid());
            EXPECT_EQ(c.name, ask.param());
            EXPECT_EQ(nullptr, panel->parent()) << "the panel closes";
        } else {
            EXPECT_TRUE(sent.empty()) << c.name;
            std::vector<TipDlg*> tips = tipDialogs();
            ASSERT_EQ(1u, tips.size()) << c.name;
            EXPECT_EQ(CGameCfg::instance()->errValue(c.err), tips[0]->text());
            // A refusal leaves both the tip and the panel up. They are removed by hand so the next
            // case again finds exactly one tip.
            tips[0]->removeFromParent();
            panel->removeFromParent();
        }
    }
}

TEST_F(LobbyProfile, SwitchesAreStoredAndReadBackByANewDialog) {
    World* w = openLobby();
    // SetUp stored this switch as on, so it is removed to make the dialog fall back on its
    // default.
    engine::KvStore::getInstance()->remove("MUSIC");
    SettingDlg* dlg = SettingDlg::create();
    w->addChild(dlg, World::kDialogZ);
    // The check box has the same name as the bar that holds it, hence the doubled path; the single
    // name further down finds the bar itself.
    auto* music = dynamic_cast<engine::ui::CheckBox*>(driver().find("//MUSIC/MUSIC"));
    ASSERT_NE(nullptr, music);
    EXPECT_TRUE(music->selected()) << "never stored reads as on";
    driver().tapNode(music);
    // The fallback passed is true, so a false result can only come from a stored value.
    EXPECT_FALSE(engine::KvStore::getInstance()->getBool("MUSIC", true));
    EXPECT_EQ("ui_setting_radio_off.png", music->showingBackground());
    // A press on the bar toggles its switch too.
    driver().tapNode(driver().find("//SOUND"));
    EXPECT_FALSE(engine::KvStore::getInstance()->getBool("SOUND", true));
    // The first dialog must go before the second is added, or the same paths could find its boxes.
    dlg->removeFromParent();

    SettingDlg* again = SettingDlg::create();
    w->addChild(again, World::kDialogZ);
    EXPECT_FALSE(dynamic_cast<engine::ui::CheckBox*>(driver().find("//MUSIC/MUSIC"))->selected());
    EXPECT_FALSE(dynamic_cast<engine::ui::CheckBox*>(driver().find("//SOUND/SOUND"))->selected());
    // This switch was not touched and still has the value from SetUp, which shows that the other
    // two taps changed only their own keys.
    EXPECT_TRUE(dynamic_cast<engine::ui::CheckBox*>(driver().find("//SHAKE/SHAKE"))->selected());
    EXPECT_NE(nullptr, driver().find("//" + std::string(SettingDlg::kLogoutName)));
}

TEST_F(LobbyProfile, LogOutLeavesTheLobbyForTheLoginStepAndForgetsTheSession) {
    // A plain scene is put underneath first, because log-out pops the lobby and something must be
    // left to run.
    engine::Director::getInstance()->runScene(engine::Scene::create());
    driver().step(1);
    engine::Director::getInstance()->pushScene(World::createScene());
    driver().step(1);
    // The login ask is what fills the session; without it, the check that log-out empties the
    // session would prove nothing.
    control()->sendLoginAsk("{\"usr\":\"x\"}", false);
    asksSoFar();
    ASSERT_FALSE(control()->loginSession().empty());
    World* w = lobby();
    ASSERT_NE(nullptr, w);
    driver().tapNode(driver().find("//MORE"));
    driver().step(30);
    ASSERT_TRUE(driver().tap("//" + std::string(World::kSettingDlg)));
    ASSERT_TRUE(driver().tap("//" + std::string(SettingDlg::kLogoutName)));
    driver().step(2);
    EXPECT_EQ(nullptr, lobby()) << "the lobby was popped";
    EXPECT_TRUE(control()->loginSession().empty());
    // No scene here reads the launch queue, so the log-out message is still waiting and can be
    // taken out and inspected.
    EXPECT_EQ(1u, control()->queuedCount(kQidLaunch));
    CUIMsg m = control()->checkSceneMsg(kQidLaunch);
    EXPECT_EQ(uicmd::kLogout, m.getInt("cmd"));
}

TEST_F(LobbyProfile, FeedbackSendsOnceWithTheChosenKind) {
    World* w = openLobby();
    // With no box tapped the ask carries 2, the same as for SUGGESTION; only BUG gives 1.
    struct Case {
        const char* choose;  // "" for none
        int ftype;
    } cases[] = {{"", 2}, {"BUG", 1}, {"SUGGESTION", 2}};
    for (const Case& c : cases) {
        FeedbackPanel* p = FeedbackPanel::create();
        w->addChild(p, World::kDialogZ);
        if (*c.choose) driver().tapNode(driver().find(std::string("//") + c.choose));
        asksSoFar();
        p->onSendContent();
        EXPECT_TRUE(asksSoFar().empty()) << "an empty text sends nothing";
        p->content()->setString("The dice stick sometimes");
        driver().tapNode(p->sendButton());
        // The second tap must add nothing: the first send turns the button off, so exactly one ask
        // is read back.
        driver().tapNode(p->sendButton());
        const std::vector<cmsg> sent = asksSoFar();
        ASSERT_EQ(1u, sent.size()) << c.choose;
        Terminal::UploadFeedback ask;
        ASSERT_TRUE(ask.ParseFromString(sent[0].data));
        EXPECT_EQ(c.ftype, ask.ftype()) << c.choose;
        EXPECT_EQ("The dice stick sometimes", ask.content());
        EXPECT_FALSE(p->sendButton()->enabled());
        p->removeFromParent();
    }
    // The two kinds work as a pair.
    FeedbackPanel* p = FeedbackPanel::create();
    w->addChild(p, World::kDialogZ);
    // Choosing a box disables it and frees the other, so a second tap cannot clear the choice and
    // leave neither selected.
    driver().tapNode(p->bugBox());
    driver().tapNode(p->suggestionBox());
    EXPECT_FALSE(p->bugBox()->selected());
    EXPECT_TRUE(p->bugBox()->enabled());
    EXPECT_TRUE(p->suggestionBox()->selected());
    EXPECT_FALSE(p->suggestionBox()->enabled());
}

TEST_F(LobbyProfile, TheGuideBookBuildsEachPageOnceAndSkipsMissingSections) {
    World* w = openLobby();
    GuideDlg* book = GuideDlg::create();
    w->addChild(book, World::kDialogZ);
    ASSERT_EQ(7u, book->index()->items().size());
    ASSERT_NE(nullptr, book->page(1)) << "the first section opens at once";
    for (int id = 2; id <= 7; ++id) {
        // Section ids start at 1 and the list at 0, so section 2 is item 1.
        auto* row = dynamic_cast<engine::ui::CheckBox*>(book->index()->items()[id - 1]);
        book->onClickItem(row);
        ASSERT_NE(nullptr, book->page(id));
        for (int other = 1; other <= 7; ++other) {
            // A section that has no page yet is skipped. At id 3, pages 1 and 2 exist and must be
            // hidden while 3 shows.
            if (!book->page(other)) continue;
            EXPECT_EQ(other == id, book->page(other)->visible()) << id << " " << other;
        }
        EXPECT_TRUE(row->selected());
        EXPECT_FALSE(row->enabled());
    }
    // 29 cards under the title bar.
    EXPECT_EQ(30u, book->page(3)->items().size());

    // A guide file without the sections or their lists still opens, with empty pages.
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / ("guide_missing_" + testName());
    // Leftovers of an earlier run are cleared first, since copy_file fails by default when its
    // target exists.
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* f : {"sys.json", "err.json", "name.json", "tip.json", "sensitive.word"})
        fs::copy_file(fs::path(TOLV_RES_DIR) / f, dir / f);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before useResources points at the directory. Section 3 has a name but no cards, and section
    // 9 has only an id.
    std::ofstream(dir / "guide.json") << R"({"items":[{"id":3,"name":"Cards"},{"id":9}]})";
    useResources(dir.string());
    GuideDlg* thin = GuideDlg::create();
    w->addChild(thin, World::kDialogZ);
    ASSERT_EQ(2u, thin->index()->items().size());
    // Section 3 is first in this file, so it opens at once without a click.
    ASSERT_NE(nullptr, thin->page(3));
    EXPECT_EQ(1u, thin->page(3)->items().size()) << "only the title bar";
    thin->onClickItem(dynamic_cast<engine::ui::CheckBox*>(thin->index()->items()[1]));
    // Choosing the section that has only an id builds no page, and the book must survive the
    // click.
    EXPECT_EQ(nullptr, thin->page(9));
}
