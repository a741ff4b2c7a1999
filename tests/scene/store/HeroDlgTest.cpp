// The hero dialog: every hero listed, the detail of the one picked, putting a hero on.
#include "StoreFixture.h"
#include "engine/Sprite.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/DigitText.h"
#include "game/CHero.h"
#include "store/MyHeroDlg.h"
#include "store/ShowHero.h"

using engine::ui::CheckBox;

namespace {

// Checks the hero dialog: the list of heroes, the detail panel for the one picked, and putting an
// owned hero on. A tap on a list box replaces the detail panel, so a test calls detail() again
// after each pick and does not keep the old pointer. Putting a hero on has two steps: the tap
// turns the button off and shows a tip, and the posted server answer then changes the lobby's
// figure.
class HeroScene : public StoreScene {
  protected:
    // Opens the lobby only if there is none, so a test can close the dialog and open it again on
    // the same lobby.
    MyHeroDlg* openHeroes() {
        if (!lobby()) openLobby();
        MyHeroDlg* dlg = open<MyHeroDlg>("HERO", World::kHeroDlg);
        EXPECT_NE(nullptr, dlg);
        return dlg;
    }
    static ShowHero* detail(MyHeroDlg* dlg) {
        return dynamic_cast<ShowHero*>(dlg->child(MyHeroDlg::kDetail));
    }
    static CheckBox* box(MyHeroDlg* dlg, int id) {
        return dynamic_cast<CheckBox*>(dlg->heroList()->item("HERO_" + std::to_string(id)));
    }
};

}  // namespace

TEST_F(HeroScene, ListsEveryHeroAndShowsTheFirstInDetail) {
    MyHeroDlg* dlg = openHeroes();
    ASSERT_NE(nullptr, dlg);
    EXPECT_EQ(3u, dlg->heroList()->count());
    ShowHero* d = detail(dlg);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(101, d->heroid());
    EXPECT_TRUE(box(dlg, 101)->selected());
    EXPECT_FALSE(box(dlg, 101)->enabled());
    EXPECT_FALSE(d->child(ShowHero::kBackground)->visible());
    EXPECT_EQ(2u, d->magicList()->count());
    EXPECT_EQ(2u, d->cardList()->count());
    EXPECT_EQ("3", d->luckNumber()->string());
    EXPECT_EQ("10/", d->cashNumber()->string());
    auto* got = dynamic_cast<engine::Sprite*>(d->child(ShowHero::kGot));
    ASSERT_NE(nullptr, got);
    EXPECT_EQ("ui_hero_got.png", got->frameName());
    // Owned but already in use.
    EXPECT_FALSE(d->onFightButton()->enabled());
}

TEST_F(HeroScene, PickingAnotherHeroReplacesTheDetailAndIsRememberedNextTime) {
    MyHeroDlg* dlg = openHeroes();
    ASSERT_NE(nullptr, dlg);
    // Hero 103 is not owned, yet it can be picked and looked at; only the button for putting it on
    // stays off.
    tap(box(dlg, 103));
    ASSERT_NE(nullptr, detail(dlg));
    EXPECT_EQ(103, detail(dlg)->heroid());
    EXPECT_FALSE(box(dlg, 101)->selected());
    EXPECT_TRUE(box(dlg, 101)->enabled());
    int details = 0;
    // Counting by type shows that the old detail was removed and not just covered by the new one.
    for (engine::Node* c : dlg->children())
        details += dynamic_cast<ShowHero*>(c) ? 1 : 0;
    EXPECT_EQ(1, details);
    auto* got = dynamic_cast<engine::Sprite*>(detail(dlg)->child(ShowHero::kGot));
    EXPECT_EQ("ui_hero_ungot.png", got->frameName());
    EXPECT_FALSE(detail(dlg)->onFightButton()->enabled());

    dlg->onCloseDlg(nullptr);
    MyHeroDlg* again = openHeroes();
    ASSERT_NE(nullptr, again);
    ASSERT_NE(nullptr, detail(again));
    EXPECT_EQ(103, detail(again)->heroid());
}

TEST_F(HeroScene, AnOwnedHeroIsPutOnAndTheLobbyShowsIt) {
    // Makes hero 102 owned but not in use, the case in which the button is enabled. The data must
    // be in place before the dialog opens.
    Common::RoleData r = role();
    r.add_heros(102);
    control()->role().initData(r);
    MyHeroDlg* dlg = openHeroes();
    ASSERT_NE(nullptr, dlg);
    tap(box(dlg, 102));
    ShowHero* d = detail(dlg);
    ASSERT_NE(nullptr, d);
    ASSERT_TRUE(d->onFightButton()->enabled());
    tap(d->onFightButton());
    // Turned off by the tap itself, before any answer has been posted.
    EXPECT_FALSE(d->onFightButton()->enabled());
    ASSERT_EQ(1u, textTips().size());
    EXPECT_EQ(CGameCfg::instance()->tipText("onsprite_success"), textTips()[0]);
    // The server's answer as the control core posts it.
    post(cmd::kUseItem, err::kOk, "\"itemid\":102");
    driver().step(1);
    auto* figure = dynamic_cast<CHero*>(lobby()->child(World::kAvatar));
    ASSERT_NE(nullptr, figure);
    EXPECT_EQ(102, figure->heroId());
}
