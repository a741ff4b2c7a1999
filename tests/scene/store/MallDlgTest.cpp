// The mall on the lobby: tabs, the cards of the server's list and what pressing buy does.
#include "StoreFixture.h"
#include "engine/ui/CheckBox.h"
#include "store/MallDlg.h"
#include "store/ShowHero.h"
#include "store/StoreLabel.h"

using engine::ui::Button;
using engine::ui::CheckBox;
using engine::ui::ListView;
using engine::ui::Widget;

namespace {

// Item ids, prices and the role's belongings come from kOffer here and from StoreScene's item
// table and role, so a change in either place shifts the expected texts, counts and tips below.
class MallScene : public StoreScene {
  protected:
    // Starts the lobby first, because open() looks for the button there and gives null without a
    // lobby. A failed EXPECT does not end the test, so null can come back and callers assert on
    // the result before using it.
    MallDlg* openMall() {
        openLobby();
        MallDlg* mall = open<MallDlg>(World::kMall, World::kMall);
        EXPECT_NE(nullptr, mall);
        return mall;
    }
    // The server's list arriving as the lobby's UI message.
    void listArrives(std::vector<CGameControl::MallItem> items) {
        // The message carries just the command id, so the items have to be stored in the control
        // before it is posted. The frame after it gives the mall the chance to build its cards.
        control()->setMallItems(std::move(items));
        post(cmd::kListMallItem);
        driver().step(1);
    }
    // Finds a card by its name within one tab's list: card(mall, 2, 202) looks for CARD_202 in the
    // second list. Tabs count from 1.
    static Widget* card(MallDlg* mall, int tab, int itemid) {
        return mall->list(tab)->item("CARD_" + std::to_string(itemid));
    }
    static const std::vector<CGameControl::MallItem> kOffer;
};

// Each entry is an item id, its price in coins and its price in tickets, and a price of 0 means it
// is not sold that way: {102, 0, 80} costs 80 tickets and has no coin price. The ids also exist in
// StoreScene::itemConfig, which supplies names, cards and values.
const std::vector<CGameControl::MallItem> MallScene::kOffer = {
    {102, 0, 80}, {202, 800, 10}, {203, 5000, 30}, {301, 600, 6}, {902, 0, 20}, {905, 100, 1}};

}  // namespace

TEST_F(MallScene, OpensOnTheHeroTabAndATabShowsOnlyItsList) {
    MallDlg* mall = openMall();
    ASSERT_NE(nullptr, mall);
    // The first round taps nothing and so checks the state on opening. The later rounds move
    // forwards and backwards, and every round looks at all the tabs, so a tab left selected,
    // visible or disabled after the switch is noticed.
    for (int picked : {1, 3, 2, 4}) {
        if (picked != 1) tap(mall->tab(picked));
        for (int t = 1; t <= MallDlg::kTabs; ++t) {
            EXPECT_EQ(t == picked, mall->list(t)->visible()) << picked << " " << t;
            EXPECT_EQ(t == picked, mall->tab(t)->selected()) << picked << " " << t;
            // The picked tab stops reacting, so a second tap cannot unselect it.
            EXPECT_EQ(t != picked, mall->tab(t)->enabled()) << picked << " " << t;
        }
    }
}

TEST_F(MallScene, CardsGoToTheirCategoryWithTheirPrices) {
    MallDlg* mall = openMall();
    ASSERT_NE(nullptr, mall);
    listArrives(kOffer);
    // From kOffer, 102 goes to the first list, 202 and 203 to the second, 301 to the third, and
    // 902 and 905 to the fourth.
    EXPECT_EQ(1u, mall->list(1)->count());
    EXPECT_EQ(2u, mall->list(2)->count());
    EXPECT_EQ(1u, mall->list(3)->count());
    EXPECT_EQ(2u, mall->list(4)->count());

    // Not for coins: the coin button shows the dashes and does not react.
    Widget* hero = card(mall, 1, 102);
    ASSERT_NE(nullptr, hero);
    // The casts give null for a child that is absent or no button, and the assertion below stops
    // the test before either pointer is used.
    auto* coin = dynamic_cast<Button*>(hero->child(MallDlg::kCoin));
    auto* ticket = dynamic_cast<Button*>(hero->child(MallDlg::kTicket));
    ASSERT_TRUE(coin && ticket);
    EXPECT_EQ(MallDlg::kNoPrice, textOf(coin, MallDlg::kPrice));
    EXPECT_FALSE(coin->enabled());
    EXPECT_EQ("80", textOf(ticket, MallDlg::kPrice));
    EXPECT_TRUE(ticket->enabled());
    EXPECT_NE(nullptr, hero->child("FIGURE"));
    EXPECT_EQ("Traveller", textOf(hero, "NAME"));

    Widget* die = card(mall, 2, 202);
    ASSERT_NE(nullptr, die);
    EXPECT_EQ("800", textOf(die->child(MallDlg::kCoin), MallDlg::kPrice));
    engine::Node* param = die->child("PARAM");
    ASSERT_NE(nullptr, param);
    // Only the first two of its three cards.
    EXPECT_EQ(StoreLabel::cardName(28) + ", " + StoreLabel::cardName(1), textOf(param, "CARDS"));
    // Silver Dice has a luck of 2 and a cash percentage of 5 in the item table; the bar adds the
    // plus sign and the percent sign.
    EXPECT_EQ("+2", textOf(param, "LUCKV"));
    EXPECT_EQ("+5%", textOf(param, "CASHPCT"));
    // A die with one card names that one alone; a domain with none names none.
    EXPECT_EQ(StoreLabel::cardName(32), textOf(card(mall, 2, 203)->child("PARAM"), "CARDS"));
    EXPECT_EQ("", textOf(card(mall, 3, 301)->child("PARAM"), "CARDS"));
    // Consumables have no parameter bar.
    EXPECT_EQ(nullptr, card(mall, 4, 905)->child("PARAM"));
}

TEST_F(MallScene, ASecondListAddsASecondSetOfCards) {
    MallDlg* mall = openMall();
    ASSERT_NE(nullptr, mall);
    listArrives(kOffer);
    listArrives(kOffer);
    // A new list is appended to the cards already there and does not replace them: the two dice of
    // kOffer arriving twice make four.
    EXPECT_EQ(4u, mall->list(2)->count());
    EXPECT_EQ(4u, mall->list(4)->count());
}

TEST_F(MallScene, AnOwnedDieOnlyShowsTheRepeatedTipButAConsumableAsksFirst) {
    MallDlg* mall = openMall();
    ASSERT_NE(nullptr, mall);
    listArrives(kOffer);
    // The mall opens on the first tab and shows just the picked list, so the dice tab must be in
    // front before a tap can land on a die's button.
    tap(mall->tab(2));
    tap(card(mall, 2, 202)->child(MallDlg::kCoin));  // the role has 202
    EXPECT_TRUE(tipDialogs().empty());
    // The short text tip takes the place of the confirm dialog, so no purchase is waiting for an
    // answer here.
    ASSERT_EQ(1u, textTips().size());
    EXPECT_EQ(CGameCfg::instance()->tipText("mall_buy_repeated"), textTips()[0]);

    tap(mall->tab(4));
    tap(card(mall, 4, 905)->child(MallDlg::kCoin));  // the role has 905 too, and may buy more
    ASSERT_EQ(1u, tipDialogs().size());
    EXPECT_EQ(CGameCfg::instance()->tipText("mall_buy_confirm"), tipDialogs()[0]->text());
}

TEST_F(MallScene, TicketsOnTheTencentChannelGoToThePlatformBalance) {
    // The channel is set before the lobby and the mall are opened. useSys contains an assertion
    // that merely leaves useSys, and the macro around it ends this test too. The 102 is the
    // channel; the hero offered below happens to have the same number.
    ASSERT_NO_FATAL_FAILURE(useSys("http://127.0.0.1:9", 102));
    recordHost();
    MallDlg* mall = openMall();
    ASSERT_NE(nullptr, mall);
    listArrives(kOffer);
    // Heroes are on the tab the mall opens with, so no tab has to be tapped first.
    tap(card(mall, 1, 102)->child(MallDlg::kTicket));
    ASSERT_EQ(1u, tipDialogs().size());
    // Confirming is what starts the payment. The handler is called directly, with no sender, and
    // recordHost must already be in place for the host call to be recorded.
    tipDialogs()[0]->onBtnOk(nullptr);
    EXPECT_EQ(std::vector<int>{102}, expends());
}

TEST_F(MallScene, TheHeroDetailIsModalAndOneAtATime) {
    MallDlg* mall = openMall();
    ASSERT_NE(nullptr, mall);
    listArrives(kOffer);
    auto* detailButton = dynamic_cast<Widget*>(card(mall, 1, 102)->child(MallDlg::kDetailButton));
    ASSERT_NE(nullptr, detailButton);
    // Calling the handler directly lets the second request reach the mall whatever the first one
    // has put on the screen.
    mall->onHeroDetail(detailButton);
    mall->onHeroDetail(detailButton);
    int details = 0;
    // Counting by name over the children is needed because child() returns a single node and would
    // not reveal a second detail.
    for (engine::Node* c : mall->children())
        details += c->name() == MallDlg::kHeroDetail ? 1 : 0;
    EXPECT_EQ(1, details);
    auto* detail = dynamic_cast<ShowHero*>(mall->child(MallDlg::kHeroDetail));
    ASSERT_NE(nullptr, detail);
    EXPECT_EQ(102, detail->heroid());
    EXPECT_TRUE(detail->child(ShowHero::kBackground)->visible());
    EXPECT_TRUE(detail->child(ShowHero::kClose)->visible());
    // Not owned: the hero cannot be put on from here.
    EXPECT_FALSE(detail->onFightButton()->enabled());
    // Closing takes the detail out of the mall's children and does not just hide it, so the lookup
    // by name finds nothing afterwards.
    tap(detail->child(ShowHero::kClose));
    EXPECT_EQ(nullptr, mall->child(MallDlg::kHeroDetail));
}
